// The rotation: which ad comes next, for how long, and when nothing can be shown.
#include "adspanel/QMBPublic.h"
#include "datastore/CipherKeys.h"
#include "datastore/clsFVF.h"
#include "support/AdPackBuilder.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace rotation_test {

using fvtest::TestAd;

namespace {

// Matches the file key passed to CipherKeys in SetUp, which packFile also uses to write the packs.
const QString kKey = QStringLiteral("TestFileKey-0123456789");
// All date cases are measured from this fixed noon, 15 June.
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0));

TestAd ad(qint32 id)
{
    // A picture ad with the builder's defaults; the tests change single fields with set().
    return TestAd::picture(id);
}

class RotationTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        // Set before the panel exists, so the panel reads the same keys that packFile wrote with.
        CipherKeys::setKeys(kKey, QStringLiteral("TestPasswordKey-0123456789-0123456789-x"));
        ResetFVF();
        // Fixes the current time for as long as the clock exists; it is destroyed only after the
        // panel.
        clock = std::make_unique<fvtest::ScopedClock>(kNow);
        dir = path(QStringLiteral("adp"));
        QDir().mkpath(dir);
        panel = std::make_unique<QMBPublic>();
        // A random value of 0 makes the restart begin at index 0.
        panel->setRandomValue(0.0);
        panel->show();
        // Records every AdChanged; shownIds() reads the first argument of each record.
        changed = std::make_unique<QSignalSpy>(panel.get(), &AdsPanelControl::AdChanged);
    }
    void TearDown() override
    {
        // The spy watches the panel, so it is removed first.
        changed.reset();
        panel.reset();
        clock.reset();
        EnvironmentTest::TearDown();
    }
    // Loads the ads as the main window starts the panel: the restart step runs.
    void start(const QList<TestAd>& ads, qint32 issuer = 1)
    {
        // One pack file in the directory, encrypted with kKey.
        fvtest::writeBytes(dir + QStringLiteral("/neu.apk"), fvtest::packFile(ads, kKey));
        // The restart step runs inside this call, so the first AdChanged is already recorded on
        // return.
        panel->ShowAdPacks(kKey, dir, issuer);
    }
    QList<qint32> shownIds() const
    {
        QList<qint32> ids;
        for (const auto& args : *changed)
            ids.append(args.at(0).toInt());
        return ids;
    }
    const QTimer& timer() const { return panel->rotationTimer(); }

    std::unique_ptr<fvtest::ScopedClock> clock;
    std::unique_ptr<QMBPublic> panel;
    std::unique_ptr<QSignalSpy> changed;
    QString dir;
};

} // namespace

TEST_F(RotationTest, DisplayTimeFollowsMinimumTime)
{
    // MinimumTime is in seconds: 5 gives 5000 ms, 0 falls back to 20000, and 75 is capped at
    // 60000.
    start({ad(1).set("MinimumTime", 5), ad(2).set("MinimumTime", 0), ad(3).set("MinimumTime", 75), ad(4)});
    EXPECT_EQ(shownIds(), QList<qint32>{1});
    EXPECT_EQ(timer().interval(), 5000);
    panel->RotationStep(false);
    EXPECT_EQ(timer().interval(), 20000);
    panel->RotationStep(false);
    EXPECT_EQ(timer().interval(), 60000);
    panel->RotationStep(false);
    EXPECT_EQ(timer().interval(), 20000); // no "MinimumTime"
    EXPECT_EQ(shownIds(), (QList<qint32>{1, 2, 3, 4}));
    EXPECT_TRUE(timer().isActive());
}

TEST_F(RotationTest, RestartStartsAtRandomButNeverAtTheLastIndex)
{
    panel->setRandomValue(0.999);
    // With four ads the start is floor(0.999 * 3) = 2, never the last index 3.
    start({ad(1), ad(2), ad(3), ad(4)});
    EXPECT_EQ(panel->currentAdIndex(), 2);
    panel->RotationStep(false);
    EXPECT_EQ(panel->currentAdIndex(), 3);
    panel->setRandomValue(0.4);
    panel->RotationStep(false);
    // Stepping past the last index restarts with a new random start.
    EXPECT_EQ(panel->currentAdIndex(), 1); // wrapped to a new random start: floor(0.4 * 3)
    EXPECT_EQ(shownIds(), (QList<qint32>{3, 4, 2}));
}

