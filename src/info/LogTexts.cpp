/*
 * Turns the activity log's "|"-separated lines into German display text. SplitEntry cuts a line
 * into views, EntryCode reads field 0 as a number, and AppendEntryText formats the time from field
 * 1, adds a per-code text through appendCodeText (many codes share the appendDetails layout), then
 * trims the appended part. Start (1) and end (2) entries are tracked across lines: LaterEnds, fed
 * from the log's end backwards, tells whether each start's run id meets an end, and RunState, fed
 * in display order, decides whether a start gets the probable-crash note. Dates and times are
 * parsed digit by digit, not through the locale.
 */
#include "info/LogTexts.h"

#include "platform/NumberText.h"
#include "server/RequestKinds.h"


namespace LogTexts {

// Declared here because the D lambda in appendCodeText calls it before its definition further
// down; it stays in LogTexts, outside the anonymous namespace, so this declaration must match that
// definition.
void appendDetails(QString& s, const Fields& f);

namespace {

// Appended after an end entry (code 2) and twice after the crash note; the clean-up in
// AppendEntryText strips only blanks and one ";", so this break survives it.
const QString LogCrLf = QStringLiteral("\r\n");

/// Reads one to maxDigits digits at `pos`.
bool readNumber(QStringView text, qsizetype& pos, int maxDigits, int& value)
{
    // Stops at the first non-digit or after maxDigits and leaves pos there, so "123-" read with 4
    // digits gives 123 with pos on the "-". False when no digit was read. The callers pass at most
    // 4 digits, which keeps value far from int overflow.
    value = 0;
    int digits = 0;
    while (pos < text.size() && digits < maxDigits) {
        const QChar c = text.at(pos);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = value * 10 + (c.unicode() - '0');
        ++digits;
        ++pos;
    }
    return digits > 0;
}

bool expect(QStringView text, qsizetype& pos, QChar c)
{
    // On a mismatch or at the end of the text, pos is left unchanged.
    if (pos >= text.size() || text.at(pos) != c)
        return false;
    ++pos;
    return true;
}

std::optional<QDate> parseDate(QStringView text)
{
    qsizetype pos = 0;
    int y = 0, m = 0, d = 0;
    // Allows 1 to 4 year digits and 1 to 2 month and day digits, so "5-1-2" is read as year 5,
    // month 1, day 2. Any text after the day makes it fail.
    if (!readNumber(text, pos, 4, y) || !expect(text, pos, QLatin1Char('-')) || !readNumber(text, pos, 2, m)
        || !expect(text, pos, QLatin1Char('-')) || !readNumber(text, pos, 2, d) || pos != text.size())
        return std::nullopt;
    // QDate rejects what the digit checks let through, such as month 13 or day 31 of a 30-day
    // month.
    const QDate date(y, m, d);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QTime> parseTime(QStringView text)
{
    qsizetype pos = 0;
    int h = 0, n = 0, s = 0;
    // Hours and minutes are required and seconds are optional, so "7:05" gives 07:05:00 and
    // "7:05:09" gives 07:05:09.
    if (!readNumber(text, pos, 2, h) || !expect(text, pos, QLatin1Char(':')) || !readNumber(text, pos, 2, n))
        return std::nullopt;
    // When text follows the minutes, it must be ":" plus one or two digits; anything else fails.
    if (pos < text.size() && (!expect(text, pos, QLatin1Char(':')) || !readNumber(text, pos, 2, s)))
        return std::nullopt;
    if (pos != text.size())
        return std::nullopt;
    // QTime rejects values such as hour 24 or minute 60.
    const QTime time(h, n, s);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QStringView field(const Fields& fields, int n)
{
    // An index past the end yields a null view, which appends nothing, so a short entry leaves
    // that value blank instead of failing.
    return n < fields.size() ? fields.at(n) : QStringView();
}

bool has(const Fields& fields, int n) { return n < fields.size(); }

QStringView trimmed(QStringView text)
{
    // Only plain blanks are removed; tabs and other whitespace stay.
    qsizetype start = 0, end = text.size();
    while (start < end && text.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(start, end - start);
}

/// A field that counts: not blank and (when asked) of a numeric value other than 0.
bool present(const Fields& fields, int n, bool nonZero)
{
    if (!has(fields, n))
        return false;
    const QStringView value = fields.at(n);
    if (trimmed(value).isEmpty())
        return false;
    // With nonZero, "0" or "000" counts as absent, and so does text with no leading number,
    // because EntryCode reads it as 0.
    return !nonZero || EntryCode(value) != 0.0;
}

/// Appends the code's text after the time; false for a code the table does not list.
bool appendCodeText(QString& out, int code, const Fields& f)
{
    // D appends the label, then the general detail layout from field 2 on. F appends a blank and
    // field n only when the entry has that field. kind turns field n into a request-kind name.
    const auto D = [&](const char16_t* label) {
        out += QStringView(label);
        appendDetails(out, f);
    };
    const auto F = [&](int n) {
        if (has(f, n)) {
            out += QLatin1Char(' ');
            out += f.at(n);
        }
    };
    const auto kind = [&](int n) { out += modDefinitions::RequestKindName(field(f, n).toString()); };
    const auto customerAndForm = [&] {
        out += u"IDKunde=";
        out += field(f, 2);
        out += u", IDFormular=";
        out += field(f, 3);
        out += QLatin1Char(' ');
        out += field(f, 4);
    };
    // Each case is a fixed label plus chosen fields. For example, code 10 with fields "0010", t,
    // "77", "x" gives "Download Formular ID=77 x".
    switch (code) {
    case 1: out += u"Programmstart"; F(3); return true;
    case 2: out += u"Programmende"; out += LogCrLf; return true;
    case 3: out += u"Formularserver"; F(2); return true;
    case 10: out += u"Download Formular ID="; out += field(f, 2); F(3); return true;
    case 11: out += u"Formular gelöscht "; customerAndForm(); return true;
    case 12: out += u"Fehler beim Löschen eines Formulars "; customerAndForm(); return true;
    case 20: D(u"Benutzeranmeldung "); return true;
    case 21: D(u"Benutzerdaten ändern "); return true;
    case 30: D(u"Formular konvertiert "); return true;
    case 40: D(u"Pfad für Formularvorlagen gesetzt "); return true;
    case 41: D(u"Pfad für Textbausteine gesetzt "); return true;
    case 50: out += u"Ferrovant-Login IDKunde="; out += field(f, 2); F(3); return true;
    // The writer puts a login's customer in the field after the time, as for 50.
    case 51:
        out += u"Ferrovant-Login IDKunde=";
        out += field(f, 2);
        F(3);
        return true;
    case 55: out += u"Neues Passwort angefordert IDKunde="; out += field(f, 3); F(4); return true;
    case 80: D(u"Bezug aus Kontingent "); return true;
    case 81: D(u"Kauf kostenpflichtig "); return true;
    case 82: D(u"Nicht in Kontingent verschoben "); return true;
    case 83: D(u"In das Kontingent verschoben (Teilmenge) "); return true;
    case 84: D(u"Gesamt in das Kontingent verschoben "); return true;
    case 85: D(u"In das Kontingent verschoben "); return true;
    case 86: D(u"Vom Kontingent geladen "); return true;
    // A settlement's third field is its copies, no purchase; the fourth (1:
    // booked) is said in its words.
    case 87:
        out += u"Formularübertragung geklärt IDKunde=";
        out += field(f, 2);
        out += u", IDFormular=";
        out += field(f, 3);
        out += u", Anzahl=";
        out += field(f, 4);
        if (present(f, 6, false)) {
            out += u", Info=";
            out += f.at(6);
        }
        return true;
    case 90: D(u"Gedruckt "); return true;
    case 92:
        out += u"Ausgabe unterbrochen, zurückgebucht IDKunde=";
        out += field(f, 2);
        out += u", IDFormular=";
        out += field(f, 3);
        out += u", Anzahl=";
        out += field(f, 4);
        out += u", verfügbar=";
        out += field(f, 5);
        F(6);
        return true;
    case 91: D(u"Als PDF ausgegeben "); return true;
    case 100:
        // When field 2 reads as negative, the customer part is left out and the kind name is
        // followed directly by field 4, with no separator.
        if (EntryCode(field(f, 2)) < 0) {
            kind(3);
            out += field(f, 4);
        } else {
            out += u"Serveraufruf IDKunde=";
            out += field(f, 2);
            out += u", ";
            kind(3);
            out += u", ";
            out += field(f, 4);
        }
        return true;
    case 200:
        out += u"Server-Fehler IDKunde=";
        out += field(f, 2);
        out += u", IDFormular=";
        out += field(f, 3);
        out += u", IDRuf=";
        out += field(f, 4);
        out += u", ";
        out += field(f, 5);
        return true;
    case 300: D(u"HTTP-Fehler "); return true;
    case 400: D(u"Update-Fehler "); return true;
    case 401: D(u"Update-Start "); return true;
    case 402: D(u"Update Ende "); return true;
    case 500: D(u"Nicht berechtigt "); return true;
    case 600: D(u"Werbung entfernt "); return true;
    // The caller ignores false, so an unlisted code shows only its time.
    default: return false;
    }
}

} // namespace

void SplitEntry(QStringView line, Fields& fields)
{
    fields.clear();
    qsizetype start = 0;
    for (;;) {
        // n bars always give n+1 fields, with empty views for adjacent or trailing bars: "1||x|"
        // gives "1", "", "x", "".
        const qsizetype bar = line.indexOf(QLatin1Char('|'), start);
        if (bar < 0) {
            fields.append(line.mid(start));
            return;
        }
        fields.append(line.mid(start, bar - start));
        start = bar + 1;
    }
}

Fields SplitEntry(QStringView line)
{
    Fields fields;
    SplitEntry(line, fields);
    return fields;
}

std::optional<QDate> EntryDate(QStringView time)
{
    // Only the part before the first blank must be a date. The time after it is not checked here,
    // unlike in appendEntryTime.
    const qsizetype blank = time.indexOf(QLatin1Char(' '));
    return parseDate(blank < 0 ? time : time.left(blank));
}

namespace {

/// Appends "dd.mm.yyyy hh:nn:ss" in fixed digits (not the locale); nothing when the field is no time.
void appendEntryTime(QString& out, QStringView time)
{
    const qsizetype blank = time.indexOf(QLatin1Char(' '));
    // A field with no blank is taken as a date alone and shown with 00:00:00. A blank followed by
    // an unreadable time appends nothing at all.
    const auto date = parseDate(blank < 0 ? time : time.left(blank));
    if (!date)
        return;
    QTime clock(0, 0, 0);
    if (blank >= 0) {
        const auto parsed = parseTime(time.mid(blank + 1));
        if (!parsed)
            return;
        clock = *parsed;
    }
    // two writes exactly two digits, so the year is written as two pairs: year 5 becomes "0005".
    const auto two = [&out](int value) {
        out += QChar(u'0' + value / 10);
        out += QChar(u'0' + value % 10);
    };
    two(date->day());
    out += QLatin1Char('.');
    two(date->month());
    out += QLatin1Char('.');
    two(date->year() / 100);
    two(date->year() % 100);
    out += QLatin1Char(' ');
    two(clock.hour());
    out += QLatin1Char(':');
    two(clock.minute());
    out += QLatin1Char(':');
    two(clock.second());
}

} // namespace

QString FormatEntryTime(QStringView time)
{
    QString text;
    appendEntryTime(text, time);
    return text;
}

QString FormatField(const Fields& fields, int n)
{
    // has() checks only the upper bound, so a negative n is caught here.
    if (n < 0 || !has(fields, n))
        return QString();
    return QLatin1Char(' ') + fields.at(n).toString();
}

QString FormatDetails(const Fields& f)
{
    QString s;
    // The reservation only avoids regrowth for a typical detail line; it is no limit.
    s.reserve(128);
    appendDetails(s, f);
    return s;
}

void appendDetails(QString& s, const Fields& f)
{
    // Each of these pieces appears whenever its field exists, even a blank one, so a shorter entry
    // drops its trailing pieces whole.
    if (has(f, 2)) {
        s += u"IDKunde=";
        s += f.at(2);
        s += u", ";
    }
    if (has(f, 3)) {
        s += u"IDFormular=";
        s += f.at(3);
        s += u", ";
    }
    if (has(f, 4)) {
        s += u"IDKauf=";
        s += f.at(4);
        s += u", ";
    }
    if (has(f, 5)) {
        const QStringView count = f.at(5);
        // The "Anzahl=" label is kept for an empty count or one starting with a digit; a count
        // starting with other text is shown bare.
        if (count.isEmpty() || (count.at(0) >= QLatin1Char('0') && count.at(0) <= QLatin1Char('9')))
            s += u"Anzahl=";
        s += count;
        s += u", ";
    }
    s += u", ";
    // Info and InfoText need a non-blank field. IDCall and Fehler also need a numeric value other
    // than 0.
    if (present(f, 6, false)) {
        s += u"Info=";
        s += f.at(6);
    }
    if (present(f, 7, true)) {
        s += u"IDCall=";
        s += f.at(7);
        s += u", ";
    }
    if (present(f, 8, true)) {
        s += u"Fehler=";
        s += f.at(8);
        s += u", ";
    }
    // A second text that is only ";" between blanks counts as empty.
    if (present(f, 9, false) && trimmed(f.at(9)) != u";") {
        s += u"InfoText=";
        s += f.at(9);
    }
}

double EntryCode(QStringView code)
{
    // The writer's codes are plain digits ("0010"); only other texts need the
    // general reader.
    if (!code.isEmpty() && code.size() <= 9) {
        // The fast path takes at most 9 digits, which always fit an int (999,999,999 at most).
        // Longer texts and texts such as "-1" or "12a" go to leadingNumber.
        int value = 0;
        bool plain = true;
        for (const QChar c : code) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                plain = false;
                break;
            }
            value = value * 10 + (c.unicode() - '0');
        }
        if (plain)
            return value;
    }
    return platform::leadingNumber(code.toString());
}

bool InGroup(int group, double code)
{
    // The double code is compared exactly with whole numbers, so a fractional code never matches
    // any group.
    const auto any = [code](std::initializer_list<int> codes) {
        for (const int c : codes)
            if (code == c)
                return true;
        return false;
    };
    switch (group) {
    case 1:
        return any({10, 80, 81, 85});
    case 2:
        return any({10});
    case 3:
        return any({90, 91});
    case 4:
        return any({1, 2, 3});
    case 5:
        return any({40, 41});
    case 6:
        return any({12, 51, 82, 200, 300, 400, 500});
    default:
        // Group 0 and any group number not listed land here and show every entry.
        return true;
    }
}

QStringView RunId(const Fields& fields)
{
    // Start and end both hold a word and a text before it.
    constexpr int idField = 4;
    if (!has(fields, idField))
        return {};
    const double code = EntryCode(fields.at(0));
    if (code != 1.0 && code != 2.0)
        return {};
    QStringView id = trimmed(fields.at(idField));
    // For example, " r7 ;" gives "r7".
    if (id.endsWith(QLatin1Char(';')))
        id = trimmed(id.chopped(1));
    return id;
}

RunEnd LaterEnds::Take(const Fields& fields)
{
    // Must be fed from the log's last entry towards its first. For a log of start A, start B, end
    // A, read backwards: end A adds A to m_ended, start B is not found and gives Missing, and
    // start A is removed and gives Later.
    const QStringView id = RunId(fields);
    if (id.isEmpty())
        return RunEnd::Unknown;
    const QString key = id.toString();
    if (EntryCode(fields.at(0)) == 2.0) {
        m_ended.insert(key);
        return RunEnd::Unknown;
    }
    return m_ended.remove(key) ? RunEnd::Later : RunEnd::Missing;
}

void RunState::Take(double code, RunEnd end)
{
    // Unknown leaves the run Open for the flag rule. Later closes it at once, because its end
    // comes anyway. Missing marks it Crashed, so the next start gets the note.
    if (code == 1.0) {
        switch (end) {
        case RunEnd::Unknown: m_last = Last::Open; break;
        case RunEnd::Later: m_last = Last::Closed; break;
        case RunEnd::Missing: m_last = Last::Crashed; break;
        }
    } else if (code == 2.0 && m_last == Last::Open) {
        // Without ids any end may be the open run's; a run known to have
        // broken off stays so whoever ends meanwhile.
        m_last = Last::Closed;
    }
}

bool AppendEntryText(QString& out, const Fields& fields, RunState& runs, RunEnd runEnd)
{
    // start marks where this entry's text begins, so the clean-up and a rejected entry touch only
    // the appended part, never the earlier lines in out.
    const qsizetype start = out.size();
    const double code = EntryCode(has(fields, 0) ? fields.at(0) : QStringView());
    // The note is checked before runs.Take, so it reflects the previous start, not this one.
    if (code == 1.0 && runs.CrashBefore()) {
        out += u"Vermutlich Programmabbruch, da kein Ende-Log gefunden";
        out += LogCrLf;
        out += LogCrLf;
    }
    appendEntryTime(out, has(fields, 1) ? fields.at(1) : QStringView());
    out += QLatin1Char(' ');
    // Code 0 covers a missing, blank or non-numeric code field. Negative, fractional and too-large
    // codes get nothing after the time.
    if (code == 0.0)
        out += u"Unbekannte Meldung";
    else if (code > 0 && code < 100000 && code == static_cast<int>(code))
        appendCodeText(out, static_cast<int>(code), fields);
    // runs takes every entry, including one dropped below, so a hidden end entry still closes an
    // open run.
    runs.Take(code, runEnd);

    // Clean-up on the appended part: blanks at both ends, then one closing ";".
    qsizetype end = out.size();
    while (end > start && out.at(end - 1) == QLatin1Char(' '))
        --end;
    qsizetype first = start;
    while (first < end && out.at(first) == QLatin1Char(' '))
        ++first;
    // The length check keeps a lone ";" from being cut away, and only one trailing ";" is removed.
    if (end - first > 1 && out.at(end - 1) == QLatin1Char(';'))
        --end;
    const QStringView shown = QStringView(out).sliced(first, end - first);
    // An empty text, or a "~" anywhere in the appended part, drops the entry and restores out to
    // its previous length.
    if (shown.isEmpty() || shown.contains(QLatin1Char('~'))) {
        out.truncate(start);
        return false;
    }
    // The end is cut first, then the leading blanks, so the end offset is still valid when it is
    // applied.
    out.truncate(end);
    if (first > start)
        out.remove(start, first - start);
    return true;
}

QString EntryText(const Fields& fields, RunState& runs, RunEnd runEnd)
{
    QString text;
    // The result flag is dropped: a hidden entry gives an empty string, but runs is still updated.
    AppendEntryText(text, fields, runs, runEnd);
    return text;
}

} // namespace LogTexts
