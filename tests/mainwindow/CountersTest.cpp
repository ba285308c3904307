// The copy counter of the open form: its values and the print and buy
// commands, and the counter's events with recording stand-ins for the order
// dialog and the quota transfer.

#include "MainWindowFixture.h"
#include "OrderStandIns.h"
#include "RecordingPage.h"

#include "clientui/LoginState.h"
#include "clientui/LoginValues.h"
#include "datastore/CipherKeys.h"
#include "datastore/CopyBooking.h"
#include "datastore/StoreLock.h"
#include "datastore/StoreTables.h"
#include "datastore/TransferRecords.h"
#include "datastore/clsFVF.h"
#include "formscounter/QMB_FormsCounter.h"
#include "formscounter/SymbolRow.h"
#include "pdfengine/frmTemplateRunning.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "server/ServerState.h"
#include "support/CasePrinter.h"
#include "support/ScopedWriteFailure.h"
#include "support/WindowSystemInput.h"

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

#include <pwd.h>
#include <unistd.h>

namespace counters_test {

using namespace fvtest;

namespace {

using fvtest::PrintTo;

// The user whose own counter list giveOwn rewrites, and whom tests set as the current user and
// pass to the store child.
constexpr qint32 kUser = 1001;
// The text of lblAusdrucke while the shown form has no copies to print.
const QString kCannotPrint = QStringLiteral("Der angezeigt Artikel kann nicht gedruckt werden.");

/// The texts a counter row shows in place of its symbols.
QStringList messages(const RowPlan& plan)
{
    // Symbol items are skipped, so a row showing only symbols yields an empty list; the lock-wait
    // test relies on this to see the PC row back.
    QStringList out;
    for (const RowPlanItem& item : plan.items) {
        if (item.kind == RowPlanItem::Message)
            out << item.text;
    }
    return out;
}

/// The caption and info line of the counter's progress window while it is up.
QString progressCaption()
{
    // Returns the first visible progress window's frame caption and info text, joined by " | ". An
    // empty string means no progress window is up, which some tests check once an event has ended.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<frmTemplateRunning*>(w); p && p->isVisible())
            return p->Frame1Caption() + QStringLiteral(" | ") + p->lblInfo->text();
    return {};
}

// Every test starts from the demo data. TearDown clears the login name and account status before
// the base teardown and resets CopyBooking after it.
class CountersTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        writeDemo();
    }
    void TearDown() override
    {
        LoginState::SetLoginUserName(QString());
        LoginState::SetAccountStatus(0);
        MainWindowTest::TearDown();
        CopyBooking::Reset();
    }

    // Replaces the whole counter list of user kUser with this one record and saves it, so any
    // record given earlier is dropped. If no user has kUser, nothing is written. Example:
    // giveOwn(105, 2, 6, 1) leaves PC count 2, total 6 and quota 1 for form 105.
    static void giveOwn(qint32 formId, qint32 pc, qint32 total, qint32 quota)
    {
        FormCounterRecord r;
        r.FormID = formId;
        r.FormName = QStringLiteral("Nr %1").arg(formId);
        r.PCCount = pc;
        r.TotalBought = total;
        r.QuotaCount = quota;
        for (const UserRecord& user : Users()) {
            if (user.UserID == kUser) {
                UserRecord changed = user;
                changed.FormCounters.Items = {r};
                modFileOperations::SaveUserData(changed, false);
                return;
            }
        }
    }

    // Returns null when the start fails, and then nothing is clicked.
    mdfMain* startAndShow(qint32 formId)
    {
        mdfMain* w = start({QStringLiteral("/IDH~1~")});
        if (w)
            show(*w, formId);
        return w;
    }
    // Clicks every list row whose path ends in "/<id>.fvf". If no row matches, nothing is clicked
    // and the form shown before stays.
    static void show(mdfMain& w, qint32 formId)
    {
        const QList<FormsListRow> rows = w.FormsListRows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).path.endsWith(QStringLiteral("/%1.fvf").arg(formId)))
                click(w, i);
    }
    // dynamic_cast gives null if the control is not a QMB_FormsCounter; the callers use the result
    // without checking it.
    static QMB_FormsCounter* counter(mdfMain& w) { return dynamic_cast<QMB_FormsCounter*>(w.QMB_FormsCounter1()); }
    static QStringList rowTexts(mdfMain& w, qmb_Elements row)
    {
        QStringList texts;
        for (const RowPlanItem& item : counter(w)->rowPlan(row).items)
            texts << item.text;
        return texts;
    }

    /// Chooses the entry `name` of the counter's popup over its quota row.
    static void chooseFromCounter(mdfMain& w, const QString& name)
    {
        QMB_FormsCounter* c = counter(w);
        QTest::mouseClick(c->picKontingent, Qt::RightButton, {}, QPoint(5, 5));
        QMenu* menu = c->men_Count();
        ASSERT_NE(menu, nullptr);
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions())
            if (a->objectName() == name)
                chosen = a;
        ASSERT_NE(chosen, nullptr) << name.toStdString();
        menu->hide();
        chosen->trigger();
    }
    // Counts the Symbol items of the quota row: quota 4 gives 4, as checked after form 102 is
    // shown.
    static int symbols(mdfMain& w)
    {
        int n = 0;
        for (const RowPlanItem& item : counter(w)->rowPlan(qmb_El_Kontingent).items)
            n += item.kind == RowPlanItem::Symbol ? 1 : 0;
        return n;
    }
};

// --- RefreshCounterValues ------------------------------------------------------------------

struct RefreshCase {
    // The fields up to secondUser set up the case; those from printable on are what the window
    // must show afterwards.
    const char* name;
    /// The record of the shown form in the user's own list (pc -1: none).
    qint32 pc;
    qint32 quota;
    /// The shown form's copies per print and price; its file outside the forms folder.
    qint32 maxCount;
    qint64 price;
    bool outsideFormsFolder;
    // The account status given to LoginState; 20 is the row the table names LockedAccount.
    qint32 status;
    bool secondUser;

