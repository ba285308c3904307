// The viewer box, the program information, the forms reconciliation commands
// and the start's check of the viewer language.
#include "MainWindowFixture.h"

#include "server/ServerState.h"
#include "startup/FormsUpdate.h"
#include "support/BrowserRecorder.h"

#include <QAction>
#include <QDialog>
#include <QListWidget>
#include <QToolButton>

#include <optional>

namespace fvtest::info_menus_test {
namespace {

// Fixture for the viewer and menu tests: SetUp runs the base setup first, then builds the recorded
// browser over the browsers list and writes the demo data; TearDown undoes these in reverse, with
// the base teardown last.
class InfoMenusTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        browser.emplace(browsers);
        writeDemo();
    }
    void TearDown() override
    {
        // Clearing the override here keeps one test's viewer facts from reaching the next test.
        mdfMain::setViewerFacts(std::nullopt);
        browser.reset();
        MainWindowTest::TearDown();
    }
    // Tests call this once before start, so the start's language check sees those facts, and again
    // afterwards to set what the menu box reports.
    static void useFacts(const mdfMain::ViewerFacts& facts)
    {
        mdfMain::setViewerFacts(facts);
    }
    // Declared before browser, so it is built before and destroyed after the recorder that is
    // given it.
    QStringList browsers;
    std::optional<fvtest::RecordedBrowser> browser;
};

// These are the facts used at start: a viewer at 9.1.0 in Deutsch (DEU) that can save, which the
// StartLanguage cases show raises no box at start.
const mdfMain::ViewerFacts kGerman {true, QStringLiteral("9.1.0"), QStringLiteral("DEU"), QStringLiteral("Deutsch"), true};

// One viewer box: style is the expected prompt style, text the whole expected message, and
// purchasePage whether a Yes answer must open exactly one purchase URL.
struct ViewerBoxCase {
    const char* name;
    mdfMain::ViewerFacts facts;
    int style;
    const char* text; // the whole text
    bool purchasePage; // Yes opens the purchase page
};

class ViewerBox : public InfoMenusTest, public ::testing::WithParamInterface<ViewerBoxCase> {};

// The window starts with German facts and only then gets the case's facts, so the box under test
// is the menu's and not the start's. In the version7 case the style has the Yes/No bit, the answer
// is Yes, and the only URL opened is the web site plus /buyacrobat.htm.
TEST_P(ViewerBox, ShowsTheViewerFacts)
{
    useFacts(kGerman);
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_TRUE(w);
    const ViewerBoxCase& c = GetParam();
    useFacts(c.facts);
    RecordingShell shell;
    // Cases that ask a question are answered Yes, so the purchase page can open; plain notices are
    // answered OK.
    prompt.answer(c.style & platform::vbYesNo ? platform::vbYes : platform::vbOK);
    // Counting from here leaves out any box shown during start, so exactly one new box must come
    // from the click.
    const qsizetype before = prompt.shown().size();
    MainWindow::menuCommands().mAcrobatInfo_Click();
    ASSERT_EQ(prompt.shown().size(), before + 1);
    EXPECT_EQ(prompt.shown().last().title, QStringLiteral("PDF-Viewer-Informationen"));
    EXPECT_EQ(prompt.shown().last().style, c.style);
    EXPECT_EQ(prompt.shown().last().text, QString::fromUtf8(c.text));
    QStringList opened;
    for (const QUrl& u : shell.urls)
        opened << u.toString();
    const QStringList expected = c.purchasePage
        ? QStringList {modFileOperationsPart2::Fixed().webSite + QStringLiteral("/buyacrobat.htm")}
        : QStringList {};
    EXPECT_EQ(opened, expected);
}

// Builds the head of the message by literal concatenation, so all three arguments must be string
// literals; HEAD("4.0", "", "") yields an empty language with empty parentheses. Lines end in CR
// LF.
#define HEAD(version, language, code) \
    "Folgende Version wird verwendet:\r\nPDF-Viewer des Programms (kompatibel zu Version " version ")\r\nSprache: " language " (" code ")\r\n\r\n"
// Only the English case carries this warning block, between the head and the save sentence.
#define WARNING                                                                                    \
    "WARNUNG: Die Programmierung der Formulare ist auf Deutsche Zahlenformatierung ausgerichtet.\r\n" \
    "Aktualisieren Sie das Programm auf die Deutsche Version, da bei Berechnungen und Rundungen Fehler auftreten können!\r\n\r\n"
