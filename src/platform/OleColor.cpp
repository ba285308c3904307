#include "platform/OleColor.h"

#include <QGuiApplication>
#include <QPalette>

namespace OleColor {

namespace {

struct SystemColor {
    int index;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The system's colour indices and the palette role that plays the same part
// on this desktop. Indices left out (desktop, window frames, borders) fall
// back to the window colour.
constexpr SystemColor kSystemColors[] = {
    {0x00, QPalette::Active, QPalette::Mid},             // scroll bar
    {0x02, QPalette::Active, QPalette::Highlight},       // active caption
    {0x03, QPalette::Inactive, QPalette::Highlight},     // inactive caption
    {0x04, QPalette::Active, QPalette::Window},          // menu
    {0x05, QPalette::Active, QPalette::Base},            // window background
    {0x06, QPalette::Active, QPalette::Shadow},          // window frame
    {0x07, QPalette::Active, QPalette::WindowText},      // menu text
    {0x08, QPalette::Active, QPalette::Text},            // window text
    {0x09, QPalette::Active, QPalette::HighlightedText}, // caption text
    {0x0C, QPalette::Active, QPalette::Dark},            // application workspace
    {0x0D, QPalette::Active, QPalette::Highlight},       // selected item
    {0x0E, QPalette::Active, QPalette::HighlightedText}, // selected item text
    {0x0F, QPalette::Active, QPalette::Button},          // button face
    {0x10, QPalette::Active, QPalette::Dark},            // button shadow
    {0x11, QPalette::Disabled, QPalette::Text},          // grey text
    {0x12, QPalette::Active, QPalette::ButtonText},      // button text
    {0x13, QPalette::Inactive, QPalette::HighlightedText}, // inactive caption text
    {0x14, QPalette::Active, QPalette::Light},           // button highlight
    {0x15, QPalette::Active, QPalette::Shadow},          // 3D dark shadow
    {0x16, QPalette::Active, QPalette::Midlight},        // 3D light
    {0x17, QPalette::Active, QPalette::ToolTipText},     // tooltip text
    {0x18, QPalette::Active, QPalette::ToolTipBase},     // tooltip background
};

} // namespace

bool isSystemColor(qint32 value)
{
    return (quint32(value) & 0xFFFFFF00u) == 0x80000000u;
}

QColor toColor(qint32 value)
{
    return toColor(value, QGuiApplication::palette());
}

QColor toColor(qint32 value, const QPalette& palette)
{
    if (isSystemColor(value)) {
        const int index = int(quint32(value) & 0xFFu);
        for (const SystemColor& c : kSystemColors) {
            if (c.index == index)
                return palette.color(c.group, c.role);
        }
        return palette.color(QPalette::Active, QPalette::Window);
    }
    const quint32 v = quint32(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

qint32 fromColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return qint32(quint32(rgb.red()) | (quint32(rgb.green()) << 8) | (quint32(rgb.blue()) << 16));
}

} // namespace OleColor
