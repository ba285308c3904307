// The settings dialog over its three stores: registry values, configuration
// items and the INI file's viewer key.
#include "settings/frmSetup.h"

#include "settings/SetupRules.h"
#include "settings/TextBlockMove.h"

#include "datastore/CipherKeys.h"
#include "datastore/ProgramState.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/ProgramSettings.h"
#include "platform/RegistryStore.h"
#include "startup/Processes.h"
#include "startup/ProcessesIni.h"
#include "startup/Registry.h"
#include "startup/modMain.h"
#include "support/CasePrinter.h"
#include "support/ScopedWriteFailure.h"
#include "support/ScriptedSeams.h"
#include "support/StartStandIns.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace frm_setup_test {

namespace {

using fvtest::PrintTo;
namespace Store = platform::RegistryStore;
using namespace ProgramSettings;
// Registry root for every value in these tests: setting() and setSetting() read and write under
// ProductKey here, and Store::fileOf(HKLM) is the file whose bytes the cancel test compares.
constexpr quint32 HKLM = Store::HKEY_LOCAL_MACHINE;

// Base fixture for every dialog test: each test gets fresh data and install folders, fixed cipher
// keys, an empty SystemData, an existing product key and a clock frozen at 2 March 2026, 10:00.
// The expected update dates follow from that clock, e.g. 14 days later is 16.03.2026.
class SetupTest : public fvtest::EnvironmentTest {
protected:
    // Calls the base SetUp first, then sets the globals the dialog reads when it opens: DataPath,
    // InstallPath and ProgramName.
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        DataPath = path(QStringLiteral("data"));
        InstallPath = path(QStringLiteral("program"));
        ProgramName = QStringLiteral("Ferrovant");
        // The Fvs folder holds the standard text-block file DataPath/Fvs/bst.fvb, which the dialog
        // shows when item 34 is missing.
        QDir().mkpath(DataPath + QStringLiteral("/Fvs"));
        QDir().mkpath(InstallPath);
        // The keys are in place before any configuration file is written or read. TearDown calls
        // CipherKeys::reset(), so no test keeps another test's keys.
        CipherKeys::setKeys(QStringLiteral("SetupFileKey-0123456789"),
                            QStringLiteral("SetupPasswordKey-0123456789abcdefghijk"));
        // Starts from empty configuration items, so a missing item means what the test set up and
        // nothing left from an earlier test.
        SystemData.Clear();
        // Creates the product key before any test writes or reads values under it.
        Store::createKey(HKLM, ProductKey);
        // Frozen time that every "today plus N days" expectation counts from.
        clock = std::make_unique<fvtest::ScopedClock>(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
    }
    // Undoes SetUp in reverse order and leaves the base TearDown for last, after the globals that
    // point into its folders are cleared.
    void TearDown() override
    {
        clock.reset();
        SystemData.Clear();
        CipherKeys::reset();
        DataPath.clear();
        InstallPath.clear();
        EnvironmentTest::TearDown();
    }

    static QString setting(const QString& name)
    {
        const auto v = Store::value(HKLM, ProductKey, name);
        return v ? v->text() : QStringLiteral("<none>");
    }
    // A failing ASSERT here only leaves this helper, because gtest's fatal assertions return from
    // the current function. The calling test then goes on with the value unset.
    static void setSetting(const QString& name, const QString& text)
    {
        ASSERT_TRUE(Store::setValue(HKLM, ProductKey, name, Store::Value::fromText(text)));
    }
    static QString item(qint32 key) { return modFileOperationsPart2::configText(key, QStringLiteral("<none>")); }
    // True when SystemData holds the item. Tests use it to show that saving left an item out, or
    // that a refused save did not write it.
    static bool has(qint32 key) { return !clsDataCollection::IsMissing(modFileOperationsPart2::configItem(key)); }
    // The INI path depends on InstallPath and on the global ProgramName at call time, e.g.
    // InstallPath/Ferrovant.ini under the default name.
    static QString iniFile() { return Processes::IniFileName(); }
    /// The configuration as the file holds it, read back into SystemData.
    static void reloadConfiguration()
    {
        SystemData.Clear();
        modFileOperationsPart2::ReadSystemDataFile();
    }

