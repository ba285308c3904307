/*
 * Reads with qpdf how each form widget of a PDF draws its text and frame, and works out the
 * desktop font and text size an editor over the widget needs to match it. read walks each page's
 * widget annotations and calls lookOf. lookOf takes font and size from the default appearance
 * through parseAppearance, resolves the font resource to its /BaseFont, and reads the border from
 * /BS, /Border and /MK. font maps a PDF font name to a QFont. textSize repeats the automatic
 * sizing for size 0, measuring at one large pixel size through unitWidth and wrappedLines.
 */
#include "viewer/FieldLook.h"

#include "viewer/Logging.h"
#include "viewer/QpdfForms.h"

#include <QFontMetricsF>
#include <QRegularExpression>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cmath>
#include <map>

namespace viewer::FieldLooks {

namespace {

using OH = QPDFObjectHandle;

// Widths are measured once at this pixel size and scaled: a size in pixels
// does not depend on the screen's resolution.
constexpr double kMeasureSize = 1000;

FieldLook lookOf(QPDFAnnotationObjectHelper& widget, QPDFFormFieldObjectHelper& field)
{
    FieldLook look;
    OH dict = widget.getObjectHandle();
    // The widget's own /DA wins; the field's default appearance applies only when that is missing
    // or empty.
    std::string da = dict.getKey("/DA").isString() ? dict.getKey("/DA").getUTF8Value() : std::string();
    if (da.empty())
        da = field.getDefaultAppearance();
    QString resource;
    double size = 0;
    // When no Tf parses, fontSize stays 0 and fontName empty, so the text is sized to the field in
    // the default font.
    if (parseAppearance(QByteArray::fromStdString(da), &resource, &size)) {
        look.fontSize = size;
        look.fontName = resource;
        OH fonts = field.getDefaultResources();
        fonts = fonts.isDictionary() ? fonts.getKey("/Font") : OH::newNull();
        // Resource names are kept without their slash, so it is put back for the key: resource
        // "Helv" is looked up as /Helv.
        const std::string key = "/" + resource.toStdString();
        OH font = fonts.isDictionary() && fonts.hasKey(key) ? fonts.getKey(key) : OH::newNull();
        OH base = font.isDictionary() ? font.getKey("/BaseFont") : OH::newNull();
        // A name keeps its leading slash, which substr(1) drops, so /Helvetica becomes
        // "Helvetica"; without a /BaseFont the resource name stays.
        if (base.isName())
            look.fontName = QString::fromStdString(base.getName().substr(1));
    }
    OH bs = dict.getKey("/BS");
    OH border = dict.getKey("/Border");
    // /BS takes precedence over the /Border array, whose third item is the width: [0 0 2] gives 2.
    if (bs.isDictionary()) {
        if (bs.getKey("/W").isNumber())
            look.borderWidth = bs.getKey("/W").getNumericValue();
        OH style = bs.getKey("/S");
        // Only styles /B and /I count; any other style, or none, leaves beveled false.
        look.beveled = style.isName() && (style.getName() == "/B" || style.getName() == "/I");
    } else if (border.isArray() && border.getArrayNItems() >= 3 && border.getArrayItem(2).isNumber()) {
        look.borderWidth = border.getArrayItem(2).getNumericValue();
    }
    look.borderWidth = std::clamp(look.borderWidth, 0.0, 100.0);
    OH mk = dict.getKey("/MK");
    OH bc = mk.isDictionary() ? mk.getKey("/BC") : OH::newNull();
    // A frame needs both a non-empty /BC colour and a width above 0; an empty /BC array counts as
    // no border colour.
    look.bordered = bc.isArray() && bc.getArrayNItems() > 0 && look.borderWidth > 0;
    return look;
}

// Width of `text` at size 1, in the units of the size.
double unitWidth(const QFontMetricsF& metrics, const QString& text)
{
    // Metrics come from a font set to kMeasureSize pixels, so dividing by it gives the width per
    // unit of size.
    return metrics.horizontalAdvance(text) / kMeasureSize;
}

// Lines the rendering library breaks `text` into at width `width` (in units of
// size 1): at every line break, and between words where a line grows too wide.
int wrappedLines(const QFontMetricsF& metrics, const QString& text, double width)
{
    // Empty text takes no lines, so an empty multi-line field gets the largest size.
    if (text.isEmpty())
        return 0;
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    // Each CRLF, CR or LF ends a paragraph; an empty paragraph in the middle still counts a line,
    // so "a\n\nb" gives three.
    const QStringList paragraphs = text.split(breaks);
    int lines = 0;
    for (int p = 0; p < paragraphs.size(); ++p) {
        // A break at the very end starts no line of its own.
        if (p == paragraphs.size() - 1 && p > 0 && paragraphs.at(p).isEmpty())
            break;
        ++lines;
        double used = 0;
        const QStringList words = paragraphs.at(p).split(QLatin1Char(' '));
        for (int w = 0; w < words.size(); ++w) {
            const double wordWidth = unitWidth(metrics, (w > 0 ? QStringLiteral(" ") : QString()) + words.at(w));
            // A word wraps only when the line already holds something, so a word wider than the
            // line takes a line of its own and is never split. At width 10 with widths 4, then 5
            // and 5 with their spaces, the line grows to 4, then 9, and 14 is too wide, so a
            // second line starts.
            if (used > 0 && used + wordWidth > width) {
                ++lines;
                // The new line starts with the word without its leading space.
                used = unitWidth(metrics, words.at(w));
            } else {
                used += wordWidth;
            }
        }
    }
    return lines;
}

} // namespace

bool parseAppearance(const QByteArray& da, QString* resource, double* size)
{
    // simplified turns line breaks and runs of blanks into single spaces, so every operand is a
    // whole token.
    const QList<QByteArray> tokens = da.simplified().split(' ');
    // Scanning from the end finds the last Tf first; its name and size are the two tokens before
    // it. "/Helv 12 Tf /Cour 9 Tf" gives Cour and 9.
    for (qsizetype i = tokens.size() - 1; i >= 2; --i) {
        if (tokens.at(i) != "Tf")
            continue;
        const QByteArray& name = tokens.at(i - 2);
        bool ok = false;
        const double s = tokens.at(i - 1).toDouble(&ok);
        // Only the last Tf is tried: bad operands there give false without looking at earlier
        // ones. Size 0 is accepted and means automatic size; sizes above 1000 are cut to 1000.
        if (!name.startsWith('/') || name.size() < 2 || !ok || !std::isfinite(s) || s < 0)
            return false;
        *resource = QString::fromLatin1(name.mid(1));
        *size = std::min(s, 1000.0);
        return true;
    }
    return false;
}

QHash<QString, FieldLook> read(const QByteArray& bytes)
{
    QHash<QString, FieldLook> looks;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("document", bytes.constData(), static_cast<size_t>(bytes.size()));
        QPDFAcroFormDocumentHelper acro(pdf);
        const auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
        for (size_t p = 0; p < pages.size(); ++p) {
            // Counts per page how many widgets of each name came before, so widgets of one field
            // on one page get occurrence 0, 1 and so on; the count restarts on every page.
            std::map<QString, int> seen;
            for (auto& widget : acro.getWidgetAnnotationsForPage(pages[p])) {
                QPDFFormFieldObjectHelper field = acro.getFieldForAnnotation(widget);
                const QString name = QString::fromStdString(field.getFullyQualifiedName());
                const QpdfForms::WidgetKey key{static_cast<int>(p), name, seen[name]++};
                looks.insert(key.id(), lookOf(widget, field));
            }
        }
    } catch (const std::exception& e) {
        qCWarning(lcViewer, "viewer: field looks unreadable: %s", e.what());
        // Any exception empties the result, so callers get either every look or none.
        looks.clear();
    }
    return looks;
}

