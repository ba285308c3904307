#include "startup/modMain_Start.h"
#include "platform/CaughtError.h"
#include "startup/modMain.h"

#include "datastore/CipherKeys.h"
#include "datastore/EncryptedDataFile.h"
#include "datastore/ProgramState.h"
#include "datastore/TransferRecords.h"
#include "datastore/VerlagRecord.h"
#include "datastore/clsDataCollection.h"
#include "datastore/clsFVF.h"
#include "datastore/modCryptoSys.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "datastore/modGroups.h"
#include "platform/AtomicFile.h"
#include "platform/BesideTask.h"
#include "platform/EventPump.h"
#include "platform/Folders.h"
#include "platform/ProgramSettings.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"
#include "server/ServerState.h"
#include "startup/FormsUpdate.h"
#include "startup/Logging.h"
#include "startup/MainWindowRoles.h"
#include "startup/Processes.h"
#include "startup/ProgramPrinter.h"
#include "startup/Registry.h"
#include "startup/StartRoles.h"
#include "startup/frmStart.h"
#include "startup/modGen.h"
#include "startup/modLog.h"
#include "startup/modPicRessources.h"
#include "viewer/ScriptHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <limits>
#include <optional>

#include <cstdlib>

#include <sys/stat.h>

namespace modMain {
namespace {

QList<VerlagRecord> g_issuerTable {VerlagRecord {}};

// A step whose run-time error is shown and the next step runs.
template <typename Step>
void reported(Step step)
{
    try {
        step();
    } catch (const platform::RuntimeError& error) {
        ShowFatalError(error);
    }
}

// A step whose run-time error is ignored: every data file reports its own.
template <typename Step>
void ignored(Step step)
{
    try {
        step();
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
}

// Enables the main window when it goes, whatever ended the steps it spans.
class EnableAgain {
public:
    EnableAgain() = default;
    ~EnableAgain() { MainWindow::frame().Enabled(true); }
    EnableAgain(const EnableAgain&) = delete;
    EnableAgain& operator=(const EnableAgain&) = delete;
};

// The postal code the registration stored encrypted. The decryption alone
// takes any hexadecimal text of whole blocks; a value that is not the
// encryption of a text (edited by hand, damaged, another key) gives "".
QString storedPostalCode()
{
    const QString stored = Registry::GetSettingValue(ProgramSettings::PlParameter, QString());
    if (stored.isEmpty())
        return QString();
    const QString key = CipherKeys::FileKey();
    QString plain;
    QString again;
    if (modCryptoSys::DecryptHexString(stored, plain, key) != modCryptoSys::Ok
        || modCryptoSys::EncryptHexString(plain, again, key) != modCryptoSys::Ok
        || again.compare(stored, Qt::CaseInsensitive) != 0)
        return QString();
    return plain;
}

// A publisher's name in a menu caption: its own "&" stays a character.
QString menuText(const QString& name)
{
    QString text = name;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The question a computer without users starts with; "/" of the layout is one line break.
QString welcomeText(const QString& name)
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("Herzlich willkommen bei ") + name + QStringLiteral(".") + crlf + crlf
        + QStringLiteral("Wenn Sie bereits über eine Benutzerkennung und ein Passwort verfügen, und das bereits "
                         "vorhandene Benutzerkonto auf diesem PC verwenden möchten, ist eine Neuanmeldung nicht "
                         "notwendig.")
        + crlf + QStringLiteral("In diesem Fall Drücken Sie jetzt bitte die Taste [NEIN]. ") + crlf + crlf
        + QStringLiteral("Nach einem Login werden Ihnen zur Kontrolle Ihre Anmelddaten angezeigt.") + crlf + crlf
        + QStringLiteral("Wenn Sie noch nicht über ein Konto verfügen, melden Sie sich bitte jetzt beim ") + name
        + QStringLiteral("-Server kostenlos an. Sie können dann dieses Programmm nutzen, um schnell und einfach "
                         "Formulare auszufüllen, diese zu speichern und immer wieder zu verwenden.")
        + crlf + crlf
        + QStringLiteral("Sie benötigen für die Anmeldung eine aktive Verbindung zum Internet. Ihre Daten werden "
                         "verschlüsselt übertragen. Kosten für die Nutzung des Programms entstehen Ihnen nicht. Kosten "
                         "für Formulare entstehen erst, wenn Sie sich zum Kauf einzelner Formulare entschließen. Sie "
                         "können vorher alle verfügbaren Formulare ausprobieren.")
        + crlf + crlf + QStringLiteral("Möchten Sie sich jetzt gleich anmelden?") + crlf
        + QStringLiteral("Drücken Sie in diesem Fall bitte die Taste [JA].");
}

// Said instead of the welcome question when the users may only be missing
// because part of the data folder could not be read: every such place by
// name, since the boxes before may have told only the first of them.
QString noRegistrationText(const QString& dataFolder, const QStringList& places)
{
    const QString crlf = QStringLiteral("\r\n");
    QString listed;
    for (const QString& place : places)
        listed += QStringLiteral("– ") + QDir::toNativeSeparators(place) + crlf;
    return QStringLiteral("Auf diesem Computer wurde kein Benutzer gefunden. Ferrovant konnte aber diese Teile seines "
                          "Datenordners")
        + crlf + QDir::toNativeSeparators(dataFolder) + crlf + QStringLiteral("nicht benutzen oder nicht lesen:") + crlf
        + crlf + listed + crlf
        + QStringLiteral("Die gespeicherten Benutzer und Daten können dort liegen. Eine Neuanmeldung würde über ihnen "
                         "neu beginnen und wird deshalb jetzt nicht angeboten.")
        + crlf + crlf
        + QStringLiteral("Bitte lassen Sie den Datenordner von der Person prüfen, die ihn betreut, und starten Sie "
                         "Ferrovant danach neu.");
}

} // namespace

void EndAtOnce()
{
    // The run's start record, however it ended.
    modLog::WritePendingStartRecord();
    // Decrypted copies of paid forms must not outlive the run.
    FVF().TempFileListRemoveFiles(QStringLiteral("~1r"));
    FVF().TempFileListRemoveFiles(QStringLiteral("~2r"));
    platform::AtomicFile::removeOpenTemporaries();
    RemoveRunsTempFiles();
    RemoveRunTempFolder();
    ReleaseInstanceLock();
    if (platform::hasRole<AtOnceExit>())
        platform::role<AtOnceExit>().Exit();
    std::_Exit(1);
}

void FormsFolderListing::begin(const QString& folder)
{
    m_task.begin([this, folder] { m_names = modFileOperations::FormFileNames::of(folder); });
}

const modFileOperations::FormFileNames& FormsFolderListing::names()
{
    m_task.wait();
    return m_names;
}

modFileOperations::FormFileNames FormsFolderListing::take()
{
    // Done already unless a step before the names failed; names without a
    // stamp are never taken for current.
    m_task.endBeforeQt();
    return std::move(m_names);
}

modFileOperations::FormFileNames RunStartSteps(FormsFolderListing& listing)
{
    const platform::RunGuard run;
    if (platform::hasRole<LaterStartSteps>()) {
        platform::role<LaterStartSteps>().Run();
        return {};
    }
    // 4: without the issuer's pictures the program does not start.
    if (!modPicRessources::PreparePictureRessources())
        throw ProgramEnd {};
    frmStart::Show();
    run.letEventsRun();

    // The printers at start are asked for once the window has shown.
    ProgramPrinter::ForgetStartPrinters();
    reported([] {
        Registry::SaveSettingValue(ProgramSettings::Version, modFileOperationsPart2::RunningVersion(), QString());
    });
    reported([] {
        SystemData = clsDataCollection();
        TextBlocks = clsDataCollection();
        EncryptedDataFile::forgetUnreadStores();
    });
    reported([] { frmStart::StartText(QStringLiteral("Parameter einlesen ...")); });
    reported([] { ServerSettingsApplied = false; });

    // No handler here: an error ends the start with the fatal-error box.
    SystemDirectory = Processes::GetSystemDir() + QLatin1Char('/');
    modGroups::ImportGroupSelection();
    // An old viewer's folder; nothing here uses it, but a broken settings store shows up now.
    Registry::GetAcrobatReaderPath();

    // A count of login attempts left from a former run of this process starts afresh.
    ignored([] { modDefinitions::LoginAttempts = -1; });
    ignored([] { frmStart::StartText(QStringLiteral("Benutzerdaten initialisieren ...")); });
    ignored([] { modFileOperations::LoadFormsData(); });
    ignored([] { modFileOperations::LoadUserData(); });
    // Transfers of paid copies a former run left in flight; those it had
    // booked already go now, the rest wait for the server. A store gone, or an
    // older copy in its place, is told: what it held may be unsettled.
    ignored([] {
        const TransferRecords::AtStart found = TransferRecords::LoadAtStart();
        if (found.gone)
            platform::MsgBox(TransferRecords::GoneText(), platform::vbExclamation, QStringLiteral("Datendatei fehlt"));
        if (found.older)
            platform::MsgBox(TransferRecords::OlderText(found.unclear), platform::vbExclamation,
                             QStringLiteral("Ältere Datendatei"));
    });
    ignored([] { frmStart::StartText(QStringLiteral("Formulare initialisieren ...")); });
    ignored([] { modFileOperationsPart2::LoadSystemDataAtStart(); });

    ignored([] {
        if (platform::hasRole<StartWindows>())
            platform::role<StartWindows>().LoadMainWindow();
    });
    ignored([&] {
        MainWindow::frame().lblCFerrovant(
            modFileOperationsPart2::configItem(ConfigItem::MainCaption, MainWindow::frame().lblCFerrovant()).toString());
    });
    ignored([&] {
        MainWindow::frame().pPDFBackColor(static_cast<qint32>(
            modFileOperationsPart2::configItem(ConfigItem::ViewerBackColour, 16777215).toString().toLongLong()));
    });
    run.letEventsRun();
    ignored([] { frmStart::StartText(QStringLiteral("Benutzerdaten initialisieren ...")); });
    ignored([&] { MainWindow::counterView().CheckOeffentlichMoeglich(); });
    ignored([] { frmStart::StartText(QStringLiteral("Herausgeber initialisieren ...")); });
    ignored([&] {
        const modFileOperations::LoadedPublishers loaded
            = modFileOperations::LoadVerlage(MainWindow::currentForm().CurrentFormHeader(), &listing.names());
        if (!loaded.menu.isEmpty())
            MainWindow::publishersMenu().SetVerlagMenu(loaded.menu);
        if (loaded.formsChanged)
            MainWindow::formsList().FillFormsList();
    });
    // The record's connection check waits for the server (name lookup and
    // echo, up to four seconds): it runs beside the start, not before the
    // window. The record itself is written once the window has shown the start
    // file (gathering its network facts loads the system's network plug-in),
    // or earlier, first, when the start logs anything before that.
    ignored([] { modLog::DeferStartRecord(QString()); });
    // Disabled from here to the end of the issuer set-up. The forms-list fill
    // enables it again, but an error before the fill (later errors are
    // ignored) would leave the program unusable: the guard enables it
    // whatever happened.
    std::optional<EnableAgain> enableAgain;
    ignored([&] {
        enableAgain.emplace();
        MainWindow::frame().Enabled(false);
    });
    ignored([] { ShowProgramUpdateNotice(); });
    // Several users share this computer: one of them logs in; the start goes
    // on whatever the dialog's result.
    ignored([] {
        if (modFileOperations::CountUsers() > 1 && platform::hasRole<StartWindows>())
            platform::role<StartWindows>().LocalLogin();
    });
    ignored([] { frmStart::StartText(QStringLiteral("Formulare laden ...")); });
    ignored([] { InitHerausgeber(-1); });
    enableAgain.reset();
    // Set when the welcome question was asked: the scheduled forms update of a
    // new installation runs with its result message.
    bool newInstallation = false;
    ignored([&] {
        if (modFileOperations::CountUsers() != 0)
            return;
        // No user may only mean that a store, or the folder holding it, was
        // refused or could not be read: a registration then would start anew
        // over the office's stores.
        const QStringList unread
            = EncryptedDataFile::unreadStores() + platform::Folders::unusableAt(DataPath);
        if (!unread.isEmpty()) {
            qCWarning(lcStartup, "No registration offered: not read or refused: %s",
                      qPrintable(unread.join(QStringLiteral(", "))));
            platform::MsgBox(noRegistrationText(DataPath, unread), platform::vbExclamation,
                             ProgramName + QStringLiteral(" - keine Neuanmeldung möglich"));
            return;
        }
        newInstallation = true;
        const int answer = platform::MsgBox(welcomeText(ProgramName), platform::vbYesNoCancel | platform::vbQuestion,
                                            QStringLiteral("Willkommen bei ") + ProgramName
                                                + QStringLiteral(" - Als Benutzer neu anmelden?"));
        if (answer == platform::vbYes)
            MainWindow::menuCommands().cmd_Click(0);
        else if (answer == platform::vbNo)
            MainWindow::menuCommands().cmd_Click(1);
    });
    ignored([&] {
        MainWindow::currentForm().OpenDialogFilter(
            modFileOperationsPart2::configItem(ConfigItem::ProgramName, QStringLiteral("Ferrovant")).toString()
            + QStringLiteral("-Formular *.fvf|*.fvf|PDF-Formular *.pdf|*.pdf"));
    });
    ignored([] { TemplatesAvailable = TemplatesExist(); });
    ignored([&] { MainWindow::menuCommands().LoadOldFiles(); });
    ignored([] { modFileOperationsPart2::CheckVersionUpdate(); });
    // The check may have changed the pending update.
    ignored([] { ShowProgramUpdateNotice(); });
    ignored([] { modDefinitions::PostalCode = storedPostalCode(); });
    // Shift held at this moment skips the scheduled forms update entirely.
    ignored([&] {
        if (Processes::IsShiftKeyDown())
            return;
        const QString atStart = Registry::GetSettingValue(ProgramSettings::UpdateFormsAtStart, QString());
        if (atStart == QLatin1String("1") || newInstallation) {
            run.letEventsRun();
            // Only a new installation sees the result.
            SyncFormsWithServer(true, !newInstallation);
            if (newInstallation && atStart.isEmpty())
                Registry::SaveSettingValue(ProgramSettings::UpdateFormsAtStart, QStringLiteral("0"), QString());
        } else {
            CheckFormUpdateDue();
        }
    });
    ignored([&] { MainWindow::frame().pPDF_Resize(); });
    run.letEventsRun();

    ignored([&] {
        const QString start = StartFile;
        if (!start.isEmpty() && start.toLower() != QLatin1String("/debugformload")) {
            QString path = GetFileFromCommandLine(start);
            // Anything else than a file there (a pipe, a folder, a link) the
            // load names for what it is; only nothing there is "gone".
            struct stat st {};
            if (FVF().FileExists(path) || platform::SafeFile::statEntry(path, &st)) {
                MainWindow::currentForm().LoadForm(path, false);
                MainWindow::currentForm().CheckActualVersion_2();
            } else {
                platform::MsgBox(QStringLiteral("Die Datei\r\n\r\n") + path
                                     + QStringLiteral("\r\n\r\nexistiert nicht mehr an der angegebenen Stelle."),
                                 platform::vbExclamation, QStringLiteral("Datei nicht gefunden"));
            }
        }
        StartFile.clear();
    });
    run.letEventsRun();
    return listing.take();
}

void QueueFirstActivation(modFileOperations::FormFileNames listedAtStart)
{
    QTimer::singleShot(0, [listedAtStart = std::move(listedAtStart)] {
        MainWindow::frame().MDIForm_Activate(listedAtStart);
        // Queued behind the window's first painting: the start record, the
        // printers at start (asking the print system takes a while; a print
        // window that opens earlier asks it itself), and a script engine
        // made ahead for the next form (a form opened earlier makes its own).
        QTimer::singleShot(0, [] {
            modLog::WritePendingStartRecord();
            reported([] { ProgramPrinter::EnsureStartPrinters(); });
            viewer::ScriptHost::prepareSpareEngine();
        });
    });
}

const QList<VerlagRecord>& IssuerTable()
{
    return g_issuerTable;
}

void BuildHerausgeberMenu()
{
    QList<VerlagRecord> table {VerlagRecord {}};
    QList<VerlagMenuEntry> entries;
    qint32 current = -1;
    qint32 n = -1;
    qint32 m = 0;
    bool menuVisible = false;
    bool menuEnabled = false;
    const auto startEntry = [&](qint32 publisher) {
        m = 1;
        ++n;
        current = publisher;
        menuVisible = true;
        if (IssuerNumber >= 1)
            menuEnabled = true;
        if (n > 0)
            table.append(VerlagRecord {});
        VerlagRecord& record = table[n];
        record.Name1 = modFileOperations::GetVerlagName(current);
        record.VerlagID = current;
        record.Extra2 = m;
        VerlagMenuEntry entry;
        entry.caption = QStringLiteral("&") + QString::number(n + 1) + QLatin1Char(' ') + menuText(record.Name1);
        entry.tag = QString::number(record.VerlagID);
        entries.append(entry);
        if (n == 0)
            MainWindow::publishersMenu().mVerlagData(menuText(record.Name1), entry.tag, true);
    };
    for (const LocalFormEntry& local : std::as_const(LocalForms)) {
        // Publisher numbers are 32-bit: a number beyond 16 bits must not end
        // the rebuild before the list fill, which enables the window again.
        const qint32 p = local.Header.PublisherId;
        const qint32 a = p == std::numeric_limits<qint32>::min() ? std::numeric_limits<qint32>::max() : std::abs(p);
        if (IssuerNumber < 1) {
            if (a != current)
                startEntry(a);
            else
                ++m;
        } else {
            if (a != current && p > 0)
                startEntry(a);
            else if (a == current)
                ++m;
        }
        if (n >= 0)
            table[n].Extra2 = m;
    }
    g_issuerTable = table;
    MainWindow::publishersMenu().SetVerlagMenu(entries);
    MainWindow::publishersMenu().mVerlage(menuVisible, menuEnabled);
}

void InitHerausgeber(qint32 F)
{
    Q_UNUSED(F);
    modFileOperations::LoadFormsData();
    BuildHerausgeberMenu();
    qint32 wanted = 0;
    try {
        wanted = NumericValue(modFileOperationsPart2::configItem(ConfigItem::IssuerNumber, 1).toString());
    } catch (const platform::RuntimeError&) {
        wanted = 0;
    }
    qsizetype found = -1;
    for (qsizetype i = 0; i < g_issuerTable.size(); ++i) {
        if (g_issuerTable.at(i).VerlagID == wanted) {
            found = i;
            break;
        }
    }
    const VerlagRecord entry = g_issuerTable.at(found >= 0 ? found : 0);
    modGen::FillFormsList(entry.VerlagID, CommandLine);
    IssuerVerlagId = found >= 0 && IssuerNumber >= 1 ? QString::number(IssuerNumber) : QString::number(entry.VerlagID);
    MainWindow::frame().Caption(entry.Name1 + QStringLiteral(" - ") + ProgramName);
    if (found >= 0)
        MainWindow::publishersMenu().mVerlagData(QStringLiteral("Über ") + menuText(entry.Name1), QString::number(entry.VerlagID),
                                          true);
}

} // namespace modMain
