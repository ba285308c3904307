/*
 * Searches the install folders that viewer installers registered under three product keys, for
 * each version key from 5.0 to 7.1, and collects the matching program files in one run-wide
 * colFiles list. FindAcrobatInstallations clears that list and fills it through SearchExeFiles.
 * CheckAcrobatInstallations only reads the list, so it shows what the last search found. Two
 * further lookups read single registry values: an old viewer folder and a browser version.
 */
#include "startup/Registry.h"

#include "datastore/ProgramState.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/Prompt.h"
#include "platform/RunObjects.h"
#include "startup/Processes.h"
#include "startup/colFiles.h"
#include "startup/ts.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace Registry {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Each of the 22 version keys is combined with each of these three, so one search makes 66 folder
// lookups.
const QStringList& productKeys()
{
    static const QStringList keys {
        QStringLiteral("SOFTWARE\\Adobe\\Acrobat Reader"),
        QStringLiteral("SOFTWARE\\Adobe\\Adobe Acrobat"),
        QStringLiteral("SOFTWARE\\Adobe\\Adobe Reader"),
    };
    return keys;
}

QString installFolder(const QString& keyPath)
{
    // An empty value name reads the key's unnamed value; the QString default makes a missing value
    // read as "".
    return GetValue(HKEY_LOCAL_MACHINE, keyPath, QString(), QString()).toString();
}

bool commandLineHolds(const QString& word)
{
    // A case-insensitive substring test, so the word also matches inside a longer argument.
    return CommandLine.toLower().contains(word);
}

// The number a text begins with, its decimal part included ("4.72.3110.8" is
// 4.72, below 5); a text that begins with no number counts as 0.
double leadingNumber(const QString& text)
{
    // Only the leading number is matched: "4.72.3110.8" gives "4.72", and "abc" gives no match,
    // hence 0.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(0).trimmed().toDouble() : 0.0;
}

QString foundFilesLines()
{
    QString lines;
    // One line per found file, with its file version; both message boxes call this and read the
    // list as it is at that moment.
    for (const colFiles::Item_t& file : FoundViewerFiles().NewEnum())
        lines += QStringLiteral("Version: ") + file->sFileVersion(file->sFileName()) + QStringLiteral("   \t")
            + file->sFileName() + kCrLf;
    return lines;
}

// One program file named by several keys, or reached by a link, is one installation.
qsizetype distinctProgramFiles()
{
    QSet<QString> files;
    for (const colFiles::Item_t& file : FoundViewerFiles().NewEnum()) {
        // canonicalFilePath is empty for a file that no longer exists; the raw name stands in
        // then, so the file still counts once.
        const QString canonical = QFileInfo(file->sFileName()).canonicalFilePath();
        files.insert(canonical.isEmpty() ? file->sFileName() : canonical);
    }
    return files.size();
}

} // namespace

QStringList ViewerVersionKeys()
{
    // Counted in tenths, so no decimal fraction and no locale comes in.
    QStringList versions;
    // The whole part is tenths/10 and the fraction tenths%10: 57 gives "5.7", and the last step,
    // 71, gives "7.1".
    for (int tenths = 50; tenths <= 71; ++tenths)
        versions.append(QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10));
    return versions;
}

namespace {

// The run's list of the viewers' program files found so far.
struct FoundViewers {
    // platform::runObject hands out one FoundViewers per run, so every caller sees the same list.
    colFiles files {nullptr};
};

} // namespace

colFiles& FoundViewerFiles()
{
    return platform::runObject<FoundViewers>().files;
}

std::unique_ptr<colFiles> SearchExeFiles(const QString& mask, const QString& prefix)
{
    auto found = std::make_unique<colFiles>();
    // The prefix already ends with "/", so the joined mask reads like "folder/Reader.exe".
    found->LoadFiles(prefix.isEmpty() ? mask : prefix + mask, true);
    for (const colFiles::Item_t& file : found->NewEnum()) {
        if (!file->sFileName().toLower().endsWith(QLatin1String(".exe")))
            continue;
        // Keyed by position: the same file found under another key is listed again.
        FoundViewerFiles().Add(file->sFileName(), QString::number(FoundViewerFiles().count() + 1));
    }
    return found;
}

