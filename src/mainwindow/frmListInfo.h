#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class mdfMain;

/// The small popup beside the forms list: one label `lbl` and, as text, the
/// list row it stands for. A click on the label opens that row's form as a
/// click on the row would. The main window hides the popup whenever the mouse
/// moves over the toolbar or the viewer, the window is clicked or resized, and
/// at its first activation.
class frmListInfo final : public QWidget {
    Q_OBJECT

public:
    explicit frmListInfo(mdfMain* owner);

    QLabel* lbl() const { return m_lbl; }
    /// The list row the popup stands for, as text.
    QString Tag() const { return m_tag; }
    void Tag(const QString& row) { m_tag = row; }

    /// Selects the row named by Tag in the forms list and loads its form. A
    /// text that names no row of the list changes nothing.
    void lbl_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    mdfMain* m_owner;
    QLabel* m_lbl;
    QString m_tag;
};
