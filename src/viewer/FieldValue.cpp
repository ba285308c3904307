/*
 * Converts form field values between text and the typed values a script sees, maps annotation flag
 * bits to and from display codes, and converts colours between component lists and arrays headed
 * by a colour-space name. typed and text work in opposite directions, as do displayFromFlags and
 * flagsForDisplay, and colorArray and colorComponents.
 */
#include "viewer/FieldValue.h"

#include <QJSValue>
#include <QRegularExpression>

#include <cmath>

namespace viewer::FieldValue {

namespace {

QString numberText(double d)
{
    // The engine-free QJSValue writes numbers exactly as a script does.
    return QJSValue(d).toString();
}

} // namespace

QVariant typed(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    // Only plain decimal numbers become numbers: "12", "-3.", ".5" and " 1e3 " do, while "0x10",
    // "1,5" and "" stay text.
    if (!number.match(text).hasMatch())
        return text;
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    // An overflowing exponent such as "1e999" stays text.
    if (!ok || !std::isfinite(d))
        return text;
    // Whole values in the 32-bit range become int: "3.0" gives 3 and "1e3" gives 1000, while
    // "3000000000" stays a double.
    if (d == std::floor(d) && d >= -2147483648.0 && d <= 2147483647.0)
        return static_cast<int>(d);
    return d;
}

QString text(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(value.toDouble());
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant& v : value.toList())
            parts.append(text(v));
        return parts.join(QLatin1Char(','));
    }
    case QMetaType::QStringList:
        return value.toStringList().join(QLatin1Char(','));
    default:
        return value.toString();
    }
}

int displayFromFlags(int annotFlags)
{
    const bool hidden = annotFlags & AnnotFlag::Hidden;
    const bool print = annotFlags & AnnotFlag::Print;
    const bool noView = annotFlags & AnnotFlag::NoView;
    // Hidden wins, and NoView without Print also gives Hidden.
    if (hidden || (noView && !print))
        return Display::Hidden;
    if (noView)
        return Display::NoView;
    return print ? Display::Visible : Display::NoPrint;
}

int flagsForDisplay(int annotFlags, int display)
{
    if (!isDisplay(display))
        return annotFlags;
    // The three display bits are cleared and set again while every other flag bit is kept; each
    // code reads back through displayFromFlags as itself, so NoView sets Print and NoView.
    int f = annotFlags & ~(AnnotFlag::Hidden | AnnotFlag::Print | AnnotFlag::NoView);
    switch (display) {
    case Display::Visible:
        f |= AnnotFlag::Print;
        break;
    case Display::Hidden:
        f |= AnnotFlag::Hidden;
        break;
    case Display::NoPrint:
        break;
    case Display::NoView:
        f |= AnnotFlag::Print | AnnotFlag::NoView;
        break;
    }
    return f;
}

bool isDisplay(int display)
{
    return display >= Display::Visible && display <= Display::NoView;
}

QVariantList colorArray(const QList<double>& components)
{
    QVariantList out;
    switch (components.size()) {
    case 1:
        out.append(QStringLiteral("G"));
        break;
    case 3:
        out.append(QStringLiteral("RGB"));
        break;
    case 4:
        out.append(QStringLiteral("CMYK"));
        break;
    default:
        // Any other count, 0 included, gives ["T"] with no components.
        return {QStringLiteral("T")};
    }
    for (double c : components)
        out.append(c);
    return out;
}

std::optional<QList<double>> colorComponents(const QVariant& colorArray)
{
    const QVariantList list = colorArray.toList();
    // The first item must be a string naming the space, in any case, so "rgb" works.
    if (list.isEmpty() || list.first().typeId() != QMetaType::QString)
        return std::nullopt;
    const QString space = list.first().toString().toUpper();
    qsizetype expected = -1;
    if (space == QLatin1String("T"))
        expected = 0;
    else if (space == QLatin1String("G"))
        expected = 1;
    else if (space == QLatin1String("RGB"))
        expected = 3;
    else if (space == QLatin1String("CMYK"))
        expected = 4;
    if (expected < 0 || list.size() != expected + 1)
        return std::nullopt;
    QList<double> components;
    for (qsizetype i = 1; i < list.size(); ++i) {
        const QVariant& v = list.at(i);
        bool ok = false;
        const double d = v.toDouble(&ok);
        // Numeric text such as "0.5" is refused even though it converts; values outside 0..1 are
        // clamped, so 2 becomes 1.
        if (!ok || v.typeId() == QMetaType::QString || !std::isfinite(d))
            return std::nullopt;
        components.append(std::clamp(d, 0.0, 1.0));
    }
    // ["T"] gives an empty list, not nullopt.
    return components;
}

double leadingNumber(const QString& version)
{
    static const QRegularExpression lead(QStringLiteral(R"(^\d+(\.\d*)?)"));
    const auto m = lead.match(version);
    // Only the leading number counts: "7.0.1" gives 7.0, "10." gives 10, and "v7" and "" give 0.
    return m.hasMatch() ? m.captured(0).toDouble() : 0.0;
}

} // namespace viewer::FieldValue
