#include "mainwindow/WindowPictures.h"

#include "adspanel/AdsPanelControl.h"
#include "platform/WindowThread.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace WindowPictures {
namespace {

// A page outline (folded corner) in a 48-pixel square, for the drawn pictures.
void drawPage(QPainter& p)
{
    QPainterPath page;
    page.moveTo(9, 3);
    page.lineTo(31, 3);
    page.lineTo(40, 12);
    page.lineTo(40, 45);
    page.lineTo(9, 45);
    page.closeSubpath();
    p.setPen(QPen(QColor(0x55, 0x57, 0x53), 2));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.drawLine(QPointF(31, 3), QPointF(31, 12));
    p.drawLine(QPointF(31, 12), QPointF(40, 12));
}

void drawCentredText(QPainter& p, const QRectF& box, const QString& text, const QColor& colour, int pixelSize)
{
    QFont font = QGuiApplication::font();
    font.setBold(true);
    font.setPixelSize(pixelSize);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, text);
}

// The pictures the icon themes have no name for, drawn here as the other
// pictures of the program are.
QImage drawnPicture(qint32 index)
{
    QImage picture(48, 48, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x2E, 0x34, 0x36);
    switch (index) {
    case 21: // the paid PDF output: a page with a red "PDF" band
        drawPage(p);
        p.fillRect(QRectF(4, 24, 40, 15), QColor(0xC0, 0x1C, 0x28));
        drawCentredText(p, QRectF(4, 24, 40, 15), QStringLiteral("PDF"), Qt::white, 12);
        break;
    case 9: // buying a form: a euro coin
        p.setPen(QPen(QColor(0x98, 0x6A, 0x08), 2));
        p.setBrush(QColor(0xF6, 0xD3, 0x2D));
        p.drawEllipse(QRectF(4, 4, 40, 40));
        drawCentredText(p, QRectF(4, 4, 40, 40), QStringLiteral("€"), QColor(0x5E, 0x3C, 0x00), 26);
        break;
    case 2: // the purchases overview: a list with a euro sign
        drawPage(p);
        p.setPen(QPen(ink, 2));
        for (int y : {18, 25, 32})
            p.drawLine(QPointF(14, y), QPointF(26, y));
        drawCentredText(p, QRectF(24, 16, 14, 20), QStringLiteral("€"), QColor(0x26, 0xA2, 0x69), 14);
        break;
    case 5: { // fit width: a page with an arrow from edge to edge
        drawPage(p);
        p.setPen(QPen(ink, 3));
        p.drawLine(QPointF(13, 26), QPointF(36, 26));
        QPainterPath heads;
        heads.moveTo(12, 26);
        heads.lineTo(19, 20);
        heads.lineTo(19, 32);
        heads.closeSubpath();
        heads.moveTo(37, 26);
        heads.lineTo(30, 20);
        heads.lineTo(30, 32);
        heads.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(heads);
        break;
    }
    case 11: // the page buttons: filled arrows, so an enabled button reads
    case 12: // as one beside a disabled one (the themes' outlines at this
    case 13: // size look alike in both states)
    case 14: {
        const bool forward = index >= 13;
        const bool toEnd = index == 11 || index == 14;
        // Tip and back of the arrow; an arrow to the first or last page leaves room for its bar.
        const qreal tip = forward ? (toEnd ? 34 : 40) : (toEnd ? 14 : 8);
        const qreal back = forward ? (toEnd ? 8 : 14) : (toEnd ? 40 : 34);
        QPainterPath arrow;
        arrow.moveTo(tip, 24);
        arrow.lineTo(back, 6);
        arrow.lineTo(back, 42);
        arrow.closeSubpath();
        p.setPen(QPen(ink, 2));
        p.setBrush(QColor(0x34, 0x65, 0xA4));
        p.drawPath(arrow);
        if (toEnd)
            p.fillRect(QRectF(forward ? 37 : 6, 6, 5, 36), ink);
        break;
    }
    default: // a theme without the named picture: the page alone
        drawPage(p);
        break;
    }
    p.end();
    return picture;
}

constexpr ToolbarButton kDrawnButtons[] = {
    ToolbarButton::PdfOutput,
    ToolbarButton::Buy,
    ToolbarButton::Purchases,
    ToolbarButton::PageWidth,
    ToolbarButton::FirstPage,
    ToolbarButton::PreviousPage,
    ToolbarButton::NextPage,
    ToolbarButton::LastPage,
};

} // namespace

QImage draw(ToolbarButton button)
{
    return drawnPicture(qint32(button));
}

DrawnAhead::DrawnAhead(platform::RunThreads& run, platform::FontConfiguration& fonts)
    : m_fonts(fonts)
    , m_drawing(run)
{
}

void DrawnAhead::drawBeside()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    m_drawing.begin([this] {
        // After fontconfig's set-up and the font list, which are read once for all.
        m_fonts.waitUntilRead();
        m_fonts.waitUntilListed();
        m_font = QGuiApplication::font();
        for (ToolbarButton button : kDrawnButtons)
            m_pictures[qint32(button)] = draw(button);
        m_ads = drawDefaultAdsPicture();
        m_drawn = true;
    });
}

bool DrawnAhead::holds()
{
    m_drawing.wait();
    return m_drawn && m_font == QGuiApplication::font();
}

QIcon DrawnAhead::icon(ToolbarButton button)
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    if (holds()) {
        const auto ahead = m_pictures.find(qint32(button));
        if (ahead != m_pictures.end())
            return QIcon(QPixmap::fromImage(ahead->second));
    }
    return QIcon(QPixmap::fromImage(draw(button)));
}

QImage DrawnAhead::adsPicture()
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    return holds() ? m_ads : QImage();
}

} // namespace WindowPictures
