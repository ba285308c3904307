/*
 * Converts the server's text answers into records. The ServerFields helpers turn one field's text
 * into a number, amount, date value or note text, and give 0 or the text itself instead of
 * failing. The ServerRecords readers cut a kind-14 answer at ";" and "|" into form records, sorted
 * afterwards by lower-cased FormName, and a kind-8 answer into purchase records. Dates are parsed
 * by hand: digits and ranges are checked here, and days from 30.12.1899 come from a civil-date
 * formula, with the time added as a fraction of a day. No state is shared between calls.
 */
#include "server/ServerRecords.h"

#include "platform/NumberText.h"
#include "platform/RuntimeError.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace ServerFields {

namespace {

// Rejects NaN and infinities, then rounds in the current mode and checks the rounded value.
// Example: 2.5 gives 2, 3.5 gives 4, and 2147483647.6 rounds to 2147483648 and fails the 32-bit
// range.
bool roundedInRange(double value, double low, double high, qint64& out)
{
    if (!std::isfinite(value))
        return false;
    const double r = std::nearbyint(value); // the default rounding mode: halves to even
    if (r < low || r > high)
        return false;
    out = qint64(r);
    return true;
}

// Days from 30.12.1899 to the civil date (proleptic Gregorian).
qint64 daysFromEpoch(int y, int m, int d)
{
    // Counts years from March, so January and February belong to the previous year and a leap day
    // falls at that year's end.
    y -= m <= 2;
    // Floor division for negative years; 400-year eras each hold 146097 days.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    // Day of the year counted from 1 March: March gives 0, January (m + 9 = 10) gives 306.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count of 1970-01-01 in this scheme. Example: 1970-01-01 gives era 4, doe
    // 135080, 584388 + 135080 - 719468 = 0, then 25569.
    return era * 146097 + doe - 719468 + 25569; // 1970-01-01 is day 25569
}

bool isLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // m must be 1 to 12; dateValue checks the month before calling this.
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads exactly `count` digits at `pos`.
bool digits(QStringView s, qsizetype& pos, int count, int& value)
{
    // On failure pos is left at the offending character; callers give up then, so the position
    // does not matter.
    value = 0;
    for (int i = 0; i < count; ++i, ++pos) {
        if (pos >= s.size())
            return false;
        const char16_t c = s[pos].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

// One or two digits.
bool shortDigits(QStringView s, qsizetype& pos, int& value)
{
    // The second digit is tried on a copy, so a following "." or ":" is not consumed. Example:
    // "1.2" reads 1 and stops at ".".
    if (!digits(s, pos, 1, value))
        return false;
    int second = 0;
    qsizetype p = pos;
    if (digits(s, p, 1, second)) {
        value = value * 10 + second;
        pos = p;
    }
    return true;
}

bool expect(QStringView s, qsizetype& pos, char16_t c)
{
    if (pos >= s.size() || s[pos].unicode() != c)
        return false;
    ++pos;
    return true;
}

} // namespace

namespace {

// Plain decimal digits with an optional sign, as the server writes its numbers:
// read directly; anything else goes the general way.
bool plainInteger(QStringView s, qint64& out)
{
    // At most 12 characters keeps v far below the qint64 limit. Only a leading sign and digits are
    // accepted; "-" alone, blanks or a decimal point go to the general path.
    if (s.isEmpty() || s.size() > 12)
        return false;
    qsizetype i = 0;
    const bool negative = s[0] == u'-';
    if (negative || s[0] == u'+')
        ++i;
    if (i == s.size())
        return false;
    qint64 v = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    out = negative ? -v : v;
    return true;
}

} // namespace

qint32 wholeNumber(QStringView text)
{
    qint64 v = 0;
    if (plainInteger(text, v))
        return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max() ? qint32(v) : 0;
    // Calls the QString overload, which reads a leading number instead of the whole text.
    return wholeNumber(text.toString());
}

qint16 shortNumber(QStringView text)
{
    qint64 v = 0;
    if (plainInteger(text, v))
        return v >= -32768 && v <= 32767 ? qint16(v) : 0;
    return shortNumber(text.toString());
}

qint32 wholeNumber(const QString& text)
{
    qint64 v = 0;
    return roundedInRange(platform::leadingNumber(text), std::numeric_limits<qint32>::min(),
                          std::numeric_limits<qint32>::max(), v)
        ? qint32(v)
        : 0;
}

qint16 shortNumber(const QString& text)
{
    qint64 v = 0;
    return roundedInRange(platform::leadingNumber(text), -32768, 32767, v) ? qint16(v) : 0;
}

qint32 strictWholeNumber(const QString& text)
{
    bool ok = false;
    const double d = platform::trimBlanks(text).toDouble(&ok);
    qint64 v = 0;
    return ok && roundedInRange(d, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), v)
        ? qint32(v)
        : 0;
}

qint16 flag(const QString& text)
{
    // Set flags are -1, the same value fillFormRecord stores for "1".
    return text == QLatin1String("1") ? -1 : 0;
}

qint64 amount(const QString& text)
{
    QString t = platform::trimBlanks(text);
    // A comma is taken as the decimal point. Two separators, as in "1.234,50", become two dots and
    // are rejected.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty() || t.count(QLatin1Char('.')) > 1)
        return 0;
    bool ok = false;
    const double d = t.toDouble(&ok);
    qint64 v = 0;
    // Scaling before rounding: "12,50" gives 12.5 * 10000 = 125000. The bound keeps the result
    // inside qint64.
    if (!ok || !roundedInRange(d * 10000.0, -9.2e18, 9.2e18, v))
        return 0;
    return v;
}

double dateValue(const QString& text)
{
    return dateValue(QStringView(text));
}

double dateValue(QStringView text)
{
    // A blank-only text is not caught here but fails at the first digit below.
    if (text.isEmpty())
        return 0;
    const QStringView s = text.trimmed();
    qsizetype pos = 0;
    int y = 0, m = 0, d = 0;
    // A "-" as fifth character selects year-month-day; otherwise day.month.year. Day and month
    // take one or two digits, the year exactly four.
    if (s.size() >= 5 && s[4] == u'-') {
        if (!digits(s, pos, 4, y) || !expect(s, pos, u'-') || !shortDigits(s, pos, m) || !expect(s, pos, u'-')
            || !shortDigits(s, pos, d))
            return 0;
    } else {
        if (!shortDigits(s, pos, d) || !expect(s, pos, u'.') || !shortDigits(s, pos, m) || !expect(s, pos, u'.')
            || !digits(s, pos, 4, y))
            return 0;
    }
    // Example: 31.02.2020 fails because February 2020 has 29 days. Years below 100 are refused.
    if (m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m) || y < 100)
        return 0;
    int hh = 0, nn = 0, ss = 0;
    if (pos < s.size()) {
        // A time needs at least one blank before it, and more are skipped. The hour takes one or
        // two digits, minutes and seconds exactly two.
        if (!expect(s, pos, u' '))
            return 0;
        while (pos < s.size() && s[pos] == u' ')
            ++pos;
        if (!shortDigits(s, pos, hh) || !expect(s, pos, u':') || !digits(s, pos, 2, nn))
            return 0;
        if (pos < s.size() && (!expect(s, pos, u':') || !digits(s, pos, 2, ss)))
            return 0;
        // Any text left after the time, or an out-of-range part, makes the whole value 0.
        if (pos != s.size() || hh > 23 || nn > 59 || ss > 59)
            return 0;
    }
    const double days = double(daysFromEpoch(y, m, d));
    // Example: "2020-01-01 12:00" gives 43831 + 0.5 = 43831.5; 29.12.1899 06:00 gives -1 - 0.25 =
    // -1.25.
    const double time = (hh * 3600 + nn * 60 + ss) / 86400.0;
    // Date values before the epoch count the time away from day 0, as the system's dates do.
    return days >= 0 ? days + time : days - time;
}

