#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QVariant>

#include <memory>

class QAction;
class QMenu;

namespace viewer {

class ViewerDocument;

/// Zoom types of the page view.
namespace ZoomType {
/// A fixed percentage.
inline constexpr int Fixed = 0;
/// The whole current page fits the window.
inline constexpr int FitPage = 1;
/// The page width fits the window.
inline constexpr int FitWidth = 2;
/// The page height fits the window.
inline constexpr int FitHeight = 3;
/// The visible width fits the window (as FitWidth here).
inline constexpr int FitVisibleWidth = 4;
/// The preferred zoom: the percentage given with it, 100 by default.
inline constexpr int Preferred = 5;
} // namespace ZoomType

/// The document window of the viewer: shows the pages of one document one
/// below the other and lets the user fill its form in place.
///
/// Only pages in view are rendered; their images are kept per zoom until the
/// zoom changes or a page's look changes. Text, combo and list fields are
/// edited in an editor laid exactly over the field, in the field's font and
/// size at the zoom, with the page's border of the field left showing; the
/// click that opens it also works in it (opens a combo box's list, picks a
/// list entry). Its value is committed when the editor loses the focus, on
/// Enter (single-line text, combo, list) and on Tab. Check boxes and radio buttons change on click or Space, push buttons
/// run their action on click, Enter or Space. Tab and Shift+Tab move through
/// the fields that are shown and not read-only, page by page. Hidden fields
/// and fields not shown on screen cannot be reached.
class ViewerWidget : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit ViewerWidget(std::shared_ptr<ViewerDocument> document, QWidget* parent = nullptr);
    ~ViewerWidget() override;

    ViewerDocument& document() const { return *m_document; }

    /// Zooms with a zoom type (see ZoomType) and a percentage (used by Fixed
    /// and Preferred). False, and nothing changes, for an unknown type or a
    /// percentage outside 8..6400.
    bool zoomTo(int type, int percent);
    int zoomType() const { return m_zoomType; }
    /// The current zoom in percent (also for the fitting types).
    double zoomPercent() const { return m_zoom; }

    /// Goes to a page (from 0); a number out of range goes to the nearest page
    /// and gives false. Remembered in the view history.
    bool gotoPage(int page);
    int currentPage() const { return m_currentPage; }
    /// Scrolls one window up or down.
    void readPageUp();
    void readPageDown();
    /// Back and forward in the history of pages gone to; false when there is
    /// nowhere to go.
    bool goBack();
    bool goForward();

    /// View modes 0..7 are accepted; this viewer shows its pages alone in every
    /// mode (no side panels). False for other values.
    bool setViewMode(int mode);
    int viewMode() const { return m_viewMode; }
    /// Whether scroll bars show (a page-only window has none).
    void setScrollBarsShown(bool shown);

    /// Where a widget (by the document's widget number) lies, in viewport
    /// coordinates; empty when unknown.
    QRect widgetRect(int widget) const;
    /// The rectangle of a field's widget (the occurrence-th one) in viewport
    /// coordinates; empty when the field is unknown.
    QRect fieldRect(const QString& name, int occurrence = 0) const;
    /// Where a page lies, in viewport coordinates.
    QRect pageRect(int page) const;
    /// The editor laid over the focused field, or null.
    QWidget* activeEditor() const { return m_editor; }
    /// Commits the editor's value to the document, if one is open.
    void commitEditor();
    /// How many page images are cached (for measurements and tests).
    int cachedPageCount() const { return static_cast<int>(m_cache.size()); }

    /// The context menu's commands that are still offered (object names
    /// "print", "zoomin", "zoomout", "fitpage", "fitwidth"); the menu owns them.
    QMenu* createContextMenu();

Q_SIGNALS:
    void zoomChanged(double percent);
    /// The current page (from 0) changed: gone to, scrolled to, or the
    /// document changed under it.
    void currentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double pixelsPerPoint() const;
    void relayout(bool keepPosition = true);
    double fittingZoom(int type) const;
    int pageTop(int page) const;
    QSize pagePixelSize(int page) const;
    int pageAt(int y) const;
    void updateCurrentPageFromScroll();
    void setCurrentPage(int page);
    QImage pageImage(int page, const QRect& visible);
    void invalidatePages(const QList<int>& pages);
    int widgetAt(const QPoint& pos) const;
    bool needsEditor(int widget) const;
    void openEditor(int widget);
    void closeEditor();
    void placeEditor();
    /// The editor's border band in pixels: the page's border of the field.
    int editorBorder() const;
    /// The field's inside, within its border, in viewport coordinates.
    QRect editorInterior() const;
    /// Hands a mouse event of the viewport on to the editor's part under it.
    void forwardToEditor(QMouseEvent* event);
    void loadEditorValue();
    /// Commits with the way the user left the value (see `CommitKey`).
    void commitEditorBy(int commitKey);
    /// The user changed the line editor's text: the field's keystroke
    /// action may refuse the change (the text before it comes back) or alter it.
    void onTextEdited(const QString& text);
    QVariant editorValue() const;
    void onFocusChanged(int widget);
    void onDocumentReplaced();
    void reveal(int widget);
    void activate(int widget);
    void print();
    /// Moves to the last page of `from`, remembering the current one in `to`.
    bool stepThroughHistory(QList<int>& from, QList<int>& to);

    std::shared_ptr<ViewerDocument> m_document;
    double m_zoom = 100.0;
    int m_zoomType = ZoomType::Fixed;
    int m_viewMode = 0;
    int m_currentPage = 0;
    bool m_scrolling = false;
    QList<int> m_back;
    QList<int> m_forward;
    QList<int> m_pageTops;
    int m_contentWidth = 0;
    int m_contentHeight = 0;

    QHash<int, QImage> m_cache;
    QList<int> m_cacheUse;
    double m_cacheScale = 0;

    QPointer<QWidget> m_editor;
    int m_editorWidget = -1;
    QVariant m_editorBase;
    /// The line editor's text as the keystroke action last took it.
    QString m_typedText;
    bool m_closingEditor = false;
    int m_pressedWidget = -1;
    QPointer<QWidget> m_pressTarget;
};

} // namespace viewer
