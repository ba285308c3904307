/*
 * Checks what modMain::InitSettingDefaults writes into the product key under HKEY_LOCAL_MACHINE.
 * SetUp creates that key empty for each test. A test can then store text values through set, runs
 * InitSettingDefaults once, and reads the results back through get. The tests separate three
 * groups of values: those kept when the user chose them, those replaced when empty or unusable,
 * and those written fresh on every run whatever was stored. Two parameterised suites cover the
 * interval value and the update-at-start choice; the second depends on whether the stored Version
 * matches the running version.
 */
#include "datastore/modFileOperationsPart2.h"
#include "platform/Folders.h"
#include "platform/RegistryStore.h"
#include "platform/ProgramSettings.h"
#include "startup/Registry.h"
#include "startup/modMain.h"
#include "support/TestEnvironment.h"
#include "support/CasePrinter.h"


#include <gtest/gtest.h>

#include <ostream>

#include <optional>

namespace init_setting_defaults_test {

namespace Store = platform::RegistryStore;
using namespace ProgramSettings;

namespace {

using fvtest::PrintTo;

// Every helper and test reads and writes the product key under this one root.
const quint32 HKLM = Registry::HKEY_LOCAL_MACHINE;

class InitSettingDefaultsTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        // The key has to exist before each test, because InitSettingDefaults writes nothing at all
        // when the key is absent, as the MissingProductKey test shows.
        Registry::CreateKey(HKLM, ProgramSettings::ProductKey);
    }
    static void set(const QString& name, const QString& text)
    {
        ASSERT_TRUE(Store::setValue(HKLM, ProgramSettings::ProductKey, name, Store::Value::fromText(text)));
    }
    // This is the version InitSettingDefaults compares the stored Version against when it decides
    // on UpdateFormsAtStart.
    static QString running() { return modFileOperationsPart2::RunningVersion(); }
    static std::optional<QString> get(const QString& name)
    {
        const auto v = Store::value(HKLM, ProgramSettings::ProductKey, name);
        // A missing value becomes nullopt rather than empty text, so tests can tell "never
        // written" apart from "written as empty".
        return v ? std::optional<QString>(v->text()) : std::nullopt;
    }
};

// Starting from an empty key, each default is written. AutoFormDate, AutoRequestContingent and
// Version stay absent, so the function never writes those three.
TEST_F(InitSettingDefaultsTest, EmptyProductKey_WritesEveryDefault)
{
    modMain::InitSettingDefaults();
    EXPECT_EQ(get(Path), platform::Folders::programFolder());
    EXPECT_EQ(get(AutoFormInterval), QStringLiteral("14"));
    EXPECT_EQ(get(AutoFormUpdate), QStringLiteral("3"));
    EXPECT_EQ(get(AutoFormSilent), QStringLiteral("1"));
    EXPECT_EQ(get(UpdateFormsAtStart), QStringLiteral("1"));
    EXPECT_EQ(get(UpdateStatus), QStringLiteral("0"));
    EXPECT_EQ(get(OpenFerrovant), QStringLiteral("0"));
    EXPECT_EQ(get(GEV), QStringLiteral("1"));
    EXPECT_FALSE(get(AutoFormDate).has_value());
    EXPECT_FALSE(get(AutoRequestContingent).has_value());
    EXPECT_FALSE(get(Version).has_value());
}

TEST_F(InitSettingDefaultsTest, MissingProductKey_WritesNothingAndCreatesNoKey)
{
    // The key is deleted first, and the expectation is that InitSettingDefaults does not create it
    // again.
    Registry::RegistryDeleteKey(HKLM, ProgramSettings::ProductKey);
    modMain::InitSettingDefaults();
    EXPECT_FALSE(Store::keyExists(HKLM, ProgramSettings::ProductKey));
}

// The stored Version is the running version padded with blanks, and it still counts as the same
// version, so the comparison ignores surrounding blanks. That is why UpdateFormsAtStart keeps "0".
// OpenFerrovant goes from "5" to "0" and GEV from "0" to "1": these two are rewritten on every
// run.
TEST_F(InitSettingDefaultsTest, ChosenValues_StayWhileTheMarkersAreRewritten)
{
    set(Path, QStringLiteral("/srv/daten"));
    set(AutoFormUpdate, QStringLiteral("0"));
    set(AutoFormSilent, QStringLiteral("0"));
    set(UpdateStatus, QStringLiteral("3"));
    set(Version, QLatin1Char(' ') + running() + QLatin1Char(' '));
    set(UpdateFormsAtStart, QStringLiteral("0"));
    set(OpenFerrovant, QStringLiteral("5"));
    set(GEV, QStringLiteral("0"));
    modMain::InitSettingDefaults();
    EXPECT_EQ(get(Path), QStringLiteral("/srv/daten"));
    EXPECT_EQ(get(AutoFormUpdate), QStringLiteral("0"));
    EXPECT_EQ(get(AutoFormSilent), QStringLiteral("0"));
    EXPECT_EQ(get(UpdateStatus), QStringLiteral("3"));
    EXPECT_EQ(get(UpdateFormsAtStart), QStringLiteral("0"));
    EXPECT_EQ(get(OpenFerrovant), QStringLiteral("0"));
    EXPECT_EQ(get(GEV), QStringLiteral("1"));
}