    // Expected enabled state of mDrucken, msPrint and Cmd(10) together.
    bool printable;
    // Expected text of lblAusdrucke.
    const char* ausdrucke;
    qint32 countPC;
    qint32 countKontingent;
    // Expected enabled state of Cmd(9) and mBestellen together.
    bool buyable;
    bool showPrivatePublic;
};

class RefreshCounters : public CountersTest, public ::testing::WithParamInterface<RefreshCase> {};

// The user, the public check, the private list, the status and a zero quota are all set before the
// form is shown, so showing it is what computes every expected value. For OnlyQuotaCopies, PC 0
// with quota 3 gives no printing, CountPC 0, CountKontingent 3, and the form can still be bought.
TEST_P(RefreshCounters, ShowTheFormsCopiesAndEnableWhatTheyAllow)
{
    const RefreshCase& c = GetParam();
    FormFileHeader h = header(105, c.price);
    h.MaxCount = c.maxCount;
    const QString file = c.outsideFormsFolder ? path(QStringLiteral("eigen/105.fvf")) : QString();
    if (c.outsideFormsFolder)
        QDir().mkpath(path(QStringLiteral("eigen")));
    writeForm(h, TestForms::OnePage, file);
    // The total bought is set 4 above the PC count; the cases only check the PC count and the
    // quota.
    if (c.pc >= 0)
        giveOwn(105, c.pc, c.pc + 4, c.quota);
    if (c.secondUser)
        writeLocalUser(1002, QStringLiteral("zweite"), 100);
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    StoreTables::SetCurrentUserID(kUser);
    w->CheckOeffentlichMoeglich();
    w->PrivatePublic(true);
    LoginState::SetAccountStatus(c.status);
    // Quota is cleared, so PaidButNoRecord, which has no record, must still read 0 after the form
    // is shown.
    counter(*w)->CountKontingent(0);
    if (c.outsideFormsFolder) {
        QString p = file;
        ASSERT_TRUE(w->LoadForm(p, false));
    } else {
        show(*w, 105);
    }

    EXPECT_EQ(w->menuAction(QStringLiteral("mDrucken"))->isEnabled(), c.printable);
    EXPECT_EQ(w->menuAction(QStringLiteral("msPrint"))->isEnabled(), c.printable);
    EXPECT_EQ(w->Cmd(10)->isEnabled(), c.printable);
    EXPECT_EQ(w->label(QStringLiteral("lblAusdrucke"))->text(), QString::fromUtf8(c.ausdrucke));
    EXPECT_EQ(counter(*w)->CountPC(), c.countPC);
    EXPECT_EQ(counter(*w)->CountKontingent(), c.countKontingent);
    EXPECT_EQ(w->Cmd(9)->isEnabled(), c.buyable);
    EXPECT_EQ(w->menuAction(QStringLiteral("mBestellen"))->isEnabled(), c.buyable);
    EXPECT_EQ(counter(*w)->ShowPrivatePublic(), c.showPrivatePublic);
    EXPECT_EQ(counter(*w)->UsersCount(), c.secondUser ? 2 : 1);
}

// LockedAccount has 2 PC copies yet is neither printable nor buyable. PriceZeroCannotBeBought and
// NotInTheFormsFolderCannotBeBought stay printable but cannot be bought.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshCounters,
    ::testing::Values(
        RefreshCase {"OnlyQuotaCopies", 0, 3, 3, 25000, false, 100, false, false,
                     "Der angezeigt Artikel kann nicht gedruckt werden.", 0, 3, true, false},
        RefreshCase {"OneCopyPerPrint", 2, 0, 1, 25000, false, 100, false, true, "Maximal 1 Kopie je Ausdruck", 2,
                     0, true, false},
        RefreshCase {"TwoCopiesPerPrint", 2, 0, 2, 25000, false, 100, false, true, "Maximal 2 Kopien je Ausdruck", 2,
                     0, true, false},
        RefreshCase {"PaidButNoRecord", -1, 0, 3, 25000, false, 100, false, false,
                     "Der angezeigt Artikel kann nicht gedruckt werden.", 0, 0, true, false},
        RefreshCase {"PriceZeroCannotBeBought", 2, 0, 3, 0, false, 100, false, true, "Maximal 3 Kopien je Ausdruck",
                     2, 0, false, false},
        RefreshCase {"NotInTheFormsFolderCannotBeBought", 2, 0, 3, 25000, true, 100, false, true,
                     "Maximal 3 Kopien je Ausdruck", 2, 0, false, false},
        RefreshCase {"LockedAccount", 2, 1, 3, 25000, false, 20, false, false, "Maximal 3 Kopien je Ausdruck", 2, 1,
                     false, false},
        RefreshCase {"TwoUsersOfferPrivateAndPublic", 2, 0, 3, 25000, false, 100, true, true,
                     "Maximal 3 Kopien je Ausdruck", 2, 0, true, true}),
    [](const ::testing::TestParamInfo<RefreshCase>& info) { return std::string(info.param.name); });