// Both cannot-save cases end with this question; the version 5 case ends with its own wording
// instead.
#define PURCHASE                                                                                                   \
    "Über die Ferrovant-Webseiten können Sie Acrobat Standard oder Professional schnell und kostengünstig bestellen. " \
    "Möchten Sie Preis- und Bestellinformationen auf den Ferrovant-Webseiten sehen?"

// Each case's name becomes the test name, so names must stay unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Facts, ViewerBox,
    ::testing::Values(
        ViewerBoxCase {"noViewer", {false, {}, {}, {}, false}, platform::vbOKOnly + platform::vbExclamation,
                       "Kein gültiger PDF-Viewer geladen.", false},
        ViewerBoxCase {"currentGermanCanSave", kGerman, platform::vbOKOnly + platform::vbInformation,
                       HEAD("9.1.0", "Deutsch", "DEU")
                       "Mit dieser Version können Sie bearbeitete Formulare speichern und Formularvorlagen erzeugen.",
                       false},
        ViewerBoxCase {"version7EnglishCannotSave",
                       {true, QStringLiteral("7.0.5"), QStringLiteral("ENU"), QStringLiteral("Englisch"), false},
                       platform::vbYesNo + platform::vbQuestion,
                       HEAD("7.0.5", "Englisch", "ENU") WARNING
                       "Mit dieser Version können Sie bearbeitete Formulare nicht speichern. Um auch dies zu ermöglichen "
                       "empfehlen wir Ihnen den Kauf der Vollversion von Adobe-Acrobat.\r\n\r\n" PURCHASE,
                       true},
        ViewerBoxCase {"version5CanSave",
                       {true, QStringLiteral("5.1"), QStringLiteral("DEU"), QStringLiteral("Deutsch"), true},
                       platform::vbYesNo + platform::vbQuestion,
                       HEAD("5.1", "Deutsch", "DEU")
                       "Mit dieser Version können Sie bearbeitete Formulare speichern und Formularvorlagen erzeugen.\r\n\r\n"
                       "Wir empfehlen Ihnen jedoch ein Update auf die aktuelle Version, die eine bessere Qualität der "
                       "Ausdrucke bietet.\r\n\r\nQuembrik liefert Ihnen schnell und kostengünstig diese Version. Möchten "
                       "Sie Preis- und Bestellinformationen auf den Ferrovant-Webseiten sehen?",
                       true},
        ViewerBoxCase {"version4CannotSaveNoLanguage",
                       {true, QStringLiteral("4.0"), QString(), QString(), false},
                       platform::vbYesNo + platform::vbQuestion,
                       HEAD("4.0", "", "")
                       "Mit dieser Version können Sie bearbeitete Formulare nicht speichern. Um auch dies zu ermöglichen "
                       "empfehlen wir Ihnen den Kauf einer der Vollversion von Adobe-Acrobat.\r\n\r\n" PURCHASE,
                       true}),
    [](const auto& i) { return std::string(i.param.name); });

// Facts that cannot save give a Yes/No box; answering No through the menu action must leave the
// shell without any URL.
TEST_F(InfoMenusTest, ANoAnswerOpensNothing)
{
    useFacts(kGerman);
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_TRUE(w);
    useFacts({true, QStringLiteral("6.0"), QStringLiteral("DEU"), QStringLiteral("Deutsch"), false});
    RecordingShell shell;
    prompt.answer(platform::vbNo);
    w->menuAction(QStringLiteral("mAcrobatInfo"))->trigger();
    EXPECT_TRUE(shell.urls.isEmpty());
}

struct StartLanguageCase {
    const char* name;
    const char* languageLong;
    bool boxShown;
};

class StartLanguage : public InfoMenusTest, public ::testing::WithParamInterface<StartLanguageCase> {};