// A Path made only of blanks counts as empty and is replaced like a missing one.
TEST_F(InitSettingDefaultsTest, BlankPath_IsReplacedByTheProgramFolder)
{
    set(Path, QStringLiteral("   "));
    modMain::InitSettingDefaults();
    EXPECT_EQ(get(Path), platform::Folders::programFolder());
}

// stored set to nullopt means no value is written before the call; after is the text expected
// afterwards.
struct IntervalCase {
    const char* name;
    std::optional<QString> stored;
    QString after;
};

class InitSettingDefaultsInterval : public InitSettingDefaultsTest,
                                    public ::testing::WithParamInterface<IntervalCase> {};

// Only "0", empty text, text that is not a number, and a missing value become "14". Kept values
// stay exactly as stored: " 7" keeps its blank, and "0.5" is not taken as zero.
TEST_P(InitSettingDefaultsInterval, NumberZeroBecomes14)
{
    if (GetParam().stored)
        set(AutoFormInterval, *GetParam().stored);
    modMain::InitSettingDefaults();
    EXPECT_EQ(get(AutoFormInterval), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Cases, InitSettingDefaultsInterval, ::testing::Values(
    IntervalCase{"Zero", QStringLiteral("0"), QStringLiteral("14")},
    IntervalCase{"Empty", QString(), QStringLiteral("14")},
    IntervalCase{"NotANumber", QStringLiteral("abc"), QStringLiteral("14")},
    IntervalCase{"Missing", std::nullopt, QStringLiteral("14")},
    IntervalCase{"Seven", QStringLiteral("7"), QStringLiteral("7")},
    IntervalCase{"LeadingBlank", QStringLiteral(" 7"), QStringLiteral(" 7")},
    IntervalCase{"Fraction", QStringLiteral("0.5"), QStringLiteral("0.5")}),
    [](const ::testing::TestParamInfo<IntervalCase>& info) { return std::string(info.param.name); });

// None leaves the Version value unwritten; Older stores a version text that differs from the
// running one.
enum class StoredVersion { Running, Older, None };

struct AtStartCase {
    const char* name;
    StoredVersion version;
    std::optional<QString> atStart;
    QString after;
};

class InitSettingDefaultsAtStart : public InitSettingDefaultsTest,
                                   public ::testing::WithParamInterface<AtStartCase> {};

// UpdateFormsAtStart keeps a stored "0" only when the stored Version equals the running version. A
// different or missing Version forces "1", and so does an empty or missing choice.
TEST_P(InitSettingDefaultsAtStart, NewVersionOrEmptyChoiceMeansUpdateAtStart)
{
    if (GetParam().version == StoredVersion::Running)
        set(Version, running());
    else if (GetParam().version == StoredVersion::Older)
        set(Version, QStringLiteral("0.9.99"));
    if (GetParam().atStart)
        set(UpdateFormsAtStart, *GetParam().atStart);
    modMain::InitSettingDefaults();
    EXPECT_EQ(get(UpdateFormsAtStart), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Cases, InitSettingDefaultsAtStart, ::testing::Values(
    AtStartCase{"SameVersionKeepsChoice", StoredVersion::Running, QStringLiteral("0"), QStringLiteral("0")},
    AtStartCase{"OtherVersionOverridesChoice", StoredVersion::Older, QStringLiteral("0"), QStringLiteral("1")},
    AtStartCase{"NoVersionYet", StoredVersion::None, QStringLiteral("0"), QStringLiteral("1")},
    AtStartCase{"EmptyChoice", StoredVersion::Running, QString(), QStringLiteral("1")},
    AtStartCase{"MissingChoice", StoredVersion::Running, std::nullopt, QStringLiteral("1")}),
    [](const ::testing::TestParamInfo<AtStartCase>& info) { return std::string(info.param.name); });

} // namespace

} // namespace init_setting_defaults_test
