#pragma once

#include "datastore/clsDataCollection.h"

#include <QDate>
#include <QDateTime>

#include <optional>

/// One ad in memory: its fields by name, looked up without regard to case.
using AdRecord = clsDataCollection;

/// Reading the fields of an ad as the panel needs them.
namespace AdRecords {

/// The value of key, or clsDataCollection::Missing() when the ad has none.
QVariant value(const AdRecord& ad, const QString& key);
/// True when the ad has the key.
bool has(const AdRecord& ad, const QString& key);
/// The value as a whole number: numbers and number texts (rounded); nullopt
/// for a missing value, a date or a text that is no number.
std::optional<qint32> toLong(const QVariant& value);
/// The value as a day: a stored date, or a text "d.M.yyyy" or "yyyy-MM-dd";
/// an invalid date for anything else.
QDate toDate(const QVariant& value);
/// The value as text ("" when missing).
QString toText(const QVariant& value);
/// An ad from the records of its file.
AdRecord fromRecords(const QList<DataCollectionFile::Record>& records);

} // namespace AdRecords
