/*
 * Tests of the main window's menus, toolbar commands, zoom box, pane width and placement, each
 * starting a window with start() after writeDemo() and reading its state back through mdfMain
 * accessors such as menuAction, Cmd, PDFqmb and txZoom. Three parameterised suites (MenuStates,
 * Zoom, PaneWidth) run one test body over a table of cases. The Alt-key test walks the real menu
 * bar and accepts a letter shared inside one menu only when the group is listed in kGivenShares.
 * Settings are checked where the window keeps them: Registry for the pane width and SystemData for
 * the placement.
 */
#include "MainWindowFixture.h"

#include "formscounter/FormsCounterControl.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

namespace fvtest::menus_test {
namespace {

// Keeps the members whose action is enabled, in the order given, so the result compares directly
// with a case's list. For example, if only msSaveDoc and msPrint are on, kFileAndForm yields
// {"msSaveDoc", "msPrint"}. Every member must name an existing action, since menuAction's result
// is used unchecked.
QStringList enabledOf(mdfMain& w, const QStringList& members)
{
    QStringList on;
    for (const QString& m : members)
        if (w.menuAction(m)->isEnabled())
            on << m;
    return on;
}

// The File and Form entries whose enabled state follows the shown document. Their order fixes the
// order of enabledOf's result, so each MenuCase's enabled list must keep this order.
const QStringList kFileAndForm = {"msSaveDoc",        "msSaveDocAs", "msCloseDoc",          "mSaveDataAsTemplate",
                                  "mBeschreibung",    "msPrint",     "mVergroessern",       "mStandardansicht"};

// One row of MenuStates: name becomes the test's suffix, state picks the setup branch, and enabled
// is the exact subset of kFileAndForm expected on.
struct MenuCase {
    const char* name;
    // None opens nothing. StockForm clicks the first forms-list row. PdfFromDisk loads a one-page
    // PDF written to the test folder. StockFormReader shows the same stock form with saving
    // switched off first.
    enum { None, StockForm, PdfFromDisk, StockFormReader } state;
    QStringList enabled;
};

class MenuStates : public MainWindowTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuStates, FileAndFormMenusFollowTheShownDocument)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    switch (GetParam().state) {
    case MenuCase::None:
        break;
    case MenuCase::StockFormReader:
        // Saving is switched off before the click, so the form is shown without it; the
        // fallthrough then opens the stock form exactly as StockForm does.
        w->setSaveAbility(false);
        [[fallthrough]];
    case MenuCase::StockForm:
        click(*w, 0);
        break;
    case MenuCase::PdfFromDisk: {
        const QString pdf = path(QStringLiteral("eigen.pdf"));
        ASSERT_TRUE(TestForms::write(TestForms::OnePage, pdf));
        // LoadForm is handed a modifiable copy of the path rather than the const pdf.
        QString p = pdf;
        w->LoadForm(p, false);
        break;
    }
    }
    // Both menu click handlers run before the check, so the states compared are those in place
    // after opening the File and then the Form menu.
    w->mDatei_Click();
    w->mFormular_Click();
    EXPECT_EQ(enabledOf(*w, kFileAndForm), GetParam().enabled);
    // Commands that have not landed stay off whatever the state (a popup's
    // "&Abbrechen" is no command: it only closes the popup).
    for (const mdfMain::MenuRow& row : mdfMain::MenuTable())
        if (!row.handler && *row.handlerName && !w->menuAction(QString::fromLatin1(row.member))->menu()) {
            // Applies to each MenuTable row that has a non-empty handler name but no handler
            // pointer. Rows whose action carries a submenu are left out, because such an action
            // opens a menu rather than running a command.
            EXPECT_FALSE(w->menuAction(QString::fromLatin1(row.member))->isEnabled()) << row.member;
        }
}

