#include "startup/modMain.h"

#include "datastore/CopyBooking.h"
#include "datastore/ProgramState.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/AtomicFile.h"
#include "platform/CaughtError.h"
#include "platform/Folders.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "platform/ProgramSettings.h"
#include "platform/Prompt.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "server/ServerState.h"
#include "startup/Logging.h"
#include "startup/Registry.h"
#include "startup/StartRoles.h"
#include "startup/modGen.h"
#include "startup/modLog.h"
#include "startup/modMain_Start.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <cstdlib>
#include <memory>

namespace modMain {
namespace {

const QString kIssuerSwitch = QStringLiteral("/IDH~");
// Nothing compares it; it only has to be there.
const QString kStartToken = QStringLiteral("r4k8w2m7q1x9c5v3n6b0t");
const QString kColoursIssuer0 = QStringLiteral("FFFFFF,FF00FF,F0FF00,FFFFFF");
const QString kColoursOther = QStringLiteral("FFFFFF,0000FF,0000FF,FFFFFF");

// The run's: whether its start was refused, and the lock that marks it as
// the running instance.
struct InstanceState {
    bool programEnded = false;
    std::unique_ptr<QLockFile> instanceLock;
};

InstanceState& instance()
{
    return platform::runObject<InstanceState>();
}

QString dropEnclosingQuotes(QString s)
{
    if (s.size() >= 3) {
        if (s.front() == QLatin1Char('"'))
            s.remove(0, 1);
        if (s.endsWith(QLatin1Char('"')))
            s.chop(1);
    }
    return s;
}

// What lies where the instance lock belongs.
enum class LockFound {
    None,     ///< nothing: the lock is free
    Live,     ///< a lock naming a running process of ours on this machine
    Stale,    ///< a lock naming a process that is gone, or another machine
    NotALock, ///< a folder, an empty, unreadable or unparsable file
};

// A lock file holds the owner's process id, program name and host name, one a
// line. Only a running process of this user on this machine keeps it alive:
// one that names another machine cannot be checked from here and would block
// every start for good.
LockFound inspectLock(const QString& file, QString& why)
{
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink())
        return LockFound::None;
    if (!info.isFile()) {
        why = QStringLiteral("keine Datei");
        return LockFound::NotALock;
    }
    QFile lock;
    if (!platform::SafeFile::open(lock, file, QIODevice::ReadOnly)) {
        why = QStringLiteral("nicht lesbar");
        return LockFound::NotALock;
    }
    const QList<QByteArray> lines = lock.read(4096).split('\n');
    bool isNumber = false;
    const qint32 owner = lines.first().trimmed().toInt(&isNumber);
    if (lines.size() < 3 || !isNumber || owner <= 0) {
        why = lines.first().isEmpty() ? QStringLiteral("leer") : QStringLiteral("kein Sperrinhalt");
        return LockFound::NotALock;
    }
    if (QString::fromUtf8(lines.at(2).trimmed()) != QSysInfo::machineHostName())
        return LockFound::Stale;
    if (platform::System::isOwnProcess(owner) && platform::System::isProcessAlive(owner))
        return LockFound::Live;
    return LockFound::Stale;
}

// Makes room for the lock: a stale lock is taken over, anything that is not a
// lock file is moved aside (kept for a look, logged), never deleted.
void clearLockPlace(const QString& file)
{
    QString why;
    switch (inspectLock(file, why)) {
    case LockFound::None:
    case LockFound::Live:
        return;
    case LockFound::Stale:
        if (!QFile::remove(file))
            qCWarning(lcStartup).noquote() << "Verwaiste Sperrdatei nicht entfernbar:" << file;
        return;
    case LockFound::NotALock: {
        const QString aside = file + QStringLiteral(".defekt-")
                              + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        if (QDir().rename(file, aside))
            qCWarning(lcStartup).noquote() << "Unbrauchbare Sperrdatei (" + why + ") beiseitegelegt:" << aside;
        else
            qCWarning(lcStartup).noquote() << "Unbrauchbare Sperrdatei (" + why + ") nicht verschiebbar:" << file;
        return;
    }
    }
}

// False when another running instance holds the lock.
bool acquireInstanceLock()
{
    const QString file = InstanceLockFile();
    std::unique_ptr<QLockFile>& instanceLock = instance().instanceLock;
    if (instanceLock && instanceLock->isLocked() && instanceLock->fileName() == file)
        return true;
    instanceLock.reset();
    if (!platform::Folders::ensureFolder(platform::Folders::configFolder())) {
        qCWarning(lcStartup).noquote() << "Einstellungsordner nicht anlegbar; Mehrfachstart nicht geprüft.";
        return true;
    }
    clearLockPlace(file);
    auto lock = std::make_unique<QLockFile>(file);
    // The lock lives as long as the program: only a dead owner makes it stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        instanceLock = std::move(lock);
        return true;
    }
    if (lock->error() == QLockFile::LockFailedError)
        return false;
    qCWarning(lcStartup).noquote() << "Sperrdatei nicht anlegbar; Mehrfachstart nicht geprüft:" << file;
    return true;
}

