/*
 * Writes the server's sales answer as a semicolon-separated CSV file, Umsatz.csv in DataPath, and
 * derives the main window's menu state from configuration items. ExportUmsatz splits the answer
 * into records at ';' and fields at '|'. It names the publisher from the number that field 3
 * begins with, writes the price with a decimal comma and rewrites the purchase date through
 * UmsatzDateText. The text is converted with BinaryRecord::toAnsi and written by
 * AtomicFile::writeAll. MenuSettingsOf enables each of its four menu entries only when that
 * entry's configuration item has text.
 */
#include "datastore/BinaryRecord.h"
#include "datastore/ProgramState.h"
#include "datastore/SystemDataFile.h"
#include "datastore/clsDataCollection.h"
#include "datastore/modFileOperations.h"
#include "platform/AtomicFile.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace modFileOperations {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A quoted column: a '"' of the text is doubled, or it would end the column
// and shift every later one.
QString quoted(const QString& text)
{
    QString inner = text;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// The publisher number a field begins with; 0 when it begins with none.
qint32 leadingNumber(const QString& text)
{
    // At most nine digits, so toInt cannot overflow; leading blanks and a sign are allowed, so "
    // 12|x" gives 12.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d{1,9})"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString field(const QStringList& fields, qsizetype number)
{
    // Field numbers count from 1; a number past the record's last field gives an empty text.
    return number <= fields.size() ? fields.at(number - 1) : QString();
}

} // namespace

QString UmsatzDateText(const QString& date)
{
    // The server writes "yyyy-mm-dd hh:nn:ss"; older answers a German date.
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    static const QRegularExpression german(
        QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})(?: (\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    // A text that matches neither pattern, or gives an invalid day or time such as month 13, is
    // returned unchanged.
    const QString text = date.trimmed();
    QDate day;
    QRegularExpressionMatch m = iso.match(text);
    if (m.hasMatch()) {
        day = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    } else {
        m = german.match(text);
        if (!m.hasMatch())
            return date;
        // The German form is day.month.year, so its captures are read in reverse order.
        day = QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    }
    // Both patterns number their time groups 4 to 6, so one step serves either match.
    const QTime time = m.captured(4).isEmpty()
        ? QTime(0, 0)
        : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    if (!day.isValid() || !time.isValid())
        return date;
    QString out = day.toString(QStringLiteral("dd.MM.yyyy"));
    // As a date value: midnight is a date without a time of day.
    if (time != QTime(0, 0))
        out += QLatin1Char(' ') + time.toString(QStringLiteral("hh:mm:ss"));
    return out;
}

qint32 ExportUmsatz(const QString& answer)
{
    QString text = QStringLiteral("\"Verlag\";\"Formular-Name\";\"Bezeichnung\";\"Einzelpreis\";\"Anzahl Kauf\";"
                                  "\"Kontingent\";\"Kaufdatum\"")
        + kCrLf;
    // The first empty piece ends the loop, including the one after a trailing ';', and any records
    // after it are dropped.
    for (const QString& record : answer.split(QLatin1Char(';'))) {
        if (record.isEmpty())
            break;
        const QStringList fields = record.split(QLatin1Char('|'));
        QString price = field(fields, 5);
        price.replace(QLatin1Char('.'), QLatin1Char(','));
        // The counts in fields 8 and 9 stay unquoted so they are read as numbers.
        text += quoted(GetVerlagName(leadingNumber(field(fields, 3)))) + QLatin1Char(';') + quoted(field(fields, 4))
            + QLatin1Char(';') + quoted(field(fields, 6)) + QLatin1Char(';') + quoted(price) + QLatin1Char(';')
            + field(fields, 8) + QLatin1Char(';') + field(fields, 9) + QLatin1Char(';')
            + UmsatzDateText(field(fields, 10)) + kCrLf;
    }
    int error = 0;
    platform::AtomicFile::writeAll(DataPath + QStringLiteral("/Umsatz.csv"), BinaryRecord::toAnsi(text),
                                   platform::AtomicFile::Sync::Yes, &error);
    // The error number writeAll leaves here; it stays 0 when writeAll sets none.
    return error;
}

MenuSettings MenuSettingsOf(const QString& currentCaption)
{
    MenuSettings settings;
    settings.caption = modFileOperationsPart2::configText(ConfigItem::MainCaption, currentCaption);
    static const struct {
        const char* member;
        ConfigItem item;
    } entries[] = {
        {"mFerrovantAktuell", ConfigItem::NewsPage},
        {"mLatestFormNews", ConfigItem::FormNewsAddress},
        {"mFerrovantNews", ConfigItem::IssuerNewsPage},
        {"mServerStatus", ConfigItem::ServerStatusWindow},
    };
    for (const auto& entry : entries)
        settings.entries.append({QString::fromLatin1(entry.member), !modFileOperationsPart2::configText(entry.item).isEmpty()});
    return settings;
}

} // namespace modFileOperations
