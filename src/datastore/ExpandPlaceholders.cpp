#include "datastore/ExpandPlaceholders.h"

#include "datastore/UserRecord.h"
#include "datastore/clsDataCollection.h"
#include "datastore/modFileOperationsPart2.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace modGen {
namespace {

QString itemText(qint32 key, const QString& fallback)
{
    return SystemData.Item(key, true, fallback).toString();
}

} // namespace

QString ExpandPlaceholders(const QString& text)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    const QString program = QCoreApplication::applicationFilePath();
    const QFileInfo info(program);
    const struct {
        const char* placeholder;
        qint32 item;
        QString fallback;
    } table[] = {
        {"%telsupport", 24, QString()},
        {"%telfax", 21, QString()},
        {"%mailsupport", 22, modFileOperationsPart2::Fixed().supportMail},
        {"%homepage", 16, QString()},
        {"%programmnamelow", 19, QStringLiteral("ferrovant")},
        {"%programmname", 18, QStringLiteral("Ferrovant")},
        {"%downloadadresse", 32, QString()},
        {"%downloadpage", 14, QString()},
        {"%newspage", 17, QString()},
        {"%eiltpage", 15, QString()},
        {"%versionspage", 25, QString()},
        {"%supportpage", 23, QString()},
        {"%serverstatus", 35, QString()},
    };
    QString result = text;
    for (const auto& row : table)
        result.replace(QLatin1String(row.placeholder), itemText(row.item, row.fallback), Qt::CaseSensitive);
    result.replace(QLatin1String("%programpath"), info.absolutePath() + QLatin1Char('/') + info.completeBaseName());
    result.replace(QLatin1String("%username"), CurrentUser.UserName);
    return result;
}

} // namespace modGen
