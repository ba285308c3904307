/*
 * Gives the rest of the program small services on the user-interface thread. It keeps a snapshot
 * of running processes in a shared list, which the lookups, kills and version queries refresh
 * before reading. It opens web and mail addresses through the desktop shell and shows German
 * failure boxes when that does not work. It writes a MIME e-mail file and hands it to xdg-email,
 * and it offers temp-file, version and twips window-measurement helpers. IsProcessRunning reads
 * the list without refreshing, so a caller that wants a current answer calls RefreshProcessList
 * first. Late helper failures reach the user through the object that InstallHelperFailureReports
 * registers, which uses the same text builders as the immediate failures.
 */
#include "startup/Processes.h"

#include "datastore/clsFVF.h"
#include "platform/AtomicFile.h"
#include "platform/BusyPointer.h"
#include "platform/Folders.h"
#include "platform/KeyState.h"
#include "platform/Prompt.h"
#include "platform/Roles.h"
#include "platform/RunObjects.h"
#include "platform/Shell.h"
#include "platform/System.h"
#include "startup/Logging.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSysInfo>
#include <QUrl>
#include <QWindow>

// This file only defines it; no function here assigns it.
QString SystemDirectory;

namespace {

// Starts with the empty entry 0, so the list has its documented shape even before the first
// refresh; lookups skip that entry by its ProcessId of 0.
QList<ProcessRecord> g_processList {ProcessRecord {}};

} // namespace

// The reference stays valid, but its entries change with each RefreshProcessList.
const QList<ProcessRecord>& ProcessList()
{
    return g_processList;
}