TEST_F(CountersTest, Refresh_WithoutAFormShowsNoCountsAndNoPrintNotice)
{
    writeForm(header(105, 25000), TestForms::OnePage);
    giveOwn(105, 2, 6, 1);
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    // No form may be open after the start, or the login below would refresh with that form.
    ASSERT_LE(w->CurrentFormID(), 0);
    StoreTables::SetCurrentUserID(kUser);
    w->PrivatePublic(true);
    // Both counts are read before the login, so the checks show that a login without a form
    // changes neither.
    const qint32 pc = counter(*w)->CountPC();
    const qint32 quota = counter(*w)->CountKontingent();
    // A login refreshes the counter with the form it is given: none.
    w->SetLoginStatus(true, QStringLiteral("Muster"), QStringLiteral("Anna"));
    EXPECT_EQ(w->label(QStringLiteral("lblAusdrucke"))->text(), QString());
    EXPECT_EQ(counter(*w)->CountPC(), pc);
    EXPECT_EQ(counter(*w)->CountKontingent(), quota);
    // With no form the total is 0, although form 105's record has a total of 6.
    EXPECT_EQ(counter(*w)->CountTotal(), 0);
    EXPECT_FALSE(w->menuAction(QStringLiteral("mDrucken"))->isEnabled());
    EXPECT_FALSE(w->Cmd(9)->isEnabled());
    // The counter keeps its display for no form, not a blank frame.
    QWidget* frame = w->findChild<QWidget*>(QStringLiteral("frAnzahl"));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisibleTo(w));
    for (auto row : {qmb_El_Kontingent, qmb_El_PC})
        EXPECT_EQ(rowTexts(*w, row), QStringList {QStringLiteral("Kein Formular geladen.")});
    // A form shown afterwards gets its counts and its notice again.
    show(*w, 105);
    EXPECT_EQ(counter(*w)->CountPC(), 2);
    EXPECT_FALSE(w->label(QStringLiteral("lblAusdrucke"))->text().isEmpty());
}

// With no form loaded the rows say so, as at the start: not "Keine
// Formulare im Kontingent" of a quota nobody asked for, nor "Keine Formulare
// im Client (PC)" of a form that is not shown.
struct NothingLoadedCase {
    const char* name;
    enum How {
        Closed,        ///< a form shown, then "Schließen"
        LoadFailedFull ///< a list click while the temp folder takes no file
    } how;
};

class CountersNothingLoaded : public CountersTest, public ::testing::WithParamInterface<NothingLoadedCase> {};

// Both ways must leave FormID 0 and the same text on both rows.
TEST_P(CountersNothingLoaded, BothRowsSayNoFormIsLoaded)
{
    writeForm(header(105, 25000), TestForms::OnePage);
    giveOwn(105, 2, 6, 1);
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    if (GetParam().how == NothingLoadedCase::Closed) {
        show(*w, 105);
        // The form was really counted before closing, so the later FormID 0 comes from the close.
        ASSERT_EQ(counter(*w)->CountPC(), 2);
        w->msCloseDoc_Click();
    } else {
        // While `full` lives, writes to the temp folder fail as on a full disk, so the click
        // cannot load the form. The failure ends with the else block.
        const platform::ScopedWriteFailure full(0, platform::ScopedWriteFailure::Mode::DiskFull,
                                                platform::Folders::tempFolder());
        show(*w, 105);
        ASSERT_FALSE(w->PDFqmb()->DocIsLoaded());
        // The load failure must have been reported with TempFolderFailureText; on failure, all
        // shown texts are printed.
        ASSERT_TRUE(prompt.texts().contains(TempFolderFailureText())) << prompt.texts().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(counter(*w)->FormID(), 0);
    for (auto row : {qmb_El_Kontingent, qmb_El_PC})
        EXPECT_EQ(rowTexts(*w, row).join(QLatin1Char('|')).toStdString(), "Kein Formular geladen.") << int(row);
}

INSTANTIATE_TEST_SUITE_P(Ways, CountersNothingLoaded,
                         ::testing::Values(NothingLoadedCase {"Closed", NothingLoadedCase::Closed},
                                           NothingLoadedCase {"LoadFailedTempFull", NothingLoadedCase::LoadFailedFull}),
                         fvtest::CaseName {});

// A logout leaves the counter showing the list the program books to from
// then on: with several local users the shared stock (nobody is logged in to
// own copies), with one the user's own list as before.
struct LogoutCase {
    const char* name;
    bool secondUser;
    // Expected PrivatePublic() after the logout: true when the user's own list stays selected.
    bool ownList;
    qint32 countPC;
    // The captions of both option buttons, joined without a separator.
    const char* captions;
    bool printable;
};

class CountersAfterLogout : public CountersTest, public ::testing::WithParamInterface<LogoutCase> {};

// After a login the form shows 2 own copies and printing is on. With a second local user, the
// logout switches to the stock, which has none of form 105, so the count and the private caption
// drop to 0 and printing goes off. With one user the own list and its 2 copies stay.
TEST_P(CountersAfterLogout, ShowTheListThatIsBookedFromThen)
{
    const LogoutCase& c = GetParam();
    writeForm(header(105, 25000), TestForms::OnePage);
    giveOwn(105, 2, 6, 0);
    if (c.secondUser)
        writeLocalUser(1002, QStringLiteral("zweite"), 100);
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    StoreTables::SetCurrentUserID(kUser);
    w->PrivatePublic(true);
    w->SetLoginStatus(true, QStringLiteral("Muster"), QStringLiteral("Erika"));
    show(*w, 105);
    ASSERT_EQ(counter(*w)->CountPC(), 2);
    ASSERT_TRUE(w->menuAction(QStringLiteral("mDrucken"))->isEnabled());

    w->SetLoginStatus(false, QString(), QString());

    EXPECT_EQ(counter(*w)->PrivatePublic(), c.ownList);
    EXPECT_EQ(counter(*w)->CountPC(), c.countPC);
    EXPECT_EQ((counter(*w)->optPrivatePublic[0]->text() + counter(*w)->optPrivatePublic[1]->text()).toStdString(),
              c.captions);
    EXPECT_EQ(w->menuAction(QStringLiteral("mDrucken"))->isEnabled(), c.printable);
}

INSTANTIATE_TEST_SUITE_P(
    Users, CountersAfterLogout,
    ::testing::Values(LogoutCase {"SeveralUsers", true, false, 0, "Privat (0 St.)Öffentlich (0 St.)", false},
                      LogoutCase {"OneUser", false, true, 2, "Privat (2 St.)Öffentlich (0 St.)", true}),
    [](const ::testing::TestParamInfo<LogoutCase>& info) { return std::string(info.param.name); });

// The own list has 4 copies of form 101; the stock has 7 of form 103, not the shown form. The
// captions read "Privat (4 St.)" and "Öffentlich (7 St.)", so they sum whole lists rather than the
// shown form.
TEST_F(CountersTest, Captions_SumTheOwnListAndTheStock)
{
    giveOwn(101, 4, 4, 0);
    FormCounterRecord shared;
    shared.FormID = 103;
    shared.PCCount = 7;
    // The stock is written to disk before the start, so the window reads it from the file.
    StoreTables::SetFormsStockForTest({FormCounterList::CurrentVersion, {shared}});
    ASSERT_TRUE(modFileOperations::SaveFormsData());
    mdfMain* w = startAndShow(101);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(counter(*w)->CountPC(), 4);
    // The captions are the control's own; read back through its option buttons.
    EXPECT_EQ(counter(*w)->optPrivatePublic[0]->text() + counter(*w)->optPrivatePublic[1]->text(),
              QStringLiteral("Privat (4 St.)Öffentlich (7 St.)"));
}

// The stock is selected, a record of 6 copies of form 101 is saved to the file, and then the
// in-memory stock is put back as it was. Only a read of the file can therefore make the refresh
// show 6 and enable printing.
TEST_F(CountersTest, Refresh_ReadsWhatAnotherWindowSavedToTheStock)
{
    mdfMain* w = startAndShow(101);
    ASSERT_NE(w, nullptr);
    w->PrivatePublic(false);
    FormCounterRecord r;
    r.FormID = 101;
    r.PCCount = 6;
    FormCounterList saved = FormsStock();
    StoreTables::SetFormsStockForTest({FormsStock().Version, {r}});
    ASSERT_TRUE(modFileOperations::SaveFormsData());
    StoreTables::SetFormsStockForTest(saved);
    w->RefreshCounterValues(101);
    EXPECT_EQ(counter(*w)->CountPC(), 6);
    EXPECT_TRUE(w->Cmd(10)->isEnabled());
}

// --- another program of the data folder ---------------------------------------------------

/// Runs the store child with the test's cipher keys; started, not awaited.
void startChild(QProcess& child, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FV_STORE_FILE_KEY"), CipherKeys::FileKey());
    env.insert(QStringLiteral("FV_STORE_PASSWORD_KEY"), CipherKeys::PasswordKey());
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(FV_STORE_CHILD), arguments);
}