colFiles& FindAcrobatInstallations()
{
    // Cleared first so that a repeated search does not add to an earlier one.
    FoundViewerFiles().Clear();
    for (const QString& version : ViewerVersionKeys()) {
        for (const QString& product : productKeys()) {
            const QString folder =
                installFolder(product + QLatin1Char('\\') + version + QStringLiteral("\\InstallPath"));
            if (folder.isEmpty())
                continue;
            const QString prefix = ts::EnsureSuffix(folder, QStringLiteral("/"));
            for (const QString& mask :
                 {QStringLiteral("Acror*.exe"), QStringLiteral("Reader.exe"), QStringLiteral("Acrobat.exe")})
                SearchExeFiles(mask, prefix);
        }
    }
    return FoundViewerFiles();
}

bool CheckAcrobatInstallations(bool AskToContinue, bool ShowList)
{
    bool result = true;
    // "checkphysical" on the command line changes only the text that names the search method, not
    // the search.
    if (ShowList || commandLineHolds(QStringLiteral("readerlist"))) {
        QString text = ProgramName + QStringLiteral(" Version: ") + modFileOperationsPart2::RunningVersion() + kCrLf
            + kCrLf + QStringLiteral("Gefundene PDF-Viewer-Versionen: (Suchmethode: ")
            + (commandLineHolds(QStringLiteral("checkphysical")) ? QStringLiteral("Physikalische Suche)")
                                                                 : QStringLiteral("Suche in den Programmeinstellungen)"))
            + kCrLf + kCrLf + foundFilesLines() + kCrLf
            + QStringLiteral("Browser: internes Browserfenster (Qt WebEngine)") + kCrLf;
        if (AskToContinue) {
            text += kCrLf + QStringLiteral("Fortsetzen?");
            // Any answer other than Yes, closing the box included, makes the result false.
            if (platform::MsgBox(text, platform::vbYesNo | platform::vbInformation,
                                 QStringLiteral("Gefundene PDF-Viewer-Versionen"))
                != platform::vbYes)
                result = false;
        } else {
            platform::MsgBox(text, platform::vbInformation, QStringLiteral("Gefundene PDF-Viewer-Versionen"));
        }
    }
    // This notice does not depend on AskToContinue and does not change the result. Because the
    // conditions short-circuit, the file system is read for canonical names only when the first
    // two tests pass.
    if (!commandLineHolds(QStringLiteral("/nomultireaderbreak")) && !Processes::IsShiftKeyDown()
        && distinctProgramFiles() > 1) {
        const QString text =
            QStringLiteral("Sie haben mehrere PDF-Viewer gleichzeitig auf Ihrem PC installiert.") + kCrLf + kCrLf
            + QStringLiteral("Da bei Mehrfachinstallationen eine ordentliche Funktion des Programms nicht "
                             "gewährleistet ist, wird der Programmstart jetzt abgebrochen. Bitte lesen Sie die "
                             "Installationshinweise im Handbuch oder auf den Internetseiten von Ferrovant.")
            + kCrLf + kCrLf + QStringLiteral("Folgende Versionen sind installiert:") + kCrLf + foundFilesLines();
        platform::MsgBox(text, platform::vbCritical | platform::vbOKOnly,
                         QStringLiteral("Zuviele PDF-Viewer-Versionen installiert"));
    }
    return result;
}

QString GetAcrobatReaderPath()
{
    // The 5.0 key wins when it is set; the 5.1 key is read only when it is not.
    const QString old = installFolder(QStringLiteral("SOFTWARE\\Adobe\\Acrobat Reader\\5.0\\InstallPath"));
    if (!old.isEmpty())
        return old;
    return installFolder(QStringLiteral("SOFTWARE\\Adobe\\Reader\\5.1\\InstallPath"));
}

QString GetIEVersion()
{
    const QString key = QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer");
    QString version = GetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Version")).toString();
    // A "Version" text beginning below 5, e.g. "4.72.3110.8", or a missing one, leads to the "IE"
    // value of "Version Vector".
    if (leadingNumber(version) < 5)
        version = GetValue(HKEY_LOCAL_MACHINE, key + QStringLiteral("\\Version Vector"), QStringLiteral("IE")).toString();
    // If that value also begins below 5 or is missing, "Version" is read again and returned as it
    // is.
    if (leadingNumber(version) < 5)
        version = GetValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Version")).toString();
    return version;
}

} // namespace Registry