// Compared with StockForm, FreeReader loses msSaveDoc, msSaveDocAs and msCloseDoc. PdfFromDisk
// gains msPrint but loses mSaveDataAsTemplate and mBeschreibung. The lambda names each instance
// after the case's name field.
INSTANTIATE_TEST_SUITE_P(
    States, MenuStates,
    ::testing::Values(MenuCase {"NoDocument", MenuCase::None, {}},
                      MenuCase {"StockForm",
                                MenuCase::StockForm,
                                {"msSaveDoc", "msSaveDocAs", "msCloseDoc", "mSaveDataAsTemplate", "mBeschreibung",
                                 "mVergroessern", "mStandardansicht"}},
                      // The user's own PDF is saved in place and printed free of charge.
                      MenuCase {"PdfFromDisk",
                                MenuCase::PdfFromDisk,
                                {"msSaveDoc", "msSaveDocAs", "msCloseDoc", "msPrint", "mVergroessern",
                                 "mStandardansicht"}},
                      MenuCase {"FreeReader",
                                MenuCase::StockFormReader,
                                {"mSaveDataAsTemplate", "mBeschreibung", "mVergroessern", "mStandardansicht"}}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

// Each listed action must exist and carry exactly the caption and shortcut given; the toolbar
// button Cmd(14) is checked for its tooltip as well.
TEST_F(MainWindowTest, MenuTableHoldsTheEntriesWithTheirCaptionsAndKeys)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    // In a caption, & marks the Alt letter and "&&" stands for one literal ampersand, as in the
    // msFAQ row.
    const struct {
        const char* member;
        const char* caption;
        const char* key;
    } rows[] = {
        {"mVergroessern", "&Vergrößeren", "F6"},
        {"mVerkleinern", "Ver&kleinern", "F5"},
        {"mStandardansicht", "&Standardansicht", "F7"},
        {"mVollansicht", "&Vollansicht", ""},
        {"mLoadTemplateData", "Neues Formular aus &Vorlage öffnen", "F12"},
        {"mSaveDataAsTemplate", "&Formulardaten als Vorlage speichern", ""},
        {"mBeschreibung", "Be&schreibung des aktuellen Formulars", ""},
        {"msFormActualize", "Angezeigtes Formular a&ktualisieren", ""},
        {"mShowKontingent", "&Kontingent überprüfen (Online)", ""},
        {"mLoadFormsList", "Einzelne &Formularvorlagen mit Server abgleichen (bedienergeführt, Online)", "F3"},
        {"mZwAb_TxBS", "&Textbausteine", "F11"},
        {"msOpenDoc", "Ö&ffnen", "Ctrl+O"},
        {"mBeenden", "&Beenden", "Ctrl+Q"},
        {"mHandbuch", "&Handbuch", ""},
        {"mToFerrovant", "Ferrovant &Homepage (Online)", ""},
        {"mLatestFormNews", "Neuigkeiten zu &Formularen (Online)", "Ctrl+F1"},
        {"mFerrovantAktuell", "Aktuelles von &Ferrovant (Online)", ""},
        {"msFAQ", "FAQ - Fragen && &Antworten (Online)", ""},
    };
    for (const auto& r : rows) {
        QAction* a = w->menuAction(QString::fromLatin1(r.member));
        // ASSERT rather than EXPECT, so a missing action ends the test before a->text() is reached
        // through a null pointer.
        ASSERT_NE(a, nullptr) << r.member;
        // toStdString yields UTF-8, so the captions with umlauts match only while this source file
        // is saved as UTF-8.
        EXPECT_EQ(a->text().toStdString(), r.caption) << r.member;
        // An empty key string builds an empty QKeySequence, so the rows with "" require the action
        // to have no shortcut at all.
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(r.key))) << r.member;
    }
    EXPECT_EQ(w->Cmd(14)->toolTip(), QStringLiteral("Letze Seite"));
}