// The form starts with nothing to print. A "load" of 3 copies of form 101 for kUser by another
// process, followed by showing form 102 and then form 101 again, must show 3 copies, the print
// notice and printing on.
TEST_F(CountersTest, AFormShownAgainReadsTheCopiesAnotherProgramLoaded)
{
    giveOwn(101, 0, 0, 0);
    mdfMain* w = startAndShow(101);
    ASSERT_NE(w, nullptr);
    QLabel* ausdrucke = w->findChild<QLabel*>(QStringLiteral("lblAusdrucke"));
    ASSERT_NE(ausdrucke, nullptr);
    ASSERT_EQ(ausdrucke->text(), kCannotPrint);

    QProcess other;
    startChild(other, {QStringLiteral("load"), DataPath, QString::number(kUser), QStringLiteral("101"), QStringLiteral("3")});
    ASSERT_TRUE(other.waitForFinished(30000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();

    show(*w, 102);
    show(*w, 101);
    EXPECT_EQ(counter(*w)->CountPC(), 3);
    EXPECT_NE(ausdrucke->text(), kCannotPrint);
    EXPECT_TRUE(w->Cmd(10)->isEnabled());
}

// Two programs side by side on one data folder: coming back to this one
// after the other booked shows what the other left, without a restart or a
// new click in the forms list; the print command follows.
struct OtherProgramCase {
    // The PC count of form 101 before the other program runs.
    const char* name;
    // Above 0: the other program loads that many copies. 0: it books one copy off instead.
    qint32 before;
    qint32 loaded;
};

class BackFromAnotherProgram : public CountersTest, public ::testing::WithParamInterface<OtherProgramCase> {};

// The window is made inactive, the other program changes the file, and making the window active
// again alone must show the new count.
TEST_P(BackFromAnotherProgram, ShowsTheCountsItLeft)
{
    const OtherProgramCase& c = GetParam();
    giveOwn(101, c.before, c.before, 0);
    mdfMain* w = startAndShow(101);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(counter(*w)->CountPC(), c.before);
    // A second visible window takes the activation, so the later activation of w is a real change
    // of the active window.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QApplication::setActiveWindow(&elsewhere);
    ASSERT_FALSE(w->isActiveWindow());

    QProcess other;
    if (c.loaded > 0)
        startChild(other, {QStringLiteral("load"), DataPath, QString::number(kUser), QStringLiteral("101"), QString::number(c.loaded)});
    else
        startChild(other, {QStringLiteral("book"), DataPath, QString::number(kUser), QStringLiteral("101"), QStringLiteral("1")});
    ASSERT_TRUE(other.waitForFinished(30000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();

    QApplication::setActiveWindow(w);
    ASSERT_TRUE(w->isActiveWindow());
    // For example, "UsedOneOfFour" gives 4 - 1 = 3, and "LoadedIntoAnEmptyList" gives 0 + 1 = 1;
    // printing is on exactly when the result is above 0.
    const qint32 now = c.before + (c.loaded > 0 ? c.loaded : -1);
    EXPECT_EQ(counter(*w)->CountPC(), now);
    EXPECT_EQ(w->Cmd(10)->isEnabled(), now > 0);
}

const OtherProgramCase kOtherProgramCases[] = {
    {"LoadedIntoAnEmptyList_PrintingComesOn", 0, 1},
    {"UsedOneOfFour", 4, 0},
};

INSTANTIATE_TEST_SUITE_P(Moments, BackFromAnotherProgram, ::testing::ValuesIn(kOtherProgramCases),
                         fvtest::CaseName {});

// With quota 0 in the list the quota is not known and the row says "Kontingent nicht abgefragt".
// Because giveOwn replaces the list, the second call drops 101's record and leaves 102 with quota
// 4, which shows as known with 4 symbols.
TEST_F(CountersTest, AShownFormsQuotaIsNotAskedUntilTheServerOrItsListTellsIt)
{
    giveOwn(101, 2, 2, 0);
    mdfMain* w = startAndShow(101);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(counter(*w)->KontingentKnown());
    EXPECT_EQ(messages(counter(*w)->rowPlan(qmb_El_Kontingent)), QStringList {QStringLiteral("Kontingent nicht abgefragt")});
    // A count the list kept is shown as before.
    giveOwn(102, 2, 2, 4);
    show(*w, 102);
    EXPECT_TRUE(counter(*w)->KontingentKnown());
    EXPECT_EQ(symbols(*w), 4);
}

// A booking waits while another program holds the list's lock: the pointer
// and the PC row say so during the wait, and both are back after it, whether
// the holder ends or the wait runs out.
struct LockWaitCase {
    // Which way the booking's wait ends.
    const char* name;
    // true: the holder is killed 1.5 s into the wait. false: it keeps the lock until the wait's
    // limit.
    bool holderEnds;
};

class LockWait : public CountersTest, public ::testing::WithParamInterface<LockWaitCase> {};

// The "hold" child locks the users file and prints a line containing "gesperrt" once it holds it;
// the test reads that line before it books.
TEST_P(LockWait, ShowsTheBusyPointerAndALineAndIsBounded)
{
    giveOwn(101, 2, 2, 0);
    mdfMain* w = startAndShow(101);
    ASSERT_NE(w, nullptr);
    QProcess holder;
    startChild(holder, {QStringLiteral("hold"), modFileOperations::UsersFile()});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_TRUE(holder.readAllStandardOutput().contains("gesperrt"));

    // What the window showed at one moment: whether the wait was running, its pointer, and the
    // messages of the PC row.
    struct Seen {
        bool waiting;
        Qt::CursorShape cursor;
        QStringList pcRow;
    };
    QList<Seen> seen;
    // The window's wait, looked at as it begins and once it has ended.
    struct Looking final : StoreLock::Waiting {
        StoreLock::Waiting& window;
        mdfMain& main;
        QList<Seen>& seen;
        Looking(StoreLock::Waiting& wait, mdfMain& m, QList<Seen>& s)
            : window(wait)
            , main(m)
            , seen(s)
        {
        }
        void begins(const QString& file, int mostMs) override
        {
            window.begins(file, mostMs);
            look(true);
        }
        // Forwarded without a look, so `seen` gets exactly one entry at the start and one at the
        // end.
        bool pass(int ms) override { return window.pass(ms); }
        void ends() override
        {
            window.ends();
            look(false);
        }
        void look(bool waiting)
        {
            seen.append({waiting, main.windowHandle()->cursor().shape(), messages(counter(main)->rowPlan(qmb_El_PC))});
        }
    };
    // The window's own Waiting is kept and put back once the booking has returned.
    StoreLock::Waiting* windows = StoreLock::waiting();
    ASSERT_NE(windows, nullptr);
    Looking looking(*windows, *w, seen);
    StoreLock::setWaiting(&looking);
    std::thread ender;
    if (GetParam().holderEnds) {
        // SIGKILL after 1500 ms frees the lock in the middle of the wait, well inside the default
        // limit.
        ender = std::thread([pid = holder.processId()] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            ::kill(pid_t(pid), SIGKILL);
        });
    }
    QElapsedTimer took;
    took.start();
    // The booking takes one copy off form 101's own record, waiting for the lock if it is held.
    const CopyBooking::Outcome booked
        = CopyBooking::Book(CopyBooking::List::Own, 101, [](FormCounterRecord& r) { r.PCCount -= 1; });
    const qint64 ms = took.elapsed();
    // The killer thread is joined before the Waiting is put back and the holder is cleaned up.
    if (ender.joinable())
        ender.join();
    StoreLock::setWaiting(windows);
    holder.kill();
    holder.waitForFinished(5000);

    // Exactly one look when the wait began and one when it ended.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen.at(0).waiting);
    EXPECT_EQ(seen.at(0).cursor, Qt::WaitCursor);
    EXPECT_EQ(seen.at(0).pcRow, QStringList {QStringLiteral("Datendatei gesperrt, bitte warten ...")});
    EXPECT_FALSE(seen.at(1).waiting);
    EXPECT_NE(seen.at(1).cursor, Qt::WaitCursor) << "the pointer is given back";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_NE(w->windowHandle()->cursor().shape(), Qt::WaitCursor) << "the pointer is given back";
    EXPECT_TRUE(seen.at(1).pcRow.isEmpty()) << "the row shows its count again";
    // Both ways must end within the default wait plus 2 s of slack.
    EXPECT_LT(ms, StoreLock::DefaultWaitMs + 2000);
    // waits is expected to be set exactly when the limit ran out, and saved exactly when the
    // holder ended during the wait.
    EXPECT_EQ(booked.waits, !GetParam().holderEnds);
    EXPECT_EQ(booked.saved, GetParam().holderEnds);
}

INSTANTIATE_TEST_SUITE_P(Table, LockWait,
                         ::testing::Values(LockWaitCase {"holder_ends", true}, LockWaitCase {"wait_runs_out", false}),
                         fvtest::CaseName {});

// Another program holds the user's list for good while the user switches
// forms (it reads the list again twice). Driven from the event loop as the
// user's click comes: the switch waits once for both steps, its window draws
// meanwhile and a wait window's "Abbrechen" answers; once the wait ends the
// user reads who holds the list, and the form is shown.
class SwitchWhileTheListIsHeld : public CountersTest {
protected:
    // The holder is killed and awaited before the base teardown, so its lock on the users file
    // does not outlast the test.
    void TearDown() override
    {
        holder.kill();
        holder.waitForFinished(5000);
        CountersTest::TearDown();
    }
    void holdTheList()
    {
        startChild(holder, {QStringLiteral("hold"), modFileOperations::UsersFile()});
        ASSERT_TRUE(holder.waitForReadyRead(30000));
        ASSERT_TRUE(holder.readAllStandardOutput().contains("gesperrt"));
    }

    /// The wait window while one is up.
    static frmTemplateRunning* waitWindow()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<frmTemplateRunning*>(w); p && p->isVisible() && p->cmdCancel->isVisible())
                return p;
        return nullptr;
    }

    /// Clicks the row of `formId` from the event loop and runs the loop until
    /// the switch has returned; `during` runs every 25 ms meanwhile. The ms it took.
    qint64 switchTo(mdfMain& w, qint32 formId, const std::function<void()>& during)
    {
        w.FormsListIndex(rowOf(w, formId));
        QEventLoop loop;
        QTimer::singleShot(0, &w, [&] {
            w.lstForms_Click();
            loop.quit();
        });
        QTimer watch;
        watch.setInterval(25);
        QObject::connect(&watch, &QTimer::timeout, &w, during);
        watch.start();
        QElapsedTimer took;
        took.start();
        loop.exec();
        return took.elapsed();
    }

    /// Counts the main window's paints.
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++count;
            return false;
        }
    };

    // The effective user's login name, or an empty string when the system has no entry for that
    // user; the boxes must name this user and the host.
    static QString me()
    {
        const struct passwd* entry = ::getpwuid(::geteuid());
        return entry ? QString::fromUtf8(entry->pw_name) : QString();
    }

    QProcess holder;
};

