// The reconciliation window against the test forms server: publisher "Verlag
// Eins" with forms 12 (A-1) and 13 (b-2), purchase 9 of user anna (4 bought,
// 1 in the quota) for form 12.

#include "ClientFixture.h"

#include "clientui/frmForms.h"
#include "datastore/BinaryRecord.h"
#include "datastore/CopyBooking.h"
#include "platform/AtomicFile.h"
#include "datastore/Downloader.h"
#include "platform/ProgramSettings.h"
#include "startup/Registry.h"
#include "support/FormFiles.h"
#include "support/TestForms.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

namespace fvtest {
namespace {

/// Hands out one prepared package for every form, except the failing ones.
class PackageDownloader : public Downloader {
public:
    QString package;
    QSet<qint32> failing;
    QList<qint32> asked;
    QString formDownloadAddress(qint32 formId) override { return QStringLiteral("https://pakete/%1").arg(formId); }
    bool download(const QString& url, const QString& target, qint64, int, const Check& check) override
    {
        const qint32 id = url.section(QLatin1Char('/'), -1).toInt();
        asked << id;
        reportProgress(50, 100);
        if (failing.contains(id))
            return false;
        QFile::remove(target);
        if (!QFile::copy(package, target))
            return false;
        return !check || check(target);
    }
};

/// The main window as the reconciliation sees it.
class FormsSurface : public LoginSurface {
public:
    using LoginSurface::LoginSurface;
    bool CounterPrivatePublic() const override { return privateMode; }
    void CountKontingent(qint32 value) override { quotaShown << value; }
    void LoginTimerEnabled(bool on) override { timer << on; }
    void CurrentPublisherId(qint32 id) override { publisher = id; }
    qint32 CurrentFormID() const override { return current; }
    qint32 current = 7;
    bool privateMode = true;
    QList<qint32> quotaShown;
    QList<bool> timer;
    qint32 publisher = 0;
};

class FormsWindowTest : public ClientTest {
protected:
    // One publisher: the window lists its forms without a choice, and the
    // automatic update works for a single publisher only.
    static void SetUpTestSuite()
    {
        QJsonObject seed = FormsServerProcess::defaultSeed();
        QJsonArray publishers = seed.value(QStringLiteral("publishers")).toArray();
        while (publishers.size() > 1)
            publishers.removeLast();
        // List code 100: the window fetches the publisher's details.
        QJsonObject first = publishers.at(0).toObject();
        first.insert(QStringLiteral("listCode"), 100);
        publishers[0] = first;
        seed.insert(QStringLiteral("publishers"), publishers);
        startServer(seed);
    }