// Entries of one menu that share an Alt key: pressing it only moves between
// them and starts none. Captions are used as given, letter and all, so where
// two given letters meet they stay; each such group is listed here. A letter
// of our own (a caption given without one, or a caption of ours) meets no
// other entry of its menu. Hidden entries count, since the program shows them
// later; every menu of the bar has a key of its own.
struct GivenShare {
    // The menu's objectName, matched against QMenu::objectName in the test.
    const char* menu;
    // The letter in lower case, as letterOf returns it.
    const char* key;
    // Object names in the order the menu holds them; the test compares whole lists with ==, so a
    // reordered or partial list counts as unlisted.
    QStringList members;
};

// Each entry must match a colliding group exactly and must still occur; the final loop of the test
// fails for any entry no longer seen.
const GivenShare kGivenShares[] = {
    // "Be&schreibung des aktuellen Formulars" and "&Standardansicht"
    {"mFormular", "s", {"mBeschreibung", "mStandardansicht"}},
    // "Angezeigtes Formular a&ktualisieren", "&Kontingent überprüfen (Online)", "Ver&kleinern"
    {"mFormular", "k", {"msFormActualize", "mShowKontingent", "mVerkleinern"}},
    // "&Formulardaten als Vorlage speichern" and "Einzelne &Formularvorlagen …"
    {"mFormular", "f", {"mSaveDataAsTemplate", "mLoadFormsList"}},
    // "Neues Formular aus &Vorlage öffnen", "&Vergrößeren" and "&Vollansicht"
    {"mFormular", "v", {"mLoadTemplateData", "mVergroessern", "mVollansicht"}},
    // "&Handbuch" and "Ferrovant &Homepage (Online)"
    {"mInfo", "h", {"mHandbuch", "mToFerrovant"}},
    // "Neuigkeiten zu &Formularen (Online)" and "Aktuelles von &Ferrovant (Online)"
    {"mInfo", "f", {"mLatestFormNews", "mFerrovantAktuell"}},
};

TEST_F(MainWindowTest, EveryMenusAltKeysAreUniqueAndEveryMenuOfTheBarHasOne)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    // The letter Alt goes with ("f" for "Ö&ffnen"), empty for a caption without one.
    const auto letterOf = [](const QString& text) {
        // mnemonic yields Alt plus the letter after a single &, and an empty sequence for a
        // caption without one.
        const QKeySequence alt = QKeySequence::mnemonic(text);
        // key() drops the Alt modifier and toLower normalises case. For example, "&Beenden" gives
        // Alt+B, then "B", then "b".
        return alt.isEmpty() ? QString() : QKeySequence(alt[0].key()).toString().toLower();
    };
    QMap<QString, QString> barKeys;
    QStringList sharesSeen;
    // Only top-level actions that carry a menu are examined; any plain action on the bar is
    // skipped.
    for (QAction* top : w->menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu)
            continue;
        // The bar's own titles must each have a letter, and no two titles may share one; barKeys
        // maps letter to title so a failure can name both.
        const QString key = letterOf(top->text());
        EXPECT_FALSE(key.isEmpty()) << top->text().toStdString() << " has no Alt key";
        EXPECT_FALSE(barKeys.contains(key))
            << top->text().toStdString() << " and " << barKeys.value(key).toStdString() << " share " << key.toStdString();
        barKeys.insert(key, top->text());
        QMap<QString, QStringList> entriesOf;
        // Groups the entries by letter, keeping their object names in menu order. Separators and
        // captions without a letter are left out, but invisible actions are included because
        // actions() returns them too.
        for (QAction* entry : menu->actions())
            if (!entry->isSeparator() && !letterOf(entry->text()).isEmpty())
                entriesOf[letterOf(entry->text())] << entry->objectName();
        // A letter used by a single entry is unique and needs no listing; only groups of two or
        // more are checked.
        for (auto it = entriesOf.cbegin(); it != entriesOf.cend(); ++it) {
            if (it.value().size() < 2)
                continue;
            // Looks up the group by menu object name and letter; the member list is compared on
            // the next line.
            const auto given = std::find_if(std::begin(kGivenShares), std::end(kGivenShares), [&](const GivenShare& g) {
                return menu->objectName() == QLatin1String(g.menu) && it.key() == QLatin1String(g.key);
            });
            // Listed only if the exact same members appear in the same order. For example,
            // mFormular's "k" group must read msFormActualize, mShowKontingent, mVerkleinern.
            const bool listed = given != std::end(kGivenShares) && given->members == it.value();
            EXPECT_TRUE(listed) << menu->title().toStdString() << ": " << it.value().join(QStringLiteral(", ")).toStdString()
                                << " share " << it.key().toStdString();
            if (listed)
                sharesSeen << menu->objectName() + it.key();
        }
    }
    // A shared bar letter overwrites its earlier entry in barKeys, so this count of seven also
    // fails when two titles collide.
    EXPECT_EQ(barKeys.size(), 7) << QStringList(barKeys.values()).join(QStringLiteral(", ")).toStdString();
    // A listed group that no longer meets is taken off the list.
    for (const GivenShare& g : kGivenShares)
        EXPECT_TRUE(sharesSeen.contains(QLatin1String(g.menu) + QLatin1String(g.key))) << g.menu << " " << g.key;
}