// On the first look at the wait window, the paint count is noted and a repaint requested. On a
// later look, "Abbrechen" is clicked through the window system only if a paint has come since,
// which proves the window drew during the wait. After that `clicked` stops any further action.
TEST_F(SwitchWhileTheListIsHeld, TheWindowDrawsAndAbbrechenEndsTheWait)
{
    giveOwn(101, 2, 2, 0);
    mdfMain* w = startAndShow(101);
    ASSERT_NE(w, nullptr);
    holdTheList();
    Paints paints;
    w->installEventFilter(&paints);
    int looks = 0;
    int paintsAtFirstLook = -1;
    bool clicked = false;
    QElapsedTimer sinceClick;
    const qsizetype boxesBefore = prompt.shown().size();
    const qint64 ms = switchTo(*w, 102, [&] {
        frmTemplateRunning* wait = waitWindow();
        if (!wait || clicked)
            return;
        if (++looks == 1) {
            paintsAtFirstLook = paints.count;
            w->update();
        } else if (paints.count > paintsAtFirstLook) {
            clicked = true;
            sinceClick.start();
            WindowSystemInput::click(wait->cmdCancel, wait->cmdCancel->rect().center());
        }
    });
    const qint64 afterClick = clicked ? sinceClick.elapsed() : -1;
    w->removeEventFilter(&paints);

    EXPECT_GT(looks, 0) << "no wait window while the switch waited";
    EXPECT_TRUE(clicked) << "the window did not draw during the wait";
    EXPECT_GE(afterClick, 0);
    // The wait must end within 1.5 s of the click.
    EXPECT_LT(afterClick, 1500) << "Abbrechen did not end the wait";
    // Shorter than one default wait, so it was the click that ended it, not the limit.
    EXPECT_LT(ms, StoreLock::DefaultWaitMs) << "one wait, ended by the user";
    const QStringList boxes = prompt.texts().mid(boxesBefore);
    // Exactly one box since the switch began: the one saying the wait was cancelled and naming the
    // holder.
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("abgebrochen"))) << boxes.first().toStdString();
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("von Benutzer „%1“ auf dem Computer „%2“").arg(me(), QSysInfo::machineHostName())))
        << boxes.first().toStdString();
    // The switch still shows form 102 after the cancelled wait.
    EXPECT_TRUE(w->PDFqmb()->docLastFileName().endsWith(QStringLiteral("/102.fvf")));
    EXPECT_EQ(waitWindow(), nullptr);
}

