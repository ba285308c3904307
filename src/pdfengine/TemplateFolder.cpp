#include "pdfengine/TemplateFolder.h"

#include "datastore/ProgramState.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/NumberText.h"
#include "platform/ProductFolders.h"

#include <QDir>

namespace TemplateFolder {

namespace {

qint32 number(const QString& header, int field)
{
    return platform::roundToInt32(platform::leadingNumber(FVF().GetStringRecord(header, field, QStringLiteral("|"))));
}
} // namespace

QString path()
{
    const QString configured = modFileOperationsPart2::configText(ConfigItem::TemplateFolder);
    return configured.isEmpty() ? DataPath + QLatin1Char('/') + ProductFolders::Forms + QStringLiteral("/Tpl")
                                : configured;
}

QString fileOf(const QString& name)
{
    return path() + QLatin1Char('/') + name + QStringLiteral(".fvt");
}

QStringList templates()
{
    const QDir folder(path());
    QStringList files;
    for (const QString& name : folder.entryList({QStringLiteral("*.fvt")}, QDir::Files, QDir::Name))
        files << folder.filePath(name);
    return files;
}

Header readHeader(const QString& templateFile)
{
    const QString header = FVF().FilesInSerialGetHeader(templateFile);
    return {number(header, 2), number(header, 3), number(header, 4)};
}

bool isValidName(const QString& name)
{
    if (name.trimmed().isEmpty())
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString helpAddress(int item)
{
    const QString issuer = QStringLiteral("/%1/").arg(IssuerNumber);
    return SystemData.Item(item, true, QString(), QStringLiteral("/_/"), issuer).toString();
}

} // namespace TemplateFolder