// Where a given letter of a disabled entry meets enabled ones ("Angezeigtes
// Formular a&ktualisieren" shown but off while a form is current), the
// letter still reaches the enabled entries, one press after the other.
TEST_F(MainWindowTest, ALetterADisabledEntryShares_ReachesTheEnabledOnes)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    // The first forms-list row is opened so that a form is current, the state in which
    // msFormActualize is shown but disabled.
    click(*w, 0);
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    QMenu* formular = w->menuAction(QStringLiteral("mFormular"))->menu();
    ASSERT_NE(formular, nullptr);
    // The popup is waited on until exposed, so the key clicks that follow reach a shown menu.
    formular->popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(formular));
    const QAction* actualize = w->menuAction(QStringLiteral("msFormActualize"));
    // Guards the premise: if the entry were hidden or enabled, the presses below would not test a
    // shared letter with a disabled entry.
    ASSERT_TRUE(actualize->isVisible() && !actualize->isEnabled()) << "the state this test is about";
    ASSERT_TRUE(w->menuAction(QStringLiteral("mVerkleinern"))->isEnabled());
    // Object name of the highlighted entry, or an empty string when none is active.
    const auto selected = [formular] {
        return formular->activeAction() ? formular->activeAction()->objectName().toStdString() : std::string();
    };

    // The first K skips the disabled msFormActualize, which comes first in the group, and lands on
    // mShowKontingent; the second moves on to mVerkleinern.
    QTest::keyClick(formular, Qt::Key_K);
    EXPECT_EQ(selected(), "mShowKontingent");
    QTest::keyClick(formular, Qt::Key_K);
    EXPECT_EQ(selected(), "mVerkleinern");
    EXPECT_TRUE(formular->isVisible()) << "two entries to choose from: the letter only moves";
    // Closes the popup so no open menu is left behind for the fixture's teardown.
    formular->hide();
}

TEST_F(MainWindowTest, SaveOnAStockFormAsksForATargetEvenThroughDotDot)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    // picker.requests() records each file pick the window asks for while the picker lives.
    ScriptedFilePicker picker;
    const QByteArray before = readBytes(formsFolder() + QStringLiteral("/101.fvf"));
    // The ".." detour still names the stock 101.fvf, and CurrentDocFile keeps this un-normalised
    // form, so saving must see through the detour to ask for a target.
    QString p = formsFolder() + QStringLiteral("/Tpl/../101.fvf");
    w->LoadForm(p, false);
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    ASSERT_EQ(w->CurrentDocFile(), p);
    w->msSaveDoc_Click();
    EXPECT_EQ(picker.requests().size(), 1) << "save-as asks for the target";
    // The stock file's bytes must be unchanged and no prompt may appear; only the save-as pick
    // happens.
    EXPECT_EQ(readBytes(formsFolder() + QStringLiteral("/101.fvf")), before);
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(MainWindowTest, SaveOnAPdfFromDiskSavesInPlace)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    ScriptedFilePicker picker;
    const QString pdf = path(QStringLiteral("eigen.pdf"));
    ASSERT_TRUE(TestForms::write(TestForms::OnePage, pdf));
    QString p = pdf;
    w->LoadForm(p, false);
    // A field is changed so that saving in place visibly alters the file's bytes.
    w->PDFqmb()->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Erika"));
    const QByteArray before = readBytes(pdf);
    w->msSaveDoc_Click();
    EXPECT_TRUE(picker.requests().isEmpty());
    EXPECT_NE(readBytes(pdf), before);
}

