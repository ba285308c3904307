#pragma once

#include <QScrollArea>

namespace platform {

/// A scroll area for the tall part of a window: it asks for the whole size
/// of its contents, so a window fitted to its contents shows them without a
/// scroll bar where the screen has the room, and scrolls them only on a
/// screen too small for them. Contents that grow later (a longer text, a part
/// shown) make the window taller as far as its screen allows. (A plain QScrollArea asks for at most 24 lines,
/// and a plain layout makes the window as tall as its contents, screen or not.)
class FittingScrollArea : public QScrollArea {
    Q_OBJECT

public:
    /// Takes `contents` (reparented) and shows it at the area's width.
    explicit FittingScrollArea(QWidget* contents, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    /// The contents at the area's width and at the height they need there
    /// (at least the area's): never squashed below what their layout asks.
    void placeContents();
    /// The window grown by what the contents lack, within its screen.
    void growWindow();
    void growWindowLater();
    int contentsHeight(int width) const;
    bool m_growPending = false;
};

} // namespace platform
