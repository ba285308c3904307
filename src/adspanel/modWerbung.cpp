/*
 * Parses the ad definition file line by line and filters its ad lines by expiry, postal code and
 * what is already loaded. readDefinition drives the pass. NR lines track the publication number,
 * and AD lines are split into "|" fields and checked with lastDay, PLZInList and the loaded list.
 * DELETEID lines build the delete list while a new publication is in effect. The helpers turn
 * field texts into numbers and dates and treat malformed text as 0 or as no date.
 */
#include "adspanel/modWerbung.h"

#include "datastore/modCryptoSys.h"

#include <QRegularExpression>

namespace modWerbung {
namespace {

// The text after the line's first ":" up to the next one.
QString lineValue(const QString& line)
{
    // With no colon indexOf gives -1, so mid(0) keeps the whole line; "AD:a|b:c" gives "a|b".
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    return line.mid(colon + 1).section(QLatin1Char(':'), 0, 0);
}

// The leading number of a text, as a count of ids reads it ("17x" is 17).
qint32 leadingNumber(const QString& text)
{
    // Leading whitespace and a sign are allowed, so " -3,4" reads -3; a value outside qint32, or
    // one too long for toLongLong, reads as 0.
    static const QRegularExpression number(QStringLiteral("^\\s*([-+]?\\d+)"));
    const auto m = number.match(text);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const qint64 v = m.captured(1).toLongLong(&ok);
    return ok && v >= INT32_MIN && v <= INT32_MAX ? static_cast<qint32>(v) : 0;
}

// A whole number field: a text that is no whole number counts as 0.
qint32 wholeNumber(const QString& text)
{
    // Unlike leadingNumber, trailing text makes the whole field 0: "17x" gives 0 here.
    bool ok = false;
    const qint32 v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Accepts D.M.YYYY with one- or two-digit day and month; a date such as day 31 of month 2 fails
// isValid and counts as no last day, so the ad never expires by date.
std::optional<QDate> lastDay(const QString& text)
{
    if (text.size() <= 1)
        return std::nullopt;
    static const QRegularExpression day(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s*$"));
    const auto m = day.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

bool PLZMatches(const QString& Code, const QString& Pattern)
{
    const QString c = Code.trimmed();
    const QString p = Pattern.trimmed();
    // A code that is not exactly 5 characters after trimming never matches, even an empty pattern.
    if (c.size() != 5)
        return false;
    if (p.isEmpty())
        return true;
    if (p.size() > 5)
        return false;
    return c.startsWith(p);
}

bool PLZInList(const QString& Code, const QString& List)
{
    // Without a full code or without a list there is no filter. A code longer than 5 characters
    // gets past this test but matches no entry, so only an empty list lets it through.
    if (Code.trimmed().size() < 5 || List.trimmed().isEmpty())
        return true;
    const QStringList entries = List.split(QLatin1Char(','));
    for (const QString& raw : entries) {
        const QString entry = raw.trimmed();
        // An empty entry stops the search: with list "10,,12" the code 12345 is rejected because
        // the empty entry comes before "12".
        if (entry.isEmpty())
            return false;
        if (PLZMatches(Code, entry))
            return true;
    }
    return false;
}

Definition readDefinition(const QByteArray& file, const QString& PLZ, const QDateTime& now,
                          const QList<LoadedAd>& loaded, const QString& storedPublication)
{
    Definition result;
    QString publication = storedPublication;
    bool newPublication = false;
    // Next index to write in deleteIds; the default list {0} has its 0 overwritten by the first
    // number, so lines with 5 and then 7 give {5, 7}.
    qsizetype deletePos = 0;
    const QStringList lines = modCryptoSys::BytesToText(file).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1String("//")))
            continue;
        if (line.startsWith(QLatin1String("NR:"), Qt::CaseInsensitive)) {
            const QString number = lineValue(line);
            // A later NR line that repeats the number in effect turns DELETEID handling off again;
            // newPublication keeps the last number that differed.
            if (number == publication) {
                newPublication = false;
            } else {
                publication = number;
                result.newPublication = number;
                newPublication = true;
            }
        } else if (line.startsWith(QLatin1String("AD:"), Qt::CaseInsensitive)) {
            const QStringList fields = lineValue(line).split(QLatin1Char('|'));
            // Fields are numbered from 1 as in the file; a missing field reads as empty text,
            // which wholeNumber turns into 0.
            auto field = [&fields](int n) { return n <= fields.size() ? fields.at(n - 1) : QString(); };
            const qint32 id = wholeNumber(field(4));
            const qint32 serial = wholeNumber(field(5));
            // An ad stays valid through its last day up to 23:59:59 and is dropped from that
            // second on.
            if (const auto day = lastDay(field(8)); day && now >= QDateTime(*day, QTime(23, 59, 59)))
                continue;
            if (!field(11).isEmpty() && !PLZInList(PLZ, field(11)))
                continue;
            bool current = false;
            for (const LoadedAd& ad : loaded)
                current = current || (ad.id == id && ad.serial >= serial);
            if (current)
                continue;
            // Field 1 is the pack name; it is not checked here, so isPackName is applied
            // separately.
            result.packs.append(field(1));
        } else if (line.startsWith(QLatin1String("DELETEID:"), Qt::CaseInsensitive) && newPublication) {
            const QString value = lineValue(line).trimmed().toUpper();
            if (value == QLatin1String("ALL")) {
                result.deleteIds = {-1};
            } else {
                result.deleteIds.resize(deletePos + 1);
                result.deleteIds[deletePos] = leadingNumber(value);
                ++deletePos;
            }
        }
    }
    return result;
}

bool isPackName(const QString& name)
{
    // "/" and "\" are not in the allowed set, so a name cannot point outside the work folder;
    // "news-1.AD" passes and "a/b.ad" fails.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]+\\.(apk|ad)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

} // namespace modWerbung
