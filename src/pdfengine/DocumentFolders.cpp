/*
 * Picks the start folder of the document dialogs and the name a save dialog proposes. The folder
 * last chosen is kept in a run object, which noteChosen sets and reset clears. The open dialog
 * falls back to the user's own forms folder when that folder is unset or gone. The save dialog
 * falls back to an empty folder.
 */
#include "pdfengine/DocumentFolders.h"

#include "datastore/ConfigItem.h"
#include "datastore/ProgramState.h"
#include "datastore/SystemDataFile.h"
#include "pdfengine/QMBPdf.h"
#include "platform/Paths.h"
#include "platform/ProductFolders.h"
#include "platform/RunObjects.h"

#include <QFileInfo>

namespace DocumentFolders {
namespace {

// The folder of the run's last document dialog.
struct LastFolder {
    QString folder;
};

QString& lastFolder()
{
    return platform::runObject<LastFolder>().folder;
}

// A configured value made only of blanks counts as unset, so the folder under DataPath is used.
QString ownFormsFolder()
{
    const QString fallback = platform::joinPath(DataPath, ProductFolders::Forms, QStringLiteral("EigeneFormulare"));
    const QString configured = modFileOperationsPart2::configText(ConfigItem::OwnFormsFolder, fallback).trimmed();
    return configured.isEmpty() ? fallback : configured;
}

bool isFolder(const QString& folder)
{
    // An empty path is ruled out before QFileInfo is asked about it.
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

} // namespace

QString openFolder()
{
    if (isFolder(lastFolder()))
        return lastFolder();
    const QString own = ownFormsFolder();
    return isFolder(own) ? own : QString();
}

QString saveFolder()
{
    // A folder inside the forms folder gives an empty result, so the save picker chooses its own
    // start.
    if (isFolder(lastFolder()) && !QMBPdf::IsInFormsFolder(lastFolder()))
        return lastFolder();
    return QString();
}

void noteChosen(const QString& file)
{
    // A blank name, as from a cancelled dialog, keeps the folder noted before.
    if (file.trimmed().isEmpty())
        return;
    lastFolder() = QFileInfo(file).absolutePath();
}

QString proposal(const QString& documentFile, const QString& formName, const QString& suffix)
{
    QString base;
    // A user's "/x/Antrag 1.v2.pdf" gives the base "Antrag 1.v2": completeBaseName drops only the
    // last suffix. A file in the forms folder gives no base, so the form's name is used instead.
    if (!documentFile.trimmed().isEmpty() && !QMBPdf::IsInFormsFolder(documentFile))
        base = QFileInfo(documentFile).completeBaseName();
    if (base.trimmed().isEmpty())
        base = formName;
    base = base.trimmed();
    // Slashes, NUL and control characters each become "_". For example, the base "a/b" with suffix
    // "pdf" gives "a_b.pdf".
    for (QChar& c : base)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0) || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    // "." and ".." would name folders, so they are replaced by the default name, like an empty
    // base.
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = QStringLiteral("Dateiname");
    return base + QLatin1Char('.') + suffix;
}

void reset()
{
    lastFolder().clear();
}

} // namespace DocumentFolders
