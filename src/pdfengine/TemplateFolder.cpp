#include "pdfengine/TemplateFolder.h"

#include "datastore/ProgramState.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/NumberText.h"
#include "platform/ProductFolders.h"
#include "platform/SafeFile.h"

#include <QDir>

#include <algorithm>

#include <sys/stat.h>

namespace TemplateFolder {

namespace {

// The entries one answer of `Presence` looks at, at most: a folder others
// may fill must not cost a command decision in proportion to what they put.
constexpr int kMostEntriesLooked = 2000;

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
    QStringList names = platform::SafeFile::filesEndingIn(opened, {".fvt"});
    std::sort(names.begin(), names.end());
    const QDir folder(path());
    for (const QString& name : std::as_const(names))
        files << folder.filePath(name);
    return files;
}

bool Presence::any()
{
    const QString folder = path();
    const platform::SafeFile::Handle opened = platform::SafeFile::openFolder(folder);
    struct stat st {};
    if (!opened || ::fstat(opened.fd(), &st) != 0) {
        m_known = false;
        return false;
    }
    // A folder whose entries changed has a new time of change: unchanged,
    // the answer stands without a look at its entries.
    const Seen seen {folder, st.st_dev, st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
                     st.st_ctim.tv_nsec};
    if (m_known && seen == m_seen)
        return m_any;
    // A folder filled beyond what one look takes counts as holding one: the
    // template window, which reads it whole when the user opens it, tells.
    m_any = platform::SafeFile::holdsFileEndingIn(opened, {".fvt"}, kMostEntriesLooked).value_or(true);
    m_seen = seen;
    m_known = true;
    return m_any;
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