TEST_F(MainWindowTest, SaveOfAnOwnFormFile_AnotherFormShownAsItBegins_WritesAndRenamesNothing)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    QDir().mkpath(path(QStringLiteral("eigen")));
    // A form file of the user's own, under its own name, carrying form 101's header.
    const QString own = writeForm(header(101), TestForms::OnePage, path(QStringLiteral("eigen/antrag.fvf")));
    QString p = own;
    ASSERT_TRUE(w->LoadForm(p, false));
    ASSERT_EQ(w->CurrentDocFile(), own);
    const QByteArray before = readBytes(own);
    // The user clicks form 103 in the forms list as "Speichern" begins.
    QTimer::singleShot(0, w, [w] {
        // Finds the forms-list row whose path ends in /103.fvf and clicks it by its index.
        const QList<FormsListRow> rows = w->FormsListRows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).path.endsWith(QStringLiteral("/103.fvf")))
                click(*w, i);
    });
    w->msSaveDoc_Click();
    ASSERT_EQ(w->CurrentFormID(), 103) << "the other form was shown during the save";
    EXPECT_EQ(readBytes(own), before) << "another form was written over the user's file";
    // The form shown keeps its own file name and header.
    EXPECT_NE(w->PDFqmb()->docLastFileName(), own);
    // abs makes the check ignore the sign of FormId.
    EXPECT_EQ(std::abs(w->PDFqmb()->CurrentFormHeader.FormId), 103);
    EXPECT_FALSE(w->windowTitle().contains(QStringLiteral("antrag"))) << w->windowTitle().toStdString();
}

// button is the Cmd index clicked, start the zoom set beforehand, expected the zoom afterwards.
struct ZoomCase {
    const char* name;
    int button;
    int start;
    int expected;
};

class Zoom : public MainWindowTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(Zoom, ButtonsStepByTenWithinTheirLimits)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    click(*w, 0);
    w->PDFqmb()->docZoom(GetParam().start);
    w->Cmd_Click(GetParam().button);
    EXPECT_EQ(w->PDFqmb()->docZoom(), GetParam().expected);
    // The zoom box must show the new zoom followed by "%".
    EXPECT_EQ(w->txZoom()->text(), QString::number(w->PDFqmb()->docZoom()) + QLatin1Char('%'));
}

// Cmd 3 zooms in and Cmd 4 out, by ten each. 295 steps to 305 although that passes 300, while 300
// stays at 300, so the upper limit is tested on the starting value. 50 steps down to 40.
INSTANTIATE_TEST_SUITE_P(Limits, Zoom,
                         ::testing::Values(ZoomCase {"In295", 3, 295, 305}, ZoomCase {"In300", 3, 300, 300},
                                           ZoomCase {"Out50", 4, 50, 40}),
                         [](const ::testing::TestParamInfo<ZoomCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, ZoomCommandsWithoutADocumentDoNothing)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    // 15 is the forms update with the server, 18, 19 and 21 open pickers.
    for (int i = 0; i <= 21; ++i)
        if (i != 19 && i != 18 && i != 21 && i != 15)
            w->Cmd_Click(i);
    // Passes only if none of the commands clicked without a document showed a prompt.
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(MainWindowTest, MaximiseTwiceRestoresBothPanels)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    click(*w, 0);
    // Cmd 6 hides both side panels; the second click shows them again.
    w->Cmd_Click(6);
    EXPECT_FALSE(w->pTree()->isVisible());
    EXPECT_FALSE(w->pInfo()->isVisible());
    w->Cmd_Click(6);
    EXPECT_TRUE(w->pTree()->isVisible());
    EXPECT_TRUE(w->pInfo()->isVisible());
}

