#pragma once

#include "datastore/modFileOperations.h"
#include "platform/Roles.h"
#include "platform/RunThreads.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QLabel;

struct VerlagRecord;

namespace platform {
class RuntimeError;
}

/// Program entry, the command line, the issuer and the settings defaults.
///
/// The command line is one text (`CommandLine`, see datastore/ProgramState.h)
/// that every reader searches for its own token. Built from the program's
/// arguments joined by one blank, an argument holding a blank in double
/// quotes. Since every absolute path on this system begins with "/", a "/"
/// starts a switch only where one of the program's switch words follows it
/// ("IDH~" in this case; "0", "1", "6" as the line's first two characters;
/// "FVSTART=", "ClientColor=", "debugformload", "nomultireaderbreak" in any
/// case); every other "/" belongs to a path.
namespace modMain {

/// Thrown by a step that ends the program at once (no issuer, a second
/// instance, a missing resource). `Main` catches it; nothing after the
/// throwing statement runs.
struct ProgramEnd {};

/// The program's entry: refuses a second instance ("Ferrovant kann nur einmal
/// gestartet werden."), then runs InitCommonControls, InitSettingDefaults and
/// StartProgram with the program's command line. A RuntimeError out of one of
/// them shows the fatal-error box and the next one runs; out of StartProgram
/// the rest of the start is skipped. May be called again in the running
/// process; the instance check then passes.
void Main();
/// `Main` with the given arguments in place of the process's own (without the
/// program name).
void Main(const QStringList& arguments);

/// True when the last `Main` ended the program (second instance, no issuer,
/// or a step that threw ProgramEnd): the caller leaves without an event loop.
bool ProgramEnded();

/// Nothing to prepare on this system; always true.
bool InitCommonControls();

/// Writes the settings defaults that are missing (data folder, update
/// schedule, update state) and the two markers written at every start. All
/// writes go into the existing product key; a missing key makes them fail
/// silently.
void InitSettingDefaults();

/// The start-up sequence with the program's command line. Sets `CommandLine`,
/// `StartFile` and `IssuerNumber`; with neither an issuer on the command line
/// nor a stored one, shows "Inkorrekte Startprozedur" and throws ProgramEnd.
/// A data folder refused as the folders are settled (modGen::DataFolderRefused,
/// the user told by that refusal's box) throws ProgramEnd too. Without users
/// on this computer the welcome question offers the registration, unless a
/// folder or store of the data folder was refused or could not be read: a
/// box then says what to do instead.
/// An issuer number beyond 32 bits throws RuntimeError 6.
/// Returns the forms folder's names as the start read them, for the window's
/// first activation to use while the folder stays as it was.
modFileOperations::FormFileNames StartProgram(const QString& commandLine);

/// The form file named in a command-line text: the text after the last switch
/// and the first blank behind it (the switch's own word dropped), without
/// enclosing double quotes; the whole trimmed text when it holds no switch.
QString GetFileFromCommandLine(const QString& text);

/// The file named in front of the switches: the trimmed command line up to its
/// first switch, when that switch is not at its start, without enclosing
/// double quotes; "" otherwise.
QString GetFileInFrontOfSwitches(const QString& commandLine);

/// Shows a web page in the program's own browser window: `Url` is an address
/// text or the number of a configuration item holding one; an empty `Title`
/// becomes the program name and " - Information"; `Modal` non-zero shows the
/// window modally, 0 leaves it open beside the caller; `AddHttp` completes an
/// address that begins with "www". Only http and https addresses are shown;
/// any other is refused (a log line without the address). When the user left
/// the window through its sync button the main window's command 15 runs.
/// Without a registered browser window nothing is shown.
void ShowWebPage(const QVariant& Url, const QString& Title = QString(), qint16 Modal = 0, bool AddHttp = false,
                 bool ShowSyncroButton = false);

/// What ShowWebPage needs of the browser window, which lives in a library
/// above this one and registers the role `WebPageWindows` at start.
class WebPageWindow {
public:
    virtual ~WebPageWindow() = default;
    virtual void Caption(const QString& caption) = 0;
    virtual void SetUrl(QString& u) = 0;
    virtual void ShowSyncroButton(bool What) = 0;
    /// Modal: returns when the window was left, then `left` has run. Modeless:
    /// returns at once; the window runs `left` when the user leaves it and
    /// then deletes itself (the caller gives up its ownership).
    virtual void Show(bool modal, std::function<void()> left) = 0;
    virtual bool SyncroActivated() = 0;
};
/// The browser window's library makes its windows through this role, which
/// it registers while a page view can be made; without it no page is shown.
class WebPageWindows {
public:
    static constexpr const char* kRoleName = "WebPageWindows";
    class Nothing;
    virtual ~WebPageWindows() = default;