    void SetUp() override
    {
        ClientTest::SetUp();
        // Each test starts from the seed's purchases and quotas.
        server().reseed();
        surfaceScope.reset();
        forms = std::make_unique<FormsSurface>(login);
        surfaceScope = std::make_unique<MainWindow::ScopedSurface>(forms.get());
        Registry::CreateKey(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey);
        QDir().mkpath(DataPath + QStringLiteral("/Formulare"));

        UserRecord anna = UserRecord::empty();
        anna.UserID = 501;
        anna.UserName = QStringLiteral("anna");
        anna.FormCounters.Items = { counter(12, 5) };
        Users = { UserRecord::empty(), anna };
        CurrentUserID = 501;
        CurrentUser = anna;
        FormsStock.Items = { FormCounterRecord() };
        LocalForms = { LocalFormEntry() };
        modDefinitions::LoginUserName = QStringLiteral("anna");
        modDefinitions::LoginPassword = FormsServerProcess::annaPassword();

        // A package as the server builds it, encrypted with the file key.
        loader.package = path(QStringLiteral("p/package.fvp"));
        ASSERT_FALSE(fvtest::writeFormPackage(loader.package, CipherKeys::FileKey()).isEmpty());
        Downloads::setDownloader(&loader);
    }
    void TearDown() override
    {
        Downloads::setDownloader(nullptr);
        delete w.data();
        CopyBooking::Reset();
        surfaceScope.reset();
        forms.reset();
        LocalForms.clear();
        FormsStock = {};
        ClientTest::TearDown();
    }
    static FormCounterRecord counter(qint32 id, qint32 copies)
    {
        FormCounterRecord r;
        r.FormID = id;
        r.PCCount = copies;
        return r;
    }
    /// A local form file of form id (version 2, as the server's).
    LocalFormEntry local(qint32 id, qint32 version = 2)
    {
        LocalFormEntry e;
        e.Header.FormId = id;
        e.Header.PublisherId = 1;
        e.Header.Version = version;
        e.Header.FormName = QStringLiteral("L-%1").arg(id);
        e.Header.FormText = QStringLiteral("Lokal %1").arg(id);
        e.FilePath = writeFile(QStringLiteral("data/Formulare/%1.fvf").arg(id), "form");
        return e;
    }
    void open()
    {
        w = new frmForms;
        w->show();
        QCoreApplication::processEvents();
    }
    int rowOf(qint32 formId) const { return FormsRows::existsInList(w->model()->rows(), formId); }
    void tick(qint32 formId, int column)
    {
        const int r = rowOf(formId);
        ASSERT_GE(r, 0);
        ASSERT_TRUE(w->model()->setData(w->model()->index(r, column), Qt::Checked, Qt::CheckStateRole));
    }
    qint32 ownCount(qint32 formId) const { return FormsRows::counterOf(Users.at(1).FormCounters, formId); }
    const FormCounterRecord* ownRecord(qint32 formId) const
    {
        for (const FormCounterRecord& r : Users.at(1).FormCounters.Items) {
            if (r.FormID == formId)
                return &r;
        }
        return nullptr;
    }
    int serverQuota()
    {
        QObject requester;
        Receiver r;
        send(&r, 8, QStringLiteral("Username=anna&Password=") + modHTTP::QueryValue(FormsServerProcess::annaPassword()));
        const QList<UmsatzRecord> list = ServerRecords::SFKunden_Dokumente(r.answers.value(0));
        return list.isEmpty() ? -1 : list.first().Kontingent;
    }

