/*
 * Reads ad fields by key and turns their values into numbers, days or text, and builds an ad from
 * file records. Every converter gives an empty result for Missing or an invalid value.
 */
#include "adspanel/AdRecord.h"

#include <QRegularExpression>

#include <cmath>

namespace AdRecords {

QVariant value(const AdRecord& ad, const QString& key)
{
    // Any std::exception from the lookup also yields Missing, so callers need test only one case.
    try {
        return ad.Item(key, true, clsDataCollection::Missing());
    } catch (const std::exception&) {
        return clsDataCollection::Missing();
    }
}

bool has(const AdRecord& ad, const QString& key)
{
    return !clsDataCollection::IsMissing(value(ad, key));
}

std::optional<qint32> toLong(const QVariant& value)
{
    if (clsDataCollection::IsMissing(value) || !value.isValid())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Bool:
        // True reads as -1 and false as 0.
        return value.toBool() ? -1 : 0;
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return static_cast<qint32>(value.toLongLong());
    case QMetaType::QString: {
        bool ok = false;
        // A comma counts as the decimal point, so "2,5" gives 2.5. That rounds to 2 under the
        // default round-to-nearest-even mode, and the ±.5 bounds keep the rounded value in range.
        const double d = value.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok || !std::isfinite(d) || d < -2147483648.5 || d > 2147483647.5)
            return std::nullopt;
        return static_cast<qint32>(std::nearbyint(d));
    }
    // Other types, floating-point numbers among them, give nullopt.
    default:
        return std::nullopt;
    }
}

QDate toDate(const QVariant& value)
{
    if (clsDataCollection::IsMissing(value) || !value.isValid())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    if (value.typeId() != QMetaType::QString)
        return {};
    const QString text = value.toString().trimmed();
    static const QRegularExpression german(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    // A day-first text that is no real day, such as "31.02.2024", gives an invalid date and does
    // not fall through to the ISO parse.
    if (const auto m = german.match(text); m.hasMatch())
        return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    return QDate::fromString(text, Qt::ISODate);
}

QString toText(const QVariant& value)
{
    if (clsDataCollection::IsMissing(value) || !value.isValid())
        return {};
    return value.toString();
}

AdRecord fromRecords(const QList<DataCollectionFile::Record>& records)
{
    AdRecord ad;
    for (const auto& r : records)
        ad.Add(r.Value, r.Key);
    return ad;
}

} // namespace AdRecords
