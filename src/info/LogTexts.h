#pragma once

#include <QDate>
#include <QList>
#include <QSet>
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

/// The run id a start or end entry carries in its field after the text (a
/// trailing ";" and blanks left out); empty for entries of programs that
/// wrote none, and for every other code.
QStringView RunId(const Fields& fields);

/// How a start entry's run ended, as far as the log after it tells.
enum class RunEnd : quint8 {
    Unknown, ///< the start carries no run id: the flag rule of RunState judges it
    Later,   ///< an end entry of its run follows later in the log
    Missing, ///< no end entry of its run follows: the run broke off
};

/// The end entries a reader going from the log's last entry towards its
/// first has met. Several programs may write one log at once, so their
/// starts and ends interleave; only the id says which end is whose. An id
/// names one run, so a run's id is let go once its start is met, and the
/// set holds only the runs that span the place read.
class LaterEnds {
public:
    /// Takes the entry before every entry taken so far and says, for a start
    /// entry, how its run ended (Unknown for any other entry).
    RunEnd Take(const Fields& fields);
    void Clear() { m_ended.clear(); }

private:
    QSet<QString> m_ended;
};

/// What a rendering carries from one shown entry to the next, in the log's
/// order: whether the last start left its run open. A start with a run id is
/// judged by its id alone (other runs' lines may come between); a start
/// without one keeps the old rule: open until any end entry.
class RunState {
public:
    /// Whether the note of a probable crash goes before a start entry shown now.
    bool CrashBefore() const { return m_last != Last::Closed; }
    /// Takes a shown entry: `code` 1 a start (with `end`, how its run ended),
    /// 2 an end; any other code changes nothing.
    void Take(double code, RunEnd end);

private:
    enum class Last : quint8 {
        Closed,  ///< no start yet, or the last one's run ended
        Open,    ///< a start without id and no end entry since
        Crashed, ///< a start whose run has no end entry after it
    };
    Last m_last = Last::Closed;
};

/// The line shown for one entry, or "" when the entry is not shown. Lines end
/// as the log viewer writes them (an end entry carries a CR LF of its own).
/// A start entry is marked as following a probable crash when `runs` says so;
/// `runEnd` is how a start's run ended (read for start entries only), and the
/// entry is taken into `runs`.
QString EntryText(const Fields& fields, RunState& runs, RunEnd runEnd = RunEnd::Unknown);
/// The same appended to `out` (nothing appended when the entry is not shown);
/// true when a line was appended. Saves a string per line in long renderings.
bool AppendEntryText(QString& out, const Fields& fields, RunState& runs, RunEnd runEnd = RunEnd::Unknown);

} // namespace LogTexts