TEST_F(RotationTest, AdChangedCarriesIdCustomerAndName)
{
    // Carries customer 0 and a name with an umlaut, the second and third arguments of the signal.
    start({ad(7).set("ID_Kunde", 0).set("Bezeichnung", QStringLiteral("Bäckerei"))});
    ASSERT_EQ(changed->count(), 1);
    EXPECT_EQ(changed->at(0).at(0).toInt(), 7);
    EXPECT_EQ(changed->at(0).at(1).toInt(), 0);
    EXPECT_EQ(changed->at(0).at(2).toString(), QStringLiteral("Bäckerei"));
}

TEST_F(RotationTest, AdWithoutName_ReportedAsNoName)
{
    TestAd nameless = ad(7);
    // Without the name field the signal carries the placeholder instead.
    nameless.fields.removeIf([](const auto& r) { return r.Key == QLatin1String("Bezeichnung"); });
    start({nameless});
    ASSERT_EQ(changed->count(), 1);
    EXPECT_EQ(changed->at(0).at(2).toString(), QStringLiteral("<no name>"));
}

struct SingleAdCase {
    const char* name;
    TestAd ad;
    qint32 issuer;
    bool shown;
    bool defaultPicture;
};

class RotationSingleAd : public RotationTest, public ::testing::WithParamInterface<SingleAdCase> {};

TEST_P(RotationSingleAd, ShownOnceOrDefaultPicture_TimerStopped)
{
    // A single entry: if it is shown, it stays shown with no timer running.
    start({GetParam().ad}, GetParam().issuer);
    EXPECT_EQ(changed->count(), GetParam().shown ? 1 : 0);
    EXPECT_EQ(panel->defaultPicture()->isVisible(), GetParam().defaultPicture);
    EXPECT_FALSE(timer().isActive());
}