// Runs one statement of Main: a run-time error shows the fatal-error box and
// returns false; the program's end passes through.
template <typename Statement>
bool guarded(Statement statement)
{
    try {
        statement();
        return true;
    } catch (const platform::RuntimeError& error) {
        ShowFatalError(error);
        return false;
    }
}

// The issuer step up to the point where the data folders are built.
void settleCommandLine(const QString& received)
{
    CommandLine = received;
    IssuerNumber = -1;
    if (CommandLine.contains(kIssuerSwitch))
        return;

    const QString shortForm = received.left(2);
    if (shortForm == QLatin1String("/0") || shortForm == QLatin1String("/1")
        || shortForm == QLatin1String("/6")) {
        CommandLine = ShortFormLine(shortForm);
        modFileOperationsPart2::ReadClientColorSwitch();
        // Whatever followed the short form goes behind the colour list, where
        // the colour-switch reader of the configuration loader finds it.
        if (platform::trimBlanks(received).size() > 2)
            CommandLine += QLatin1Char(' ') + received.mid(2);
        return;
    }

    const QString stored = Registry::GetValueText(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey,
                                                  ProgramSettings::LastIssuer);
    if (stored.isEmpty()) {
        platform::MsgBox(QStringLiteral("Inkorrekte Startprozedur"),
                         platform::vbOKOnly + platform::vbCritical, QStringLiteral("Ferrovant"));
        throw ProgramEnd{};
    }
    StartFile = received;
    IssuerNumber = NumericValue(stored);
    QString colours = IssuerNumber == 0 ? kColoursIssuer0 : kColoursOther;
    modFileOperationsPart2::ParseClientColors(colours);
}

// The issuer step after the data folders: the number of the issuer switch.
void parseIssuerSwitch()
{
    if (IssuerNumber != -1)
        return;
    const qsizetype p = CommandLine.indexOf(kIssuerSwitch);
    if (p < 0)
        return;
    const qsizetype start = p + kIssuerSwitch.size();
    const qsizetype q = CommandLine.indexOf(QLatin1Char('~'), start);
    if (q < 0)
        return;
    IssuerNumber = NumericValue(CommandLine.mid(start, q - start));
}

} // namespace

void Main()
{
    Main(QCoreApplication::arguments().mid(1));
}

void Main(const QStringList& arguments)
{
    instance().programEnded = false;
    try {
        if (!acquireInstanceLock()) {
            platform::MsgBox(QStringLiteral("Ferrovant kann nur einmal gestartet werden."),
                             platform::vbOKOnly + platform::vbExclamation);
            throw ProgramEnd{};
        }
        // Runs of ours that were killed left their decrypted working copies
        // behind; with the instance lock held, no other run of ours is starting.
        RemoveStaleRunFolders();
        guarded([] { InitCommonControls(); });
        guarded([] { InitSettingDefaults(); });
        modFileOperations::FormFileNames listedAtStart;
        if (guarded([&] { listedAtStart = StartProgram(CommandLineFromArguments(arguments)); }))
            QueueFirstActivation(std::move(listedAtStart));
    } catch (const ProgramEnd&) {
        instance().programEnded = true;
    }
}

bool ProgramEnded()
{
    return instance().programEnded;
}

bool InitCommonControls()
{
    return true;
}

