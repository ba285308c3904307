#include "startup/FormsUpdate.h"
#include "platform/ProgramSettings.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "startup/Registry.h"
#include "support/ScriptedSeams.h"
#include "support/StartStandIns.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace forms_update_test {

namespace {

using modMain::AutoUpdateOutcome;

/// The scheduled update against a stand-in of the reconciliation window: a
/// fixed clock, scripted questions, and the outcome the window reports.
class FormsUpdateTest : public fvtest::EnvironmentTest {
protected:
    // The clock is fixed here so every due date below is counted from 31.01.2026; for example, an
    // interval of 14 gives 14.02.2026.
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        Registry::CreateKey(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey);
        clock = std::make_unique<fvtest::ScopedClock>(QDateTime(QDate(2026, 1, 31), QTime(9, 0)));
        prompt = std::make_unique<fvtest::ScriptedPrompt>();
        window = std::make_unique<Window>(*this);
    }
    // Tears down in reverse order of SetUp, so the window, which holds a reference to this
    // fixture, goes first and the base environment last.
    void TearDown() override
    {
        window.reset();
        prompt.reset();
        clock.reset();
        EnvironmentTest::TearDown();
    }
    // Both helpers pass an empty QString as the third argument, so get reads back the same setting
    // that set writes.
    static void set(const QString& name, const QString& value) { Registry::SaveSettingValue(name, value, QString()); }
    static QString get(const QString& name) { return Registry::GetSettingValue(name, QString()); }

    std::unique_ptr<fvtest::ScopedClock> clock;
    std::unique_ptr<fvtest::ScriptedPrompt> prompt;
    // Returned unchanged by every AutoFormUpdate call; tests fill it before calling the code under
    // test.
    AutoUpdateOutcome outcome;
    // Returned by AutoFormInsKontingent, filled in MoveReport as moved count, last value and
    // failure text.
    modMain::QuotaMoveOutcome quota;
    // When true, AutoFormUpdate still counts the run and then throws instead of returning outcome.
    bool throws = false;
    int runs = 0;
    int news = 0;
    // Each FormsListEnabled argument in call order, so {false, true} means the list was disabled
    // and then enabled again.
    QList<bool> listStates;
    // Each ExitUpdateRunning argument in call order.
    QList<bool> exitFlags;

    // The reconciliation window: its runs, what it shows and what it reports
    // are the fixture's.
    class Window final : public fvtest::FormsWindowDefaults {
    public:
        explicit Window(FormsUpdateTest& test)
            : t(test)
        {
        }
        AutoUpdateOutcome AutoFormUpdate(modMain::ProgressParts*) override
        {
            ++t.runs;
            if (t.throws)
                throw platform::RuntimeError(5, QStringLiteral("kaputt"));
            return t.outcome;
        }
        modMain::QuotaMoveOutcome AutoFormInsKontingent(qint32, qint32, modMain::ProgressParts*) override
        {
            return t.quota;
        }
        void FormsListEnabled(bool on) override { t.listStates << on; }
        void ExitUpdateRunning(bool on) override { t.exitFlags << on; }
        void ShowNewsInfoHtml() override { ++t.news; }

    private:
        FormsUpdateTest& t;
        // Built from this with the FormsWindow role type; as a member it is destroyed together
        // with the window in TearDown.
        platform::RegisteredRoles<modMain::FormsWindow> m_registered {this};
    };
    std::unique_ptr<Window> window;
};

// --- the check at start ----------------------------------------------------------

struct DueCase {
    const char* name;
    const char* silent;
    const char* update;
    const char* date;
    // answer is what the scripted prompt returns; asksDue and asksSetup say which question comes
    // first, runs whether AutoFormUpdate is called once, and dateAfter is the stored due date
    // afterwards.
    int answer;
    bool asksDue;
    bool asksSetup;
    bool runs;
    const char* dateAfter;
};

