#include "formscounter/SymbolFont.h"

#include <QFontDatabase>

namespace SymbolFont {

namespace {

// The characters of the symbol face that the control draws, and the sign each
// one shows there. DejaVu Sans has all four.
struct MappedChar {
    char16_t from;
    char16_t to;
};
constexpr MappedChar kMapped[] = {
    {u'l', u'\u25CF'},    // filled circle: one copy
    {u'\u00E2', u'\u2193'}, // down arrow: the quota key
    {u'\u00E1', u'\u2191'}, // up arrow: the PC key
    {u'\u00FC', u'\u2714'}, // check mark: quota refreshed
};

const QString kDrawingFace = QStringLiteral("DejaVu Sans");

} // namespace

QString symbolFaceName()
{
    return QStringLiteral("Wingdings");
}

bool isSymbolFace(const QString& family)
{
    return family.compare(symbolFaceName(), Qt::CaseInsensitive) == 0;
}

QString mapText(const QString& family, const QString& text)
{
    if (!isSymbolFace(family))
        return text;
    QString out = text;
    for (QChar& c : out) {
        for (const MappedChar& m : kMapped) {
            if (c.unicode() == m.from) {
                c = QChar(m.to);
                break;
            }
        }
    }
    return out;
}

QFont drawingFont(const QString& family, double pointSize, bool bold)
{
    QFont font(isSymbolFace(family) ? kDrawingFace : family);
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

bool isKnownFace(const QString& family)
{
    return isSymbolFace(family) || QFontDatabase::hasFamily(family);
}

} // namespace SymbolFont
