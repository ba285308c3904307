#pragma once

#include <QList>
#include <QString>
#include <QUrl>

class QComboBox;
class QWidget;
class QWindow;

/// One entry of ProcessList.
struct ProcessRecord {
    /// File name of the process's program, lower-case; empty when unreadable.
    QString ExeName;
    /// Full path of the process's program as the system names it (Linux paths
    /// are case-sensitive, so the case is kept; lookups compare lower-case).
    QString ExePath;
    qint32 ProcessId = 0;
};

/// Version facts of a program file.
struct FileVersionInfo {
    /// The part of the path after the last "/".
    QString FileName;
    /// "Anwendung", "Unbekannt", ... by the file type number.
    QString FileType;
    /// "major.minor.build.revision"; "0.0.0.0" for a file without version.
    QString Version;
    /// The path, unchanged.
    QString FullPath;
};

/// The process list as last refreshed by Processes::RefreshProcessList. Entry 0
/// stays empty; the running processes follow in ascending id order, those whose
/// program cannot be read (other users, kernel threads) with the id only.
/// Shared state of the user-interface thread.
const QList<ProcessRecord>& ProcessList();

/// The system folder with a closing "/", as the start found it
/// (Processes::GetSystemDir); "" before the start has set it.
extern QString SystemDirectory;

/// Small process, folder, window and system services that every part of the
/// program uses. All run on the user-interface thread.
namespace Processes {

// --- processes ------------------------------------------------------------

/// Rebuilds ProcessList from the running processes.
void RefreshProcessList();
/// Refreshes the list and ends every process of our user whose program file
/// name equals ExeName (compared lower-case), showing the busy pointer
/// meanwhile. May block up to 2000 ms per process that does not end by itself.
void KillProcessByName(const QString& ExeName);
/// Asks the process to end, waits up to 2000 ms, then stops it hard. Only
/// processes of our own user are touched.
void TerminateProcessById(qint32 ProcessId);
/// Refreshes the list; the program path of the first process whose program
/// file name equals ExeName (lower-case compare); "" when none runs.
QString GetProcessExePath(const QString& ExeName);
/// GetFileVersionText of GetProcessExePath(ExeName).
FileVersionInfo GetProcessFileVersion(const QString& ExeName);
/// True when a process of the list as last refreshed runs the program at
/// FullPath (trimmed, compared lower-case). Does not refresh.
bool IsProcessRunning(const QString& FullPath);

// --- browser, folders, files ------------------------------------------------

/// Opens an address in the user's browser; nothing for an empty address. When
/// it cannot be opened (or is refused), shows "Browser konnte nicht gestartet
/// werden." in an OK box, with the desktop's reason and the address to open by
/// hand (a refused address is not repeated).
void StartBrowserWithURL(const QString& Address);
/// The text of that box.
QString BrowserFailureText(const QString& Address, const QString& Reason);
/// The address as the browser gets it: http, https or mailto (a bare host
/// counts as http); an invalid address for anything else.
QUrl ShowableAddress(const QString& Address);
/// Opens an http, https or mailto address through the desktop (a bare host
/// such as "www.verlag.de" counts as http); any other address is refused (it
/// could name a program or file to run) and gives false.
bool StartDefaultBrowser(const QString& Address);
/// The text before the first NUL; the whole text when it holds none.
QString TrimAtNull(const QString& Text);
/// Replaces the shared clsFVF instance by a new one and returns its temp path.
QString GetTempDirectory();
/// The system temp folder with a closing "/".
QString GetTempDir();
/// A new empty file with a unique name starting with Prefix, created in
/// Folder; in the run's private temp folder when Folder is the shared system
/// temp folder. "" for an empty Folder and when the file cannot be created.
QString CreateTempFileName(const QString& Folder, const QString& Prefix);
/// The folder that stands in for the system folder.
QString GetSystemDir();
/// Version facts of a program file: the build's version for the running
/// program's own file, "0.0.0.0" (type "Unbekannt") for any other file.
FileVersionInfo GetFileVersionText(const QString& Path);
/// Writes an unsent e-mail file at FileName (a MIME message with CR LF lines:
/// addresses in angle brackets, a subject with other than plain ASCII as
/// UTF-8 encoded words, the body as quoted-printable UTF-8 under its named
/// character set) and, when To is not empty, hands the message to the
/// desktop's mail program with the file attached. Header fields lose CR and
/// LF; a Priority outside 1..3 becomes 3. With an empty To only the "From: " line is written. The file is
/// the attachment and stays (the mail program may read it long after the
/// hand-over). A file that cannot be written or a mail program that cannot be
/// reached is reported to the user (with To, the address to write to, and the
/// file to attach by hand); false then.
bool CreateMailMessage(const QString& To, const QString& CC, const QString& BCC, const QString& From,
                       const QString& Subject, const QString& Body, qint32 Priority,
                       const QString& FileName);
/// Opens a new message of the desktop's mail program to a "mailto:" address;
/// when the desktop cannot, tells the user why and whom to write to (false).
bool OpenMailAddress(const QUrl& MailTo);
/// The text of that box.
QString MailToFailureText(const QString& To, const QString& Reason);
/// Has the shell tell the user, with the boxes above, when a desktop helper
/// that seemed to start the browser or mail program fails after all, and
/// when a mail hand-off has not come back after a moment (`MailNoAnswerText`).
void InstallHelperFailureReports();
/// The text of the box when the mail program cannot be reached with a file.
QString MailFailureText(const QString& To, const QString& FileName, const QString& Reason);
/// The text of the box when the mail program has not answered the hand-off
/// yet: the address, and the file to attach when there is one.
QString MailNoAnswerText(const QString& To, const QString& FileName);

/// The four parts of a file version and the file type number of a version block.
struct FixedFileVersion {
    quint16 Major = 0;
    quint16 Minor = 0;
    quint16 Build = 0;
    quint16 Revision = 0;
    quint32 FileType = 0;
};
/// FileVersionInfo of Path with the facts of Block: version parts as unsigned
/// decimals joined by ".", file type text by the type number.
FileVersionInfo FileVersionFromBlock(const QString& Path, const FixedFileVersion& Block);

// --- system facts and windows ---------------------------------------------------

/// Kernel version "major.minor.patch", ";" and the distribution's name.
QString GetWindowsVersion();
/// The computer's host name; "" when unknown.
QString GetComputerNameStr();
/// The name of the user the program runs as; "" when unknown.
QString GetUserNameStr();
/// True while Shift is held (platform::keyState(), so tests can hold it).
bool IsShiftKeyDown();
/// Twips per pixel of the window's screen (1440 / logical dpi; 15 at 96 dpi).
/// Without a window, the primary screen's.
double TwipsPerPixelX(const QWidget* Form = nullptr);
double TwipsPerPixelY(const QWidget* Form = nullptr);
/// Width of the window's frame on one side, in twips (0 while the window has
/// no frame from the window manager).
double GetFormBorderWidth(const QWidget* Form);
/// The window's outer width less both frame sides, in twips.
qint32 GetFormClientWidth(const QWidget* Form);
/// The window's height without frame, caption and menu bar, in twips.
qint32 GetFormClientHeight(const QWidget* Form);
/// Opens the combo box's list.
void ShowComboDropDown(QComboBox* Combo);
/// Keeps the window above others, without moving or sizing it.
void SetTopMostHwnd(QWindow* Window);
/// The same for a widget's window.
void SetTopMostForm(QWidget* Form);
/// No effect; callers pair them around list windows.
void HookListScroll(QWidget* List);
void UnhookListScroll();

} // namespace Processes