TEST_F(SwitchWhileTheListIsHeld, AllReadsOfOneSwitchShareOneShortWait)
{
    giveOwn(101, 2, 2, 0);
    mdfMain* w = startAndShow(101);
    ASSERT_NE(w, nullptr);
    holdTheList();
    int waits = 0;
    bool up = false;
    const qsizetype boxesBefore = prompt.shown().size();
    const qint64 ms = switchTo(*w, 102, [&] {
        const bool now = waitWindow() != nullptr;
        // Counts each moment the wait window goes from not shown to shown, so a second wait of the
        // same switch would make 2.
        waits += now && !up ? 1 : 0;
        up = now;
    });

    EXPECT_EQ(waits, 1) << "waited once per read, not once per switch";
    // Both reads of the list must fit within 5 s.
    EXPECT_LT(ms, 5000) << "the switch waited longer than its bound";
    const QStringList boxes = prompt.texts().mid(boxesBefore);
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("wird gerade von einem anderen Programm verwendet (von Benutzer „%1“ auf dem Computer „%2“)")
                                           .arg(me(), QSysInfo::machineHostName())))
        << boxes.first().toStdString();
    EXPECT_TRUE(w->PDFqmb()->docLastFileName().endsWith(QStringLiteral("/102.fvf")));
}

// --- counter events ----------------------------------------------------------------------

/// The order dialog's stand-in: records its runs and answers a quota count.
struct OrderStandIn {
    // One (silent, count) pair per run of the dialog.
    QList<QPair<bool, qint32>> runs;
    // The quota count each run answers.
    qint32 quota = 5;
    // Run inside each dialog call, so a test can act while the event is still running.
    std::function<void()> during;
    // The progress caption at the moment of the last run.
    QString caption;

