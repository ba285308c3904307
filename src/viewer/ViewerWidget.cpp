/*
 * Shows a form document as one column of pages in a scroll area, paints the pages from a render
 * cache, and puts a live Qt editor over the focused text, combo-box or list-box field. Signals
 * from the document drive the widget: page changes drop cached images, focus changes open and
 * close the editor, reveal requests scroll, a replaced document resets everything, and the write
 * and flag requests push typed text into the document first. User input goes the other way, as
 * focus changes, activations, keystroke checks and setValue calls. relayout fills m_pageTops and
 * the content size, and pageRect, pageAt and gotoPage read them, so a layout must exist before any
 * geometry is asked for. The editor state (m_editor, m_editorWidget, m_closingEditor) ties the
 * commit, close and focus paths together: a value is committed before the editor closes, and
 * m_closingEditor stops commits while it is being torn down.
 */
#include "viewer/ViewerWidget.h"

#include "viewer/FieldValue.h"
#include "viewer/ViewerApp.h"
#include "viewer/ViewerDocument.h"
#include "viewer/ViewerPrinting.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

// kMargin is the pixel gap above the first page, between pages and around the widest page.
// kMinZoom and kMaxZoom are the zoom bounds in percent: zoomTo refuses a fixed zoom outside them,
// and fittingZoom clamps into them.
constexpr int kMargin = 8;
constexpr double kMinZoom = 8;
constexpr double kMaxZoom = 6400;
// Pages larger than this are rendered in the part that shows, uncached.
constexpr qint64 kMaxCachedPixels = 6'000'000;
// Budget for all full-page images held in m_cache together (192 MiB). pageImage evicts the least
// recently used images until the total fits.
constexpr qint64 kCacheBudgetBytes = 192LL * 1024 * 1024;

// CRLF is replaced before lone CR, so "a\r\nb" becomes "a\nb" and not "a\n\nb".
QString editorText(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Scroll areas keep their viewport margins to themselves; the editors inset
// their text with them as the page does.
template <typename Base>
class InsetEditor : public Base {
public:
    using Base::Base;
    using Base::setViewportMargins;
};

// A combo box that draws only its text and its arrow: the page draws the
// field around it. (A style sheet would do for the box but reaches into the
// entries of its list and hides the chosen one.)
class FieldCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // textInset is set by placeEditor, so the drawn text starts where the page starts its text.
    // Only the horizontal part of textAlignment is used; the text is always centred vertically.
    int textInset = 0;
    Qt::Alignment textAlignment = Qt::AlignLeft;

protected:
    // Only the arrow primitive is drawn, with no frame or panel, so the field's own border and
    // fill on the page stay visible. An editable combo leaves its text to its line edit child, so
    // painting stops after the arrow.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
        QStyleOption indicator;
        indicator.initFrom(this);
        indicator.rect = arrow;
        painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, indicator);
        if (isEditable())
            return;
        painter.setPen(palette().color(QPalette::Text));
        // The text runs from textInset to the arrow's width short of the right edge.
        painter.drawText(rect().adjusted(textInset, 0, -arrow.width(), 0),
                         (textAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, currentText());
    }
};

// The number of components picks the colour space: 1 is grey, 3 is RGB and 4 is CMYK, each
// component clamped to 0..1. So {0.5} gives mid grey and {2, 0, 0} gives pure red. Any other
// count, including none, gives an invalid QColor, which paintEvent tests with isValid and replaces
// with white.
QColor colourOf(const QList<double>& c)
{
    auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    switch (c.size()) {
    case 1:
        return QColor::fromRgbF(unit(c.at(0)), unit(c.at(0)), unit(c.at(0)));
    case 3:
        return QColor::fromRgbF(unit(c.at(0)), unit(c.at(1)), unit(c.at(2)));
    case 4:
        return QColor::fromCmykF(unit(c.at(0)), unit(c.at(1)), unit(c.at(2)), unit(c.at(3)));
    default:
        return QColor();
    }
}

// Lets the page show through an editor: only its text, caret, selection and
// controls are drawn over the field.
void seeThrough(QWidget* editor)
{
    // Base and Window are both made transparent, so the page stays visible whichever of the two
    // roles a widget fills from.
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    editor->setPalette(pal);
    editor->setAutoFillBackground(false);
}

} // namespace