QFont font(const QString& pdfFontName)
{
    // A subset font carries six capitals and a plus before its name.
    QString name = pdfFontName;
    // "ABCDEF+Arial,Bold" becomes "Arial,Bold"; only an exact prefix of six capitals and a plus is
    // removed.
    static const QRegularExpression subset(QStringLiteral("^[A-Z]{6}\\+"));
    name.remove(subset);
    const QString lower = name.toLower();
    // Style is read from the whole name, not only the family, and from the exact standard resource
    // names, so "hebo" gives bold Helvetica.
    const bool bold = lower.contains(QLatin1String("bold")) || lower.contains(QLatin1String("black"))
        || lower == QLatin1String("hebo") || lower == QLatin1String("tibo") || lower == QLatin1String("cobo");
    const bool italic = lower.contains(QLatin1String("italic")) || lower.contains(QLatin1String("oblique"))
        || lower == QLatin1String("tiit") || lower == QLatin1String("heob") || lower == QLatin1String("coob");

    // The family is the name before its style ("Arial,Bold", "Helvetica-Oblique",
    // "TimesNewRomanPS-BoldMT"), without the maker's marks.
    QString family = name.section(QRegularExpression(QStringLiteral("[,-]")), 0, 0);
    static const QRegularExpression marks(QStringLiteral("(PSMT|PS|MT)$"));
    // One trailing mark is removed, the longest first: "TimesNewRomanPS-BoldMT" gives
    // "TimesNewRomanPS", then "TimesNewRoman".
    family.remove(marks);
    const QString key = family.toLower();

    struct Standard {
        const char* name;
        const char* family;
        QFont::StyleHint hint;
    };
    // The resource names forms give the standard fonts, matched whole.
    static const Standard resources[] = {
        {"helv", "Helvetica", QFont::SansSerif}, {"hebo", "Helvetica", QFont::SansSerif},
        {"heob", "Helvetica", QFont::SansSerif}, {"tiro", "Times", QFont::Serif},
        {"tibo", "Times", QFont::Serif},         {"tiit", "Times", QFont::Serif},
        {"cour", "Courier", QFont::TypeWriter},  {"cobo", "Courier", QFont::TypeWriter},
        {"coob", "Courier", QFont::TypeWriter},
    };
    // Base names and the Windows names forms use for them, matched at the
    // start, the longer before the shorter.
    static const Standard bases[] = {
        {"timesnewroman", "Times New Roman", QFont::Serif}, {"times", "Times", QFont::Serif},
        {"couriernew", "Courier New", QFont::TypeWriter},   {"courier", "Courier", QFont::TypeWriter},
        {"helvetica", "Helvetica", QFont::SansSerif},        {"arial", "Arial", QFont::SansSerif},
    };
    QFont f;
    f.setStyleHint(QFont::SansSerif);
    f.setFamilies({QStringLiteral("Helvetica")});
    bool known = false;
    for (const Standard& s : resources) {
        if (key == QLatin1String(s.name)) {
            f.setFamilies({QString::fromLatin1(s.family)});
            f.setStyleHint(s.hint);
            known = true;
            break;
        }
    }
    // The known test keeps the first match, so a resource match skips this list and
    // "timesnewroman" is not overwritten by "times".
    for (const Standard& s : bases) {
        if (!known && key.startsWith(QLatin1String(s.name))) {
            f.setFamilies({QString::fromLatin1(s.family)});
            f.setStyleHint(s.hint);
            known = true;
        }
    }
    if (!known && !family.isEmpty()) {
        // An unknown family is asked for by name with Helvetica as fallback. The hint follows
        // words in the name: "DejaVuSansMono" gets TypeWriter, "NotoSerif" Serif, and "DejaVuSans"
        // keeps SansSerif.
        f.setFamilies({family, QStringLiteral("Helvetica")});
        if (key.contains(QLatin1String("mono")) || key.contains(QLatin1String("courier")))
            f.setStyleHint(QFont::TypeWriter);
        else if (key.contains(QLatin1String("serif")) && !key.contains(QLatin1String("sans")))
            f.setStyleHint(QFont::Serif);
    }
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

double textSize(const FieldLook& look, TextKind kind, const QSizeF& box, const QFont& font, const QString& text,
                const QStringList& entries)
{
    // A size from the form is used as it is; sizing runs only for size 0.
    if (look.fontSize > 0)
        return look.fontSize;
    QFont measured = font;
    measured.setPixelSize(static_cast<int>(kMeasureSize));
    const QFontMetricsF metrics(measured);
    const double border = look.borderWidth;
    if (kind == TextKind::MultiLine) {
        const double width = box.width() - 2 * border - 4;
        for (int size = 20; size > 1; --size) {
            // Line widths are in units of size 1, so the width is divided by the tried size. For a
            // one-line text in a box 50 points high, size 20 leaves 50 − 3 − 20 = 27, which is at
            // least 6.6, so 20 is returned.
            const double left = box.height() - 3 - wrappedLines(metrics, text, width / size) * size;
            // Room below the last line for its descenders.
            if (left >= 0.33 * size)
                return size;
        }
        return 1;
    }
    double size = box.height() - 2 * border;
    double widest = 0;
    if (kind == TextKind::List) {
        for (const QString& e : entries)
            widest = std::max(widest, unitWidth(metrics, e));
    } else {
        widest = unitWidth(metrics, text);
    }
    // Empty text or entries give widest 0 and skip the width limit. For a box 100 by 20 with
    // border 1 and widest 0.5, the height gives 18 and the width (100 − 4 − 2) / 0.5 = 188, so the
    // result is 18.
    if (widest > 0)
        size = std::min(size, (box.width() - 4 - 2 * border) / widest);
    return std::max(1.0, std::floor(size));
}

} // namespace viewer::FieldLooks
