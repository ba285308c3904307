/*
 * Turns the program's log lines into readable German text for the log view. A line is split at '|'
 * into fields: field 0 holds the entry code, field 1 the time as "yyyy-mm-dd[ hh:nn[:ss]]", and
 * later fields hold the details that each code's text picks. EntryText joins the reformatted time
 * with the code's text from codeText, which builds on FormatField and FormatDetails. Its startOpen
 * flag carries over from one entry to the next, so entries must be fed in log order. InGroup
 * decides which codes a filter group shows.
 */
#include "settings/LogTexts.h"

#include "platform/NumberText.h"
#include "platform/Text.h"
#include "server/RequestKinds.h"

#include <cstdio>

namespace LogTexts {

namespace {

const QString CrLf = QStringLiteral("\r\n");

/// Reads one to maxDigits digits at `pos`.
bool readNumber(QStringView text, qsizetype& pos, int maxDigits, int& value)
{
    value = 0;
    int digits = 0;
    // Stops at the first non-digit or after maxDigits digits and leaves pos there for the next
    // reader; with "20245" and 4 digits it reads 2024 and stops at '5', so a following expect('-')
    // fails.
    while (pos < text.size() && digits < maxDigits) {
        const QChar c = text.at(pos);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = value * 10 + (c.unicode() - '0');
        ++digits;
        ++pos;
    }
    // False when no digit was read, so an empty part such as the month in "2024--07" rejects the
    // whole text.
    return digits > 0;
}

bool expect(QStringView text, qsizetype& pos, QChar c)
{
    // Consumes c at pos; at the end of the text or on any other character it returns false and
    // leaves pos unchanged.
    if (pos >= text.size() || text.at(pos) != c)
        return false;
    ++pos;
    return true;
}

std::optional<QDate> parseDate(QStringView text)
{
    qsizetype pos = 0;
    int y = 0, m = 0, d = 0;
    // The whole text must be consumed: one- or two-digit month and day are accepted ("2024-5-7"),
    // trailing characters are not.
    if (!readNumber(text, pos, 4, y) || !expect(text, pos, QLatin1Char('-')) || !readNumber(text, pos, 2, m)
        || !expect(text, pos, QLatin1Char('-')) || !readNumber(text, pos, 2, d) || pos != text.size())
        return std::nullopt;
    // QDate rejects values that parse but do not exist, e.g. 2023-02-30 or month 13.
    const QDate date(y, m, d);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QTime> parseTime(QStringView text)
{
    qsizetype pos = 0;
    int h = 0, n = 0, s = 0;
    if (!readNumber(text, pos, 2, h) || !expect(text, pos, QLatin1Char(':')) || !readNumber(text, pos, 2, n))
        return std::nullopt;
    // Seconds are optional, so "08:03" gives 08:03:00; "08:03:" fails because no digit follows the
    // second colon.
    if (pos < text.size() && (!expect(text, pos, QLatin1Char(':')) || !readNumber(text, pos, 2, s)))
        return std::nullopt;
    if (pos != text.size())
        return std::nullopt;
    // QTime rejects hours above 23 and minutes or seconds above 59.
    const QTime time(h, n, s);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QString field(const Fields& fields, int n)
{
    // A field past the end reads as an empty string rather than failing, so short lines still
    // format.
    return n < fields.size() ? fields.at(n).toString() : QString();
}

bool has(const Fields& fields, int n) { return n < fields.size(); }

/// A field that counts: not blank and (when asked) of a numeric value other than 0.
bool present(const Fields& fields, int n, bool nonZero)
{
    if (!has(fields, n))
        return false;
    const QString value = fields.at(n).toString();
    if (platform::trimBlanks(value).isEmpty())
        return false;
    // With nonZero, a value whose leading number is 0 (such as "0") counts as absent.
    return !nonZero || platform::leadingNumber(value) != 0.0;
}

QString kindName(const Fields& fields, int n) { return modDefinitions::RequestKindName(field(fields, n)); }

/// The code's text after the time; nullopt for a code the table does not list.
std::optional<QString> codeText(int code, const Fields& f)
{
    // D formats the standard detail list and F(n) a single field with a leading blank; both read
    // the same fields f.
    const auto D = [&] { return FormatDetails(f); };
    const auto F = [&](int n) { return FormatField(f, n); };
    const auto customerAndForm = [&] {
        return QStringLiteral("IDKunde=") + field(f, 2) + QStringLiteral(", IDFormular=") + field(f, 3)
            + QLatin1Char(' ') + field(f, 4);
    };
    switch (code) {
    case 1:
        return QStringLiteral("Programmstart") + F(3);
    case 2:
        return QStringLiteral("Programmende") + CrLf;
    case 10:
        return QStringLiteral("Download Formular ID=") + field(f, 2) + F(3);
    case 11:
        return QStringLiteral("Formular gelöscht ") + customerAndForm();
    case 12:
        return QStringLiteral("Fehler beim Löschen eines Formulars ") + customerAndForm();
    case 20:
        return QStringLiteral("Benutzeranmeldung ") + D();
    case 21:
        return QStringLiteral("Benutzerdaten ändern ") + D();
    case 30:
        return QStringLiteral("Formular konvertiert ") + D();
    case 40:
        return QStringLiteral("Pfad für Formularvorlagen gesetzt ") + D();
    case 41:
        return QStringLiteral("Pfad für Textbausteine gesetzt ") + D();
    case 50:
        // Codes 50 and 51 read the customer from different fields: 2 and 3.
        return QStringLiteral("Ferrovant-Login IDKunde=") + field(f, 2) + F(3);
    case 51:
        return QStringLiteral("Ferrovant-Login IDKunde=") + field(f, 3) + F(4);
    case 55:
        return QStringLiteral("Neues Passwort angefordert IDKunde=") + field(f, 3) + F(4);
    case 80:
        return QStringLiteral("Bezug aus Kontingent ") + D();
    case 81:
        return QStringLiteral("Kauf kostenpflichtig ") + D();
    case 82:
        return QStringLiteral("Nicht in Kontingent verschoben ") + D();
    case 83:
        return QStringLiteral("In das Kontingent verschoben (Teilmenge) ") + D();
    case 84:
        return QStringLiteral("Gesamt in das Kontingent verschoben ") + D();
    case 85:
        return QStringLiteral("In das Kontingent verschoben ") + D();
    case 86:
        return QStringLiteral("Vom Kontingent geladen ") + D();
    case 90:
        return QStringLiteral("Gedruckt ") + D();
    case 91:
        return QStringLiteral("Als PDF ausgegeben ") + D();
    case 100:
        // A negative customer field leaves out the "Serveraufruf IDKunde=" part, so only the
        // kind's name and field 4 remain.
        if (platform::leadingNumber(field(f, 2)) < 0)
            return kindName(f, 3) + field(f, 4);
        return QStringLiteral("Serveraufruf IDKunde=") + field(f, 2) + QStringLiteral(", ") + kindName(f, 3)
            + QStringLiteral(", ") + field(f, 4);
    case 200:
        return QStringLiteral("Server-Fehler IDKunde=") + field(f, 2) + QStringLiteral(", IDFormular=") + field(f, 3)
            + QStringLiteral(", IDRuf=") + field(f, 4) + QStringLiteral(", ") + field(f, 5);
    case 300:
        return QStringLiteral("HTTP-Fehler ") + D();
    case 400:
        return QStringLiteral("Update-Fehler ") + D();
    case 401:
        return QStringLiteral("Update-Start ") + D();
    case 402:
        return QStringLiteral("Update Ende ") + D();
    case 500:
        return QStringLiteral("Nicht berechtigt ") + D();
    default:
        return std::nullopt;
    }
}

} // namespace

// Splits at every '|': "a||b" gives three fields with an empty middle one, a trailing bar gives an
// empty last field, and an empty line gives one empty field.
Fields SplitEntry(QStringView line)
{
    Fields fields;
    qsizetype start = 0;
    for (;;) {
        const qsizetype bar = line.indexOf(QLatin1Char('|'), start);
        if (bar < 0) {
            fields.append(line.mid(start));
            return fields;
        }
        fields.append(line.mid(start, bar - start));
        start = bar + 1;
    }
}

std::optional<QDate> EntryDate(QStringView time)
{
    const qsizetype blank = time.indexOf(QLatin1Char(' '));
    // Only the part before the first blank is the date; a text without a blank is all date.
    return parseDate(blank < 0 ? time : time.left(blank));
}

QString FormatEntryTime(QStringView time)
{
    const qsizetype blank = time.indexOf(QLatin1Char(' '));
    const auto date = parseDate(blank < 0 ? time : time.left(blank));
    if (!date)
        return QString();
    // A date without a time part is shown at 00:00:00; a time part that does not parse empties the
    // whole result.
    QTime clock(0, 0, 0);
    if (blank >= 0) {
        const auto parsed = parseTime(time.mid(blank + 1));
        if (!parsed)
            return QString();
        clock = *parsed;
    }
    // Fixed digits, not the locale: "dd.mm.yyyy hh:nn:ss".
    char text[24];
    // Example: "2024-05-07 8:03" gives "07.05.2024 08:03:00"; the year has at most four digits, so
    // the 19 characters fit the buffer.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", date->day(), date->month(), date->year(),
                  clock.hour(), clock.minute(), clock.second());
    return QString::fromLatin1(text);
}

QString FormatField(const Fields& fields, int n)
{
    if (n < 0 || !has(fields, n))
        return QString();
    // The leading blank lets callers append the field directly after a fixed text.
    return QLatin1Char(' ') + fields.at(n).toString();
}

QString FormatDetails(const Fields& f)
{
    QString s;
    if (has(f, 2))
        s += QStringLiteral("IDKunde=") + field(f, 2) + QStringLiteral(", ");
    if (has(f, 3))
        s += QStringLiteral("IDFormular=") + field(f, 3) + QStringLiteral(", ");
    if (has(f, 4))
        s += QStringLiteral("IDKauf=") + field(f, 4) + QStringLiteral(", ");
    if (has(f, 5)) {
        const QString count = field(f, 5);
        // A count that is empty or starts with a digit gets the "Anzahl=" label; any other text is
        // appended as it stands.
        const bool number = count.isEmpty() || (count.at(0) >= QLatin1Char('0') && count.at(0) <= QLatin1Char('9'));
        s += (number ? QStringLiteral("Anzahl=") : QString()) + count + QStringLiteral(", ");
    }
    s += QStringLiteral(", ");
    if (present(f, 6, false))
        s += QStringLiteral("Info=") + field(f, 6);
    if (present(f, 7, true))
        s += QStringLiteral("IDCall=") + field(f, 7) + QStringLiteral(", ");
    if (present(f, 8, true))
        s += QStringLiteral("Fehler=") + field(f, 8) + QStringLiteral(", ");
    // A field 9 that is only ";" after trimming is treated as empty.
    if (present(f, 9, false) && platform::trimBlanks(field(f, 9)) != QStringLiteral(";"))
        s += QStringLiteral("InfoText=") + field(f, 9);
    return s;
}

double EntryCode(QStringView code)
{
    // The writer's codes are plain digits ("0010"); only other texts need the
    // general reader.
    if (!code.isEmpty() && code.size() <= 9) {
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
    const auto any = [code](std::initializer_list<int> codes) {
        for (const int c : codes)
            if (code == c)
                return true;
        return false;
    };
    // Group 6 gathers the error and refusal codes; any other group number, including 0, lets every
    // code through.
    switch (group) {
    case 1:
        return any({10, 80, 81, 85});
    case 2:
        return any({10});
    case 3:
        return any({90, 91});
    case 4:
        return any({1, 2});
    case 5:
        return any({40, 41});
    case 6:
        return any({12, 51, 82, 200, 300, 400, 500});
    default:
        return true;
    }
}

QString EntryText(const Fields& fields, bool& startOpen)
{
    // A missing or unreadable time gives an empty time text; the leading blank left by that is
    // trimmed away below.
    QString text = FormatEntryTime(has(fields, 1) ? fields.at(1) : QStringView()) + QLatin1Char(' ');
    const double code = EntryCode(has(fields, 0) ? fields.at(0) : QStringView());
    if (code == 0.0) {
        text += QStringLiteral("Unbekannte Meldung");
    } else if (code > 0 && code < 100000 && code == static_cast<int>(code)) {
        if (const auto after = codeText(static_cast<int>(code), fields)) {
            // A start entry that follows a start never closed by an end entry gets the abort note
            // in front, e.g. in the code sequence 1, 1 the second entry is marked.
            if (code == 1.0 && startOpen)
                text = QStringLiteral("Vermutlich Programmabbruch, da kein Ende-Log gefunden") + CrLf + CrLf + text;
            text += *after;
        }
    }
    // The flag is updated for every entry, whether or not its code produced text.
    if (code == 1.0)
        startOpen = true;
    else if (code == 2.0)
        startOpen = false;

    text = platform::trimBlanks(text);
    // One trailing ';' is dropped, but a text that is only ";" stays.
    if (text.size() > 1 && text.endsWith(QLatin1Char(';')))
        text.chop(1);
    // An entry containing '~' is suppressed entirely, as is one with no text left.
    if (text.isEmpty() || text.contains(QLatin1Char('~')))
        return QString();
    return text;
}

} // namespace LogTexts