class CheckDue : public FormsUpdateTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P(CheckDue, AsksAndRunsAsTheSettingsSay)
{
    const DueCase& c = GetParam();
    set(ProgramSettings::AutoFormSilent, QString::fromUtf8(c.silent));
    set(ProgramSettings::AutoFormUpdate, QString::fromUtf8(c.update));
    set(ProgramSettings::AutoFormDate, QString::fromUtf8(c.date));
    set(ProgramSettings::AutoFormInterval, QStringLiteral("7"));
    // Makes any run that happens a successful one, so it moves the due date.
    outcome.listExamined = outcome.succeeded = true;
    prompt->answer(c.answer);
    // With interval 7 and today 31.01.2026, a date of 31.01.2026 is due and a Yes run stores
    // 07.02.2026, while 01.02.2026 is not yet due and asks nothing.
    modMain::CheckFormUpdateDue();
    const QStringList texts = prompt->texts();
    // Only the first prompt text tells the two questions apart: the due question contains „wieder
    // fällig“, the set-up question „jetzt gleich“.
    EXPECT_EQ(!texts.isEmpty() && texts.first().contains(QStringLiteral("wieder fällig")), c.asksDue);
    EXPECT_EQ(!texts.isEmpty() && texts.first().contains(QStringLiteral("jetzt gleich")), c.asksSetup);
    EXPECT_EQ(runs, c.runs ? 1 : 0);
    EXPECT_EQ(get(ProgramSettings::AutoFormDate), QString::fromUtf8(c.dateAfter));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckDue,
    ::testing::Values(DueCase { "SilentAsksNothing", "1", "3", "01.01.2026", platform::vbYes, false, false, false, "01.01.2026" },
                      DueCase { "DueTodayYesRuns", "0", "3", "31.01.2026", platform::vbYes, true, false, true, "07.02.2026" },
                      DueCase { "DueNoKeepsDate", "0", "3", "30.01.2026", platform::vbNo, true, false, false, "30.01.2026" },
                      DueCase { "NotYetDue", "0", "3", "01.02.2026", platform::vbYes, false, false, false, "01.02.2026" },
                      DueCase { "UnreadableDateAsksSetup", "0", "3", "31/01/2026", platform::vbNo, false, true, false, "14.02.2026" },
                      DueCase { "NotSetUpNoWritesDefaults", "0", "0", "", platform::vbNo, false, true, false, "14.02.2026" },
                      DueCase { "NotSetUpYesRuns", "0", "", "", platform::vbYes, false, true, true, "07.02.2026" }),
    [](const auto& info) { return std::string(info.param.name); });

// Answering No to the set-up question still writes a schedule: update setting 3 and interval 14.
TEST_F(FormsUpdateTest, DecliningTheSetUpWritesTheSchedule)
{
    set(ProgramSettings::AutoFormUpdate, QStringLiteral("0"));
    prompt->answer(platform::vbNo);
    modMain::CheckFormUpdateDue();
    EXPECT_EQ(get(ProgramSettings::AutoFormUpdate), QStringLiteral("3"));
    EXPECT_EQ(get(ProgramSettings::AutoFormInterval), QStringLiteral("14"));
}

// --- one run: outcome -> report and due date ----------------------------------------

struct SyncCase {
    const char* name;
    // loaded, examined, several and succeeded are copied into outcome in this order by the test's
    // brace initialiser.
    qint32 loaded;
    bool examined;
    bool several;
    bool succeeded;
    // interval is stored before the run; report is the single expected prompt text, and dateMoves
    // says whether the date leaves 01.01.2026.
    const char* interval;
    const char* report;
    bool dateMoves;
};

class SyncReport : public FormsUpdateTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(SyncReport, ReportTextAndDueDate)
{
    const SyncCase& c = GetParam();
    set(ProgramSettings::AutoFormDate, QStringLiteral("01.01.2026"));
    set(ProgramSettings::AutoFormInterval, QString::fromUtf8(c.interval));
    outcome = { c.loaded, c.examined, c.several, c.succeeded };
    modMain::SyncFormsWithServer(true, false);
    ASSERT_EQ(prompt->texts().size(), 1);
    EXPECT_EQ(prompt->texts().first(), QString::fromUtf8(c.report));
    EXPECT_EQ(prompt->shown().first().title, QStringLiteral("Formularabgleich beendet"));
    // Intervals of 0, abc and 14 all give 14.02.2026, which is 31.01.2026 plus 14 days, so a zero
    // or unreadable interval counts as 14 here.
    EXPECT_EQ(get(ProgramSettings::AutoFormDate), c.dateMoves ? QStringLiteral("14.02.2026") : QStringLiteral("01.01.2026"));
    // ExitUpdateRunning is called exactly once, with false, for every outcome in this table.
    EXPECT_EQ(exitFlags, QList<bool> { false });
    EXPECT_EQ(news, 1);
}