ViewerWidget::ViewerWidget(std::shared_ptr<ViewerDocument> document, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_document(std::move(document))
{
    // Strong focus lets the viewer itself take Space, Enter and Tab when no editor is open.
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    // paintEvent fills every exposed rectangle itself, so Qt need not clear the viewport first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);

    // aboutToWrite and flagsWanted both commit the editor, so text that is typed but not yet
    // committed reaches the document before it is written or its flags are read.
    connect(m_document.get(), &ViewerDocument::pagesChanged, this, &ViewerWidget::invalidatePages);
    connect(m_document.get(), &ViewerDocument::focusChanged, this, &ViewerWidget::onFocusChanged);
    connect(m_document.get(), &ViewerDocument::revealRequested, this, &ViewerWidget::reveal);
    connect(m_document.get(), &ViewerDocument::documentReplaced, this, &ViewerWidget::onDocumentReplaced);
    connect(m_document.get(), &ViewerDocument::aboutToWrite, this, &ViewerWidget::commitEditor);
    connect(m_document.get(), &ViewerDocument::flagsWanted, this, &ViewerWidget::commitEditor);
    // Sets the scroll ranges before the first paint; there is no earlier position to keep.
    relayout(false);
}

ViewerWidget::~ViewerWidget()
{
    // Set before children are destroyed, so the editor's focus-out filter and focusNextPrevChild
    // do nothing during teardown; the disconnect keeps document signals from reaching a
    // half-destroyed widget.
    m_closingEditor = true;
    m_document->disconnect(this);
}

// ---------------------------------------------------------------- layout

double ViewerWidget::pixelsPerPoint() const
{
    // Zoom in percent times logical DPI over 72 points per inch: at 100% and 96 dpi a point is
    // 1.333 px, at 200% it is 2.667 px.
    return m_zoom / 100.0 * logicalDpiY() / 72.0;
}

// Rounded, and at least one pixel on each side. A 612 x 792 pt page at 96 dpi and 100% is 816 x
// 1056 px.
QSize ViewerWidget::pagePixelSize(int page) const
{
    const QSizeF pt = m_document->pageSize(page);
    const double s = pixelsPerPoint();
    return QSize(std::max(1, qRound(pt.width() * s)), std::max(1, qRound(pt.height() * s)));
}

// Stacks the pages from the top with kMargin between them and resets both scroll bars. With
// keepPosition, the scroll value is kept as a fraction of the current page's band (its height plus
// the gap below). For example, a value 250 px into a 1000 px band is 0.25; if the band becomes
// 2000 px after a zoom, the value becomes the page's new top minus kMargin plus 500.
void ViewerWidget::relayout(bool keepPosition)
{
    const int pages = m_document->pageCount();
    int anchorPage = m_currentPage;
    double anchorFraction = 0;
    // The current page may lie past the end after pages changed; the band of the last page ends at
    // the content height.
    if (keepPosition && anchorPage < m_pageTops.size()) {
        const int h = std::max(1, m_pageTops.value(anchorPage + 1, m_contentHeight) - m_pageTops.at(anchorPage));
        anchorFraction = double(verticalScrollBar()->value() - m_pageTops.at(anchorPage) + kMargin) / h;
    }
    m_pageTops.clear();
    int y = kMargin;
    int maxWidth = 0;
    for (int p = 0; p < pages; ++p) {
        const QSize s = pagePixelSize(p);
        m_pageTops.append(y);
        y += s.height() + kMargin;
        maxWidth = std::max(maxWidth, s.width());
    }
    // Content width is the widest page plus a margin on each side; the height ends after the
    // margin below the last page.
    m_contentWidth = maxWidth + 2 * kMargin;
    m_contentHeight = y;
    const QSize vp = viewport()->size();
    // Setting ranges and values moves the scroll bars, which calls scrollContentsBy; m_scrolling
    // stops those intermediate positions from changing the current page.
    m_scrolling = true;
    horizontalScrollBar()->setRange(0, std::max(0, m_contentWidth - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
    if (keepPosition && anchorPage < m_pageTops.size()) {
        const int h = std::max(1, m_pageTops.value(anchorPage + 1, m_contentHeight) - m_pageTops.at(anchorPage));
        verticalScrollBar()->setValue(m_pageTops.at(anchorPage) - kMargin + qRound(anchorFraction * h));
    }
    m_scrolling = false;
    placeEditor();
    viewport()->update();
}

// Returns the zoom percent at which pages fit into the viewport less its margins. FitWidth and
// FitVisibleWidth fit the widest page of the document; FitPage and FitHeight fit the current page.
// With a viewport under 16 px, no pages, or any other type, the result is 100. Example: a viewport
// 832 px wide at 96 dpi with a widest page of 612 pt gives 816 / (612 x 1.333) x 100 = 100.
double ViewerWidget::fittingZoom(int type) const
{
    const QSize vp = viewport()->size();
    const double availW = vp.width() - 2 * kMargin;
    const double availH = vp.height() - 2 * kMargin;
    if (availW < 16 || availH < 16 || m_document->pageCount() == 0)
        return 100.0;
    const double dpiFactor = logicalDpiY() / 72.0;
    double maxWidth = 0;
    for (int p = 0; p < m_document->pageCount(); ++p)
        maxWidth = std::max(maxWidth, m_document->pageSize(p).width());
    // The current page is clamped, as it can lie past the end of the document.
    const QSizeF current = m_document->pageSize(std::clamp(m_currentPage, 0, m_document->pageCount() - 1));
    const double byWidth = availW / (maxWidth * dpiFactor) * 100.0;
    const double byHeight = availH / (current.height() * dpiFactor) * 100.0;
    const double byPageWidth = availW / (current.width() * dpiFactor) * 100.0;
    double z = 100.0;
    switch (type) {
    case ZoomType::FitPage:
        z = std::min(byPageWidth, byHeight);
        break;
    case ZoomType::FitWidth:
    case ZoomType::FitVisibleWidth:
        z = byWidth;
        break;
    case ZoomType::FitHeight:
        z = byHeight;
        break;
    default:
        break;
    }
    return std::clamp(z, kMinZoom, kMaxZoom);
}

// Types outside Fixed..Preferred are refused. Fixed and Preferred use percent, which must lie
// within 8..6400. Every other type computes its zoom from the viewport and ignores percent. The
// type is stored even when the zoom stays the same, so resizeEvent goes on refitting a fitting
// type.
bool ViewerWidget::zoomTo(int type, int percent)
{
    if (type < ZoomType::Fixed || type > ZoomType::Preferred)
        return false;
    const bool fixed = type == ZoomType::Fixed || type == ZoomType::Preferred;
    if (fixed && (percent < kMinZoom || percent > kMaxZoom))
        return false;
    m_zoomType = type;
    const double z = fixed ? double(percent) : fittingZoom(type);
    // A real change drops every cached image, since they were rendered at the old scale, and keeps
    // the reading position through relayout(true).
    if (std::abs(z - m_zoom) > 1e-9) {
        m_zoom = z;
        m_cache.clear();
        m_cacheUse.clear();
        relayout(true);
        Q_EMIT zoomChanged(m_zoom);
    }
    return true;
}

int ViewerWidget::pageTop(int page) const
{
    // Gives 0 for a page that is not in the layout.
    return m_pageTops.value(page, 0);
}

// Gives the page's rectangle in viewport pixels, or an empty one for an unknown page. If all
// content fits the width, each page is centred in the viewport. Otherwise each page is centred in
// the widest page's column and shifted by the horizontal scroll value.
QRect ViewerWidget::pageRect(int page) const
{
    if (page < 0 || page >= m_pageTops.size())
        return QRect();
    const QSize s = pagePixelSize(page);
    const int vw = viewport()->width();
    const int maxWidth = m_contentWidth - 2 * kMargin;
    int x;
    if (m_contentWidth <= vw)
        x = (vw - s.width()) / 2;
    else
        x = kMargin + (maxWidth - s.width()) / 2 - horizontalScrollBar()->value();
    return QRect(QPoint(x, m_pageTops.at(page) - verticalScrollBar()->value()), s);
}

// Gives the last page whose top, less the gap above it, is at or above y, so the gap counts
// towards the page below it. A y above all pages gives page 0, and so does an empty layout.
int ViewerWidget::pageAt(int y) const
{
    int page = 0;
    for (int p = 0; p < m_pageTops.size(); ++p)
        if (m_pageTops.at(p) - kMargin <= y)
            page = p;
    return page;
}

void ViewerWidget::updateCurrentPageFromScroll()
{
    // The page that holds the line a third down the window.
    setCurrentPage(pageAt(verticalScrollBar()->value() + viewport()->height() / 3));
}

// currentPageChanged is emitted only when the page actually changes.
void ViewerWidget::setCurrentPage(int page)
{
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    Q_EMIT currentPageChanged(page);
}

// A fitting zoom type refits to the new size; the scale check in pageImage would also catch the
// change, but clearing here frees the images at once. relayout runs in every case because the
// scroll ranges and page steps depend on the viewport size.
void ViewerWidget::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_zoomType != ZoomType::Fixed && m_zoomType != ZoomType::Preferred) {
        const double z = fittingZoom(m_zoomType);
        if (std::abs(z - m_zoom) > 1e-9) {
            m_zoom = z;
            m_cache.clear();
            m_cacheUse.clear();
            Q_EMIT zoomChanged(m_zoom);
        }
    }
    relayout(true);
}

// The deltas are ignored: pageRect reads the scroll values directly, so a repaint and moving the
// editor are all that is needed. Scrolls made in code set the current page themselves and raise
// m_scrolling.
void ViewerWidget::scrollContentsBy(int, int)
{
    if (!m_scrolling)
        updateCurrentPageFromScroll();
    placeEditor();
    viewport()->update();
}

// ---------------------------------------------------------------- navigation

bool ViewerWidget::gotoPage(int page)
{
    // A page out of range is clamped and shown, but the call then returns false. A history entry
    // is recorded only when the page changes, and any forward history is dropped then.
    const int count = m_document->pageCount();
    if (count == 0)
        return false;
    const bool inRange = page >= 0 && page < count;
    page = std::clamp(page, 0, count - 1);
    if (page != m_currentPage) {
        m_back.append(m_currentPage);
        m_forward.clear();
    }
    m_scrolling = true;
    // Puts the margin above the page at the top of the viewport.
    verticalScrollBar()->setValue(pageTop(page) - kMargin);
    m_scrolling = false;
    setCurrentPage(page);
    placeEditor();
    viewport()->update();
    return inRange;
}

void ViewerWidget::readPageDown()
{
    // The page step is the viewport height set by relayout.
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
}

void ViewerWidget::readPageUp()
{
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
}

bool ViewerWidget::goBack()
{
    return stepThroughHistory(m_back, m_forward);
}

bool ViewerWidget::goForward()
{
    return stepThroughHistory(m_forward, m_back);
}

// Moves the current page onto the other list and goes to the page taken from this one, so goBack
// followed by goForward returns to the start. A page that has since left the layout scrolls to 0
// through pageTop.
bool ViewerWidget::stepThroughHistory(QList<int>& from, QList<int>& to)
{
    if (from.isEmpty())
        return false;
    const int page = from.takeLast();
    to.append(m_currentPage);
    m_scrolling = true;
    verticalScrollBar()->setValue(pageTop(page) - kMargin);
    m_scrolling = false;
    setCurrentPage(page);
    viewport()->update();
    return true;
}

bool ViewerWidget::setViewMode(int mode)
{
    // Only modes 0 to 7 are accepted; the mode is stored.
    if (mode < 0 || mode > 7)
        return false;
    m_viewMode = mode;
    return true;
}

void ViewerWidget::setScrollBarsShown(bool shown)
{
    setVerticalScrollBarPolicy(shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(shown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// ---------------------------------------------------------------- painting

QImage ViewerWidget::pageImage(int page, const QRect& visible)
{
    // Renders a page at the current scale times the device pixel ratio, so images are sharp on
    // high-density screens. A page whose device-pixel area is over kMaxCachedPixels is rendered
    // only in visible (given relative to the page) and is not cached. For example, a 612 x 792 pt
    // page at 400% and 96 dpi is 3264 x 4224 = 13.8 million pixels. Other pages are cached whole
    // by page number, and the whole cache is dropped when the scale changes.
    const double scale = pixelsPerPoint();
    if (scale != m_cacheScale) {
        m_cache.clear();
        m_cacheUse.clear();
        m_cacheScale = scale;
    }
    const double dpr = devicePixelRatioF();
    const double dpi = 72.0 * scale * dpr;
    const QSize size = pagePixelSize(page) * dpr;
    if (qint64(size.width()) * size.height() > kMaxCachedPixels) {
        const QRect region(QPointF(visible.topLeft() * dpr).toPoint(), QSizeF(visible.size() * dpr).toSize());
        QImage part = m_document->renderPage(page, dpi, dpi, ViewerDocument::Purpose::Screen, region);
        part.setDevicePixelRatio(dpr);
        return part;
    }
    auto it = m_cache.find(page);
    if (it != m_cache.end()) {
        // A hit moves the page to the end of m_cacheUse: the front holds the least recently used
        // pages.
        m_cacheUse.removeOne(page);
        m_cacheUse.append(page);
        return *it;
    }
    QImage image = m_document->renderPage(page, dpi, dpi);
    image.setDevicePixelRatio(dpr);
    // The total counts the new image too. The oldest pages go until the total fits or nothing is
    // left to evict, so a single image over the budget is still cached.
    qint64 bytes = image.sizeInBytes();
    for (const QImage& cached : std::as_const(m_cache))
        bytes += cached.sizeInBytes();
    while (bytes > kCacheBudgetBytes && !m_cacheUse.isEmpty()) {
        bytes -= m_cache.value(m_cacheUse.first()).sizeInBytes();
        m_cache.remove(m_cacheUse.takeFirst());
    }
    m_cache.insert(page, image);
    m_cacheUse.append(page);
    return image;
}

// Fills the exposed area with the dark palette colour, then draws the pages that meet it from top
// to bottom. The loop stops at the first page below the exposed area, which relies on pages being
// stacked in order. Each page gets a one-pixel black frame just outside its edge. The editor's
// interior is blanked, and a dotted focus frame is drawn only when no editor is open.
void ViewerWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    painter.fillRect(exposed, palette().color(QPalette::Dark));
    for (int p = 0; p < m_document->pageCount(); ++p) {
        const QRect r = pageRect(p);
        if (r.bottom() < exposed.top())
            continue;
        if (r.top() > exposed.bottom())
            break;
        const QRect visible = r.intersected(exposed);
        if (visible.isEmpty())
            continue;
        const QSize full = pagePixelSize(p);
        // The same size test as in pageImage, so a partial image is drawn at the visible part's
        // corner and a whole one at the page's corner.
        if (qint64(full.width() * devicePixelRatioF()) * qint64(full.height() * devicePixelRatioF()) > kMaxCachedPixels) {
            const QRect local = visible.translated(-r.topLeft());
            painter.drawImage(visible.topLeft(), pageImage(p, local));
        } else {
            painter.drawImage(r.topLeft(), pageImage(p, QRect()));
        }
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(r.adjusted(-1, -1, 0, 0));
    }
    if (m_editor) {
        // The field's own text stays hidden under the editor's.
        const FormWidget* w = m_document->widget(m_editorWidget);
        const FormFieldInfo* f = w ? m_document->field(w->field) : nullptr;
        const QColor fill = f && f->hasFill ? colourOf(f->fill) : QColor();
        painter.fillRect(editorInterior().intersected(exposed), fill.isValid() ? fill : QColor(Qt::white));
    }
    const int focus = m_document->focusWidget();
    if (focus >= 0 && !m_editor) {
        QPen pen(palette().color(QPalette::Highlight), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(widgetRect(focus).adjusted(-2, -2, 1, 1));
    }
}

// Drops the cached images of the changed pages. The open editor is reloaded only when the stored
// value differs from the one it loaded (m_editorBase), so a change elsewhere on the page does not
// throw away what is being typed.
void ViewerWidget::invalidatePages(const QList<int>& pages)
{
    for (int p : pages) {
        m_cache.remove(p);
        m_cacheUse.removeOne(p);
    }
    if (m_editor && m_editorWidget >= 0) {
        const FormWidget* w = m_document->widget(m_editorWidget);
        // A script changed the value under the editor.
        if (w && m_document->valueAsString(w->field) != m_editorBase.toString())
            loadEditorValue();
    }
    viewport()->update();
}

void ViewerWidget::onDocumentReplaced()
{
    // The editor is discarded without a commit: m_closingEditor blocks the commit its focus-out
    // would trigger. Focus goes to the viewer first so that hiding the editor does not move focus
    // to another field.
    m_closingEditor = true;
    if (m_editor) {
        if (m_editor->hasFocus())
            setFocus(Qt::OtherFocusReason);
        m_editor->hide();
        m_editor->deleteLater();
    }
    m_editor = nullptr;
    m_editorWidget = -1;
    m_closingEditor = false;
    m_cache.clear();
    m_cacheUse.clear();
    // The current page is clamped into the new page count before relayout keeps the position.
    setCurrentPage(std::clamp(m_currentPage, 0, std::max(0, m_document->pageCount() - 1)));
    relayout(true);
}

// ---------------------------------------------------------------- fields

QRect ViewerWidget::widgetRect(int index) const
{
    const FormWidget* w = m_document->widget(index);
    if (!w)
        return QRect();
    const QRect page = pageRect(w->page);
    if (page.isEmpty())
        return QRect();
    const QRectF r(page.x() + w->rect.x() * page.width(), page.y() + w->rect.y() * page.height(),
                   w->rect.width() * page.width(), w->rect.height() * page.height());
    return r.toAlignedRect();
}

// occurrence indexes the field's widgets; an unknown name or an occurrence out of range gives an
// empty rectangle.
QRect ViewerWidget::fieldRect(const QString& name, int occurrence) const
{
    const int f = m_document->fieldIndex(name);
    const FormFieldInfo* info = m_document->field(f);
    if (!info || occurrence < 0 || occurrence >= info->widgets.size())
        return QRect();
    return widgetRect(info->widgets.at(occurrence));
}

// Finds the page under the point, then the first widget on it, in the document's order, whose
// rectangle holds the point. Only fields shown as Visible or NoPrint can be hit; hidden ones are
// skipped. With no page under the point the result is -1.
int ViewerWidget::widgetAt(const QPoint& pos) const
{
    const int page = [&] {
        for (int p = 0; p < m_document->pageCount(); ++p)
            if (pageRect(p).contains(pos))
                return p;
        return -1;
    }();
    if (page < 0)
        return -1;
    for (int w : m_document->widgetsOnPage(page)) {
        const int display = m_document->display(m_document->widget(w)->field);
        if (display != Display::Visible && display != Display::NoPrint)
            continue;
        if (widgetRect(w).contains(pos))
            return w;
    }
    return -1;
}

// Text, combo-box and list-box fields get an overlaid editor; the other kinds are handled by
// activate.
bool ViewerWidget::needsEditor(int index) const
{
    const FormWidget* w = m_document->widget(index);
    if (!w)
        return false;
    const FieldKind k = m_document->field(w->field)->kind;
    return k == FieldKind::Text || k == FieldKind::ComboBox || k == FieldKind::ListBox;
}

// Builds an editor for the widget's field kind as a child of the viewport, then loads the value,
// places and shows the editor and gives it focus. The field is read from the document as a pointer
// without a null check. Kinds that have no editor return without changing any state.
void ViewerWidget::openEditor(int index)
{
    const FormWidget* w = m_document->widget(index);
    if (!w)
        return;
    const FormFieldInfo* f = m_document->field(w->field);
    QWidget* editor = nullptr;
    switch (f->kind) {
    case FieldKind::Text:
        if (f->multiline) {
            auto* e = new InsetEditor<QPlainTextEdit>(viewport());
            // Tab then leaves the field rather than inserting a tab, so it goes through
            // focusNextPrevChild like other fields.
            e->setTabChangesFocus(true);
            e->setFrameShape(QFrame::NoFrame);
            e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            e->document()->setDocumentMargin(0);
            seeThrough(e->viewport());
            editor = e;
        } else {
            auto* e = new QLineEdit(viewport());
            e->setFrame(false);
            // A length of zero or less leaves QLineEdit's own limit in place.
            if (f->maxLength > 0)
                e->setMaxLength(f->maxLength);
            if (f->password)
                e->setEchoMode(QLineEdit::Password);
            e->setAlignment(f->alignment | Qt::AlignVCenter);
            // Enter commits with CommitKey::Enter, so the document can tell it from a commit by
            // Tab or mouse.
            connect(e, &QLineEdit::returnPressed, this, [this] { commitEditorBy(CommitKey::Enter); });
            // textEdited fires only on user edits and not on setText, so values loaded by
            // loadEditorValue never run the keystroke check.
            connect(e, &QLineEdit::textEdited, this, &ViewerWidget::onTextEdited);
            editor = e;
        }
        break;
    case FieldKind::ComboBox: {
        auto* e = new FieldCombo(viewport());
        e->setEditable(f->editableCombo);
        e->textAlignment = f->alignment;
        e->addItems(f->options);
        if (e->lineEdit()) {
            seeThrough(e->lineEdit());
            e->lineEdit()->setAlignment(f->alignment | Qt::AlignVCenter);
        }
        // activated is emitted when the user picks an entry, so a choice is committed at once.
        connect(e, &QComboBox::activated, this, &ViewerWidget::commitEditor);
        editor = e;
        break;
    }
    case FieldKind::ListBox: {
        auto* e = new InsetEditor<QListWidget>(viewport());
        e->addItems(f->options);
        e->setSelectionMode(f->multiSelect ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
        e->setFrameShape(QFrame::NoFrame);
        e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        seeThrough(e->viewport());
        editor = e;
        break;
    }
    default:
        return;
    }
    // A combo box draws no background anyway, and its list must keep one.
    if (!qobject_cast<QComboBox*>(editor))
        seeThrough(editor);
    editor->setObjectName(QStringLiteral("fieldEditor"));
    // The filter commits on focus-out and handles Escape, and Enter in a list box (see
    // eventFilter).
    editor->installEventFilter(this);
    m_editor = editor;
    m_editorWidget = index;
    loadEditorValue();
    placeEditor();
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

// Gives the border's width in pixels: the width in points, doubled when beveled, scaled and
// rounded up, plus one. For example, a 1 pt border at 1.333 px/pt gives 2 + 1 = 3, and a beveled
// one gives 3 + 1 = 4. An unbordered field gives 0.
int ViewerWidget::editorBorder() const
{
    const FieldLook look = m_document->look(m_editorWidget);
    if (!look.bordered)
        return 0;
    // The line starts inside the widget's first pixel and is smoothed over
    // one more.
    const double width = look.borderWidth * (look.beveled ? 2 : 1) * pixelsPerPoint();
    return static_cast<int>(std::ceil(width)) + 1;
}

QRect ViewerWidget::editorInterior() const
{
    const int border = editorBorder();
    // This is the area paintEvent blanks under the editor.
    return widgetRect(m_editorWidget).adjusted(border, border, -border, -border);
}

void ViewerWidget::placeEditor()
{
    // Called after every layout and scroll, so the editor follows the page.
    const FormWidget* w = m_editor ? m_document->widget(m_editorWidget) : nullptr;
    if (!w)
        return;
    // The editor covers the widget exactly; it draws no frame or background
    // of its own, so the border stays as the page draws it, and the page
    // blanks the field's inside under it (see paintEvent).
    m_editor->setGeometry(widgetRect(m_editorWidget));
    const FormFieldInfo* f = m_document->field(w->field);
    const FieldLook look = m_document->look(m_editorWidget);
    const QSizeF page = m_document->pageSize(w->page);
    const QSizeF box(w->rect.width() * page.width(), w->rect.height() * page.height());
    const FieldLooks::TextKind kind = f->kind == FieldKind::ListBox ? FieldLooks::TextKind::List
        : f->multiline                                              ? FieldLooks::TextKind::MultiLine
                                                                    : FieldLooks::TextKind::SingleLine;
    QFont font = FieldLooks::font(look.fontName);
    // The size comes back in page points, computed for the field's box, its current value and its
    // options, the same way the page sizes its text.
    const double size = FieldLooks::textSize(look, kind, box, font, m_document->valueAsString(w->field), f->options);
    // Points of the page become points of the screen at the zoom, the same
    // scale the page is drawn with.
    font.setPointSizeF(size * m_zoom / 100.0);
    m_editor->setFont(font);

    // The page starts a line of text two points inside the border, and the
    // first of several lines three points below the top.
    const double ppp = pixelsPerPoint();
    const int border = editorBorder();
    // The larger of the border and the border width plus two points. At 1.333 px/pt with a 1 pt
    // border this is qRound(4.0) = 4, above a border of 3.
    const int inset = std::max(border, qRound((look.borderWidth + 2) * ppp));
    if (auto* e = qobject_cast<QLineEdit*>(m_editor.data())) {
        // A line edit keeps two pixels of its own beside the text.
        e->setTextMargins(std::max(0, inset - 2), 0, std::max(0, inset - 2), 0);
    } else if (auto* e = dynamic_cast<InsetEditor<QPlainTextEdit>*>(m_editor.data())) {
        // The top margin is three points or the border, whichever is larger, matching the first
        // line's offset on the page.
        e->setViewportMargins(inset, std::max(border, qRound(3 * ppp)), inset, border);
    } else if (auto* e = dynamic_cast<InsetEditor<QListWidget>*>(m_editor.data())) {
        e->setViewportMargins(border, border, border, border);
    } else if (auto* e = dynamic_cast<FieldCombo*>(m_editor.data())) {
        e->textInset = inset;
        e->update();
    }
}

// Loads the document's value into the editor and records it as m_editorBase, which invalidatePages
// and commitEditorBy compare against. For a line edit the shown text is also the baseline for
// keystroke checks. A combo box is set by choiceIndex, and an editable one with no matching entry
// shows the raw text. A list box takes either a list value or one string and selects entries by
// matching export values; item(i) is checked because exportValues may be longer than the list.
void ViewerWidget::loadEditorValue()
{
    if (!m_editor)
        return;
    const FormWidget* w = m_document->widget(m_editorWidget);
    if (!w)
        return;
    const int field = w->field;
    const FormFieldInfo* f = m_document->field(field);
    const QString text = m_document->valueAsString(field);
    m_editorBase = text;
    if (auto* e = qobject_cast<QLineEdit*>(m_editor.data())) {
        e->setText(editorText(text));
        m_typedText = e->text();
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(m_editor.data())) {
        e->setPlainText(editorText(text));
    } else if (auto* e = qobject_cast<QComboBox*>(m_editor.data())) {
        const int index = m_document->choiceIndex(field);
        e->setCurrentIndex(index);
        if (index < 0 && f->editableCombo)
            e->setEditText(text);
    } else if (auto* e = qobject_cast<QListWidget*>(m_editor.data())) {
        const QVariant v = m_document->value(field);
        const QStringList selected = v.typeId() == QMetaType::QVariantList ? v.toStringList() : QStringList{text};
        e->clearSelection();
        for (int i = 0; i < f->exportValues.size(); ++i)
            if (selected.contains(f->exportValues.at(i)) && e->item(i))
                e->item(i)->setSelected(true);
    }
}

// Turns the editor's contents back into a document value. Multi-line text is stored with CR line
// breaks, the reverse of editorText. A combo box gives the export value only while its text still
// equals the option at its index; otherwise an editable combo gives its typed text and a fixed one
// an empty string. A list box gives a string for one selection, a list for several and an empty
// string for none.
QVariant ViewerWidget::editorValue() const
{
    const FormWidget* w = m_document->widget(m_editorWidget);
    if (!m_editor || !w)
        return QVariant();
    const FormFieldInfo* f = m_document->field(w->field);
    if (auto* e = qobject_cast<QLineEdit*>(m_editor.data()))
        return e->text();
    if (auto* e = qobject_cast<QPlainTextEdit*>(m_editor.data())) {
        QString t = e->toPlainText();
        t.replace(QLatin1Char('\n'), QLatin1Char('\r'));
        return t;
    }
    if (auto* e = qobject_cast<QComboBox*>(m_editor.data())) {
        const int i = e->currentIndex();
        if (i >= 0 && i < f->options.size() && e->currentText() == f->options.at(i))
            return f->exportValues.value(i);
        return f->editableCombo ? e->currentText() : QString();
    }
    if (auto* e = qobject_cast<QListWidget*>(m_editor.data())) {
        QStringList chosen;
        for (int i = 0; i < e->count(); ++i)
            if (e->item(i)->isSelected())
                chosen.append(f->exportValues.value(i));
        if (chosen.size() > 1)
            return chosen;
        return chosen.isEmpty() ? QString() : chosen.first();
    }
    return QVariant();
}

void ViewerWidget::commitEditor()
{
    // Used by slots that carry no key of their own.
    commitEditorBy(CommitKey::None);
}

// Stores the editor's value if its text differs from the stored value's text. setValue can run
// scripts that change focus and close or replace the editor, so the editor is held in a QPointer
// and touched afterwards only if it is still the open one. A refused or reformatted value is
// reloaded into the editor; otherwise only the base is updated.
void ViewerWidget::commitEditorBy(int commitKey)
{
    if (!m_editor || m_closingEditor)
        return;
    const FormWidget* w = m_document->widget(m_editorWidget);
    if (!w)
        return;
    const int field = w->field;
    const QVariant v = editorValue();
    if (FieldValue::text(v) == m_document->valueAsString(field))
        return;
    QPointer<QWidget> editor = m_editor;
    const bool taken = m_document->setValue(field, v, ValueOrigin::User, commitKey);
    if (editor && editor == m_editor) {
        // A refused value goes back to the old one; a taken one shows as
        // stored (a keystroke action may have written "2,50" as "2.50").
        if (!taken || FieldValue::text(editorValue()) != m_document->valueAsString(field))
            loadEditorValue();
        else
            m_editorBase = m_document->valueAsString(field);
    }
}

// Runs the field's keystroke check on each user edit. The common prefix of the old and new text is
// found first, then the common suffix within what remains, so the two never overlap. Example: old
// "12" and new "142" share prefix "1" and suffix "2", so "4" replaced the range 1..1. A refusal
// (nullopt) restores the old text with the caret at the edit. A changed result is shown with the
// caret placed just as far before its end as the suffix is long.
void ViewerWidget::onTextEdited(const QString& text)
{
    auto* e = qobject_cast<QLineEdit*>(m_editor.data());
    const FormWidget* w = m_document->widget(m_editorWidget);
    if (!e || !w)
        return;
    // The edit as the keystroke action sees it: what replaced which part of the old text.
    const QString old = m_typedText;
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(old.size(), text.size());
    while (prefix < shorter && old.at(prefix) == text.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && old.at(old.size() - 1 - suffix) == text.at(text.size() - 1 - suffix))
        ++suffix;
    const QString change = text.mid(prefix, text.size() - prefix - suffix);
    QPointer<QLineEdit> editor = e;
    const std::optional<QString> result = m_document->keystroke(
        w->field, old, static_cast<int>(prefix), static_cast<int>(old.size() - suffix), change);
    // The keystroke script may have closed or replaced the editor.
    if (!editor || editor != m_editor)
        return;
    if (!result) {
        e->setText(old);
        e->setCursorPosition(static_cast<int>(prefix));
        return;
    }
    m_typedText = *result;
    if (*result != text) {
        e->setText(*result);
        e->setCursorPosition(static_cast<int>(result->size() - suffix));
    }
}

void ViewerWidget::closeEditor()
{
    if (!m_editor)
        return;
    // Blocks the commit from the editor's focus-out and the Tab handling while it is hidden;
    // callers commit first when the value is to be kept.
    m_closingEditor = true;
    // Hiding a focused widget would hand the focus on through
    // focusNextPrevChild, which here means the next field.
    if (m_editor->hasFocus())
        setFocus(Qt::OtherFocusReason);
    m_editor->removeEventFilter(this);
    m_editor->hide();
    // deleteLater defers the deletion until control is back in the event loop.
    m_editor->deleteLater();
    m_editor = nullptr;
    m_editorWidget = -1;
    m_closingEditor = false;
}

// Focus moving to another widget, or to none (-1), commits and closes the open editor. A field
// that needs an editor gets one. Other fields take keyboard focus on the viewer itself, so Space
// and Enter reach keyPressEvent.
void ViewerWidget::onFocusChanged(int index)
{
    if (m_editor && m_editorWidget != index) {
        commitEditor();
        closeEditor();
    }
    if (index >= 0 && needsEditor(index)) {
        if (!m_editor)
            openEditor(index);
    } else if (index >= 0) {
        setFocus(Qt::OtherFocusReason);
    }
    viewport()->update();
}

// Goes to the widget's page if that page is not current and is off screen, then scrolls as little
// as needed. A widget above the viewport or taller than it is put at the top with a margin; one
// below is put at the bottom with a margin. The horizontal direction is handled the same way.
void ViewerWidget::reveal(int index)
{
    const FormWidget* w = m_document->widget(index);
    if (!w)
        return;
    if (w->page != m_currentPage && !pageRect(w->page).intersects(viewport()->rect()))
        gotoPage(w->page);
    const QRect r = widgetRect(index);
    const QRect vp = viewport()->rect();
    if (!vp.contains(r)) {
        if (r.top() < 0 || r.height() > vp.height())
            verticalScrollBar()->setValue(verticalScrollBar()->value() + r.top() - kMargin);
        else if (r.bottom() > vp.bottom())
            verticalScrollBar()->setValue(verticalScrollBar()->value() + r.bottom() - vp.bottom() + kMargin);
        if (r.left() < 0)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + r.left() - kMargin);
        else if (r.right() > vp.right())
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + r.right() - vp.right() + kMargin);
    }
}

// Acts on non-focusable widgets not at all. A check box toggles between "Off" and the widget's
// on-state. A radio button is only ever switched on, so clicking one already on does nothing. A
// push button is pressed.
void ViewerWidget::activate(int index)
{
    const FormWidget* w = m_document->widget(index);
    if (!w || !m_document->focusable(index))
        return;
    const FormFieldInfo* f = m_document->field(w->field);
    switch (f->kind) {
    case FieldKind::CheckBox:
        m_document->setValue(w->field, m_document->widgetState(index) ? QStringLiteral("Off") : w->onState,
                             ValueOrigin::User);
        break;
    case FieldKind::RadioButton:
        if (!m_document->widgetState(index))
            m_document->setValue(w->field, w->onState, ValueOrigin::User);
        break;
    case FieldKind::PushButton:
        m_document->press(index);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- input

void ViewerWidget::mousePressEvent(QMouseEvent* event)
{
    // Other buttons keep the scroll area's handling, including the context menu path.
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const int w = widgetAt(event->position().toPoint());
    m_pressedWidget = -1;
    // A click on empty space, or on a field that takes no focus, commits the editor with the mouse
    // key and clears the field focus.
    if (w < 0 || !m_document->focusable(w)) {
        commitEditorBy(CommitKey::Mouse);
        m_document->setFocusWidget(-1);
        setFocus(Qt::MouseFocusReason);
        return;
    }
    // Committing here, before setFocusWidget, stores the value with CommitKey::Mouse; the commit
    // in onFocusChanged would carry CommitKey::None.
    if (w != m_editorWidget)
        commitEditorBy(CommitKey::Mouse);
    m_pressedWidget = w;
    m_pressTarget = nullptr;
    m_document->setFocusWidget(w);
    // The click that opens an editor is the editor's too: it opens a combo
    // box's list, selects a list entry, puts the caret where it points.
    if (m_editor && m_editorWidget == w)
        forwardToEditor(event);
}

// A press picks the innermost child of the editor under the pointer and remembers it. Moves and
// releases go to that same target, so a drag started in the editor stays there. The copy carries
// the position mapped into the target's coordinates.
void ViewerWidget::forwardToEditor(QMouseEvent* event)
{
    QWidget* target = m_pressTarget;
    if (event->type() == QEvent::MouseButtonPress) {
        target = m_editor->childAt(m_editor->mapFrom(viewport(), event->position().toPoint()));
        if (!target)
            target = m_editor;
        m_pressTarget = target;
    }
    if (!target || !m_editor)
        return;
    QMouseEvent copy(event->type(), target->mapFrom(viewport(), event->position()), event->scenePosition(),
                     event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                     event->pointingDevice());
    QCoreApplication::sendEvent(target, &copy);
}

void ViewerWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Only moves with the left button held after a forwarded press go to the editor.
    if (m_pressTarget && m_editor && (event->buttons() & Qt::LeftButton))
        forwardToEditor(event);
    else
        QAbstractScrollArea::mouseMoveEvent(event);
}

void ViewerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // The release ends a forwarded press and is not also taken as a click on the page.
    if (m_pressTarget && m_editor) {
        forwardToEditor(event);
        m_pressTarget = nullptr;
        m_pressedWidget = -1;
        return;
    }
    m_pressTarget = nullptr;
    const int w = widgetAt(event->position().toPoint());
    // A click activates a field only when press and release fall on the same widget, and only one
    // without an editor.
    if (event->button() == Qt::LeftButton && w >= 0 && w == m_pressedWidget && !needsEditor(w))
        activate(w);
    m_pressedWidget = -1;
}

// Space, Return and Enter activate a focused field that has no editor. PageUp and PageDown scroll
// by a screen, and Ctrl+Home and Ctrl+End go to the first and last page. An empty document gives
// gotoPage(-1), which returns false. Every other key goes to the scroll area.
void ViewerWidget::keyPressEvent(QKeyEvent* event)
{
    const int focus = m_document->focusWidget();
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (focus >= 0 && !needsEditor(focus)) {
            activate(focus);
            return;
        }
        break;
    case Qt::Key_PageDown:
        readPageDown();
        return;
    case Qt::Key_PageUp:
        readPageUp();
        return;
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier) {
            gotoPage(0);
            return;
        }
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier) {
            gotoPage(m_document->pageCount() - 1);
            return;
        }
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void ViewerWidget::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // Each notch multiplies by 1.25 or by its inverse 0.8, rounded to a whole percent: 100
        // becomes 125 and then 156. A zero vertical delta zooms out.
        const double factor = event->angleDelta().y() > 0 ? 1.25 : 0.8;
        zoomTo(ZoomType::Fixed, qRound(std::clamp(m_zoom * factor, kMinZoom, kMaxZoom)));
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

// Tab and Backtab cycle through the focusable widgets in index order and wrap around: with
// focusable widgets [2, 5, 9] and 9 focused, next gives 2. With none focused, next starts at the
// first and previous at the last. Without any focusable widget Qt's own focus chain is used.
// During an editor's close the move is swallowed by returning true.
bool ViewerWidget::focusNextPrevChild(bool next)
{
    if (m_closingEditor)
        return true;
    QList<int> order;
    for (int w = 0; w < m_document->widgetCount(); ++w)
        if (m_document->focusable(w))
            order.append(w);
    if (order.isEmpty())
        return QAbstractScrollArea::focusNextPrevChild(next);
    const qsizetype at = order.indexOf(m_document->focusWidget());
    qsizetype to;
    if (at < 0)
        to = next ? 0 : order.size() - 1;
    else
        to = (at + (next ? 1 : order.size() - 1)) % order.size();
    commitEditorBy(CommitKey::Tab);
    m_document->setFocusWidget(order.at(to));
    reveal(order.at(to));
    return true;
}

bool ViewerWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && !m_closingEditor) {
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Focus lost to the combo box's own popup, or to another window, does not commit;
            // other reasons map to the Tab, mouse or no commit key.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                commitEditorBy(reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ? CommitKey::Tab
                               : reason == Qt::MouseFocusReason                                 ? CommitKey::Mouse
                                                                                                : CommitKey::None);
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                // The first Escape takes back what was typed; with nothing to
                // take back it goes on to the window around the viewer.
                const QVariant typed = editorValue();
                loadEditorValue();
                return editorValue() != typed;
            }
            // A list box has no returnPressed signal, so Enter is caught here and consumed.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && qobject_cast<QListWidget*>(m_editor.data())) {
                commitEditorBy(CommitKey::Enter);
                return true;
            }
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// ---------------------------------------------------------------- menu