struct PaneCase {
    const char* name;
    const char* stored; // "FilesList"; nullptr for none
    int expectedTwips;   // 0: the initial width stays
};

class PaneWidth : public MainWindowTest, public ::testing::WithParamInterface<PaneCase> {};

TEST_P(PaneWidth, FirstActivationTakesAUsableStoredWidth)
{
    writeDemo();
    // The stored width is written before start, so the window finds it at its first activation.
    if (GetParam().stored)
        Registry::SetValue(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey, QStringLiteral("FilesList"),
                           QString::fromLatin1(GetParam().stored));
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    // Width of the splitter's first pane in pixels; value(0) yields 0 if there is no pane.
    const int width = w->splitter()->sizes().value(0);
    // 1500 twips is narrower than the pane's minimum of 106 pixels.
    const int expected = GetParam().expectedTwips ? GetParam().expectedTwips
                                                  : std::max(1500, int(106 * Processes::TwipsPerPixelX(w)));
    // The 30-twip tolerance absorbs rounding to whole pixels.
    EXPECT_NEAR(width * Processes::TwipsPerPixelX(w), expected, 30);
}

// Only "3000" is taken. Zero, negative and non-numeric values fall back, and so does 300, which is
// below the pane's minimum.
INSTANTIATE_TEST_SUITE_P(Stored, PaneWidth,
                         ::testing::Values(PaneCase {"None", nullptr, 0}, PaneCase {"Wide", "3000", 3000},
                                           PaneCase {"Zero", "0", 0}, PaneCase {"Negative", "-200", 0},
                                           PaneCase {"NotANumber", "breit", 0}, PaneCase {"TooNarrow", "300", 0}),
                         [](const ::testing::TestParamInfo<PaneCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, SplitterReleaseWritesThePaneWidth)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    // The splitter is set directly and its release handler is called, as after a drag. At 15 twips
    // per pixel, 200 pixels is stored as 3000.
    w->splitter()->setSizes({200, 600});
    w->SplitterReleased();
    const QString stored = Registry::GetValue(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey,
                                              QStringLiteral("FilesList"))
                               .toString();
    EXPECT_NEAR(stored.toInt(), 200 * Processes::TwipsPerPixelX(w), 20);
}

TEST_F(MainWindowTest, PlacementIsSavedInTheNormalStateOnlyAndCutToTheScreen)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    w->move(40, 30);
    w->resize(900, 700);
    ASSERT_TRUE(w->close());
    // Item 61 is compared with the width and item 60 with the height, both in twips, once the
    // window has closed.
    EXPECT_NEAR(SystemData.Item(61, true, 0).toInt(), 900 * Processes::TwipsPerPixelX(w), 20);
    EXPECT_NEAR(SystemData.Item(60, true, 0).toInt(), 700 * Processes::TwipsPerPixelY(w), 20);
    // The first window is deleted and the instance lock released before a second start in the same
    // test.
    delete w;
    modMain::ReleaseInstanceLock();
    // A saved placement larger than the screen is cut to it.
    SystemData.Add(200000, 61);
    SystemData.Add(200000, 60);
    modFileOperationsPart2::SaveSystemData();
    mdfMain* again = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(again, nullptr);
    const QRect area = again->screen()->availableGeometry();
    EXPECT_LE(again->width(), area.width());
    EXPECT_LE(again->height(), area.height());
}

