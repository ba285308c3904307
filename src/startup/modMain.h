#pragma once

#include <QString>
#include <QStringList>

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
/// An issuer number beyond 32 bits throws RuntimeError 6.
void StartProgram(const QString& commandLine);

/// The form file named in a command-line text: the text after the last switch
/// and the first blank behind it (the switch's own word dropped), without
/// enclosing double quotes; the whole trimmed text when it holds no switch.
QString GetFileFromCommandLine(const QString& text);

/// The file named in front of the switches: the trimmed command line up to its
/// first switch, when that switch is not at its start, without enclosing
/// double quotes; "" otherwise.
QString GetFileInFrontOfSwitches(const QString& commandLine);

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
/// signal: the registered temp files (decrypted working copies among them)
/// and the run's emptied temp folder go, and the instance lock is given up.
void EndRun();
/// The answer to SIGTERM, SIGINT and SIGHUP (see platform/Termination.h):
/// EndRun(), then the process exits with code 0, also from inside a message
/// box or another nested event loop.
[[noreturn]] void EndRunOnSignal(int signal);

} // namespace modMain