// A failed transfer keeps the date; forms loaded before a failure give both texts joined by a
// blank line; several publishers end unsuccessfully yet still move the date.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, SyncReport,
    ::testing::Values(
        SyncCase { "NothingToDo", 0, true, false, true, "0", "Es wurden keine Formulare aktualisiert.", true },
        SyncCase { "OneLoaded", 1, true, false, true, "abc", "Es wurde 1 Formular aktualisiert.", true },
        SyncCase { "TwoLoaded", 2, true, false, true, "14", "Es wurden 2 Formulare aktualisiert.", true },
        SyncCase { "TransferFailed", 0, false, false, false, "14",
                   "Der Formularabgleich konnte nicht abgeschlossen werden. Die Prüfung bleibt fällig.", false },
        SyncCase { "SomeLoadedThenFailed", 2, true, false, false, "14",
                   "Es wurden 2 Formulare aktualisiert.\r\n\r\nDer Formularabgleich konnte nicht abgeschlossen werden. "
                   "Die Prüfung bleibt fällig.",
                   false },
        SyncCase { "SeveralPublishers", 0, false, true, false, "14",
                   "Der automatische Abgleich ist nur für einen Herausgeber möglich. Bitte gleichen Sie Ihre Formulare "
                   "über „Formular – Einzelne Formularvorlagen mit Server abgleichen“ ab.",
                   true }),
    [](const auto& info) { return std::string(info.param.name); });

// With the first argument false no report and no news are shown, yet interval 0 still moves the
// date to 14.02.2026.
TEST_F(FormsUpdateTest, WithoutProgressNothingIsShownButTheDateMoves)
{
    set(ProgramSettings::AutoFormInterval, QStringLiteral("0"));
    outcome = { 3, true, false, true };
    modMain::SyncFormsWithServer(false, false);
    EXPECT_TRUE(prompt->texts().isEmpty());
    EXPECT_EQ(news, 0);
    EXPECT_EQ(get(ProgramSettings::AutoFormDate), QStringLiteral("14.02.2026"));
}

// The exception from AutoFormUpdate passes out of SyncFormsWithServer, but on the way the list is
// disabled and re-enabled and the running flag is set to false.
TEST_F(FormsUpdateTest, AnExceptionInsideStillClearsTheFlagAndEnablesTheList)
{
    throws = true;
    EXPECT_THROW(modMain::SyncFormsWithServer(true, false), platform::RuntimeError);
    EXPECT_EQ(listStates, (QList<bool> { false, true }));
    EXPECT_EQ(exitFlags, QList<bool> { false });
}

// --- quota moves -> messages ------------------------------------------------------

struct MoveCase {
    const char* name;
    qint32 moved;
    qint32 last;
    bool quiet;
    const char* text; // "" for a beep only
    const char* title;
    const char* failure = ""; // what the window said stopped the move
};

class MoveReport : public FormsUpdateTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveReport, MessageForTheResult)
{
    const MoveCase& c = GetParam();
    quota = { c.moved, c.last, QString::fromUtf8(c.failure) };
    modMain::MoveFormsToKontingent(-1, -1, c.quiet);
    // An empty expected text stands for a beep only, so no prompt may be shown at all.
    if (QString::fromUtf8(c.text).isEmpty()) {
        EXPECT_TRUE(prompt->texts().isEmpty());
        return;
    }
    ASSERT_EQ(prompt->texts().size(), 1);
    EXPECT_EQ(prompt->texts().first(), QString::fromUtf8(c.text));
    EXPECT_EQ(prompt->shown().first().title, QString::fromUtf8(c.title));
}

// NoneMovable is quiet yet still shown, under the title „Formulare ins Kontingent“, while a quiet
// run that moved three shows nothing; One and Three differ only in singular and plural wording.
INSTANTIATE_TEST_SUITE_P(
    Results, MoveReport,
    ::testing::Values(
        MoveCase { "NotAll", 1, -2, false, "Es konnten nicht alle Formulare in das Kontingent verschoben werden.", "Formulare im Kontingent" },
        MoveCase { "NoneMovable", 0, 0, true, "Es sind keine verschiebbaren Formulare vorhanden.", "Formulare ins Kontingent" },
        MoveCase { "One", 1, 1, false,
                   "Es wurde 1 Formular in Ihr Benutzerkontingent verschoben. Von dort können Sie dieses Formular über "
                   "die Kauffunktion kostenlos beziehen.",
                   "Formulare im Kontingent" },
        MoveCase { "Three", 3, 3, false,
                   "Es wurden 3 Formulare in Ihr Benutzerkontingent verschoben. Von dort können Sie diese Formulare über "
                   "die Kauffunktion kostenlos beziehen.",
                   "Formulare im Kontingent" },
        MoveCase { "QuietBeeps", 3, 3, true, "", "" },
        // What stopped a move is said instead of "nothing to move".
        MoveCase { "FailedSaysWhy", 0, 0, false, "Der Formularserver hat das Verschieben abgelehnt.",
                   "Formulare im Kontingent", "Der Formularserver hat das Verschieben abgelehnt." }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace forms_update_test
