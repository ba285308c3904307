#pragma once

#include "viewer/ViewerPoint.h"
#include "viewer/ViewerRect.h"

#include <QImage>

#include <memory>

namespace viewer {

class ViewerDocument;

/// A page of an open document (`ViewerPDDoc::AcquirePage`). Calls after the
/// document was closed give empty results and 0.
class ViewerPage {
public:
    ViewerPage(std::weak_ptr<ViewerDocument> document, int page);

    /// Width (x) and height (y) in points; 0, 0 when the document is gone.
    ViewerPoint GetSize() const;
    /// The page number, from 0.
    int GetNumber() const { return m_page; }
    /// The page drawn at a zoom percentage of its size on screen (100 % = the
    /// page's size in points at the screen's resolution), fields as shown on
    /// screen. Null when the document is gone or the zoom is not positive.
    QImage image(int zoomPercent) const;
    /// The page drawn as `image` does, fields as they print: a field that
    /// shows on screen but does not print is left out (a print preview).
    QImage printImage(int zoomPercent) const;
    /// Copies the part `bound` (pixels, relative to the origin x, y of the
    /// page image) of the page image at `zoomPercent` to the clipboard as a
    /// picture. -1, or 0 when there is nothing to copy.
    int CopyToClipboard(const ViewerRect& bound, int x, int y, int zoomPercent) const;

private:
    std::weak_ptr<ViewerDocument> m_document;
    int m_page;
};

} // namespace viewer
