#pragma once

#include <QPointer>

namespace viewer {

class ViewerWidget;

/// The page view of a document window (`ViewerAVDoc::GetAVPageView`): page
/// navigation and zoom. Calls after the window was closed give 0.
class ViewerPageView {
public:
    explicit ViewerPageView(ViewerWidget* widget);

    /// Goes to a page (from 0). -1; 0 for a page out of range, after going
    /// to the nearest page (so Goto(90000) ends on the last page).
    int Goto(int page);
    /// Zoom type 0..5 (see ZoomType) and percentage 8..6400 (used by types 0
    /// and 5). -1; 0 and no change for values out of range.
    int ZoomTo(int zoomType, int percent);
    /// One window up or down. -1.
    int ReadPageUp();
    int ReadPageDown();
    /// Back and forward through the pages gone to. -1, or 0 when there is
    /// nowhere to go.
    int DoGoBack();
    int DoGoForward();
    /// The current zoom in whole percent.
    int GetZoom() const;
    int GetZoomType() const;
    /// The current page, from 0.
    int GetPageNum() const;

private:
    QPointer<ViewerWidget> m_widget;
};

} // namespace viewer