// Exclusions must match the issuer exactly, so "7, 12" with a blank does not exclude 12; a start
// at midnight today counts, and a stop at midnight today still shows at noon.
INSTANTIATE_TEST_SUITE_P(
    Ads, RotationSingleAd,
    ::testing::Values(
        SingleAdCase{"Eligible", ad(1), 12, true, false},
        SingleAdCase{"Inactive", ad(1).set("Active", 0), 12, false, true},
        SingleAdCase{"IssuerExcluded", ad(1).set("ExclID_V", QStringLiteral("7,12")), 12, false, true},
        SingleAdCase{"ExclusionWithBlankDoesNotMatch", ad(1).set("ExclID_V", QStringLiteral("7, 12")), 12, true,
                     false},
        SingleAdCase{"NegativeIssuerExcluded", ad(1).set("ExclID_V", QStringLiteral("-3")), -3, false, true},
        SingleAdCase{"StartsTomorrow", ad(1).set("DateStart", QDateTime(QDate(2026, 6, 16), QTime(0, 0))), 12,
                     false, true},
        SingleAdCase{"StartedToday", ad(1).set("DateStart", QDateTime(QDate(2026, 6, 15), QTime(0, 0))), 12, true,
                     false},
        SingleAdCase{"LastDayToday", ad(1).set("DateStop", QDateTime(QDate(2026, 6, 15), QTime(0, 0))), 12, true,
                     false},
        SingleAdCase{"OwnIssuersAd", ad(1).set("ID_Kunde", 12), 12, true, false},
        SingleAdCase{"OtherIssuersAdOutsideItsDates",
                     ad(1).set("ID_Kunde", 5).set("DateStart", QDateTime(QDate(2026, 7, 1), QTime(0, 0))), 12, false,
                     true},
        SingleAdCase{"OtherIssuersAdWithinItsDates", ad(1).set("ID_Kunde", 5), 12, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RotationTest, SkippedAdMovesOnAfterTenMilliseconds)
{
    // Random start 0 lands on the inactive ad 1, so the step skips it.
    start({ad(1).set("Active", 0), ad(2)});
    // Random start 0: ad 1 is inactive.
    EXPECT_TRUE(changed->isEmpty());
    EXPECT_TRUE(timer().isActive());
    // An inactive entry is passed after 10 ms, while an entry outside its dates waits 100 ms, as
    // the next test shows.
    EXPECT_EQ(timer().interval(), 10);
    panel->RotationStep(false);
    EXPECT_EQ(shownIds(), QList<qint32>{2});
}

TEST_F(RotationTest, AdOutsideItsDatesMovesOnAfterAHundredMilliseconds)
{
    start({ad(1).set("DateStart", QDateTime(QDate(2026, 6, 16), QTime(0, 0))), ad(2)});
    EXPECT_TRUE(changed->isEmpty());
    EXPECT_EQ(timer().interval(), 100);
    EXPECT_TRUE(timer().isActive());
}

TEST_F(RotationTest, NoAdEligible_DefaultPictureOnceEveryEntryWasLookedAt)
{
    const QDateTime tomorrow(QDate(2026, 6, 16), QTime(0, 0));
    start({ad(1).set("DateStart", tomorrow), ad(2).set("Active", 0), ad(3).set("DateStart", tomorrow)});
    // The load counts as the first step; the limit of 20 stops the loop if the timer never stops.
    int steps = 1;
    while (timer().isActive() && steps < 20) {
        panel->RotationStep(false);
        ++steps;
    }
    EXPECT_FALSE(timer().isActive());
    EXPECT_TRUE(panel->defaultPicture()->isVisible());
    EXPECT_TRUE(changed->isEmpty());
    // Three steps for three entries: each is looked at once before the default picture.
    EXPECT_EQ(steps, 3);

    // The next reload starts afresh; the ads' day has come.
    clock->clock().set(QDateTime(QDate(2026, 6, 16), QTime(8, 0)));
    // Reloading starts the rotation afresh; from 8:00 on 16 June, ad 1's start has come.
    panel->ShowAdPacks(kKey, dir, 1);
    EXPECT_EQ(shownIds(), QList<qint32>{1});
}

TEST_F(RotationTest, SingleAdExpiredSinceTheLoad_DefaultPictureNotAScanForEver)
{
    start({ad(1).set("DateStop", QDateTime(QDate(2026, 6, 15), QTime(0, 0))), ad(2).set("Active", 0)});
    ASSERT_EQ(shownIds(), QList<qint32>{1});
    // One second past the day on which ad 1 stops.
    clock->clock().set(QDateTime(QDate(2026, 6, 16), QTime(0, 0, 1)));
    panel->RotationStep(false);
    // Two steps look at ad 2, which is inactive, and ad 1, which has expired; then the rotation
    // stops instead of scanning the list again.
    panel->RotationStep(false);
    EXPECT_FALSE(timer().isActive());
    EXPECT_TRUE(panel->defaultPicture()->isVisible());
}

TEST_F(RotationTest, EntryWithoutCustomerNumber_StepEndsWithTimerStopped)
{
    TestAd broken = ad(1);
    broken.fields.removeIf([](const auto& r) { return r.Key == QLatin1String("ID_Kunde"); });
    // The entry without ID_Kunde ends the step, and ad 2 is never reached.
    start({broken, ad(2)});
    EXPECT_TRUE(changed->isEmpty());
    EXPECT_FALSE(timer().isActive());
}

TEST_F(RotationTest, TwoRestartsWithoutAnyList_SecondShowsTheBuiltInBanner)
{
    // The directory exists but holds no pack, so there is no list.
    panel->Initialize(kKey, dir);
    panel->RotationStep(true);
    EXPECT_FALSE(panel->pictureBox()->isVisible());
    panel->RotationStep(true);
    EXPECT_TRUE(panel->pictureBox()->isVisible());
    // The banner keeps the unclaimed tag, so a click on it opens nothing.
    EXPECT_EQ(QMBPublic::tagOf(panel->pictureBox()), QStringLiteral("-1"));
    EXPECT_FALSE(timer().isActive());
}

TEST_F(RotationTest, NotInitialised_StepDoesNothing)
{
    // Without Initialize, a step changes neither the index nor the display.
    panel->RotationStep(true);
    EXPECT_EQ(panel->currentAdIndex(), 0);
    EXPECT_FALSE(panel->pictureBox()->isVisible());
}

TEST_F(RotationTest, TimerDrivesTheRotation)
{
    // One second each; the real timer has to raise the next AdChanged within three seconds.
    start({ad(1).set("MinimumTime", 1), ad(2).set("MinimumTime", 1)});
    ASSERT_EQ(shownIds(), QList<qint32>{1});
    EXPECT_TRUE(changed->wait(3000));
    EXPECT_EQ(shownIds(), (QList<qint32>{1, 2}));
}

} // namespace rotation_test
