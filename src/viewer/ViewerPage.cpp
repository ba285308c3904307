/*
 * Renders and measures one page of a document held only weakly, so each call locks it first and
 * gives an empty result once it is gone. Screen and print images scale the primary screen's
 * vertical DPI by the zoom and differ only in render purpose; the clipboard copy cuts from the
 * screen image.
 */
#include "viewer/ViewerPage.h"

#include "viewer/ViewerDocument.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>

namespace viewer {

namespace {

double screenDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, 96 dpi is used.
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

} // namespace

ViewerPage::ViewerPage(std::weak_ptr<ViewerDocument> document, int page)
    : m_document(std::move(document))
    , m_page(page)
{
}

ViewerPoint ViewerPage::GetSize() const
{
    auto doc = m_document.lock();
    if (!doc)
        return {};
    const QSizeF s = doc->pageSize(m_page);
    return {s.width(), s.height()};
}

QImage ViewerPage::image(int zoomPercent) const
{
    auto doc = m_document.lock();
    if (!doc || zoomPercent <= 0)
        return QImage();
    // At 96 dpi and 150 %, both axes render at 144 dpi.
    const double dpi = screenDpi() * zoomPercent / 100.0;
    return doc->renderPage(m_page, dpi, dpi);
}

QImage ViewerPage::printImage(int zoomPercent) const
{
    auto doc = m_document.lock();
    if (!doc || zoomPercent <= 0)
        return QImage();
    const double dpi = screenDpi() * zoomPercent / 100.0;
    return doc->renderPage(m_page, dpi, dpi, ViewerDocument::Purpose::Print);
}

int ViewerPage::CopyToClipboard(const ViewerRect& bound, int x, int y, int zoomPercent) const
{
    const QImage page = image(zoomPercent);
    if (page.isNull())
        return 0;
    QRect part(bound.Left - x, bound.Top - y, bound.width(), bound.height());
    // An empty bound copies the whole image.
    if (part.isEmpty())
        part = page.rect();
    // Clipping to the image drops any part of the bound outside it.
    const QImage copy = page.copy(part.intersected(page.rect()));
    if (copy.isNull())
        return 0;
    QGuiApplication::clipboard()->setImage(copy);
    return -1;
}

} // namespace viewer