namespace Processes {
namespace {

// Milliseconds endProcess grants a process to end on its own before stopping it; KillProcessByName
// may block this long for each matched process.
constexpr int kGraceMs = 2000;
// A command line is readable by every local user (/proc/<pid>/cmdline), so the
// message itself travels only in the attached file; the body argument says so.
const QString kBodyArgument = QStringLiteral("Die Nachricht liegt dieser E-Mail als Datei bei.");

QString fileNameOf(const QString& path)
{
    // Everything after the last '/'; section(-1) returns the whole text when there is no slash,
    // e.g. "a/b/c.exe" gives "c.exe" and "c.exe" stays as it is.
    return path.section(QLatin1Char('/'), -1);
}

QString headerField(QString text)
{
    // CR and LF are stripped so that a value cannot end its header line and start another; all
    // other characters pass through.
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

bool isPlainAscii(const QString& text)
{
    // True only when every character is printable ASCII, space to tilde; a tab or any control
    // character forces encoding. Empty text counts as plain.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// A header holds ASCII only: a text with other characters goes as UTF-8
// encoded words, each short enough for a header line and never splitting a
// character.
QString encodedHeaderText(const QString& text)
{
    // Plain text passes unchanged unless it holds "=?", which a mail reader could take for the
    // start of an encoded word.
    if (isPlainAscii(text) && !text.contains(QStringLiteral("=?")))
        return text;
    // 45 bytes encode to exactly 60 base64 characters (45 / 3 × 4); with the 10-character
    // "=?UTF-8?B?" and the 2-character "?=" around them, each word stays at 72 characters.
    constexpr qsizetype MaxBytesPerWord = 45; // 60 base64 characters
    QStringList words;
    QByteArray chunk;
    // Emits the bytes gathered so far as one encoded word and empties the chunk; an empty chunk
    // adds no word, so empty input gives an empty result.
    const auto flush = [&] {
        if (!chunk.isEmpty())
            words << QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toBase64()) + QStringLiteral("?=");
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one unit so that its four UTF-8 bytes never land in two
        // words; a lone surrogate is taken alone.
        qsizetype length = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            length = 2;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        // Starts a new word when this character would pass 45 bytes: e.g. 44 gathered bytes plus a
        // 2-byte 'ä' flushes the 44 and begins the next word with 'ä'.
        if (chunk.size() + bytes.size() > MaxBytesPerWord)
            flush();
        chunk += bytes;
        // Skips the low surrogate already taken with its pair; the loop's ++i does the rest.
        i += length - 1;
    }
    flush();
    // CR LF plus a space folds the header, and readers unfold it back into one line.
    return words.join(QStringLiteral("\r\n "));
}

// The body as quoted-printable UTF-8 lines: any text, umlauts and long lines
// included, travels in a valid message and reads back unchanged.
QByteArray quotedPrintableBody(const QString& body)
{
    QString text = body;
    // CR LF and lone CR both become LF first, so a break of any style is written as exactly one CR
    // LF below.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    constexpr int MaxLine = 76;
    QByteArray out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray bytes = lines.at(n).toUtf8();
        QByteArray line;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const uchar c = uchar(bytes.at(i));
            const bool last = i + 1 == bytes.size();
            QByteArray encoded;
            // Printable ASCII other than '=' goes as it is, and so do space and tab unless they
            // are the line's last byte, where they would be trailing white space. Everything else
            // becomes =XX, e.g. 'ü' (UTF-8 C3 BC) gives "=C3=BC".
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
                encoded = QByteArray(1, char(c));
            else
                encoded = '=' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
            // A soft break ("=" at the end) keeps each line within the limit.
            if (line.size() + encoded.size() > MaxLine - (last ? 0 : 1)) {
                // A piece that does not end the source line keeps one place free for the
                // soft-break "=", so it holds at most 75 characters plus "="; the line's final
                // piece may reach 76. An =XX triplet is never split, because the whole encoded
                // unit moves to the next line.
                out += line + "=\r\n";
                line.clear();
            }
            line += encoded;
        }
        // The rest of each source line ends without "="; a hard CR LF separates lines, but none
        // follows the last line, so the caller adds its own.
        out += line;
        if (n + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

// Text for a file type number; 6 and every number above 7 give empty text.
QString fileTypeText(quint32 type)
{
    switch (type) {
    case 0: return QStringLiteral("Unbekannt");
    case 1: return QStringLiteral("Anwendung");
    case 2: return QStringLiteral("Dynamic Link Library (DLL)");
    case 3: return QStringLiteral("Geräte Trieber");
    case 4: return QStringLiteral("Schriftart");
    case 5: return QStringLiteral("Virtueller Geräte Treiber");
    case 7: return QStringLiteral("Static Library");
    default: return QString();
    }
}

// Version block of the running build, type 1 ("Anwendung"), with the parts parsed from the
// compiled-in dotted version text. Missing parts stay 0 and a part that is not a number reads as 0
// through toUShort, e.g. "3.2" gives 3.2.0.0.
FixedFileVersion buildVersion()
{
    FixedFileVersion v;
    v.FileType = 1;
    const QStringList parts = QStringLiteral(FERROVANT_VERSION).split(QLatin1Char('.'));
    quint16* fields[] = {&v.Major, &v.Minor, &v.Build, &v.Revision};
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        *fields[i] = parts.at(i).toUShort();
    return v;
}

bool isOwnProgram(const QString& path)
{
    // Canonical paths resolve symbolic links and come out empty for a missing file; an empty
    // result never matches, so a missing path is never taken for our program.
    const QString own = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    return !file.isEmpty() && file == own;
}

double twipsPerPixel(const QWidget* form, bool horizontal)
{
    // Uses the widget's logical dpi, else the primary screen's; a dpi of 0 or no screen gives 15.
    // E.g. 120 dpi gives 1440 / 120 = 12 twips per pixel.
    double dpi = 0;
    if (form) {
        dpi = horizontal ? form->logicalDpiX() : form->logicalDpiY();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        dpi = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    }
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

} // namespace

// --- processes ------------------------------------------------------------------

void RefreshProcessList()
{
    // Built aside and moved in at the end, so ProcessList never shows a half-filled list; entry 0
    // stays empty.
    QList<ProcessRecord> list{ProcessRecord{}};
    for (const platform::System::ProcessEntry& p : platform::System::processes()) {
        ProcessRecord r;
        r.ProcessId = p.id;
        // A process whose program cannot be read keeps an empty name and path and can be found
        // only by its id.
        if (!p.programPath.isEmpty()) {
            r.ExePath = p.programPath;
            // Only the name is lower-cased for the lookups; the path keeps its case.
            r.ExeName = fileNameOf(p.programPath).toLower();
        }
        list.append(r);
    }
    g_processList = std::move(list);
}

void KillProcessByName(const QString& ExeName)
{
    // The busy pointer lasts until the function returns, across the refresh and every wait.
    const platform::BusyPointer busy;
    RefreshProcessList();
    const QString wanted = ExeName.toLower();
    // Ids are gathered first and ended afterwards, so no process is ended while the list is being
    // walked.
    QList<qint32> ids;
    for (const ProcessRecord& r : std::as_const(g_processList)) {
        // Entry 0 and unreadable processes are skipped; every match is ended, not only the first.
        if (r.ProcessId != 0 && !r.ExeName.isEmpty() && r.ExeName == wanted)
            ids.append(r.ProcessId);
    }
    for (qint32 id : ids)
        TerminateProcessById(id);
}

void TerminateProcessById(qint32 ProcessId)
{
    // Which processes may be touched is decided inside endProcess.
    platform::System::endProcess(ProcessId, kGraceMs);
}

QString GetProcessExePath(const QString& ExeName)
{
    // Refreshes first, so the answer reflects the processes running now; the first match in
    // ascending id order wins.
    RefreshProcessList();
    const QString wanted = ExeName.toLower();
    for (const ProcessRecord& r : std::as_const(g_processList)) {
        if (r.ProcessId != 0 && !r.ExeName.isEmpty() && r.ExeName == wanted)
            return r.ExePath;
    }
    return QString();
}

FileVersionInfo GetProcessFileVersion(const QString& ExeName)
{
    return GetFileVersionText(GetProcessExePath(ExeName));
}

bool IsProcessRunning(const QString& FullPath)
{
    // Both sides are compared lower-case; an empty or blank path is never reported as running.
    const QString wanted = FullPath.trimmed().toLower();
    if (wanted.isEmpty())
        return false;
    for (const ProcessRecord& r : std::as_const(g_processList)) {
        if (!r.ExePath.isEmpty() && r.ExePath.toLower() == wanted)
            return true;
    }
    return false;
}

// --- browser, folders, files ------------------------------------------------------

void StartBrowserWithURL(const QString& Address)
{
    if (Address.isEmpty())
        return;
    // StartDefaultBrowser refuses every scheme but http, https and mailto, so a refused address
    // also falls through to the box.
    if (StartDefaultBrowser(Address))
        return;
    // Event 300 of the activity log: text, error number 0 and no description,
    // since opening an address raises no run-time error here. The address
    // stays out: it may carry a user name or a session in its query.
    qCWarning(lcStartup).noquote() << "StartBrowserWithURL: NoBrowserStart URL";
    // lastError carries the shell's reason; BrowserFailureText drops it, and the address too, when
    // the address is not showable.
    platform::MsgBox(BrowserFailureText(Address, platform::shell().lastError()), platform::vbOKOnly);
}

QString BrowserFailureText(const QString& Address, const QString& Reason)
{
    QString text = QStringLiteral("Browser konnte nicht gestartet werden.");
    // A refused or invalid address is neither explained nor repeated: only the first sentence
    // shows.
    if (!ShowableAddress(Address).isValid())
        return text;
    const QString crlf = QStringLiteral("\r\n");
    if (!Reason.isEmpty())
        text += crlf + crlf + Reason;
    return text + crlf + crlf + QStringLiteral("Bitte öffnen Sie die folgende Adresse selbst in Ihrem Browser:") + crlf
        + ShowableAddress(Address).toString();
}

QUrl ShowableAddress(const QString& Address)
{
    QString text = Address.trimmed();
    // A bare host ("www.verlag.de") is what the browser would make an http address of.
    if (!text.contains(QLatin1String("://")) && !text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        text.prepend(QLatin1String("http://"));
    // StrictMode makes isValid false for an address that would need characters corrected.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // An http or https address needs a host and a mailto address needs a path (the recipient);
    // anything else, "file:" or an unknown scheme included, yields an invalid QUrl. A bare
    // "mailto:" fails.
    const bool allowed = url.isValid()
        && (((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
            || (scheme == QLatin1String("mailto") && !url.path().isEmpty()));
    return allowed ? url : QUrl();
}

bool StartDefaultBrowser(const QString& Address)
{
    const QUrl url = ShowableAddress(Address);
    if (!url.isValid()) {
        // Only the scheme is logged, never the address; "keines" is logged when the text has no
        // scheme.
        const QString scheme = QUrl(Address.trimmed()).scheme().toLower();
        qCWarning(lcStartup).noquote() << "Adresse nicht geöffnet (nur http, https und mailto), Schema:"
                                       << (scheme.isEmpty() ? QStringLiteral("keines") : scheme);
        return false;
    }
    return platform::shell().openUrl(url);
}

QString TrimAtNull(const QString& Text)
{
    // Text without a NUL stays whole; a NUL at index 0 gives empty text.
    const qsizetype nul = Text.indexOf(QChar(0));
    return nul < 0 ? Text : Text.left(nul);
}

QString GetTempDirectory()
{
    // ResetFVF replaces the shared instance on every call, before GetTempPath is read from the new
    // one.
    ResetFVF();
    return FVF().GetTempPath();
}

QString GetTempDir()
{
    // The closing slash is added here; CreateTempFileName compares against tempFolder without it.
    return platform::Folders::tempFolder() + QLatin1Char('/');
}

QString CreateTempFileName(const QString& Folder, const QString& Prefix)
{
    if (Folder.isEmpty())
        return QString();
    // cleanPath lets "/tmp/" and "/tmp" compare equal below.
    QString folder = QDir::cleanPath(Folder);
    // Names in the shared temp folder could be foreseen and taken by another
    // user; the run's own folder is private.
    if (folder == QDir::cleanPath(platform::Folders::tempFolder())) {
        // An empty run folder means none could be had, and then no file is made.
        folder = FVF().RunTempFolder();
        if (folder.isEmpty())
            return QString();
    }
    QString prefix = Prefix;
    // Removing slashes keeps the prefix from pointing into another folder, and removing NULs keeps
    // it from cutting the name short.
    prefix.remove(QLatin1Char('/'));
    prefix.remove(QChar(0));
    // Made by descriptor: the folder may be a data folder other users share.
    return FVF().CreateTempFile(folder, prefix);
}

QString GetSystemDir()
{
    return platform::Folders::systemFolder();
}

FileVersionInfo FileVersionFromBlock(const QString& Path, const FixedFileVersion& Block)
{
    FileVersionInfo info;
    info.FileName = fileNameOf(Path);
    info.FileType = fileTypeText(Block.FileType);
    info.Version = QStringLiteral("%1.%2.%3.%4").arg(Block.Major).arg(Block.Minor).arg(Block.Build).arg(Block.Revision);
    info.FullPath = Path;
    return info;
}

FileVersionInfo GetFileVersionText(const QString& Path)
{
    // Only the running program's own file gets real facts; every other file gets an all-zero block
    // and type "Unbekannt".
    return FileVersionFromBlock(Path, isOwnProgram(Path) ? buildVersion() : FixedFileVersion{});
}

bool CreateMailMessage(const QString& To, const QString& CC, const QString& BCC, const QString& From,
                       const QString& Subject, const QString& Body, qint32 Priority,
                       const QString& FileName)
{
    // 0, negatives and 4 or more all become 3.
    if (Priority < 1 || Priority > 3)
        Priority = 3;
    // CR and LF are removed from every address and from the subject, so no value can add a header
    // line.
    const QString to = headerField(To);
    const QString cc = headerField(CC);
    const QString bcc = headerField(BCC);
    const QString subject = headerField(Subject);
    const QString crlf = QStringLiteral("\r\n");

    // A valid message: addresses in angle brackets, the subject encoded where
    // it is not plain ASCII, the body's character set named, so the reader's
    // mail program shows every umlaut as written.
    QByteArray bytes = "From: <" + headerField(From).toUtf8() + ">\r\n";
    // With an empty To only the From line is written, no hand-over follows, and true is returned
    // once the file is written.
    if (!to.isEmpty()) {
        bytes += "To: <" + to.toUtf8() + ">\r\n";
        if (!cc.isEmpty())
            bytes += "CC: <" + cc.toUtf8() + ">\r\n";
        if (!bcc.isEmpty())
            bytes += "BCC: <" + bcc.toUtf8() + ">\r\n";
        // encodedHeaderText yields only ASCII, so toLatin1 loses nothing.
        bytes += "Subject: " + encodedHeaderText(subject).toLatin1() + "\r\n";
        bytes += "X-Priority: " + QByteArray::number(Priority) + "\r\n";
        bytes += "X-Unsent: 1\r\n";
        bytes += "MIME-Version: 1.0\r\n";
        bytes += "Content-Type: text/plain; charset=UTF-8\r\n";
        bytes += "Content-Transfer-Encoding: quoted-printable\r\n";
        bytes += "\r\n";
        // The body's last CR LF is added here, because quotedPrintableBody ends without one.
        bytes += quotedPrintableBody(Body) + "\r\n";
    }

    // writeAll fills in the error number when it fails; the number only goes to the log.
    int error = 0;
    // The message may hold the user's data: readable by its owner only.
    if (!platform::AtomicFile::writeAll(FileName, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner,
                                        platform::AtomicFile::Sync::Yes, &error)) {
        qCWarning(lcStartup).noquote() << "E-Mail-Datei konnte nicht geschrieben werden, Fehler" << error;
        // Without a recipient the failure is only logged and no box is shown.
        if (!to.isEmpty())
            platform::MsgBox(QStringLiteral("Die Nachricht konnte nicht als Datei gespeichert werden:") + crlf + FileName
                                 + crlf + crlf + QStringLiteral("Bitte prüfen Sie, ob auf dem Datenträger Platz ist, und "
                                                                "versuchen Sie es noch einmal."),
                             platform::vbExclamation, QStringLiteral("E-Mail nicht erstellt"));
        return false;
    }
    if (to.isEmpty())
        return true;

    // The recipient becomes the mailto path and the last argument, where
    // HelperFailureReports::failed reads it back with QUrl::path.
    QUrl address;
    address.setScheme(QStringLiteral("mailto"));
    address.setPath(to);
    // "--utf8" tells xdg-email that its arguments are UTF-8, so the unencoded subject keeps its
    // umlauts.
    QStringList arguments{QStringLiteral("--utf8")};
    if (!cc.isEmpty())
        arguments << QStringLiteral("--cc") << cc;
    if (!bcc.isEmpty())
        arguments << QStringLiteral("--bcc") << bcc;
    // The body argument is always kBodyArgument, and the real body travels only in the attachment.
    // The attachment path is made absolute so that it does not depend on a working folder.
    arguments << QStringLiteral("--subject") << subject << QStringLiteral("--body") << kBodyArgument
              << QStringLiteral("--attach") << QFileInfo(FileName).absoluteFilePath()
              << address.toString(QUrl::FullyEncoded);
    // handOver reports only whether the hand-over started; a later failure arrives through
    // HelperFailureReports.
    if (platform::shell().handOver(QStringLiteral("xdg-email"), arguments))
        return true;
    qCWarning(lcStartup).noquote() << "Das E-Mail-Programm konnte nicht gestartet werden.";
    platform::MsgBox(MailFailureText(to, FileName, platform::shell().lastError()), platform::vbExclamation,
                     QStringLiteral("E-Mail-Programm nicht verfügbar"));
    return false;
}

bool OpenMailAddress(const QUrl& MailTo)
{
    // When openUrl fails, the box is built from the URL's path, which is the recipient.
    if (platform::shell().openUrl(MailTo))
        return true;
    platform::MsgBox(MailToFailureText(MailTo.path(), platform::shell().lastError()), platform::vbExclamation,
                     QStringLiteral("E-Mail-Programm nicht verfügbar"));
    return false;
}

QString MailToFailureText(const QString& To, const QString& Reason)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = QStringLiteral("Das E-Mail-Programm konnte nicht gestartet werden.");
    // The reason gets its own paragraph only when the shell gave one; the text always ends with
    // the recipient and a full stop.
    if (!Reason.isEmpty())
        text += crlf + crlf + Reason;
    return text + crlf + crlf + QStringLiteral("Bitte schreiben Sie mit Ihrem E-Mail-Programm an ") + To
        + QLatin1Char('.');
}

namespace {

// Tells the user, with the boxes above, of a desktop helper's late failure.
class HelperFailureReports final : public platform::LateHelperFailure {
public:
    HelperFailureReports() = default;
    // Not copyable, because the registration refers to this one object.
    HelperFailureReports(const HelperFailureReports&) = delete;
    HelperFailureReports& operator=(const HelperFailureReports&) = delete;
    // Unregistering on destruction keeps the role from pointing at a destroyed object.
    ~HelperFailureReports() override { platform::unregisterRole<platform::LateHelperFailure>(this); }

    void failed(const QString& helper, const QStringList& arguments, const QString& reason) override;
};

void HelperFailureReports::failed(const QString& helper, const QStringList& arguments, const QString& reason)
{
    const QString mailTitle = QStringLiteral("E-Mail-Programm nicht verfügbar");
    // Not come back yet is no failure: the box gives the address in case.
    const bool noAnswer = reason == platform::helperExitText(helper, platform::HelperNoAnswer);
    const QString noAnswerTitle = QStringLiteral("E-Mail-Programm antwortet nicht");
    if (helper == QLatin1String("xdg-email")) {
        // The file is the argument after "--attach", and the recipient is the mailto URL that
        // CreateMailMessage puts last; without "--attach" the file stays empty and the shorter box
        // is shown.
        const qsizetype attach = arguments.indexOf(QStringLiteral("--attach"));
        const QString file = attach >= 0 ? arguments.value(attach + 1) : QString();
        const QString to = QUrl(arguments.value(arguments.size() - 1)).path();
        if (noAnswer)
            platform::MsgBox(MailNoAnswerText(to, file), platform::vbInformation, noAnswerTitle);
        else
            platform::MsgBox(file.isEmpty() ? MailToFailureText(to, reason) : MailFailureText(to, file, reason),
                             platform::vbExclamation, mailTitle);
        return;
    }
    // For openUrl hand-overs the address is the first argument, and its scheme picks the box; any
    // other scheme gets no box at all.
    const QUrl url(arguments.value(0));
    if (url.scheme() == QLatin1String("mailto")) {
        if (noAnswer)
            platform::MsgBox(MailNoAnswerText(url.path(), QString()), platform::vbInformation, noAnswerTitle);
        else
            platform::MsgBox(MailToFailureText(url.path(), reason), platform::vbExclamation, mailTitle);
        return;
    }
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        // Logs the same fixed line as StartBrowserWithURL, without the address.
        qCWarning(lcStartup).noquote() << "StartBrowserWithURL: NoBrowserStart URL";
        platform::MsgBox(BrowserFailureText(url.toString(), reason), platform::vbOKOnly);
    }
}

} // namespace

void InstallHelperFailureReports()
{
    // runObject supplies the instance; the instance unregisters itself in its destructor.
    platform::registerRole<platform::LateHelperFailure>(&platform::runObject<HelperFailureReports>());
}

QString MailNoAnswerText(const QString& To, const QString& FileName)
{
    const QString crlf = QStringLiteral("\r\n");
    // Informational wording, since the mail program may still open.
    QString text = QStringLiteral("Ihr E-Mail-Programm hat sich bisher nicht gemeldet.") + crlf + crlf
        + QStringLiteral("Falls es sich nicht öffnet, schreiben Sie bitte mit Ihrem E-Mail-Programm an ") + To;
    // Without a file the text ends after the address; with one, the native absolute path follows
    // on its own line.
    if (FileName.isEmpty())
        return text + QLatin1Char('.');
    return text + QStringLiteral(" und hängen Sie diese Datei an:") + crlf
        + QDir::toNativeSeparators(QFileInfo(FileName).absoluteFilePath());
}

QString MailFailureText(const QString& To, const QString& FileName, const QString& Reason)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = QStringLiteral("Das E-Mail-Programm konnte nicht gestartet werden.");
    if (!Reason.isEmpty())
        text += crlf + crlf + Reason;
    return text + crlf + crlf + QStringLiteral("Bitte schreiben Sie mit Ihrem E-Mail-Programm an ") + To
        + QStringLiteral(" und hängen Sie diese Datei an:") + crlf + QDir::toNativeSeparators(QFileInfo(FileName).absoluteFilePath());
}



// --- system facts and windows -------------------------------------------------------

QString GetWindowsVersion()
{
    // Takes up to three leading numbers of the kernel version and stops at the first part that is
    // not digits followed by '.'. E.g. "6.8.0-45" gives 6, 8, 0, and "6.8-rc1" gives 6, 8.
    const QString kernel = QSysInfo::kernelVersion();
    QList<uint> numbers;
    qsizetype i = 0;
    while (numbers.size() < 3 && i < kernel.size()) {
        qsizetype start = i;
        while (i < kernel.size() && kernel.at(i).isDigit())
            ++i;
        if (i == start)
            break;
        numbers.append(kernel.mid(start, i - start).toUInt());
        if (i < kernel.size() && kernel.at(i) == QLatin1Char('.'))
            ++i;
        else
            break;
    }
    // Missing parts become 0, so the result always holds three numbers, e.g. "6.8.0;" followed by
    // the product name.
    while (numbers.size() < 3)
        numbers.append(0);
    QString release = QSysInfo::prettyProductName();
    // NUL characters are trimmed from both ends of the product name.
    while (release.startsWith(QChar(0)))
        release.remove(0, 1);
    while (release.endsWith(QChar(0)))
        release.chop(1);
    return QStringLiteral("%1.%2.%3;").arg(numbers.at(0)).arg(numbers.at(1)).arg(numbers.at(2)) + release;
}

QString GetComputerNameStr()
{
    return platform::System::computerName();
}

QString GetUserNameStr()
{
    return platform::System::userName();
}

bool IsShiftKeyDown()
{
    return platform::shiftHeld();
}

double TwipsPerPixelX(const QWidget* Form)
{
    return twipsPerPixel(Form, true);
}

double TwipsPerPixelY(const QWidget* Form)
{
    return twipsPerPixel(Form, false);
}

double GetFormBorderWidth(const QWidget* Form)
{
    if (!Form)
        return 0;
    // The pixel difference covers both sides; it is halved for one side and turned into twips,
    // e.g. 10 pixels at 96 dpi give 5 × 15 = 75. A negative difference counts as 0.
    const int frame = Form->frameGeometry().width() - Form->width();
    return qMax(0, frame) / 2.0 * TwipsPerPixelX(Form);
}

qint32 GetFormClientWidth(const QWidget* Form)
{
    if (!Form)
        return 0;
    // Outer width in twips less both sides, e.g. 810 px outer at 96 dpi with 10 px of frame gives
    // 12150 − 150 = 12000.
    const double outer = Form->frameGeometry().width() * TwipsPerPixelX(Form);
    return qint32(qRound(outer - 2 * GetFormBorderWidth(Form)));
}

qint32 GetFormClientHeight(const QWidget* Form)
{
    if (!Form)
        return 0;
    // height() already excludes the frame and caption; a main window's visible menu bar is taken
    // off too.
    int pixels = Form->height();
    if (const auto* main = qobject_cast<const QMainWindow*>(Form)) {
        if (const QWidget* menu = main->menuWidget(); menu && menu->isVisibleTo(Form))
            pixels -= menu->height();
    }
    return qint32(qRound(qMax(0, pixels) * TwipsPerPixelY(Form)));
}

void ShowComboDropDown(QComboBox* Combo)
{
    if (Combo)
        Combo->showPopup();
}

void SetTopMostHwnd(QWindow* Window)
{
    if (!Window)
        return;
    // The geometry is saved before the flag change and set back after it, so the window keeps its
    // place and size.
    const QRect geometry = Window->geometry();
    Window->setFlag(Qt::WindowStaysOnTopHint, true);
    Window->setGeometry(geometry);
}

void SetTopMostForm(QWidget* Form)
{
    if (!Form)
        return;
    QWidget* window = Form->window();
    // A window already on top is left alone, so it is not hidden and shown again.
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        return;
    // Changing a widget's window flags hides it; it comes back where it was.
    const bool visible = window->isVisible();
    const QRect geometry = window->geometry();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->setGeometry(geometry);
    if (visible)
        window->show();
}

void HookListScroll(QWidget* List)
{
    Q_UNUSED(List);
}

void UnhookListScroll()
{
}

} // namespace Processes