void InitSettingDefaults()
{
    using namespace ProgramSettings;
    const QString none;
    const QString interval = Registry::GetSettingValue(AutoFormInterval, none);
    const QString update = Registry::GetSettingValue(AutoFormUpdate, none);
    const QString silent = Registry::GetSettingValue(AutoFormSilent, none);
    const QString atStart = Registry::GetSettingValue(UpdateFormsAtStart, none);
    const QString status = Registry::GetSettingValue(UpdateStatus, none);
    const QString version = platform::trimBlanks(Registry::GetSettingValue(Version, none));
    const QString path = platform::trimBlanks(Registry::GetSettingValue(Path, none));

    if (path.isEmpty())
        Registry::SaveSettingValue(Path, platform::Folders::programFolder(), none);
    if (platform::leadingNumber(interval) == 0.0)
        Registry::SaveSettingValue(AutoFormInterval, QStringLiteral("14"), none);
    if (update.isEmpty())
        Registry::SaveSettingValue(AutoFormUpdate, QStringLiteral("3"), none);
    if (silent.isEmpty())
        Registry::SaveSettingValue(AutoFormSilent, QStringLiteral("1"), none);
    // Version is written later in the start, so this sees the previous run's.
    if (modFileOperationsPart2::RunningVersion() != version || atStart.isEmpty())
        Registry::SaveSettingValue(UpdateFormsAtStart, QStringLiteral("1"), none);
    if (status.isEmpty())
        Registry::SaveSettingValue(UpdateStatus, QStringLiteral("0"), none);
    Registry::SaveSettingValue(OpenFerrovant, QStringLiteral("0"), none);
    Registry::SaveSettingValue(GEV, QStringLiteral("1"), none);
}

modFileOperations::FormFileNames StartProgram(const QString& commandLine)
{
    settleCommandLine(commandLine);
    // The data folders are built before the issuer switch is parsed.
    modGen::InitDataFolders();
    // Without its data folder nothing of the program works: the box that
    // refused it is the start's last word.
    if (modGen::DataFolderRefused()) {
        qCWarning(lcStartup).noquote() << "Start beendet: Datenordner nicht benutzt:" << DataPath;
        throw ProgramEnd {};
    }
    // Begun before the rest of the start, which it runs beside.
    FormsFolderListing listing;
    listing.begin(modFileOperations::FormsFolder());
    // Saves of killed runs left their temporary files beside the data files.
    modGen::RemoveStaleTemporaries();
    parseIssuerSwitch();
    return RunStartSteps(listing);
}

QString GetFileFromCommandLine(const QString& text)
{
    QString s = platform::trimBlanks(text);
    qsizetype last = -1;
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        if (IsSwitchAt(s, i)) {
            last = i;
            break;
        }
    }
    if (last >= 0) {
        s = platform::trimBlanks(s.mid(last + 1));
        const qsizetype blank = s.indexOf(QLatin1Char(' '));
        if (blank >= 0)
            s = s.mid(blank + 1);
    }
    return platform::trimBlanks(dropEnclosingQuotes(platform::trimBlanks(s)));
}

QString GetFileInFrontOfSwitches(const QString& commandLine)
{
    const QString s = platform::trimBlanks(commandLine);
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (IsSwitchAt(s, i))
            return i == 0 ? QString() : platform::trimBlanks(dropEnclosingQuotes(platform::trimBlanks(s.left(i))));
    }
    return QString();
}

QString CommandLineFromArguments(const QStringList& arguments)
{
    QStringList parts;
    for (const QString& a : arguments)
        parts.append(a.contains(QLatin1Char(' ')) ? QLatin1Char('"') + a + QLatin1Char('"') : a);
    return parts.join(QLatin1Char(' '));
}

