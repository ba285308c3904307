/*
 * Expands %-placeholders in a text into configured values, read through configText with each row's
 * fallback, and then into the program's path without its suffix and the current user's name. The
 * replacements run one after another over the growing result, so a configured value that itself
 * holds a later placeholder is expanded as well.
 */
#include "datastore/ExpandPlaceholders.h"

#include "datastore/UserRecord.h"
#include "datastore/clsDataCollection.h"
#include "datastore/modFileOperationsPart2.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace modGen {

using modFileOperationsPart2::configText;

QString ExpandPlaceholders(const QString& text)
{
    // Most texts hold no placeholder; they come back unchanged and the table is never built.
    if (!text.contains(QLatin1Char('%')))
        return text;
    const QString program = QCoreApplication::applicationFilePath();
    const QFileInfo info(program);
    const struct {
        const char* placeholder;
        ConfigItem item;
        QString fallback;
    } table[] = {
        {"%telsupport", ConfigItem::SupportPhone, QString()},
        {"%telfax", ConfigItem::SupportFax, QString()},
        {"%mailsupport", ConfigItem::SupportMail, modFileOperationsPart2::Fixed().supportMail},
        {"%homepage", ConfigItem::HomePage, QString()},
        {"%programmnamelow", ConfigItem::ProgramNameLower, QStringLiteral("ferrovant")},
        {"%programmname", ConfigItem::ProgramName, QStringLiteral("Ferrovant")},
        {"%downloadadresse", ConfigItem::ProgramDownloadAddress, QString()},
        {"%downloadpage", ConfigItem::DownloadPage, QString()},
        {"%newspage", ConfigItem::NewsPage, QString()},
        {"%eiltpage", ConfigItem::UrgentNewsPage, QString()},
        {"%versionspage", ConfigItem::VersionsPage, QString()},
        {"%supportpage", ConfigItem::SupportPage, QString()},
        {"%serverstatus", ConfigItem::ServerStatusPage, QString()},
    };
    QString result = text;
    // Order matters: "%programmnamelow" must come before "%programmname", which is its prefix. The
    // other way round, "%programmnamelow" would become the name followed by "low".
    for (const auto& row : table)
        result.replace(QLatin1String(row.placeholder), configText(row.item, row.fallback), Qt::CaseSensitive);
    // For /opt/x/bin/tool.bin this gives /opt/x/bin/tool, because completeBaseName drops only the
    // last suffix.
    result.replace(QLatin1String("%programpath"), info.absolutePath() + QLatin1Char('/') + info.completeBaseName());
    result.replace(QLatin1String("%username"), CurrentUser().UserName);
    return result;
}

} // namespace modGen