QMenu* ViewerWidget::createContextMenu()
{
    // Entries whose name is in ViewerApp::removedMenuItems are left out; the names are set as
    // object names of the actions. Zoom in and out multiply or divide by 1.25 within the zoom
    // bounds, and the fit entries pass 100, which zoomTo ignores for fitting types.
    auto* menu = new QMenu(this);
    const QStringList removed = ViewerApp::removedMenuItems();
    auto add = [&](const QString& name, const QString& text, auto slot) {
        if (removed.contains(name))
            return;
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
    };
    add(QStringLiteral("print"), QStringLiteral("Drucken ..."), [this] { print(); });
    add(QStringLiteral("zoomin"), QStringLiteral("Vergrößern"),
        [this] { zoomTo(ZoomType::Fixed, qRound(std::min(m_zoom * 1.25, kMaxZoom))); });
    add(QStringLiteral("zoomout"), QStringLiteral("Verkleinern"),
        [this] { zoomTo(ZoomType::Fixed, qRound(std::max(m_zoom / 1.25, kMinZoom))); });
    add(QStringLiteral("fitpage"), QStringLiteral("Ganze Seite"), [this] { zoomTo(ZoomType::FitPage, 100); });
    add(QStringLiteral("fitwidth"), QStringLiteral("Seitenbreite"), [this] { zoomTo(ZoomType::FitWidth, 100); });
    return menu;
}

void ViewerWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createContextMenu();
    // The menu deletes itself when closed; a menu left with no entries is deleted without being
    // shown.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu->actions().isEmpty()) {
        menu->deleteLater();
        return;
    }
    menu->popup(event->globalPos());
}

void ViewerWidget::print()
{
    // Commits first, so the printed form holds what is in the editor.
    commitEditor();
    ViewerPrinting::printWithDialog(*m_document, this);
}

} // namespace viewer
