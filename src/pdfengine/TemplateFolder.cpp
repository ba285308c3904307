#include "pdfengine/TemplateFolder.h"

#include "datastore/ProgramState.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/NumberText.h"
#include "platform/ProductFolders.h"
#include "platform/SafeFile.h"

#include <QDir>

#include <algorithm>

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
    // Any member of the data folder's group may put a link here: only the
    // folder's own regular files are templates.
    QStringList files;
    const platform::SafeFile::Handle opened = platform::SafeFile::openFolder(path());
    if (!opened)
        return files;
    QStringList names = platform::SafeFile::filesIn(opened);
    std::sort(names.begin(), names.end());
    const QDir folder(path());
    for (const QString& name : std::as_const(names))
        if (!name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".fvt"), Qt::CaseInsensitive))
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