// The main window's size when it first shows, and its resizes after that.
class FirstShowWatch : public QObject {
public:
    // Watches only mdfMain objects. It records the size and frame at the first Show and counts
    // every resize after it, and it never consumes an event, so the window behaves as without the
    // filter.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<mdfMain*>(watched);
        if (!window)
            return false;
        if (event->type() == QEvent::Show && !shown) {
            shown = true;
            sizeAtShow = window->size();
            // Without a native window there are no frame margins, so empty margins are stored.
            frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
        } else if (event->type() == QEvent::Resize && shown) {
            ++resizesAfterShow;
        }
        return false;
    }
    // Set at the first Show; later Show events change nothing.
    bool shown = false;
    QSize sizeAtShow;
    QMargins frame;
    // Resize events seen after the first Show.
    int resizesAfterShow = 0;
};

// Without a saved placement the window's own size is wider than the test
// screen: it shows fitted, and the activation has nothing left to shrink (a
// second shrink paints the whole window again).
TEST_F(MainWindowTest, FirstStartWindowShowsFittedToItsScreen)
{
    writeDemo();
    FirstShowWatch watch;
    // The filter is on the whole application only while start() runs, so only the first show and
    // the resizes inside start are seen.
    qApp->installEventFilter(&watch);
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    qApp->removeEventFilter(&watch);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(watch.shown);
    const QRect area = w->screen()->availableGeometry();
    // The size at show plus the frame margins must fit the available area in both directions.
    EXPECT_LE(watch.sizeAtShow.grownBy(watch.frame).width(), area.width());
    EXPECT_LE(watch.sizeAtShow.grownBy(watch.frame).height(), area.height());
    // Any resize after the show counts as a second fitting and fails the test.
    EXPECT_EQ(watch.resizesAfterShow, 0);
    EXPECT_TRUE(area.contains(w->frameGeometry()));
}

} // namespace
} // namespace fvtest::menus_test

namespace fvtest::menus_test {
namespace {

TEST_F(MainWindowTest, ZoomBoxTakesDigitsAndEnterAndFitsWidthWhenEmptied)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    click(*w, 0);
    QLineEdit* box = w->txZoom();
    box->clear();
    // keyClicks sends real key events, so the box's input check applies. Letters leave the box
    // empty, and "150" with Return sets the zoom and appends "%".
    QTest::keyClicks(box, QStringLiteral("abc"));
    EXPECT_TRUE(box->text().isEmpty()) << "letters are refused";
    QTest::keyClicks(box, QStringLiteral("150"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), QStringLiteral("150%"));
    EXPECT_EQ(w->PDFqmb()->docZoom(), 150);
    box->clear();
    // Validating an empty box switches the zoom type to 2, and the box then shows the zoom that
    // results.
    w->txZoom_Validate();
    EXPECT_EQ(w->PDFqmb()->docZoomType(), 2);
    EXPECT_EQ(box->text(), QString::number(w->PDFqmb()->docZoom()) + QLatin1Char('%'));
}

TEST_F(MainWindowTest, HandbuchButtonWithoutTheSwitchDoesNothing)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    // Cmd 7 in this setup must neither load a document nor show a prompt.
    w->Cmd_Click(7);
    EXPECT_FALSE(w->PDFqmb()->DocIsLoaded());
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(MainWindowTest, CloseCommandResetsPanelCounterAndButtons)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    click(*w, 0);
    // Closing must reset everything that a shown form turned on: caption, current form ID to -1,
    // zoom button, zoom box, close entry, logo and forms counter.
    w->msCloseDoc_Click();
    EXPECT_FALSE(w->PDFqmb()->DocIsLoaded());
    EXPECT_EQ(w->Caption(), QStringLiteral("Ferrovant"));
    EXPECT_EQ(w->CurrentFormID(), -1);
    EXPECT_FALSE(w->Cmd(3)->isEnabled());
    EXPECT_FALSE(w->txZoom()->isEnabled());
    EXPECT_FALSE(w->menuAction(QStringLiteral("msCloseDoc"))->isEnabled());
    EXPECT_TRUE(w->imglogo(0)->isVisible());
    EXPECT_EQ(w->QMB_FormsCounter1()->FormID(), 0);
}

} // namespace
} // namespace fvtest::menus_test
