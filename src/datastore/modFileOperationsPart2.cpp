#include "datastore/modFileOperationsPart2.h"

#include "datastore/ProgramState.h"

#include <array>

clsDataCollection SystemData;
QString ServerAddress;
bool ServerSettingsApplied = false;
qint16 UpdateState = 0;

namespace modFileOperationsPart2 {

namespace {

const FixedValues kFixed {
    QStringLiteral("https://www.ferrovant.example"),
    QStringLiteral("formserver.ferrovant.example"),
    QStringLiteral("+49 30 5550100"),
    QStringLiteral("support@ferrovant.example"),
    QStringLiteral("https://formserver.ferrovant.example/banner/index.htm"),
};

bool parseHexColour(const QString& field, qint32& colour)
{
    if (field.isEmpty() || field.size() > 8)
        return false;
    quint32 value = 0;
    for (QChar c : field) {
        const int digit = QStringLiteral("0123456789abcdef").indexOf(c, 0, Qt::CaseInsensitive);
        if (digit < 0)
            return false;
        value = value * 16 + quint32(digit);
    }
    colour = qint32(value);
    return true;
}

} // namespace

const FixedValues& Fixed()
{
    return kFixed;
}

QString DefaultServerAddress()
{
    return QStringLiteral("https://") + kFixed.serverHost;
}

void ReadClientColorSwitch()
{
    static const QString token = QStringLiteral("clientcolor=");
    const qsizetype p = CommandLine.indexOf(token, 0, Qt::CaseInsensitive);
    if (p < 0)
        return;
    const qsizetype start = p + token.size();
    qsizetype end = CommandLine.indexOf(QLatin1Char(' '), start);
    if (end < 0)
        end = CommandLine.indexOf(QLatin1Char('/'), start);
    QString colours;
    if (end >= 0) {
        StartFile = CommandLine.mid(end + 1).trimmed();
        colours = CommandLine.mid(start, end - start);
    } else {
        StartFile.clear();
        colours = CommandLine.mid(start);
    }
    ParseClientColors(colours);
}

void ParseClientColors(const QString& Text)
{
    static constexpr std::array<qint32, 4> items { 2, 1, 45, 55 };
    const QStringList fields = Text.split(QLatin1Char(','));
    for (qsizetype i = 0; i < qsizetype(items.size()) && i < fields.size(); ++i) {
        qint32 colour = 0;
        if (parseHexColour(fields.at(i), colour))
            SystemData.Add(colour, items[size_t(i)]);
    }
}

} // namespace modFileOperationsPart2