QString noteText(QStringView text)
{
    // With neither a backslash nor a double blank there is nothing to replace, so the view is
    // copied as it is.
    if (!text.contains(u'\\') && !text.contains(QLatin1StringView("  ")))
        return text.toString();
    return noteText(text.toString());
}

QString noteText(const QString& text)
{
    QString t = text;
    // "\n" is replaced first, then double blanks. Example: "a  b\nc" (backslash, n) becomes "a",
    // CR LF CR LF, "b", CR LF, "c".
    t.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
    t.replace(QStringLiteral("  "), QStringLiteral("\r\n\r\n"));
    return t;
}

} // namespace ServerFields

namespace ServerRecords {

namespace {

// Blanks (only) off both ends of a view.
QStringView trimmedBlanks(QStringView v)
{
    // Only ' ' is removed, so tabs or line feeds around a purchase record stay in it.
    while (!v.isEmpty() && v.front() == u' ')
        v = v.mid(1);
    while (!v.isEmpty() && v.back() == u' ')
        v.chop(1);
    return v;
}

} // namespace

ServerFormRecord readFormRecord(const QString& record)
{
    ServerFormRecord r;
    fillFormRecord(QStringView(record), r);
    return r;
}

void fillFormRecord(QStringView record, ServerFormRecord& r)
{
    using namespace ServerFields;
    // Fields that are missing stay empty views and so read as 0 or empty text. The 21st field ends
    // at the next "|", and anything after it is ignored.
    std::array<QStringView, 21> f {};
    qsizetype start = 0;
    // After the last field start becomes size + 1, which ends the loop. An empty record still
    // yields one empty field.
    for (int i = 0; i < 21 && start <= record.size(); ++i) {
        qsizetype end = record.indexOf(u'|', start);
        if (end < 0)
            end = record.size();
        f[size_t(i)] = record.mid(start, end - start);
        start = end + 1;
    }
    // One-based, matching the field numbers listed with ServerFormRecord.
    auto at = [&](int n) { return f[size_t(n - 1)]; };
    r.FormId = wholeNumber(at(1));
    r.PublisherId = wholeNumber(at(2));
    r.FormName = at(3).toString();
    r.Version = wholeNumber(at(4));
    r.FormText = at(5).toString();
    r.ChangeNotes = noteText(at(6));
    r.Price = amount(at(7).toString());
    r.setDatum8(dateValue(at(8)));
    r.setNichtLieferbarAb(dateValue(at(9)));
    r.setDatum10(dateValue(at(10)));
    r.ChangedDate = dateValue(at(11));
    r.setDatum12(dateValue(at(12)));
    r.MaxCount = shortNumber(at(13));
    r.InfoPage = at(14).toString();
    r.ArticleInfo = noteText(at(15));
    r.setStatus(shortNumber(at(16)));
    // Same rule as ServerFields::flag: exactly "1" gives -1, anything else 0.
    r.setFlag17(at(17) == u"1" ? -1 : 0);
    r.Locked = at(18) == u"1" ? -1 : 0;
    r.setFlag19(at(19) == u"1" ? -1 : 0);
    r.setFlag20(at(20) == u"1" ? -1 : 0);
    r.setFlag21(at(21) == u"1" ? -1 : 0);
}

void SortFormList(QList<ServerFormRecord>& list)
{
    // Pairs the lower-cased name with the record's index, so each record is moved only once after
    // sorting.
    QList<std::pair<QString, qsizetype>> keys;
    keys.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        keys.append({ list.at(i).FormName.toLower(), i });
    // Compares UTF-16 code units with no locale; the stable sort keeps equal names in their
    // original order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<ServerFormRecord> sorted;
    sorted.reserve(list.size());
    for (const auto& k : keys)
        sorted.append(std::move(list[k.second]));
    list = std::move(sorted);
}

void SplitFormDataToArray(const QString& Text, QList<ServerFormRecord>& list)
{
    // Returns before clearing, so an empty answer keeps the previous list.
    if (Text.isEmpty())
        return;
    QStringView text(Text);
    // Only one leading line feed is dropped.
    if (text.startsWith(QLatin1Char('\n')))
        text = text.mid(1);
    const QList<QStringView> records = text.split(QLatin1Char(';'));
    list.clear();
    list.reserve(records.size());
    // The first record is read even when empty. "\n" alone thus gives one record of zeros and
    // empty texts.
    list.emplace_back();
    fillFormRecord(records.value(0), list.back());
    // Stops at the first empty record: a closing ";" adds nothing, and records after an inner ";;"
    // are not read.
    for (qsizetype i = 1; i < records.size() && !records.at(i).isEmpty(); ++i) {
        list.emplace_back();
        fillFormRecord(records.at(i), list.back());
    }
    SortFormList(list);
}

QString FormCountText(qsizetype count)
{
    // 1 gives "1 Formular"; 0 and every other count take the plural "e".
    return QString::number(count) + QStringLiteral(" Formular") + (count != 1 ? QStringLiteral("e") : QString());
}

UmsatzRecord readPurchaseRecord(const QString& record)
{
    using namespace ServerFields;
    QList<QStringView> parts = QStringView(record).split(QLatin1Char('|'));
    // Pads missing fields with empty views and drops any beyond the tenth, so text(n) is valid for
    // 1 to 10.
    parts.resize(10);
    auto text = [&](int n) { return parts.at(n - 1).toString(); };
    UmsatzRecord r;
    r.ID_Formular = wholeNumber(text(1));
    r.ID_Umsatz = wholeNumber(text(2));
    r.ID_Verlag = wholeNumber(text(3));
    r.FormularName = text(4);
    r.Einzelpreis = text(5);
    r.Bezeichnung = text(6);
    // Only this field must be a number as a whole; the other numbers take their leading digits.
    r.Feld7 = strictWholeNumber(text(7));
    r.AnzahlKauf = wholeNumber(text(8));
    r.Kontingent = wholeNumber(text(9));
    r.Kaufdatum = dateValue(text(10));
    return r;
}

QList<UmsatzRecord> SFKunden_Dokumente(const QString& Text)
{
    QList<UmsatzRecord> list;
    QStringView rest(Text);
    // do-while, so an empty Text still yields one record with all fields zero or empty.
    do {
        const qsizetype p = rest.indexOf(QLatin1Char(';'));
        const QStringView record = trimmedBlanks(p >= 0 ? rest.left(p) : rest);
        // The remainder is trimmed, so a closing ";" followed only by blanks ends the loop without
        // another record.
        rest = p >= 0 ? trimmedBlanks(rest.mid(p + 1)) : QStringView();
        list.append(readPurchaseRecord(record.toString()));
    } while (!rest.isEmpty());
    return list;
}

} // namespace ServerRecords