    // Held by pointer so TearDown can end the frozen time before the rest of the state is reset.
    std::unique_ptr<fvtest::ScopedClock> clock;
};

// Defaults when no store holds anything: updates page (tab 4) in front, timeouts 15 and 30, an
// empty report program, the standard paths under DataPath, all seven permissions on, no colour
// option, and updates off with 0 days and no date.
TEST_F(SetupTest, EmptyStoresShowTheDefaultsWithTheUpdatesPageInFront)
{
    frmSetup dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(dialog.TabStrip1->currentIndex(), 4);
    EXPECT_EQ(dialog.Pages->currentWidget(), dialog.FrameSetup[4]);
    EXPECT_EQ(dialog.FrameSetup[4]->title(), QStringLiteral("Einstellung für automatsiche Formular-Updates"));
    EXPECT_EQ(dialog.txSetup[0]->text(), QStringLiteral("15"));
    EXPECT_EQ(dialog.txSetup[1]->text(), QStringLiteral("30"));
    EXPECT_EQ(dialog.txSetup[2]->text(), QString());
    EXPECT_EQ(dialog.txBSFolder->text(), DataPath + QStringLiteral("/Fvs/bst.fvb"));
    EXPECT_EQ(dialog.lblTXPath->text(), DataPath + QStringLiteral("/Fvs/"));
    EXPECT_EQ(dialog.txTemplateFolder->text(), DataPath + QStringLiteral("/Formulare/Tpl"));
    EXPECT_EQ(dialog.lbl_PdfFormulare->text(), DataPath + QStringLiteral("/Formulare/EigeneFormulare"));
    EXPECT_FALSE(dialog.chkHandbuch->isChecked());
    EXPECT_TRUE(dialog.optReaderManuell[0]->isChecked());
    for (QRadioButton* option : dialog.optColor)
        EXPECT_FALSE(option->isChecked());
    for (QCheckBox* box : dialog.chkErlaubnis)
        EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(dialog.optAutoFormUpdate[1]->isChecked());
    EXPECT_EQ(dialog.lblDays->text(), QStringLiteral("0"));
    EXPECT_TRUE(dialog.lblDatum->isHidden());
    // These three pages exist in FrameSetup but are never shown.
    for (int hidden : {8, 50, 60})
        EXPECT_TRUE(dialog.FrameSetup[hidden]->isHidden()) << hidden;
}

// Saving from empty stores writes only the items the dialog handles. Items 1, 2 and 34 stay
// missing because no colour is chosen and the text-block file is still the standard one. The
// update interval and date are written as empty values, and the INI file gets one key with CRLF
// line ends.
TEST_F(SetupTest, SavingEmptyStoresWritesTheListedItemsAndValuesOnly)
{
    {
        frmSetup dialog;
        dialog.cmdSave->click();
        // The dialog is destroyed at the end of this block, before anything is read back, so the
        // checks see only what reached the stores.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    reloadConfiguration();
    EXPECT_EQ(item(5), QString());
    EXPECT_EQ(item(6), QStringLiteral("0"));
    EXPECT_EQ(item(26), QStringLiteral("15"));
    EXPECT_EQ(item(31), QStringLiteral("30"));
    EXPECT_EQ(item(33), QStringLiteral("1,1,1,1,1,1,1"));
    EXPECT_EQ(item(52), DataPath + QStringLiteral("/Formulare/Tpl"));
    EXPECT_EQ(item(53), DataPath + QStringLiteral("/Formulare/EigeneFormulare"));
    EXPECT_FALSE(has(1));
    EXPECT_FALSE(has(2));
    EXPECT_FALSE(has(34));
    EXPECT_EQ(setting(AutoFormUpdate), QStringLiteral("0"));
    EXPECT_EQ(setting(AutoFormInterval), QString());
    EXPECT_EQ(setting(AutoFormDate), QString());
    EXPECT_EQ(setting(AutoFormSilent), QStringLiteral("0"));
    EXPECT_EQ(setting(UpdateFormsAtStart), QStringLiteral("0"));
    EXPECT_EQ(setting(AutoRequestContingent), QStringLiteral("0"));
    EXPECT_EQ(iniFile(), InstallPath + QStringLiteral("/Ferrovant.ini"));
    EXPECT_EQ(fvtest::readBytes(iniFile()), QByteArray("[FV]\r\nReader=\r\n"));
}

// Each of the three stores holds data before the dialog opens, so the byte comparison covers
// existing content and not just absent files.
TEST_F(SetupTest, ChangesThenCancelLeaveEveryStoreByteIdentical)
{
    SystemData.Add(QStringLiteral("20"), 26);
    modFileOperationsPart2::SaveSystemData();
    setSetting(AutoFormUpdate, QStringLiteral("3"));
    ASSERT_TRUE(platform::IniFile::writeString(iniFile(), QStringLiteral("FV"), QStringLiteral("Reader"), QStringLiteral("x")));
    const QByteArray config = fvtest::readBytes(modFileOperationsPart2::SystemDataFile());
    const QByteArray registry = fvtest::readBytes(Store::fileOf(HKLM));
    const QByteArray ini = fvtest::readBytes(iniFile());
    // Both files must hold data; otherwise two empty reads would pass the later comparison without
    // testing anything.
    ASSERT_FALSE(config.isEmpty());
    ASSERT_FALSE(registry.isEmpty());

    // Runs the same edits twice, ending once with the cancel button and once with Escape; both
    // must reject and write nothing.
    for (bool escape : {false, true}) {
        frmSetup dialog;
        dialog.txSetup[0]->setText(QStringLiteral("45"));
        dialog.chkHandbuch->setChecked(true);
        dialog.optAutoFormUpdate_Click(1);
        dialog.chkErlaubnis[6]->setChecked(false);
        if (escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.cmdAbort->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_EQ(fvtest::readBytes(modFileOperationsPart2::SystemDataFile()), config);
    EXPECT_EQ(fvtest::readBytes(Store::fileOf(HKLM)), registry);
    EXPECT_EQ(fvtest::readBytes(iniFile()), ini);
}

// Round trip through all three stores. The reader path is trimmed on save. Turning updates on
// proposes 14 days, so reopening shows 14 and 2 March + 14 = 16.03.2026.
TEST_F(SetupTest, ReopeningShowsWhatWasSaved)
{
    {
        frmSetup dialog;
        dialog.txSetup[0]->setText(QStringLiteral("45"));
        dialog.txSetup[1]->setText(QStringLiteral("120"));
        dialog.chkHandbuch->setChecked(true);
        dialog.chkErlaubnis[6]->setChecked(false);
        dialog.optAutoFormUpdate_Click(0);
        dialog.chkKontingent->setChecked(true);
        dialog.OptFormUpdateStart[1]->setChecked(true);
        dialog.optReaderManuell[1]->setChecked(true);
        dialog.txReader->setText(QStringLiteral("  /usr/bin/viewer "));
        dialog.cmdSave->click();
    }
    reloadConfiguration();
    frmSetup dialog;
    EXPECT_EQ(dialog.txSetup[0]->text(), QStringLiteral("45"));
    EXPECT_EQ(dialog.txSetup[1]->text(), QStringLiteral("120"));
    EXPECT_TRUE(dialog.chkHandbuch->isChecked());
    EXPECT_FALSE(dialog.chkErlaubnis[6]->isChecked());
    EXPECT_TRUE(dialog.chkErlaubnis[5]->isChecked());
    EXPECT_TRUE(dialog.optAutoFormUpdate[0]->isChecked());
    EXPECT_TRUE(dialog.chkAutoFormUpdate[0]->isChecked());
    EXPECT_TRUE(dialog.chkAutoFormUpdate[1]->isChecked());
    EXPECT_TRUE(dialog.chkKontingent->isChecked());
    EXPECT_TRUE(dialog.OptFormUpdateStart[1]->isChecked());
    EXPECT_EQ(dialog.lblDays->text(), QStringLiteral("14"));
    EXPECT_EQ(dialog.lblDatum->text(), QStringLiteral("16.03.2026"));
    EXPECT_TRUE(dialog.optReaderManuell[1]->isChecked());
    EXPECT_EQ(dialog.txReader->text(), QStringLiteral("/usr/bin/viewer"));
}

TEST_F(SetupTest, AnotherProgramNameReadsAndWritesTheSameIniFile)
{
    ProgramName = QStringLiteral("Formulare");
    {
        frmSetup dialog;
        dialog.optReaderManuell[1]->setChecked(true);
        dialog.txReader->setText(QStringLiteral("viewer"));
        dialog.cmdSave->click();
    }
    EXPECT_EQ(Processes::ReadIniValue(QStringLiteral("Reader"), QString()), QStringLiteral("viewer"));
    EXPECT_FALSE(QFile::exists(InstallPath + QStringLiteral("/Ferrovant.ini")));
    // A name with a path part must not add a file to the install folder: Formulare.ini stays its
    // only file.
    ProgramName = QStringLiteral("../x");
    frmSetup dialog;
    dialog.cmdSave->click();
    EXPECT_EQ(QDir(InstallPath).entryList(QDir::Files), QStringList{QStringLiteral("Formulare.ini")});
    // ProgramName is set back by hand because TearDown does not reset it.
    ProgramName = QStringLiteral("Ferrovant");
}

// Colour items 1 and 2 as stored (nullopt = missing), and the index of the optColor option
// expected to be checked.
struct ColourCase {
    const char* name;
    std::optional<qint32> item1, item2;
    int selected; // -1 none
};

class ColourTest : public SetupTest, public ::testing::WithParamInterface<ColourCase> {};

// The items are only added to memory, not saved, because the dialog reads SystemData directly.
// Saving writes each present item back unchanged and never creates a missing one.
TEST_P(ColourTest, SelectsTheMatchingOptionAndWritesItsPairBack)
{
    const ColourCase& c = GetParam();
    if (c.item1)
        SystemData.Add(QVariant::fromValue(*c.item1), 1);
    if (c.item2)
        SystemData.Add(QVariant::fromValue(*c.item2), 2);
    frmSetup dialog;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dialog.optColor[i]->isChecked(), i == c.selected) << i;
    dialog.cmdSave->click();
    EXPECT_EQ(has(1), c.item1.has_value());
    EXPECT_EQ(has(2), c.item2.has_value());
    if (c.item1) {
        EXPECT_EQ(modFileOperationsPart2::configItem(1).toInt(), *c.item1);
    }
    if (c.item2) {
        EXPECT_EQ(modFileOperationsPart2::configItem(2).toInt(), *c.item2);
    }
}

// The System pair has the top bit set, so it is cast to qint32 to fit the signed item type. With
// one item missing, no option is checked, just as with both missing.
INSTANTIATE_TEST_SUITE_P(
    Colours, ColourTest,
    ::testing::Values(ColourCase{"Program", 0xFF, 0xFFFFFF, 0},
                      ColourCase{"System", qint32(0x80000002u), qint32(0x80000009u), 1},
                      ColourCase{"Own", 0x123456, 0x654321, 2},
                      ColourCase{"BothMissing", std::nullopt, std::nullopt, -1},
                      ColourCase{"OneMissing", 0xFF, std::nullopt, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// --- form updates ------------------------------------------------------------

struct UpdateCase {
    // One opening state of the update settings. update, interval, date and silent are the stored
    // registry texts (empty date = not stored). on, present, fresh and silentChecked are the
    // expected widget states, days and shownDate what the labels show, and saved is AutoFormUpdate
    // after saving.
    const char* name;
    const char* update;
    const char* interval;
    const char* date;
    const char* silent;
    bool on, present, fresh, silentChecked;
    const char* days;
    const char* shownDate; // "" hidden
    const char* saved;
};

class UpdatesTest : public SetupTest, public ::testing::WithParamInterface<UpdateCase> {};

// Stores the four registry values, checks the opened dialog against the case, saves, and checks
// what the save wrote.
TEST_P(UpdatesTest, OpensAndSavesAsTheRulesSay)
{
    const UpdateCase& c = GetParam();
    setSetting(AutoFormUpdate, QString::fromLatin1(c.update));
    setSetting(AutoFormInterval, QString::fromLatin1(c.interval));
    // An empty date is not written at all, so the dialog sees the value as missing rather than
    // empty.
    if (*c.date)
        setSetting(AutoFormDate, QString::fromLatin1(c.date));
    setSetting(AutoFormSilent, QString::fromLatin1(c.silent));
    frmSetup dialog;
    EXPECT_EQ(dialog.optAutoFormUpdate[0]->isChecked(), c.on);
    EXPECT_EQ(dialog.chkAutoFormUpdate[0]->isChecked(), c.present);
    EXPECT_EQ(dialog.chkAutoFormUpdate[1]->isChecked(), c.fresh);
    EXPECT_EQ(dialog.chkAutoFormUpdate[0]->isEnabled(), c.on);
    EXPECT_EQ(dialog.UDDays->isEnabled(), c.on);
    EXPECT_EQ(dialog.chkSilentFormUpdate->isChecked(), c.silentChecked);
    // The frame next to the silent box is hidden exactly when silent updates are checked.
    EXPECT_EQ(dialog.Frame1->isHidden(), c.silentChecked);
    EXPECT_EQ(dialog.lblDays->text(), QString::fromLatin1(c.days));
    EXPECT_EQ(dialog.lblDatum->isHidden(), !*c.shownDate);
    if (*c.shownDate) {
        EXPECT_EQ(dialog.lblDatum->text(), QString::fromLatin1(c.shownDate));
    }
    dialog.cmdSave->click();
    EXPECT_EQ(setting(AutoFormUpdate), QString::fromLatin1(c.saved));
    // With updates off, interval and date are written empty. Otherwise they hold the shown days
    // and date, even when the date was computed and never stored.
    if (QString::fromLatin1(c.saved) == QStringLiteral("0")) {
        EXPECT_EQ(setting(AutoFormInterval), QString());
        EXPECT_EQ(setting(AutoFormDate), QString());
    } else {
        EXPECT_EQ(setting(AutoFormInterval), QString::fromLatin1(c.days));
        EXPECT_EQ(setting(AutoFormDate), QString::fromLatin1(c.shownDate));
    }
}

// The update value acts as two bits: 1 checks the first box, 2 the second, 3 both. 4 sets neither
// bit, so both boxes get checked and 3 is saved. A missing or unreadable date gives today plus the
// days: 2 March + 7 = 09.03.2026, + 10 = 12.03.2026, + 0 = 02.03.2026.
INSTANTIATE_TEST_SUITE_P(
    States, UpdatesTest,
    ::testing::Values(
        UpdateCase{"NewFormsOnly", "2", "7", "", "0", true, false, true, false, "7", "09.03.2026", "2"},
        // The silent box then takes its stored value.
        UpdateCase{"NeitherBitChecksBoth", "4", "7", "", "0", true, true, true, false, "7", "09.03.2026", "3"},
        UpdateCase{"OffKeepsTheStoredDaysDisabled", "0", "14", "", "0", false, false, false, false, "14", "", "0"},
        UpdateCase{"StoredDateWins", "3", "10", "24.12.2026", "0", true, true, true, false, "10", "24.12.2026", "3"},
        UpdateCase{"NoDateGivesTodayPlusTheDays", "1", "10", "kein Datum", "1", true, true, false, true, "10",
                   "12.03.2026", "1"},
        // The stored days come after the switching rule's 14.
        UpdateCase{"StoredZeroDaysStay", "3", "0", "", "0", true, true, true, false, "0", "02.03.2026", "3"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unchecking both boxes switches updates off and shows 0 days with the date hidden. Switching on
// again checks both boxes and silent and proposes 14 days (16.03.2026). One step up gives 15 days
// and 17.03.2026.
TEST_F(SetupTest, UncheckingBothBoxesTurnsUpdatesOffAndTurningOnAgainProposesFourteenDays)
{
    setSetting(AutoFormUpdate, QStringLiteral("3"));
    setSetting(AutoFormInterval, QStringLiteral("7"));
    frmSetup dialog;
    dialog.chkAutoFormUpdate[0]->click();
    EXPECT_TRUE(dialog.optAutoFormUpdate[0]->isChecked());
    dialog.chkAutoFormUpdate[1]->click();
    EXPECT_TRUE(dialog.optAutoFormUpdate[1]->isChecked());
    EXPECT_EQ(dialog.lblDays->text(), QStringLiteral("0"));
    EXPECT_TRUE(dialog.lblDatum->isHidden());
    dialog.optAutoFormUpdate[0]->click();
    EXPECT_TRUE(dialog.chkAutoFormUpdate[0]->isChecked());
    EXPECT_TRUE(dialog.chkAutoFormUpdate[1]->isChecked());
    EXPECT_TRUE(dialog.chkSilentFormUpdate->isChecked());
    EXPECT_EQ(dialog.lblDays->text(), QStringLiteral("14"));
    EXPECT_EQ(dialog.lblDatum->text(), QStringLiteral("16.03.2026"));
    dialog.UDDays->stepUp();
    EXPECT_EQ(dialog.lblDays->text(), QStringLiteral("15"));
    EXPECT_EQ(dialog.lblDatum->text(), QStringLiteral("17.03.2026"));
}

// Item 6 is stored as a 16-bit 1 so the manual box opens checked. The standard button then
// unchecks it and also sets updates on, silent on (frame hidden) and the first start option.
TEST_F(SetupTest, StandardSettingsAlsoClearTheManualBox)
{
    SystemData.Add(QVariant::fromValue(qint16(1)), 6);
    frmSetup dialog;
    EXPECT_TRUE(dialog.chkHandbuch->isChecked());
    dialog.cmdStandard->click();
    EXPECT_FALSE(dialog.chkHandbuch->isChecked());
    EXPECT_TRUE(dialog.optAutoFormUpdate[0]->isChecked());
    EXPECT_TRUE(dialog.chkSilentFormUpdate->isChecked());
    EXPECT_TRUE(dialog.Frame1->isHidden());
    EXPECT_TRUE(dialog.OptFormUpdateStart[0]->isChecked());
}

// --- time-outs ---------------------------------------------------------------

struct TimeoutCase {
    // Box 0 is the login validity (0–60 minutes), box 1 the web timeout (30–600 seconds). passes
    // tells whether txSetup_Validate accepts the text.
    int box;
    const char* text;
    bool passes;
};

class TimeoutTest : public SetupTest, public ::testing::WithParamInterface<TimeoutCase> {};

// A rejected value shows exactly one exclamation box titled "Fehler" with the range text of its
// box; an accepted value shows none.
TEST_P(TimeoutTest, LeavingTheBoxChecksItsRange)
{
    fvtest::ScriptedPrompt prompt;
    frmSetup dialog;
    dialog.txSetup[GetParam().box]->setText(QString::fromLatin1(GetParam().text));
    EXPECT_EQ(dialog.txSetup_Validate(GetParam().box), GetParam().passes);
    if (GetParam().passes) {
        EXPECT_TRUE(prompt.shown().isEmpty());
    } else {
        ASSERT_EQ(prompt.shown().size(), 1);
        EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Fehler"));
        EXPECT_EQ(prompt.shown().first().text,
                  GetParam().box == 0 ? QStringLiteral("Ungülige Zeit für Login-Gültigkeitsdauer (0 - 60 Minuten)")
                                      : QStringLiteral("Ungülige Zeit für Web-Timeout (30 - 600 Sekunden)"));
        EXPECT_EQ(prompt.shown().first().icon(), platform::vbExclamation);
    }
}

// Each range is tested at its edges and just outside them (60/61, 30/25, 600/999). An empty box
// passes in both cases, because validation refills it.
INSTANTIATE_TEST_SUITE_P(Ranges, TimeoutTest,
                         ::testing::Values(TimeoutCase{0, "0", true}, TimeoutCase{0, "60", true},
                                           TimeoutCase{0, "61", false}, TimeoutCase{0, "75", false},
                                           TimeoutCase{1, "30", true}, TimeoutCase{1, "600", true},
                                           TimeoutCase{1, "25", false}, TimeoutCase{1, "999", false},
                                           TimeoutCase{0, "", true}, TimeoutCase{1, "", true}),
    [](const auto& info) { return fvtest::nameFrom(info, "box", info.param.box, info.param.text); });

// The dialog is shown and activated so that real focus changes happen. Moving the focus away from
// an out-of-range box shows one message and puts the focus back. Saving then shows a second
// message and keeps the dialog open with item 26 unwritten, until the value is brought back in
// range.
TEST_F(SetupTest, LeavingABoxOutOfRangeKeepsTheFocusAndSaveRefusesIt)
{
    fvtest::ScriptedPrompt prompt;
    frmSetup dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.TabStrip1->setCurrentIndex(2);
    dialog.txSetup[0]->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), dialog.txSetup[0]);
    dialog.txSetup[0]->setText(QStringLiteral("75"));
    dialog.txSetup[1]->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), dialog.txSetup[0]);
    // The access key presses the button while the focus stays in the box.
    dialog.cmdSave->click();
    EXPECT_EQ(prompt.shown().size(), 2);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(has(26));
    dialog.txSetup[0]->setText(QStringLiteral("60"));
    dialog.cmdSave->click();
    EXPECT_EQ(item(26), QStringLiteral("60"));
}

/// A refused time-out in its box, then a click on a button that needs no typed value.
struct LeaveCase {
    // Test case name.
    const char* name;
    /// "Speichern" is clicked first and refuses the value, as a user would try.
    bool savedFirst;
    // Pointer to member, so one table can click either cmdAbort or cmdTimeout on the dialog under
    // test.
    QPushButton* frmSetup::*button;
    QDialog::DialogCode result;
    // Text of the login box right after the click: the typed "70" when cancelled, the standard 15
    // after reset.
    const char* loginShown;
};

class LeaveRefusedTimeoutTest : public SetupTest, public ::testing::WithParamInterface<LeaveCase> {};

// exec() blocks, so the script runs from a zero-delay timer inside the modal loop. It types the
// out-of-range value, maybe tries to save, then clicks the button. If the prompt count is the same
// after the click as before it, the button ran without checking the box.
TEST_P(LeaveRefusedTimeoutTest, CancelAndResetActWithoutTheBoxesCheck)
{
    const LeaveCase& c = GetParam();
    fvtest::ScriptedPrompt prompt;
    frmSetup dialog;
    QString shownAfterClick;
    // -1 marks that the timer never ran; with a saved-first case this count must be above zero.
    int boxesBeforeClick = -1;
    QTimer::singleShot(0, &dialog, [&] {
        QApplication::setActiveWindow(&dialog);
        dialog.TabStrip1->setCurrentIndex(2);
        QTest::mouseClick(dialog.txSetup[0], Qt::LeftButton);
        dialog.txSetup[0]->selectAll();
        QTest::keyClicks(dialog.txSetup[0], QStringLiteral("70"));
        if (c.savedFirst)
            QTest::mouseClick(dialog.cmdSave, Qt::LeftButton);
        boxesBeforeClick = int(prompt.shown().size());
        QTest::mouseClick(dialog.*c.button, Qt::LeftButton);
        shownAfterClick = dialog.txSetup[0]->text();
        // What did not leave by itself is left by Escape, so exec() ends either way.
        if (dialog.isVisible())
            QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    // Returns once the button or the Escape key in the script closes the dialog.
    const int result = dialog.exec();
    // A scripted box takes no mouse release, so the refused save may also run its own check.
    EXPECT_EQ(boxesBeforeClick > 0, c.savedFirst);
    EXPECT_EQ(prompt.shown().size(), boxesBeforeClick) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shownAfterClick, QString::fromLatin1(c.loginShown));
    EXPECT_EQ(result, c.result);
    // Neither cancelling nor resetting may write the login validity.
    EXPECT_FALSE(has(26));
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, LeaveRefusedTimeoutTest,
    ::testing::Values(LeaveCase {"cancel", false, &frmSetup::cmdAbort, QDialog::Rejected, "70"},
                      LeaveCase {"cancel after a refused save", true, &frmSetup::cmdAbort, QDialog::Rejected, "70"},
                      LeaveCase {"reset", false, &frmSetup::cmdTimeout, QDialog::Rejected, "15"},
                      LeaveCase {"reset after a refused save", true, &frmSetup::cmdTimeout, QDialog::Rejected, "15"}),
    fvtest::CaseName {});

// Only digits reach the boxes. From "1a-2 .x3", box 0 keeps two characters ("12") and boxes 1 and
// 2 keep three ("123"). Backspace then removes one character.
TEST_F(SetupTest, TimeoutBoxesTakeDigitsAndBackspaceOnly)
{
    frmSetup dialog;
    for (int box : {0, 1, 2}) {
        dialog.txSetup[box]->clear();
        QTest::keyClicks(dialog.txSetup[box], QStringLiteral("1a-2 .x3"));
        EXPECT_EQ(dialog.txSetup[box]->text(), box == 0 ? QStringLiteral("12") : QStringLiteral("123")) << box;
        QTest::keyClick(dialog.txSetup[box], Qt::Key_Backspace);
        EXPECT_EQ(dialog.txSetup[box]->text().size(), box == 0 ? 1 : 2);
    }
}

// A box emptied and then validated takes item 26 when it exists (25 here), otherwise 10. The
// timeout standard button sets 15 and 180, whatever is configured.
TEST_F(SetupTest, EmptiedBoxTakesTheConfiguredValueOrTenAndTheStandardButtonGives15And180)
{
    frmSetup dialog;
    dialog.txSetup[0]->clear();
    dialog.txSetup_Validate(0);
    EXPECT_EQ(dialog.txSetup[0]->text(), QStringLiteral("10"));
    SystemData.Add(QVariant::fromValue(qint32(25)), 26);
    dialog.txSetup[0]->clear();
    dialog.txSetup_Validate(0);
    EXPECT_EQ(dialog.txSetup[0]->text(), QStringLiteral("25"));
    dialog.cmdTimeout->click();
    EXPECT_EQ(dialog.txSetup[0]->text(), QStringLiteral("15"));
    EXPECT_EQ(dialog.txSetup[1]->text(), QStringLiteral("180"));
}

// An empty box on save falls back to the standard value: the web timeout is written as 180, while
// the untouched login box keeps its shown 15.
TEST_F(SetupTest, SavingAnEmptyBoxFallsBackTo15And180)
{
    frmSetup dialog;
    dialog.txSetup[1]->clear();
    dialog.cmdSave->click();
    EXPECT_EQ(item(26), QStringLiteral("15"));
    EXPECT_EQ(item(31), QStringLiteral("180"));
}

// --- every field: what is stored is shown whole and written back unchanged ----------------

/// One stored value of one field of the dialog.
struct FieldCase {
    // Test case name.
    const char* name;
    /// Stores the value (configuration items, registry values or the INI file).
    std::function<void()> store;
    /// What the dialog shows for it, as text.
    std::function<QString(frmSetup&)> shown;
    // Expected text of shown(), compared right after the dialog opens.
    QString expectShown;
    /// The stored value after saving, as text.
    std::function<QString()> stored;
    // Expected text of stored(), read after the configuration is reloaded from its file.
    QString expectStored;
};

// Puts the item in memory and writes the whole SystemData to the configuration file, so items
// added earlier are saved too.
void storeItem(qint32 key, const QVariant& value)
{
    SystemData.Add(value, key);
    modFileOperationsPart2::SaveSystemData();
}

// One '1' or '0' per box in list order, e.g. checked, unchecked, checked gives "101".
QString boxes(const auto& list)
{
    QString out;
    for (const auto* box : list)
        out += box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

// Absolute path under the data folder; it is evaluated when a case's lambda runs, after SetUp has
// set DataPath.
QString dataDir(const QString& relative)
{
    return DataPath + QLatin1Char('/') + relative;
}

// Public wrappers for SetupTest's protected helpers, which the lambdas in the table at namespace
// scope could not call otherwise.
class FieldTest : public SetupTest, public ::testing::WithParamInterface<FieldCase> {
public:
    static QString readItem(qint32 key) { return item(key); }
    static QString readSetting(const QString& name) { return setting(name); }
    static void writeSetting(const QString& name, const QString& text) { setSetting(name, text); }
};

// Stores one field's value, checks how the dialog shows it, saves without touching anything, and
// checks that the stored value is unchanged and that no message box appeared.
TEST_P(FieldTest, ShowsTheStoredValueWholeAndSavesItUnchanged)
{
    const FieldCase& c = GetParam();
    c.store();
    // Only the configuration cases create the file. Registry and INI cases have none, and reading
    // an absent file is not wanted here.
    if (QFileInfo::exists(modFileOperationsPart2::SystemDataFile()))
        reloadConfiguration();
    fvtest::ScriptedPrompt prompt;
    {
        frmSetup dialog;
        EXPECT_EQ(c.shown(dialog), c.expectShown);
        dialog.cmdSave->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    reloadConfiguration();
    EXPECT_EQ(c.stored(), c.expectStored);
}

// The table is built at static initialisation, before SetUp sets DataPath. Path cases therefore
// compare only what follows DataPath, cut off with mid() when the case runs.
const FieldCase kFieldCases[] = {
    {"LoginValidity", [] { storeItem(26, qint32(45)); }, [](frmSetup& d) { return d.txSetup[0]->text(); }, "45",
     [] { return FieldTest::readItem(26); }, "45"},
    {"LoginValidityZero", [] { storeItem(26, qint32(0)); }, [](frmSetup& d) { return d.txSetup[0]->text(); }, "0",
     [] { return FieldTest::readItem(26); }, "0"},
    {"WebTimeout", [] { storeItem(31, qint32(600)); }, [](frmSetup& d) { return d.txSetup[1]->text(); }, "600",
     [] { return FieldTest::readItem(31); }, "600"},
    {"ReportProgram", [] { storeItem(5, QStringLiteral("/usr/bin/soffice --calc")); },
     [](frmSetup& d) { return d.txSetup[2]->text(); }, "/usr/bin/soffice --calc", [] { return FieldTest::readItem(5); },
     "/usr/bin/soffice --calc"},
    {"TextBlocksFile", [] { storeItem(34, dataDir(QStringLiteral("Bausteine/bst.fvb"))); },
     [](frmSetup& d) { return d.txBSFolder->text().mid(DataPath.size()); }, "/Bausteine/bst.fvb",
     [] { return FieldTest::readItem(34).mid(DataPath.size()); }, "/Bausteine/bst.fvb"},
    {"TemplatesFolder", [] { storeItem(52, dataDir(QStringLiteral("Meine Vorlagen"))); },
     [](frmSetup& d) { return d.txTemplateFolder->text().mid(DataPath.size()); }, "/Meine Vorlagen",
     [] { return FieldTest::readItem(52).mid(DataPath.size()); }, "/Meine Vorlagen"},
    {"OwnFormsFolder", [] { storeItem(53, dataDir(QStringLiteral("Eigene PDF"))); },
     [](frmSetup& d) { return d.lbl_PdfFormulare->text().mid(DataPath.size()); }, "/Eigene PDF",
     [] { return FieldTest::readItem(53).mid(DataPath.size()); }, "/Eigene PDF"},
    {"ManualAtStart", [] { storeItem(6, qint16(1)); },
     [](frmSetup& d) { return d.chkHandbuch->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); }, "1",
     [] { return FieldTest::readItem(6); }, "1"},
    {"Permissions", [] { storeItem(33, QStringLiteral("1,0,1,0,1,0,1")); },
     [](frmSetup& d) { return boxes(d.chkErlaubnis); }, "1010101", [] { return FieldTest::readItem(33); }, "1,0,1,0,1,0,1"},
    {"OwnColours",
     [] {
         // Item 1 only goes into memory; storeItem for item 2 then saves both to the file.
         SystemData.Add(QVariant::fromValue(qint32(0x123456)), 1);
         storeItem(2, qint32(0x654321));
     },
     [](frmSetup& d) { return boxes(d.optColor); }, "001",
     [] { return FieldTest::readItem(1) + QLatin1Char('/') + FieldTest::readItem(2); }, QStringLiteral("%1/%2").arg(0x123456).arg(0x654321)},
    {"NewFormsOnly", [] { FieldTest::writeSetting(AutoFormUpdate, QStringLiteral("2")); },
     [](frmSetup& d) { return boxes(d.chkAutoFormUpdate); }, "01", [] { return FieldTest::readSetting(AutoFormUpdate); },
     "2"},
    {"Interval",
     [] {
         FieldTest::writeSetting(AutoFormUpdate, QStringLiteral("3"));
         FieldTest::writeSetting(AutoFormInterval, QStringLiteral("30"));
     },
     [](frmSetup& d) { return d.lblDays->text(); }, "30", [] { return FieldTest::readSetting(AutoFormInterval); }, "30"},
    {"IntervalAboveAYear",
     [] {
         FieldTest::writeSetting(AutoFormUpdate, QStringLiteral("3"));
         FieldTest::writeSetting(AutoFormInterval, QStringLiteral("400"));
     },
     [](frmSetup& d) { return d.lblDays->text(); }, "400", [] { return FieldTest::readSetting(AutoFormInterval); },
     "400"},
    {"NextCheckDay",
     [] {
         FieldTest::writeSetting(AutoFormUpdate, QStringLiteral("3"));
         FieldTest::writeSetting(AutoFormInterval, QStringLiteral("14"));
         FieldTest::writeSetting(AutoFormDate, QStringLiteral("01.04.2026"));
     },
     [](frmSetup& d) { return d.lblDatum->text(); }, "01.04.2026", [] { return FieldTest::readSetting(AutoFormDate); },
     "01.04.2026"},
    {"UpdateAtStart",
     [] {
         FieldTest::writeSetting(AutoFormUpdate, QStringLiteral("3"));
         FieldTest::writeSetting(UpdateFormsAtStart, QStringLiteral("1"));
     },
     [](frmSetup& d) { return boxes(d.OptFormUpdateStart); }, "10",
     [] { return FieldTest::readSetting(UpdateFormsAtStart); }, "1"},
    {"SilentUpdates",
     [] {
         FieldTest::writeSetting(AutoFormUpdate, QStringLiteral("3"));
         FieldTest::writeSetting(AutoFormSilent, QStringLiteral("1"));
     },
     [](frmSetup& d) { return d.chkSilentFormUpdate->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); }, "1",
     [] { return FieldTest::readSetting(AutoFormSilent); }, "1"},
    {"QuotaOnLoading", [] { FieldTest::writeSetting(AutoRequestContingent, QStringLiteral("1")); },
     [](frmSetup& d) { return d.chkKontingent->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); }, "1",
     [] { return FieldTest::readSetting(AutoRequestContingent); }, "1"},
    {"Viewer",
     [] {
         // The viewer lives in the INI file's FV section under Reader; a failing write ends the
         // lambda before the dialog opens.
         ASSERT_TRUE(platform::IniFile::writeString(Processes::IniFileName(), QStringLiteral("FV"), QStringLiteral("Reader"),
                                                    QStringLiteral("/opt/viewer/bin/viewer")));
     },
     [](frmSetup& d) { return d.txReader->text(); }, "/opt/viewer/bin/viewer",
     [] { return platform::IniFile::readString(Processes::IniFileName(), QStringLiteral("FV"), QStringLiteral("Reader"), QString(), 1024); },
     "/opt/viewer/bin/viewer"},
};

// Cases are named by their name field.
INSTANTIATE_TEST_SUITE_P(Fields, FieldTest, ::testing::ValuesIn(kFieldCases), fvtest::CaseName{});

struct OutOfRangeCase {
    const char* name;
    // Configuration item holding the value.
    qint32 key;
    // Index of the txSetup box that shows it.
    int box;
    qint32 stored;
};

class StoredOutOfRange : public SetupTest, public ::testing::WithParamInterface<OutOfRangeCase> {};

// An out-of-range value from the file is shown unchanged and only refused on save. There is one
// "Fehler" message, the dialog is not accepted, page 2 comes to the front, and the configuration
// file keeps its bytes.
TEST_P(StoredOutOfRange, IsShownWholeAndReportedOnSavingLikeTypedInput)
{
    const OutOfRangeCase& c = GetParam();
    storeItem(c.key, c.stored);
    reloadConfiguration();
    const QByteArray config = fvtest::readBytes(modFileOperationsPart2::SystemDataFile());
    fvtest::ScriptedPrompt prompt;
    frmSetup dialog;
    EXPECT_EQ(dialog.txSetup[c.box]->text(), QString::number(c.stored));
    dialog.cmdSave->click();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Fehler"));
    EXPECT_TRUE(prompt.shown().first().text.startsWith(QStringLiteral("Ungülige Zeit für ")));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.TabStrip1->currentIndex(), 2) << "the box's page comes to the front";
    EXPECT_EQ(fvtest::readBytes(modFileOperationsPart2::SystemDataFile()), config);
    EXPECT_EQ(dialog.txSetup[c.box]->text(), QString::number(c.stored));
}

// 150 is above the login range of 0–60; 1000 and 10 lie above and below the web-timeout range of
// 30–600.
INSTANTIATE_TEST_SUITE_P(Stored, StoredOutOfRange,
                         ::testing::ValuesIn(std::vector<OutOfRangeCase>{
                             {"LoginValidityOfTheMainWindowsDefault", 26, 0, 150},
                             {"WebTimeoutTooLong", 31, 1, 1000},
                             {"WebTimeoutTooShort", 31, 1, 10},
                         }),
                         fvtest::CaseName{});

// --- support information -----------------------------------------------------

struct PermissionCase {
    // Comma-separated flags for item 33.
    const char* stored; // nullptr: missing
    // Expected state of the seven permission boxes.
    std::array<bool, 7> boxes;
    // Item 33 after saving.
    const char* saved;
};

class PermissionTest : public SetupTest, public ::testing::WithParamInterface<PermissionCase> {};

// The dialog reads the flags from memory. Saving always writes all seven, joined with commas.
TEST_P(PermissionTest, BoxesFromTheStoredFlagsAndBack)
{
    if (GetParam().stored)
        SystemData.Add(QString::fromLatin1(GetParam().stored), 33);
    frmSetup dialog;
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(dialog.chkErlaubnis[i]->isChecked(), GetParam().boxes[i]) << i;
    dialog.cmdSave->click();
    EXPECT_EQ(item(33), QString::fromLatin1(GetParam().saved));
}

// A short list is filled up with 1s ("0,1" gives 0,1,1,1,1,1,1). A flag of 2 reads as checked and
// "x" as unchecked, so "2,x,1,1,1" saves as 1,0,1,1,1,1,1.
INSTANTIATE_TEST_SUITE_P(
    Flags, PermissionTest,
    ::testing::Values(PermissionCase{nullptr, {1, 1, 1, 1, 1, 1, 1}, "1,1,1,1,1,1,1"},
                      PermissionCase{"0,1", {0, 1, 1, 1, 1, 1, 1}, "0,1,1,1,1,1,1"},
                      PermissionCase{"1,0,0,0,0,0,0", {1, 0, 0, 0, 0, 0, 0}, "1,0,0,0,0,0,0"},
                      PermissionCase{"1,1,1,1,1,1,0", {1, 1, 1, 1, 1, 1, 0}, "1,1,1,1,1,1,0"},
                      PermissionCase{"2,x,1,1,1", {1, 0, 1, 1, 1, 1, 1}, "1,0,1,1,1,1,1"}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.stored); });

// The viewer fact exists only while the dialog is built; after reset the label still shows it, so
// it was read during construction. Each value label starts with one space ahead of the sent text.
TEST_F(SetupTest, SupportPageShowsWhatIsSent)
{
    std::optional<fvtest::SupportInfoFacts> viewer(std::in_place, QStringLiteral("Acrobat 11;DEU;11.0.0"));
    frmSetup dialog;
    viewer.reset();
    // The viewer is named as the program's own; its language and version are what is sent.
    EXPECT_EQ(dialog.lblInfoWert[1]->text(), QStringLiteral(" PDF-Viewer des Programms;DEU;11.0.0"));
    EXPECT_EQ(dialog.chkErlaubnis[1]->text(), QStringLiteral("PDF-Viewer-Version"));
    EXPECT_FALSE(dialog.chkErlaubnis[0]->isEnabled());
    // The captions say what this system is; the values keep the sent form.
    EXPECT_EQ(dialog.chkErlaubnis[2]->text(), QStringLiteral("Betriebssystem-Version"));
    EXPECT_EQ(dialog.chkErlaubnis[3]->text(), QStringLiteral("Browser-Version (entfällt unter Linux)"));
    EXPECT_EQ(dialog.lblInfoWert[2]->text(), QLatin1Char(' ') + Processes::GetWindowsVersion());
    EXPECT_EQ(dialog.lblInfoWert[4]->text(), QLatin1Char(' ') + InstallPath);
    EXPECT_EQ(dialog.lblInfoWert[5]->text(), QLatin1Char(' ') + Processes::GetComputerNameStr());
    EXPECT_EQ(dialog.lblInfoWert[6]->text(), QLatin1Char(' ') + Processes::GetUserNameStr());
}

// --- folders and the text-block file ------------------------------------------

class FolderTest : public SetupTest {
protected:
    // Captures every message box and its scripted answer for all tests in this fixture.
    fvtest::ScriptedPrompt prompt;
    // Answers each folder request in order, with a chosen path or a cancel, and records what was
    // asked.
    fvtest::ScriptedFilePicker picker;
};

// Cancelling, or choosing the folder already in use, only shows "unchanged" and leaves the
// text-block file as it was. The template and own-forms messages carry trailing spaces and their
// own titles.
TEST_F(FolderTest, CancelledOrUnchangedChoiceChangesNothing)
{
    frmSetup dialog;
    const QString file = dialog.txBSFolder->text();
    picker.cancel();
    dialog.cmdTxPath->click();
    picker.choose(DataPath + QStringLiteral("/Fvs/"));
    dialog.cmdTxPath->click();
    picker.cancel();
    dialog.cmdTemplates->click();
    picker.cancel();
    dialog.cmdOwnFormsPath->click();
    EXPECT_EQ(prompt.texts(), (QStringList{QStringLiteral("Der Pfad ist unverändert."),
                                           QStringLiteral("Der Pfad ist unverändert."),
                                           QStringLiteral("Der Pfad ist unverändert.              "),
                                           QStringLiteral("Der Pfad ist unverändert.              ")}));
    EXPECT_EQ(prompt.shown().at(2).title, QStringLiteral("Formularvorlagen - Pfad"));
    EXPECT_EQ(prompt.shown().at(3).title, QStringLiteral("Eigene PDF-FOrmulare - Pfad"));
    EXPECT_EQ(dialog.txBSFolder->text(), file);
    // The templates' first choice starts without a preselected folder, not at the configured one.
    EXPECT_NE(picker.requests().at(2).folder, dialog.txTemplateFolder->text());
}

// A chosen folder is cleaned ("shared/../shared" becomes shared) and bst.fvb is appended. The
// standard buttons bring back the standard paths. Saving writes only the template folder chosen
// here; the own-forms folder was reset to its standard before the save.
TEST_F(FolderTest, ChoicesAndStandardPlaces)
{
    frmSetup dialog;
    const QString shared = path(QStringLiteral("shared/"));
    picker.choose(shared + QStringLiteral("../shared"));
    dialog.cmdTxPath->click();
    EXPECT_EQ(dialog.txBSFolder->text(), QDir::cleanPath(shared) + QStringLiteral("/bst.fvb"));
    EXPECT_EQ(dialog.lblTXPath->text(), QDir::cleanPath(shared));
    dialog.cmdBSStandard->click();
    EXPECT_EQ(dialog.txBSFolder->text(), DataPath + QStringLiteral("/Fvs/bst.fvb"));

    picker.choose(path(QStringLiteral("own")));
    dialog.cmdOwnFormsPath->click();
    EXPECT_EQ(dialog.lbl_PdfFormulare->text(), path(QStringLiteral("own")));
    dialog.cmdPdfForms->click();
    picker.cancel();
    dialog.cmdOwnFormsPath->click();
    // "..." starts at the configured folder, not the standard one now shown.
    EXPECT_EQ(picker.requests().last().folder, DataPath + QStringLiteral("/Formulare/EigeneFormulare"));
    EXPECT_EQ(picker.requests().last().title, QStringLiteral("Bitte Pfad für Formularvorlagen wählen:"));

    picker.choose(path(QStringLiteral("tpl")));
    dialog.cmdTemplates->click();
    EXPECT_EQ(dialog.txTemplateFolder->text(), path(QStringLiteral("tpl")));
    dialog.cmdSave->click();
    EXPECT_EQ(item(52), path(QStringLiteral("tpl")));
    EXPECT_EQ(item(53), DataPath + QStringLiteral("/Formulare/EigeneFormulare"));
}

struct MoveCase {
    // Test case name.
    const char* name;
    bool oldExists;
    bool newExists;
    QList<int> answers;   // Yes/No in the order asked
    int questions;        // boxes shown, the error included
    bool copied;          // the new place holds the old file's bytes
    bool configured;      // item 34 names the new place
    const char* error;    // "" none
    // Write failure forced only while saving: none, failing at the old file's last byte, or
    // refusing to open the target.
    enum Failure { None, FullDisk, Unwritable } failure = None;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MoveTest : public FolderTest, public ::testing::WithParamInterface<MoveCase> {};

// Whatever the answers and write failures, the old file keeps its bytes. The new place ends with
// the copied bytes, its own earlier bytes, or no file, and the folder never keeps a partial or
// hidden leftover.
TEST_P(MoveTest, NeverLosesAFile)
{
    const MoveCase& c = GetParam();
    const QString oldFile = DataPath + QStringLiteral("/Fvs/bst.fvb");
    // 15 text bytes plus three raw bytes, 18 in all, so the copy is checked on bytes outside plain
    // text too.
    const QByteArray oldBytes("alte Bausteine \x01\x02\xff", 18);
    const QByteArray newBytes("Bausteine der Kollegen");
    if (c.oldExists)
        fvtest::writeBytes(oldFile, oldBytes);
    const QString folder = path(QStringLiteral("shared"));
    QDir().mkpath(folder);
    const QString newFile = folder + QStringLiteral("/bst.fvb");
    if (c.newExists)
        fvtest::writeBytes(newFile, newBytes);
    for (int answer : c.answers)
        prompt.answer(answer);

    frmSetup dialog;
    picker.choose(folder);
    dialog.cmdTxPath->click();
    {
        // The failure covers only the save below and ends with this block, before the files are
        // read back.
        std::unique_ptr<platform::ScopedWriteFailure> failure;
        if (c.failure == MoveCase::FullDisk)
            failure = std::make_unique<platform::ScopedWriteFailure>(oldBytes.size() - 1);
        if (c.failure == MoveCase::Unwritable)
            failure = std::make_unique<platform::ScopedWriteFailure>(0, platform::ScopedWriteFailure::Mode::RefuseOpen);
        dialog.cmdSave->click();
    }

    EXPECT_EQ(prompt.shown().size(), c.questions);
    if (*c.error) {
        EXPECT_EQ(prompt.shown().last().title, QStringLiteral("Fehler beim Kopieren"));
        EXPECT_EQ(prompt.shown().last().text, QString::fromUtf8(c.error));
    }
    if (c.oldExists) {
        EXPECT_EQ(fvtest::readBytes(oldFile), oldBytes);
    }
    EXPECT_EQ(fvtest::readBytes(newFile), c.copied ? oldBytes : (c.newExists ? newBytes : QByteArray()));
    EXPECT_EQ(QFile::exists(newFile), c.copied || c.newExists);
    EXPECT_EQ(item(34), c.configured ? newFile : QStringLiteral("<none>"));
    const QStringList expectedFiles = (c.copied || c.newExists) ? QStringList{QStringLiteral("bst.fvb")} : QStringList{};
    // Hidden is included so that a temporary file left by a failed copy would show up here.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), expectedFiles);
}

constexpr int Yes = platform::vbYes;
constexpr int No = platform::vbNo;

// Counts trace each path. An empty place asks once. A place holding a file asks twice, and No at
// the second question keeps the other file but still sets item 34. A missing old file or a write
// error adds one error box and leaves item 34 unset: Yes, Yes and the full disk make three.
INSTANTIATE_TEST_SUITE_P(
    Moves, MoveTest,
    ::testing::Values(
        MoveCase{"EmptyPlaceNo", true, false, {No}, 1, false, true, ""},
        MoveCase{"EmptyPlaceYes", true, false, {Yes}, 1, true, true, ""},
        MoveCase{"HoldingAFileYesNo", true, true, {Yes, No}, 2, false, true, ""},
        MoveCase{"HoldingAFileYesYes", true, true, {Yes, Yes}, 2, true, true, ""},
        MoveCase{"OldFileMissing", false, false, {Yes}, 2, false, false, "Die bisherige Datei wurde nicht gefunden."},
        MoveCase{"FullDiskAtTheLastByte", true, true, {Yes, Yes}, 3, false, false, "Der Datenträger ist voll.",
                 MoveCase::FullDisk},
        MoveCase{"UnwritableFolder", true, false, {Yes}, 2, false, false,
                 "Kein Schreibzugriff auf den neuen Speicherort.", MoveCase::Unwritable}),
    [](const auto& info) { return std::string(info.param.name); });

// A symlink to the old folder and a ".." path to it count as the same place: nothing is asked,
// nothing is copied, and item 34 stays missing.
TEST_F(FolderTest, LinkOrDotDotToTheOldFileIsNoChangeAndAsksNothing)
{
    const QString oldFile = DataPath + QStringLiteral("/Fvs/bst.fvb");
    fvtest::writeBytes(oldFile, "Bausteine");
    const QString link = path(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(DataPath + QStringLiteral("/Fvs"), link));
    for (const QString& chosen : {link, DataPath + QStringLiteral("/Fvs/../Fvs")}) {
        frmSetup dialog;
        dialog.txBSFolder->setText(chosen + QStringLiteral("/bst.fvb"));
        dialog.cmdSave->click();
        EXPECT_TRUE(prompt.shown().isEmpty()) << chosen.toStdString();
        EXPECT_EQ(fvtest::readBytes(oldFile), QByteArray("Bausteine"));
        EXPECT_FALSE(has(34));
    }
}

// On a case-sensitive file system, FVS is a separate folder. Choosing it asks the move question
// once, copies the file on Yes, and records the new path.
TEST_F(FolderTest, NameDifferingOnlyInCaseIsAnotherFile)
{
    const QString oldFile = DataPath + QStringLiteral("/Fvs/bst.fvb");
    fvtest::writeBytes(oldFile, "Bausteine");
    QDir().mkpath(DataPath + QStringLiteral("/FVS"));
    prompt.answer(platform::vbYes);
    frmSetup dialog;
    dialog.txBSFolder->setText(DataPath + QStringLiteral("/FVS/bst.fvb"));
    dialog.cmdSave->click();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Speicherort geändert"));
    EXPECT_EQ(fvtest::readBytes(DataPath + QStringLiteral("/FVS/bst.fvb")), QByteArray("Bausteine"));
    EXPECT_EQ(item(34), DataPath + QStringLiteral("/FVS/bst.fvb"));
}

// Calls TextBlockMove::Run directly, outside the dialog. The question names both paths with CRLF
// line breaks, offers Yes/No, and has default button 1, which the test name gives as No.
TEST(MoveQuestionTest, AsksWithBothNamesAndNoAsDefault)
{
    fvtest::ScriptedPrompt prompt;
    EXPECT_TRUE(TextBlockMove::Run(QStringLiteral("/a/bst.fvb"), QStringLiteral("/b/bst.fvb")));
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().text,
              QStringLiteral("Der Speicherort für Textbausteine wurde geändert.\r\n\r\nBisher:  /a/bst.fvb\r\n"
                             "Künftig: /b/bst.fvb\r\n\r\nMöchten Sie die bisherige Datei zum neuen Speicherort "
                             "kopieren?\r\n\r\n"));
    EXPECT_EQ(prompt.shown().first().defaultButton(), 1);
    EXPECT_EQ(prompt.shown().first().buttons(), platform::vbYesNo);
}

} // namespace

} // namespace frm_setup_test