    std::unique_ptr<FormsSurface> forms;
    PackageDownloader loader;
    QPointer<frmForms> w;
};

TEST_F(FormsWindowTest, FirstShowListsTheOnePublishersForms)
{
    open();
    EXPECT_TRUE(w->lblVerlag()->isVisibleTo(w));
    EXPECT_EQ(w->lblVerlag()->text(), QStringLiteral("Verlag Eins"));
    ASSERT_EQ(w->model()->rowCount(), 2);
    const FormsRows::Row& a = w->model()->rows().at(0);
    EXPECT_EQ(a.formId, 12);
    EXPECT_EQ(a.colour, FormsRows::LightRed);
    EXPECT_EQ(a.countText, QStringLiteral("5 "));
    EXPECT_TRUE(a.quotaEnabled);
    EXPECT_EQ(w->model()->rows().at(1).countText, QStringLiteral(" "));
    EXPECT_EQ(forms->publisher, 1);
    EXPECT_EQ(w->cmdAbort()->text(), QStringLiteral("&Schließen"));
    // The server's texts stay plain text.
    EXPECT_EQ(w->lblFormInfo()->textFormat(), Qt::PlainText);
}

TEST_F(FormsWindowTest, QuotaMovesWhatThePurchasesTakeAndBooksIt)
{
    forms->current = 12;
    open();
    tick(12, FormsTableModel::ColQuota);
    EXPECT_EQ(w->cmdSend()->toolTip(), QStringLiteral("1 Formular wird verschoben."));
    w->RunTasks();
    const QList<QJsonObject> saves = requestsOfKind(20);
    ASSERT_EQ(saves.size(), 1);
    const QString query = saves.first().value(QStringLiteral("query")).toString();
    EXPECT_TRUE(query.contains(QStringLiteral("ID_Umsatz=9"))) << query.toStdString();
    EXPECT_TRUE(query.contains(QStringLiteral("SaveAnzahl=3"))) << query.toStdString();
    EXPECT_EQ(w->LastResultInsKontingent(), -2);
    EXPECT_EQ(ownCount(12), 2);
    ASSERT_NE(ownRecord(12), nullptr);
    EXPECT_EQ(ownRecord(12)->QuotaCount, 3);
    // The open form's counter shows the new counts.
    EXPECT_EQ(forms->quotaShown, QList<qint32> { 3 });
    EXPECT_EQ(forms->refreshed, QList<qint32> { 12 });
    EXPECT_TRUE(logHas(83));
    EXPECT_TRUE(logHas(82));
    EXPECT_TRUE(logHas(84));
    // Server and PC agree: 4 bought = 4 in the quota; nothing left to move.
    EXPECT_EQ(serverQuota(), 4);
    EXPECT_EQ(forms->timer, (QList<bool> { false, true }));
    // The list was read again and shows the new count.
    EXPECT_EQ(w->model()->rows().at(rowOf(12)).countText, QStringLiteral("2 "));
}

TEST_F(FormsWindowTest, AMoveTheDiskRefusesStaysBookedInMemoryForTheNextSave)
{
    open();
    tick(12, FormsTableModel::ColQuota);
    {
        const platform::ScopedWriteFailure full(0);
        w->RunTasks();
    }
    // The server took 3 copies: the PC holds 3 fewer, although not yet on disk.
    EXPECT_EQ(serverQuota(), 4);
    EXPECT_EQ(ownCount(12), 2);
    EXPECT_TRUE(CopyBooking::IsUnsaved(CopyBooking::List::Own));
    EXPECT_TRUE(CopyBooking::SaveUnsaved());
}

TEST_F(FormsWindowTest, ARefusedQuotaMoveBooksNothingAndSkipsTheDeletions)
{
    LocalForms = { local(13) };
    const QString file = LocalForms.first().FilePath;
    open();
    tick(12, FormsTableModel::ColQuota);
    tick(13, FormsTableModel::ColDelete);
    // Refused before it reaches the purchases.
    server().scriptNth(QStringLiteral("20"), 1, QStringLiteral("keyword"), QStringLiteral("umsatzuebrigerror"), false);
    w->RunTasks();
    EXPECT_EQ(ownCount(12), 5);
    EXPECT_EQ(serverQuota(), 1);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(logHas(84));
    EXPECT_FALSE(logHas(83));
    EXPECT_FALSE(logHas(11));
}

TEST_F(FormsWindowTest, PublicModeMovesOnlyTheStocksCopiesAndKeepsTheOwnList)
{
    forms->privateMode = false;
    FormsStock.Items = { counter(12, 2) };
    open();
    tick(12, FormsTableModel::ColQuota);
    w->RunTasks();
    EXPECT_EQ(FormsRows::counterOf(FormsStock, 12), 0);
    EXPECT_EQ(FormsStock.Items.first().QuotaCount, 2);
    EXPECT_EQ(ownCount(12), 5);
    EXPECT_EQ(w->LastResultInsKontingent(), -3);
    EXPECT_EQ(serverQuota(), 3);
    // Form 12 is not the open form: the counter is left alone.
    EXPECT_TRUE(forms->quotaShown.isEmpty());
    EXPECT_TRUE(forms->refreshed.isEmpty());
}

TEST_F(FormsWindowTest, OneFormCountAboveTheLocalCountMovesOnlyTheLocalCopies)
{
    Users[1].FormCounters.Items = { counter(12, 1) };
    w = new frmForms;
    const qint32 moved = w->AutoFormInsKontingent(12, 3);
    EXPECT_EQ(moved, -2);
    EXPECT_EQ(ownCount(12), 0);
    EXPECT_EQ(serverQuota(), 2);
}

TEST_F(FormsWindowTest, SecondDownloadFailingKeepsTheFirstShowsTheBoxAndRebuilds)
{
    open();
    tick(12, FormsTableModel::ColLoad);
    tick(13, FormsTableModel::ColLoad);
    loader.failing = { 13 };
    const int listsBefore = int(requestsOfKind(14).size());
    w->RunTasks();
    EXPECT_EQ(loader.asked, (QList<qint32> { 12, 13 }));
    EXPECT_TRUE(QFileInfo::exists(DataPath + QStringLiteral("/Formulare/12.fvf")));
    EXPECT_TRUE(logHas(10));
    ASSERT_FALSE(prompt->shown().isEmpty());
    EXPECT_EQ(prompt->shown().last().title, QStringLiteral("Datenübertragungs- oder Formularfehler"));
    EXPECT_EQ(requestsOfKind(14).size(), listsBefore + 1);
    EXPECT_EQ(w->model()->rows().at(rowOf(12)).colour, FormsRows::Green);
}

TEST_F(FormsWindowTest, FirstDownloadFailingKeepsTheTicksAndTriesNoOther)
{
    open();
    tick(12, FormsTableModel::ColLoad);
    tick(13, FormsTableModel::ColLoad);
    loader.failing = { 12 };
    const int listsBefore = int(requestsOfKind(14).size());
    w->RunTasks();
    EXPECT_EQ(loader.asked, QList<qint32> { 12 });
    EXPECT_EQ(prompt->shown().last().title, QStringLiteral("Datenübertragungs- oder Formularfehler"));
    EXPECT_EQ(requestsOfKind(14).size(), listsBefore);
    EXPECT_TRUE(w->model()->rows().at(rowOf(12)).load);
    EXPECT_TRUE(w->model()->rows().at(rowOf(13)).load);
    EXPECT_FALSE(logHas(10));
}

TEST_F(FormsWindowTest, ADeletionFailingShowsTheReasonLogsItAndTheOthersGo)
{
    LocalForms = { local(12), local(13) };
    // A folder with content in the file's place cannot be removed, root or not.
    QFile::remove(LocalForms[1].FilePath);
    QDir().mkpath(LocalForms[1].FilePath);
    writeFile(QStringLiteral("data/Formulare/13.fvf/inner"), "x");
    open();
    tick(12, FormsTableModel::ColDelete);
    tick(13, FormsTableModel::ColDelete);
    w->RunTasks();
    EXPECT_FALSE(QFileInfo::exists(DataPath + QStringLiteral("/Formulare/12.fvf")));
    EXPECT_TRUE(QFileInfo::exists(DataPath + QStringLiteral("/Formulare/13.fvf")));
    EXPECT_TRUE(logHas(11));
    EXPECT_TRUE(logHas(12));
    bool reasonShown = false;
    for (const QString& t : prompt->texts())
        reasonShown = reasonShown || (t.startsWith(QStringLiteral("Das Formular Lokal 13 konnte nicht gelöscht werden.\r\n\r\nGrund: ")));
    EXPECT_TRUE(reasonShown) << prompt->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(FormsWindowTest, SeveralDeletionsFailingShowOneBoxListingThemAll)
{
    LocalForms = { local(12), local(13) };
    // Folders with content in the files' places cannot be removed, root or not.
    for (const LocalFormEntry& e : std::as_const(LocalForms)) {
        QFile::remove(e.FilePath);
        QDir().mkpath(e.FilePath);
        writeBytes(e.FilePath + QStringLiteral("/inner"), "x");
    }
    open();
    tick(12, FormsTableModel::ColDelete);
    tick(13, FormsTableModel::ColDelete);
    const qsizetype before = prompt->shown().size();
    w->RunTasks();
    QStringList failureBoxes;
    for (qsizetype i = before; i < prompt->shown().size(); ++i) {
        if (prompt->shown().at(i).title == QStringLiteral("Fehler"))
            failureBoxes << prompt->shown().at(i).text;
    }
    ASSERT_EQ(failureBoxes.size(), 1) << failureBoxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(failureBoxes.first().startsWith(QStringLiteral("Folgende Formulare konnten nicht gelöscht werden:\r\n")));
    EXPECT_TRUE(failureBoxes.first().contains(QStringLiteral("\r\nLokal 12 (Grund: ")));
    EXPECT_TRUE(failureBoxes.first().contains(QStringLiteral("\r\nLokal 13 (Grund: ")));
    EXPECT_TRUE(QFileInfo::exists(DataPath + QStringLiteral("/Formulare/12.fvf")));
    EXPECT_TRUE(QFileInfo::exists(DataPath + QStringLiteral("/Formulare/13.fvf")));
}

TEST_F(FormsWindowTest, DeleteConfirmationAnsweredNoRunsNothing)
{
    LocalForms = { local(13) };
    const QString file = LocalForms.first().FilePath;
    open();
    tick(13, FormsTableModel::ColDelete);
    prompt->answer(platform::vbNo);
    w->RunTasks();
    EXPECT_EQ(prompt->shown().last().title, QStringLiteral("Löschen bestätigen"));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(w->cmdSend()->isEnabled());
    EXPECT_TRUE(forms->timer.isEmpty());
}

TEST_F(FormsWindowTest, DeletingAFormWithPaidCopiesAsksAndNoUnticks)
{
    LocalForms = { local(12) };
    open();
    prompt->answer(platform::vbNo);
    tick(12, FormsTableModel::ColDelete);
    ASSERT_EQ(prompt->shown().size(), 1);
    EXPECT_TRUE(prompt->texts().first().contains(QStringLiteral("Es stehen Ihnen davon immerhin noch 5 bezahlte Exemplare")));
    EXPECT_FALSE(w->model()->rows().at(rowOf(12)).del);
}

TEST_F(FormsWindowTest, HeadingTogglesTickEveryEnabledBoxAndChangeNotesShow)
{
    LocalForms = { local(12, 1) }; // another version: light blue, with change notes
    open();
    w->headerClicked(FormsTableModel::ColLoad);
    EXPECT_EQ(w->CountFormularChecked(), 2);
    EXPECT_EQ(w->cmdSend()->toolTip(), QStringLiteral("2 Formulare werden geladen. "));
    w->headerClicked(FormsTableModel::ColLoad);
    EXPECT_EQ(w->CountFormularChecked(), 0);
    EXPECT_FALSE(w->cmdSend()->isEnabled());
    w->showChanges(rowOf(13)); // no change notes: nothing shown
    EXPECT_TRUE(prompt->shown().isEmpty());
    w->showChanges(rowOf(12));
    ASSERT_EQ(prompt->shown().size(), 1);
    EXPECT_EQ(prompt->shown().first().title, QStringLiteral("Änderung/en"));
    EXPECT_EQ(prompt->shown().first().text, QStringLiteral("Neu\r\n\r\nMehr"));
}

TEST_F(FormsWindowTest, HoverShowsTheFormsInformationAndStatus)
{
    LocalForms = { local(12, 1), local(77) };
    LocalForms[1].Header.ChangeNotes.clear();
    open();
    w->hoverRow(rowOf(12), FormsTableModel::ColName);
    EXPECT_EQ(w->frmFormInfo()->title(), QStringLiteral("Informationen zum Formular: A-1"));
    EXPECT_EQ(w->lblFormInfo()->text(), QStringLiteral("Info\r\nzwei"));
    EXPECT_EQ(w->lblStatus()->text(), QStringLiteral("Der Artikel sollte aktualisiert werden!"));
    EXPECT_TRUE(w->lblStatus()->font().bold());
    w->hoverRow(rowOf(77), FormsTableModel::ColPrice); // local only, no information text
    EXPECT_EQ(w->lblFormInfo()->text(), QStringLiteral("Keine Informationen vorhanden"));
    EXPECT_EQ(w->lblStatus()->text(), QStringLiteral("Der Artikel ist nicht mehr lieferbar. Er kann gelöscht werden."));
    w->ShowFormInfos(-1);
    EXPECT_EQ(w->frmFormInfo()->title(), QStringLiteral("Informationen zum Formular: "));
    EXPECT_TRUE(w->lblStatus()->text().isEmpty());
}

// --- the automatic update -----------------------------------------------------------

struct AutoCase {
    const char* name;
    const char* setting;
    QList<qint32> failing;
    QList<qint32> asked;
    qint32 loaded;
    bool succeeded;
};

class AutoUpdate : public FormsWindowTest, public ::testing::WithParamInterface<AutoCase> {};

TEST_P(AutoUpdate, TicksByColourAndReportsWhatWasLoaded)
{
    const AutoCase& c = GetParam();
    // Form 12 exists in another version (light blue), 13 is new (light red).
    LocalForms = { local(12, 1) };
    Registry::SaveSettingValue(ProgramSettings::AutoFormUpdate, QString::fromUtf8(c.setting), QString());
    loader.failing = QSet<qint32>(c.failing.begin(), c.failing.end());
    w = new frmForms;
    const modMain::AutoUpdateOutcome o = w->AutoFormUpdate(nullptr);
    EXPECT_EQ(loader.asked, c.asked);
    EXPECT_EQ(o.loaded, c.loaded);
    EXPECT_TRUE(o.listExamined);
    EXPECT_FALSE(o.severalPublishers);
    EXPECT_EQ(o.succeeded, c.succeeded);
}

INSTANTIATE_TEST_SUITE_P(Settings, AutoUpdate,
                         ::testing::Values(AutoCase { "Off", "0", {}, { 12 }, 1, true },
                                           AutoCase { "ExistingOnly", "1", {}, { 12 }, 1, true },
                                           AutoCase { "NewToo", "2", {}, { 12, 13 }, 2, true },
                                           AutoCase { "Both", "3", {}, { 12, 13 }, 2, true },
                                           AutoCase { "OneFailing", "3", { 13 }, { 12, 13 }, 1, false }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormsWindowTest, AutoUpdateDrivesTheProgressWindow)
{
    LocalForms = { local(12, 1) };
    Registry::SaveSettingValue(ProgramSettings::AutoFormUpdate, QStringLiteral("1"), QString());
    QWidget window;
    auto* info = new QLabel(&window);
    auto* bar = new QProgressBar(&window);
    QStringList captions;
    modMain::ProgressParts parts;
    parts.window = &window;
    parts.info = info;
    parts.bar = bar;
    parts.setCaption = [&](const QString& c) { captions << c; };
    parts.showOnTop = [&] { window.show(); };
    window.show();
    w = new frmForms;
    const modMain::AutoUpdateOutcome o = w->AutoFormUpdate(&parts);
    EXPECT_EQ(o.loaded, 1);
    EXPECT_EQ(captions, QStringList { QStringLiteral("Formularaktualisierung läuft ... ") });
    // One download of a hundred steps; the downloader's progress moved it.
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 50);
    // The reload after the run copies its connection message into the window.
    EXPECT_EQ(info->text(), QStringLiteral("Verbindungsaufbau mit dem Formularserver ..."));
}

TEST_F(FormsWindowTest, AutoUpdateWithoutFormsListAnswerFailsButAnEmptyListDoesNot)
{
    server().scriptNext(QStringLiteral("14"), QStringLiteral("drop"));
    w = new frmForms;
    modMain::AutoUpdateOutcome o = w->AutoFormUpdate(nullptr);
    EXPECT_FALSE(o.listExamined);
    EXPECT_FALSE(o.succeeded);
    delete w.data();
    server().scriptNext(QStringLiteral("14"), QStringLiteral("raw"),
                        modHTTP::GetExpectedAnswerToken(14) + QStringLiteral(";*nodata*"));
    w = new frmForms;
    o = w->AutoFormUpdate(nullptr);
    EXPECT_TRUE(o.listExamined);
    EXPECT_TRUE(o.succeeded);
    EXPECT_EQ(o.loaded, 0);
}

} // namespace
} // namespace fvtest
