/*
 * Forwards navigation and zoom calls to the window's widget through a QPointer, which becomes null
 * once the widget is destroyed, so every call then gives 0. Actions give -1 when the widget
 * reports success.
 */
#include "viewer/ViewerPageView.h"

#include "viewer/ViewerWidget.h"

#include <cmath>

namespace viewer {

ViewerPageView::ViewerPageView(ViewerWidget* widget)
    : m_widget(widget)
{
}

int ViewerPageView::Goto(int page)
{
    return m_widget && m_widget->gotoPage(page) ? -1 : 0;
}

int ViewerPageView::ZoomTo(int zoomType, int percent)
{
    return m_widget && m_widget->zoomTo(zoomType, percent) ? -1 : 0;
}

int ViewerPageView::ReadPageUp()
{
    if (!m_widget)
        return 0;
    // Nothing from the widget is checked here, so only a closed window gives 0.
    m_widget->readPageUp();
    return -1;
}

int ViewerPageView::ReadPageDown()
{
    if (!m_widget)
        return 0;
    m_widget->readPageDown();
    return -1;
}

int ViewerPageView::DoGoBack()
{
    return m_widget && m_widget->goBack() ? -1 : 0;
}

int ViewerPageView::DoGoForward()
{
    return m_widget && m_widget->goForward() ? -1 : 0;
}

int ViewerPageView::GetZoom() const
{
    // The widget's zoom may be fractional; 133.5 % rounds to 134.
    return m_widget ? static_cast<int>(std::lround(m_widget->zoomPercent())) : 0;
}

int ViewerPageView::GetZoomType() const
{
    return m_widget ? m_widget->zoomType() : 0;
}

int ViewerPageView::GetPageNum() const
{
    return m_widget ? m_widget->currentPage() : 0;
}

} // namespace viewer