    // The returned function captures this, so the OrderStandIn must outlive the
    // ScriptedOrderDialog that holds it; the tests declare it first, so it is destroyed last.
    ScriptedOrderDialog::Answer dialog()
    {
        return [this](bool silent, qint32 count) {
            runs.append({silent, count});
            caption = progressCaption();
            if (during)
                during();
            return quota;
        };
    }
};

// The popup entry runs the order silently with count 0, under the caption for moving 0 forms to
// the PC. The answered 5 becomes the counter's quota and shows as 5 symbols. Afterwards the
// counter is enabled, silent mode is off and the progress window is gone.
TEST_F(CountersTest, RefreshKontingentInfo_TheFreshCountIsWhatTheCounterShows)
{
    giveOwn(101, 2, 2, 1);
    mdfMain* w = startAndShow(101);
    ASSERT_NE(w, nullptr);
    LoginState::SetLoginUserName(QStringLiteral("demo"));
    OrderStandIn order;
    const ScriptedOrderDialog orderDialog(order.dialog());

    chooseFromCounter(*w, QStringLiteral("men_KontingernAktuell"));

    EXPECT_EQ(order.runs, (QList<QPair<bool, qint32>> {{true, 0}}));
    EXPECT_EQ(order.caption, QStringLiteral("0 Formulare auf den PC verschieben ... | Nr 101 - Prüfung auf im "
                                            "Kontingent verfügbare Formulare ..."));
    EXPECT_EQ(counter(*w)->CountKontingent(), 5);
    EXPECT_EQ(symbols(*w), 5);
    EXPECT_TRUE(counter(*w)->Enabled());
    EXPECT_FALSE(w->OrderSilentMode);
    EXPECT_EQ(progressCaption(), QString()) << "the progress window is gone";
}

// While noOrderDialog lives, no order dialog is registered. The event then overwrites k, from 99
// to the list's quota of 2, and the counter keeps that 2.
TEST_F(CountersTest, RefreshKontingentInfo_WithoutAnOrderDialogKeepsTheCount)
{
    giveOwn(101, 2, 2, 2);
    mdfMain* w = startAndShow(101);
    ASSERT_NE(w, nullptr);
    // The window registers the real order dialog when it loads.
    const NoOrderDialog noOrderDialog;
    LoginState::SetLoginUserName(QStringLiteral("demo"));
    qint32 k = 99;
    w->QMB_FormsCounter1_RefreshKontingentInfo(k);
    EXPECT_EQ(k, 2);
    EXPECT_EQ(counter(*w)->CountKontingent(), 2);
}

// The nested call during the run finds the counter disabled and starts no second run, so the
// dialog runs once and k gets its answer of 5.
TEST_F(CountersTest, RefreshKontingentInfo_ASecondEventMeanwhileIsIgnored)
{
    mdfMain* w = startAndShow(101);
    ASSERT_NE(w, nullptr);
    LoginState::SetLoginUserName(QStringLiteral("demo"));
    OrderStandIn order;
    bool enabledDuring = true;
    order.during = [&] {
        enabledDuring = counter(*w)->Enabled();
        qint32 again = 0;
        w->QMB_FormsCounter1_RefreshKontingentInfo(again);
    };
    const ScriptedOrderDialog orderDialog(order.dialog());
    qint32 k = 0;
    w->QMB_FormsCounter1_RefreshKontingentInfo(k);
    EXPECT_EQ(order.runs.size(), 1);
    EXPECT_FALSE(enabledDuring);
    EXPECT_EQ(k, 5);
}

// The dialog throws on every call. All three events still reach it: refresh, move to PC, refresh
// again. After each throw the counter is enabled and silent mode is off.
TEST_F(CountersTest, AThrowingOrderDialog_LeavesTheCounterEnabledAndTheNextEventRuns)
{
    mdfMain* w = startAndShow(101);
    ASSERT_NE(w, nullptr);
    LoginState::SetLoginUserName(QStringLiteral("demo"));
    int calls = 0;
    const ScriptedOrderDialog orderDialog([&](bool, qint32) -> qint32 {
        ++calls;
        throw std::runtime_error("Verbindung unterbrochen");
    });
    qint32 k = 0;
    w->QMB_FormsCounter1_RefreshKontingentInfo(k);
    qint32 pc = 2;
    w->QMB_FormsCounter1_MoveToPC(101, pc);
    EXPECT_TRUE(counter(*w)->Enabled());
    w->QMB_FormsCounter1_RefreshKontingentInfo(k);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(counter(*w)->Enabled());
    EXPECT_FALSE(w->OrderSilentMode);
}

struct MoveCase {
    const char* name;
    // The count asked to be moved.
    qint32 count;
    // The expected caption: the singular for 1, the plural for 3.
    const char* caption;
};

class MoveToKontingent : public CountersTest, public ::testing::WithParamInterface<MoveCase> {};