// Facts are set before start because the check runs during start; boxes are counted by title. The
// cases show that an empty language and the lower-case "deutsch" both raise the box, so only the
// exact "Deutsch" is taken as German.
TEST_P(StartLanguage, AViewerNotInGermanShowsTheBoxOnceAtStart)
{
    mdfMain::ViewerFacts facts = kGerman;
    facts.languageLong = QString::fromUtf8(GetParam().languageLong);
    useFacts(facts);
    prompt.answer(platform::vbOK);
    ASSERT_TRUE(start({QStringLiteral("/IDH~1~")}));
    qsizetype boxes = 0;
    for (const platform::PromptRequest& r : prompt.shown())
        boxes += r.title == QLatin1String("PDF-Viewer-Informationen");
    EXPECT_EQ(boxes, GetParam().boxShown ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, StartLanguage,
                         ::testing::Values(StartLanguageCase {"german", "Deutsch", false},
                                           StartLanguageCase {"english", "Englisch", true},
                                           StartLanguageCase {"unknown", "", true},
                                           StartLanguageCase {"otherCase", "deutsch", true}),
                         [](const auto& i) { return std::string(i.param.name); });

// Each listed action must exist, carry a true "bound" property, and be enabled exactly when
// visible; toolbar command 15 must be bound as well.
TEST_F(InfoMenusTest, TheRowsAreBound)
{
    useFacts(kGerman);
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_TRUE(w);
    for (const char* member : {"mAcrobatInfo", "mProgrammversion", "mLoadFormsList", "mLoadFormsListQuiet", "msUpdate"}) {
        QAction* a = w->menuAction(QLatin1String(member));
        ASSERT_TRUE(a) << member;
        EXPECT_TRUE(a->property("bound").toBool()) << member;
        // A hidden entry (the update's, without an update) counts as disabled.
        EXPECT_EQ(a->isEnabled(), a->isVisible()) << member;
    }
    EXPECT_TRUE(mdfMain::ToolbarCommandBound(15));
}

// The last modal shown must be frmAbout; value() yields an empty string when none was shown, so
// the check fails rather than crashing. Each existing button 0 to 21 must hold Tag "1" when
// enabled and "0" when not; missing buttons are skipped.
TEST_F(InfoMenusTest, ProgramInformationMarksTheButtonsAndShowsTheAboutWindow)
{
    useFacts(kGerman);
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_TRUE(w);
    w->accountController().mProgrammversion_Click();
    EXPECT_EQ(modal.shown().value(modal.shown().size() - 1), QStringLiteral("frmAbout"));
    for (int i = 0; i <= 21; ++i) {
        QToolButton* b = w->Cmd(i);
        if (!b)
            continue;
        EXPECT_EQ(b->property("Tag").toString(), b->isEnabled() ? QStringLiteral("1") : QStringLiteral("0")) << i;
    }
}

// The modal hook runs while frmForms is up, records whether the list and button 15 are on, then
// rejects; once the command returns, both must be enabled again.
TEST_F(InfoMenusTest, TheReconciliationWindowShowsWithTheListAndButtonOffAndEnablesThemAfter)
{
    useFacts(kGerman);
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_TRUE(w);
    bool listOn = true;
    bool buttonOn = true;
    modal.then([&](QDialog&) {
        listOn = w->lstForms()->isEnabled();
        buttonOn = w->Cmd(15)->isEnabled();
        return int(QDialog::Rejected);
    });
    w->accountController().mLoadFormsList_Click();
    EXPECT_EQ(modal.shown().last(), QStringLiteral("frmForms"));
    EXPECT_FALSE(listOn);
    EXPECT_FALSE(buttonOn);
    EXPECT_TRUE(w->lstForms()->isEnabled());
    EXPECT_TRUE(w->Cmd(15)->isEnabled());
}

// Button 15 and the quiet menu row must each run the update once with a progress passed, and each
// run adds one prompt despite the row's "Quiet" name.
TEST_F(InfoMenusTest, ButtonFifteenAndItsMenuRowRunTheUpdateWithProgressAndReport)
{
    useFacts(kGerman);
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_TRUE(w);
    // The window's update stands in for the server's: both runs are counted.
    struct CountedUpdates final : ProgramWiring::FormsWindowWired {
        qint32 runs = 0;
        qint32 withProgress = 0;
        modMain::AutoUpdateOutcome AutoFormUpdate(modMain::ProgressParts* progress) override
        {
            ++runs;
            withProgress += progress != nullptr;
            modMain::AutoUpdateOutcome outcome;
            outcome.succeeded = true;
            return outcome;
        }
    } updates;
    const platform::RegisteredRoles<modMain::FormsWindow> registered(&updates);
    // Read-only views of the counters, checked after both commands have run.
    const qint32& runs = updates.runs;
    const qint32& withProgress = updates.withProgress;
    const qsizetype before = prompt.shown().size();
    w->Cmd_Click(15);
    w->menuAction(QStringLiteral("mLoadFormsListQuiet"))->trigger();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(withProgress, 2);
    // Not quiet: each run reports.
    EXPECT_EQ(prompt.shown().size(), before + 2);
}

} // namespace
} // namespace fvtest::info_menus_test

// The file may share a translation unit with others: its shorthands end here.
#undef HEAD
#undef WARNING
#undef PURCHASE
