/*
 * Maps QVariant values to automation type codes and to texts in the user's locale for form fields.
 * valueText picks its branch from typeCode, formats numbers through numberText and dates through
 * generalDate, and recurses into lists. Each call builds a fresh locale without group separators;
 * only the compiled patterns that rewrite the locale's date and time formats persist between
 * calls.
 */
#include "pdfengine/VariantText.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace VariantText {

namespace {

// A time on this day shows alone; an invalid value is taken as this day's midnight.
const QDate kZeroDay(1899, 12, 30);

QLocale userLocale()
{
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

QString dateFormat(const QLocale& l)
{
    // The short format of some locales carries a two-digit year; a general
    // date always shows four.
    QString f = l.dateFormat(QLocale::ShortFormat);
    // The whole run of y is replaced, so "dd.MM.yy" and "dd.MM.yyyy" both become "dd.MM.yyyy".
    static const QRegularExpression years(QStringLiteral("y+"));
    f.replace(years, QStringLiteral("yyyy"));
    return f;
}

QString timeFormat(const QLocale& l)
{
    // The long format adds the time zone, which a general date leaves out.
    QString f = l.timeFormat(QLocale::LongFormat);
    // Spaces around the zone go with it: "HH:mm:ss t" becomes "HH:mm:ss " and then, trimmed,
    // "HH:mm:ss".
    static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
    f.replace(zone, QStringLiteral(" "));
    return f.trimmed();
}

} // namespace

qint32 typeCode(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return VarType::Empty;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return VarType::Boolean;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return VarType::Integer;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return VarType::Long;
    // Unsigned long types go with the floating ones to Double, so valueText formats them through
    // numberText instead of toLongLong.
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return VarType::Double;
    case QMetaType::QString:
    case QMetaType::QChar:
    case QMetaType::QByteArray:
        return VarType::String;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return VarType::Date;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return VarType::VariantArray;
    default:
        return VarType::String;
    }
}

QString numberText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        return QStringLiteral("0");
    // Fifteen significant digits drop the binary tail: 0.1 + 0.2 shows as "0.3".
    return userLocale().toString(value, 'g', 15);
}

QString generalDate(const QDateTime& value)
{
    const QLocale l = userLocale();
    const QDateTime v = value.isValid() ? value : QDateTime(kZeroDay, QTime(0, 0));
    const bool withDate = v.date() != kZeroDay;
    // A value at midnight gives the date alone; one on kZeroDay gives the time alone, and kZeroDay
    // at midnight still shows its time.
    const bool withTime = v.time() != QTime(0, 0) || !withDate;
    QStringList parts;
    if (withDate)
        parts << l.toString(v.date(), dateFormat(l));
    if (withTime)
        parts << l.toString(v.time(), timeFormat(l));
    return parts.join(QLatin1Char(' '));
}

QString valueText(const QVariant& value)
{
    switch (typeCode(value)) {
    case VarType::Empty:
        return QString();
    case VarType::Boolean:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case VarType::Integer:
    case VarType::Long:
        return userLocale().toString(value.toLongLong());
    case VarType::Double:
        return numberText(value.toDouble());
    case VarType::Date:
        // A plain QDate becomes midnight, so it prints as a date without a time.
        return generalDate(value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0))
                                                              : value.toDateTime());
    case VarType::VariantArray: {
        QStringList parts;
        // Each item goes back through valueText, so a nested list joins into the same
        // comma-separated text; an empty list gives "".
        for (const QVariant& item : value.toList())
            parts << valueText(item);
        return parts.join(QLatin1Char(','));
    }
    default:
        return value.toString();
    }
}

} // namespace VariantText