// The move is recorded with quiet set. The nested event sent from inside it is not carried out, so
// only one move is recorded. The counter is disabled during the move and enabled again afterwards.
TEST_P(MoveToKontingent, RunsTheQuietTransferUnderItsProgressCaption)
{
    mdfMain* w = startAndShow(101);
    ASSERT_NE(w, nullptr);
    QList<QList<qint32>> moves;
    QString caption;
    bool enabledDuring = true;
    const ScriptedQuotaMove quotaMove([&](qint32 id, qint32 count, bool quiet) {
        moves.append({id, count, quiet ? 1 : 0});
        caption = progressCaption();
        enabledDuring = counter(*w)->Enabled();
        w->QMB_FormsCounter1_MoveToKontingent(id, count); // meanwhile: ignored
    });
    // The control's own signal is emitted, so the move goes through the window's connection to it.
    Q_EMIT w->QMB_FormsCounter1()->MoveToKontingent(101, GetParam().count);
    EXPECT_EQ(moves, (QList<QList<qint32>> {{101, GetParam().count, 1}}));
    EXPECT_EQ(caption, QString::fromUtf8(GetParam().caption) + QStringLiteral(" | Prüfung der Internetverbindung ..."));
    EXPECT_FALSE(enabledDuring);
    EXPECT_TRUE(counter(*w)->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Counts, MoveToKontingent,
                         ::testing::Values(MoveCase {"One", 1, "1 Formular in das Kontingent verschieben ..."},
                                           MoveCase {"Three", 3, "3 Formulare in das Kontingent verschieben ..."}),
                         [](const auto& info) { return std::string(info.param.name); });

// The order runs silently with 3. The dialog answers 5, yet the count passed by reference is still
// 3 afterwards.
TEST_F(CountersTest, MoveToPC_RunsTheOrderSilentlyForTheCount)
{
    mdfMain* w = startAndShow(101);
    ASSERT_NE(w, nullptr);
    LoginState::SetLoginUserName(QStringLiteral("demo"));
    OrderStandIn order;
    const ScriptedOrderDialog orderDialog(order.dialog());
    qint32 count = 3;
    Q_EMIT w->QMB_FormsCounter1()->MoveToPC(101, count);
    EXPECT_EQ(order.runs, (QList<QPair<bool, qint32>> {{true, 3}}));
    EXPECT_EQ(order.caption, QStringLiteral("3 Formulare auf den PC verschieben ... | Prüfung der Internetverbindung ..."));
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(w->OrderSilentMode);
    EXPECT_TRUE(counter(*w)->Enabled());
}

// With nobody logged in, the login dialog is shown and the order does not run, and Cmd(9) stays
// off until the next refresh. After a login, one run that is not silent with count 0 follows, and
// the buy command is on again.
TEST_F(CountersTest, Bestellen_ShowsTheOrderDialogOnlyAfterALogin)
{
    mdfMain* w = startAndShow(101);
    ASSERT_NE(w, nullptr);
    OrderStandIn order;
    const ScriptedOrderDialog orderDialog(order.dialog());
    // Nobody logged in: the login dialog comes and is cancelled.
    w->mBestellen_Click();
    EXPECT_TRUE(order.runs.isEmpty());
    EXPECT_TRUE(modal.shown().contains(QStringLiteral("frmLogin")));
    EXPECT_FALSE(w->Cmd(9)->isEnabled()) << "off until the next refresh";

    LoginState::SetLoginUserName(QStringLiteral("demo"));
    w->mBestellen_Click();
    EXPECT_EQ(order.runs, (QList<QPair<bool, qint32>> {{false, 0}}));
    // The order's end frees the buy command: the paid form may be ordered again.
    EXPECT_TRUE(w->Cmd(9)->isEnabled());
}

// The order window draws the quota row with the count it read; left without
// an order, the row says again that a transfer of the form is unclear.
TEST_F(CountersTest, AnUnclearTransferIsSaidAgainAfterTheOrderWindow)
{
    giveOwn(101, 2, 2, 0);
    TransferRecords::Record r;
    r.kind = TransferRecords::Kind::Load;
    r.UserID = kUser;
    r.list = CopyBooking::List::Own;
    r.FormID = 101;
    r.FormName = QStringLiteral("Nr 101");
    r.PurchaseID = 9;
    r.Copies = 1;
    // The quota and PC counts the record holds from before the load.
    r.QuotaBefore = 3;
    r.PCBefore = 2;
    ASSERT_TRUE(TransferRecords::Add(r));
    ASSERT_TRUE(TransferRecords::MarkUnclear(r.id));
    mdfMain* w = startAndShow(101);
    ASSERT_NE(w, nullptr);
    // The expected row message, with the record's time as a local date in dd.MM.yyyy.
    const QStringList unclear {QStringLiteral("Ungeklärt: 1 Formular vom ")
                               + r.time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"))};
    ASSERT_EQ(messages(counter(*w)->rowPlan(qmb_El_Kontingent)), unclear);
    LoginState::SetLoginUserName(QStringLiteral("demo"));
    OrderStandIn order;
    // The dialog sets the quota to 3 during its run. After it returns without an order, the quota
    // row shows the unclear transfer again in place of 3 symbols.
    order.during = [w] { counter(*w)->CountKontingent(3); };
    const ScriptedOrderDialog orderDialog(order.dialog());
    w->mBestellen_Click();
    ASSERT_EQ(order.runs.size(), 1);
    EXPECT_EQ(messages(counter(*w)->rowPlan(qmb_El_Kontingent)), unclear);
}

// The menu command must start one move that is not quiet, with id -1 and count -1, which is what
// this test expects for moving every form.
TEST_F(CountersTest, InsKontingent_MovesEveryFormAndReports)
{
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    QList<QList<qint32>> moves;
    const ScriptedQuotaMove quotaMove(
        [&](qint32 id, qint32 count, bool quiet) { moves.append({id, count, quiet ? 1 : 0}); });
    w->menuAction(QStringLiteral("mInsKontingent"))->trigger();
    EXPECT_EQ(moves, (QList<QList<qint32>> {{-1, -1, 0}}));
}

// The help event opens one page with the address stored under 180 in SystemData. It is modal but
// not synchronous, with the caption the control gives it.
TEST_F(CountersTest, Help_OpensTheCounterPageModally)
{
    QList<ShownPage> pages;
    const RecordingPages pageWindows(&pages);
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    SystemData.Add(QStringLiteral("https://hilfe.example/zaehler.htm"), 180);
    Q_EMIT w->QMB_FormsCounter1()->Help(qmb_El_Kontingent);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.at(0).url, QStringLiteral("https://hilfe.example/zaehler.htm"));
    EXPECT_EQ(pages.at(0).caption, QStringLiteral("Ferrovant Formularcontroller\")"));
    EXPECT_TRUE(pages.at(0).modal);
    EXPECT_FALSE(pages.at(0).sync);
}

} // namespace

} // namespace counters_test
