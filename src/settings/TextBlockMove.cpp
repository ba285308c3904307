/*
 * Carries out the move of the text-block file when its configured place changes. Run first drops
 * the case where SameFile finds that both names lead to one file. It then asks whether to copy,
 * asks again before replacing an existing file, and copies through AtomicFile. A failed copy is
 * reported with CopyErrorText.
 */
#include "settings/TextBlockMove.h"

#include "platform/AtomicFile.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"

#include <QDir>
#include <QFileInfo>

namespace TextBlockMove {

namespace {

/// The canonical name of a file that may not exist yet: its folder resolved,
/// its own name kept.
QString canonicalName(const QString& file)
{
    const QFileInfo info(file);
    if (info.exists())
        return info.canonicalFilePath();
    // For a file that does not exist yet, only its folder can be resolved; when the folder is
    // missing too, the absolute path is merely cleaned, e.g. "/x/../y/t.txt" becomes "/y/t.txt".
    const QString folder = info.absoluteDir().canonicalPath();
    if (folder.isEmpty())
        return QDir::cleanPath(info.absoluteFilePath());
    return folder + QLatin1Char('/') + info.fileName();
}

const QString CrLf = QStringLiteral("\r\n");

} // namespace

bool SameFile(const QString& oldFile, const QString& newFile)
{
    // Identical names match without touching the file system; an empty name never matches a
    // different, non-empty one.
    if (oldFile == newFile)
        return true;
    if (oldFile.isEmpty() || newFile.isEmpty())
        return false;
    return canonicalName(oldFile) == canonicalName(newFile);
}

QString CopyErrorText(int error)
{
    switch (error) {
    case platform::Err::FileNotFound:
        return QStringLiteral("Die bisherige Datei wurde nicht gefunden.");
    case platform::Err::PathNotFound:
        return QStringLiteral("Der Pfad wurde nicht gefunden.");
    case platform::Err::PathFileAccess:
        return QStringLiteral("Kein Schreibzugriff auf den neuen Speicherort.");
    case platform::Err::DiskFull:
        return QStringLiteral("Der Datenträger ist voll.");
    case platform::Err::BadFileName:
        return QStringLiteral("Der Dateiname ist ungültig.");
    case 57:
        return QStringLiteral("Die Kopie konnte nicht fehlerfrei geschrieben werden.");
    default:
        // Any number not listed is shown with its value in the text.
        return QStringLiteral("Die Datei konnte nicht kopiert werden (Fehler %1).").arg(error);
    }
}

bool Run(const QString& oldFile, const QString& newFile)
{
    // False here tells the caller that the place did not change.
    if (SameFile(oldFile, newFile))
        return false;
    const QString question = QStringLiteral("Der Speicherort für Textbausteine wurde geändert.") + CrLf + CrLf
        + QStringLiteral("Bisher:  ") + oldFile + CrLf + QStringLiteral("Künftig: ") + newFile + CrLf + CrLf
        + QStringLiteral("Möchten Sie die bisherige Datei zum neuen Speicherort kopieren?") + CrLf + CrLf;
    // No is the default button, so Enter declines the copy; declining still lets the new place be
    // configured.
    if (platform::MsgBox(question, platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2,
                         QStringLiteral("Speicherort geändert"))
        != platform::vbYes)
        return true;
    if (QFileInfo::exists(newFile)) {
        const QString overwrite = QStringLiteral("Die Datei ") + newFile + QStringLiteral(" existiert bereits.") + CrLf
            + CrLf + QStringLiteral("Möchten Sie diese Datei überschreiben?") + CrLf + CrLf
            + QStringLiteral("VORSICHT! Sie sollten Ihre Textbausteindatei nur dann zum neuen Speicherort kopieren, "
                             "wenn Sie sicher sind, dass die dort vorhandene Datei überschrieben werden kann, ohne "
                             "dass Bausteine verloren gehen, die möglicherweise bereits von anderen Benutzern "
                             "angelegt wurden. ")
            + CrLf + CrLf
            + QStringLiteral("Sollten Sie nicht sicher sein, antworten Sie hier bitte mit NEIN. In diesem Fall stehen "
                             "Ihnen die am neuen Speicherort bereits vorhandenen Bausteine zur Verfügung.");
        // Declining keeps the existing file at the new place, which is then used as it is.
        if (platform::MsgBox(overwrite, platform::vbYesNo | platform::vbQuestion,
                             QStringLiteral("Speicherort gändert - Überschreiben?"))
            != platform::vbYes)
            return true;
    }
    int error = 0;
    // A missing or non-regular old file is reported as FileNotFound without any copy being
    // attempted.
    if (!QFileInfo(oldFile).isFile())
        error = platform::Err::FileNotFound;
    else if (platform::AtomicFile::copyFile(oldFile, newFile, platform::AtomicFile::Sync::Yes, &error))
        return true;
    // Reached only when no copy was made; the error number picks the message.
    platform::MsgBox(CopyErrorText(error), platform::vbExclamation, QStringLiteral("Fehler beim Kopieren"));
    return false;
}

} // namespace TextBlockMove
