#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

/// The activity log's entries as German lines of text, without any window:
/// the log viewer renders with these, tests check them as tables.
namespace LogTexts {

/// The fields of one log line, split at "|" (field 0 the code, field 1 the time).
using Fields = QList<QStringView>;

/// Splits one line of the log at "|". The views point into `line`.
Fields SplitEntry(QStringView line);
/// The same into a list the caller reuses for every line.
void SplitEntry(QStringView line, Fields& fields);

/// The time field "yyyy-mm-dd hh:nn:ss" shown as "dd.mm.yyyy hh:nn:ss"; "" when
/// it is no date and time. Read by hand: the viewer calls it for every line.
QString FormatEntryTime(QStringView time);

/// The day of the time field (its part before the first blank), when that part
/// is a date "yyyy-mm-dd".
std::optional<QDate> EntryDate(QStringView time);

/// " " and field n when the entry has a field n, else "".
QString FormatField(const Fields& fields, int n);

/// The detail text of the general field layout (customer, form, purchase,
/// count, text, call, error, second text); pieces whose field is missing are
/// left out whole.
QString FormatDetails(const Fields& fields);

/// The numeric value of a field such as the code (its leading number; 0 when none).
double EntryCode(QStringView code);

/// The codes shown by one event group of the viewer (0 "Alles anzeigen" ..
/// 6 "Fehler"); any other group shows every code.
bool InGroup(int group, double code);

/// The line shown for one entry, or "" when the entry is not shown. Lines end
/// as the log viewer writes them (an end entry carries a CR LF of its own).
/// `startOpen` is the rendering's flag: a start entry sets it (and is marked as
/// following a probable crash when it was set already), an end entry clears it.
QString EntryText(const Fields& fields, bool& startOpen);
/// The same appended to `out` (nothing appended when the entry is not shown);
/// true when a line was appended. Saves a string per line in long renderings.
bool AppendEntryText(QString& out, const Fields& fields, bool& startOpen);

} // namespace LogTexts