    /// A new browser window (owned by the caller until a modeless Show).
    virtual std::unique_ptr<WebPageWindow> MakeWebPageWindow() = 0;
};

class WebPageWindows::Nothing final : public WebPageWindows {
public:
    std::unique_ptr<WebPageWindow> MakeWebPageWindow() override { return nullptr; }
};

/// Shows the details window of publisher VerlagId (its number as text),
/// filled from the publisher table, through the client windows' role
/// (`PublisherInfoWindow`); a number without publisher record, or no role,
/// shows nothing.
void ShowVerlagInfo(const QString& VerlagId);

/// The address ShowWebPage would open for `Url` and `AddHttp`; "" when there
/// is none.
QString WebPageAddress(const QVariant& Url, bool AddHttp);
/// True for the addresses the browser window may show: http and https only.
bool IsShowableWebAddress(const QString& address);

/// The seven wait animations: "COPY", "DOCUMENTSEARCH", "DOWNLOADSMALL",
/// "FILECOPYTOWEB", "SEARCH", "TRANSFERFROMWEB", "TRANSMIT", type "AVI".
/// Shows (and starts) or stops and hides the animation on `control`, a label
/// that plays the clip.
void AnimationShow(QLabel* control, bool Show, const QString& Name = QString(),
                   const QString& Type = QStringLiteral("AVI"));
/// The transfer animation ("TRANSMIT") on `control` on or off, as every
/// window shows it while it waits for the forms server; a clip that cannot be
/// shown leaves the label as it is.
void TransmitAnimation(QLabel* control, bool on);
/// Loads the clip into `control` (may be null) and starts it; returns the
/// clip's resource path. An unknown name or type throws RuntimeError 1813.
QString AnimationLoadResource(QLabel* control, const QString& Name, const QString& Type = QStringLiteral("AVI"));
/// The resource path of a clip; "" when there is none of that name and type.
QString AnimationResourcePath(const QString& Name, const QString& Type = QStringLiteral("AVI"));

/// Reads the update state and shows the update menu entry and notice in the
/// main window; errors leave the notice as it was.
void ShowProgramUpdateNotice();

/// True when the template folder (item 52, default DataPath +
/// "/Formulare/Tpl") holds a "*.fvt" file, or more than 2,000 entries.
bool TemplatesExist();

/// The system information that login and registration send (the request
/// layer encodes it with the backslash as entity):
/// version | viewer type;language;version | system | (empty) | install path,
/// each part only when its flag in item 33 ("1,1,1,1,1") is 1.
QString GetSupportInfo();
/// The five facts GetSupportInfo may send, whatever item 33 allows: version
/// "major.minor.revision", the viewer's "type;language;version" (empty without
/// a `ViewerFactsSource`), `Processes::GetWindowsVersion`, "" and `InstallPath`.
QStringList SupportInfoValues();

/// Closes the first top-level window whose object name equals Name in any
/// case; nothing when none is open.
void UnloadFormByName(const QString& Name);

/// The program's arguments as one command-line text.
QString CommandLineFromArguments(const QStringList& arguments);

/// True when a switch begins at `pos` of `text` (see the namespace comment).
bool IsSwitchAt(const QString& text, qsizetype pos);

/// The numeric value of a text: its leading number (blanks skipped, optional
/// sign, digits, optional decimal part) rounded half to even; 0 when it does
/// not begin with a number. Beyond 32 bits throws RuntimeError 6 "Überlauf".
qint32 NumericValue(const QString& text);

/// The fixed command line that replaces a short form ("/0", "/1" or "/6").
QString ShortFormLine(const QString& shortForm);

/// The text of the fatal-error box: "Fehler Nummer: ", "Beschreibung: " and
/// "Modul: " lines joined by CR LF.
QString FatalErrorText(const platform::RuntimeError& error);
/// Shows the fatal-error box ("Schwerwiegender Fehler", critical icon).
void ShowFatalError(const platform::RuntimeError& error);

/// The lock file that marks a running instance (in the config folder).
QString InstanceLockFile();
/// Gives up this process's instance lock (at the end of the run and in tests).
void ReleaseInstanceLock();

/// The clean-up at the end of every run, a normal one and one ended by a
/// signal: the login password is forgotten, the registered temp files
/// (decrypted working copies among them) and the run's emptied temp folder
/// go, and the instance lock is given up.
void EndRun();
/// The answer to SIGTERM, SIGINT and SIGHUP (see platform/Termination.h):
/// unsaved bookings are written (CopyBooking::SaveUnsaved, no box: what still
/// fails goes to the log), what the window's closing keeps is kept, the
/// activity log gets the run's end record (modLog::WriteEndRecordOnce),
/// what the run began beside it and what must end before Qt goes ends
/// (`run`, `platform::RunThreads::endAll`: the process's own end below
/// destroys no application object), EndRun(), then the process exits with
/// code 0, also from inside a message box, a request's wait or another nested
/// event loop, which is abandoned where it stands. Store locks go with the
/// process.
[[noreturn]] void EndRunOnSignal(int signal, platform::RunThreads& run);
/// The main window above this library is loaded, asked what it keeps at
/// the end (EndRunOnSignal, after the bookings) and asked for the local login
/// through the role `StartWindows` (`startup/StartRoles.h`), which the
/// program registers; without it the start goes on without a window, keeps
/// nothing and offers no local login. Tests put their own steps after the
/// issuer step (`LaterStartSteps`).

/// Ends the program at once, without the closing steps: this run's temp
/// files go (decrypted copies of paid forms among them), the instance lock is
/// released and the process exits with 1. Tests replace the exit (`AtOnceExit`).
[[noreturn]] void EndAtOnce();

/// Sets the main window up for the issuer of configuration item 7: reloads
/// the forms stock, rebuilds the publishers menu, fills the forms list, sets
/// the caption, the "Über" entry and IssuerVerlagId. `F` has no effect.
void InitHerausgeber(qint32 F);
/// Rebuilds the issuer table and the publishers menu from LocalForms: one
/// entry per run of forms of one publisher, with its form count.
void BuildHerausgeberMenu();
/// The issuer table of the last rebuild; at least one (empty) record.
const QList<VerlagRecord>& IssuerTable();

} // namespace modMain