bool IsSwitchAt(const QString& text, qsizetype pos)
{
    if (pos < 0 || pos >= text.size() || text.at(pos) != QLatin1Char('/'))
        return false;
    const QStringView rest = QStringView(text).mid(pos + 1);
    if (pos == 0 && !rest.isEmpty()
        && (rest.front() == QLatin1Char('0') || rest.front() == QLatin1Char('1')
            || rest.front() == QLatin1Char('6')))
        return true;
    if (rest.startsWith(QLatin1String("IDH~")))
        return true;
    for (const char* word : {"FVSTART=", "ClientColor=", "debugformload", "nomultireaderbreak"}) {
        if (rest.startsWith(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

qint32 NumericValue(const QString& text)
{
    return platform::roundToInt32(platform::leadingNumber(text));
}

QString ShortFormLine(const QString& shortForm)
{
    QString rest;
    if (shortForm == QLatin1String("/0"))
        rest = QStringLiteral("/IDH~0~ /ClientColor=FFFFFF,FF00FF,F0FF00,FFFFFF");
    else if (shortForm == QLatin1String("/1"))
        rest = QStringLiteral("/IDH~1~ /ClientColor=FFFFFF,0000FF,0000FF,FFFFFF");
    else if (shortForm == QLatin1String("/6"))
        rest = QStringLiteral("/IDH~6~ /ClientColor=FFFFFF,824B00,824B00,FFFFFF");
    else
        return QString();
    return QStringLiteral("/FVSTART=") + kStartToken + QLatin1Char(' ') + rest;
}

QString FatalErrorText(const platform::RuntimeError& error)
{
    return QStringLiteral("Fehler Nummer: ") + QString::number(error.number())
        + QStringLiteral("\r\nBeschreibung: ") + error.description()
        + QStringLiteral("\r\nModul: ") + error.source();
}

void ShowFatalError(const platform::RuntimeError& error)
{
    platform::MsgBox(FatalErrorText(error), platform::vbOKOnly + platform::vbCritical,
                     QStringLiteral("Schwerwiegender Fehler"));
}

QString InstanceLockFile()
{
    return platform::joinPath(platform::Folders::configFolder(), QStringLiteral("Ferrovant.lock"));
}

void ReleaseInstanceLock()
{
    instance().instanceLock.reset();
}

void EndRun()
{
    // The password lives no longer than the run, whichever way the run ends.
    modDefinitions::LoginPassword::clear();
    // A signal handled inside a long write (its progress lets the events run)
    // ends the run without returning to the writer: its temporary file, a
    // decrypted copy too, goes now and its target stays as it was.
    platform::AtomicFile::removeOpenTemporaries();
    RemoveRunsTempFiles();
    RemoveRunTempFolder();
    ReleaseInstanceLock();
}

void EndRunOnSignal(int signal, platform::RunThreads& run)
{
    qCInfo(lcStartup).noquote() << "Programm durch Signal" << signal << "beendet.";
    // A start record the start kept for later is this run's first line.
    modLog::WritePendingStartRecord();
    // As at the window's closing, bookings the disk refused so far get one
    // more write; nobody is there to answer a box (a logout, a shutdown), so
    // what still fails is named in the log only.
    if (!CopyBooking::SaveUnsaved()) {
        for (const CopyBooking::UnsavedForm& form : CopyBooking::Unsaved())
            qCWarning(lcStartup).noquote() << "Buchung nicht gespeichert: Formular" << form.FormID << "Benutzer"
                                           << form.UserID << "verfügbar" << form.PCCount;
    }
    // A logout or a shutdown is a normal end for the user: the window keeps
    // what its closing keeps.
    if (platform::hasRole<StartWindows>()) {
        try {
            platform::role<StartWindows>().KeepAtEnd();
        } catch (const platform::RuntimeError& e) {
            platform::logCaught(e, Q_FUNC_INFO);
        }
    }
    // The start record's connection check ends before the process does
    // (within the echo's bound): the end below neither waits for the check's
    // thread nor keeps the network library it uses. The bookings came first;
    // a shutdown must not lose them to the wait.
    modLog::FinishStartRecord();
    // An orderly end: the run's log closes as the window's closing closes
    // it, so the next start is not taken for one after a crash.
    modLog::WriteEndRecordOnce();
    // What the start began beside it needs the application and Qt's
    // libraries, which the process's own end below tears down under it.
    run.endAll();
    EndRun();
    // Whatever nested loop is running (a message box waiting for an answer)
    // must not go on with the start: the run ends here, through the normal
    // end of the process, so the static clean-up runs as well.
    std::exit(0);
}

} // namespace modMain
