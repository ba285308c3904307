// Starting, stopping and single ads.
#include "adspanel/AdPack.h"
#include "adspanel/AdsPanelPlaceholder.h"
#include "adspanel/QMBPublic.h"
#include "datastore/CipherKeys.h"
#include "datastore/clsFVF.h"
#include "platform/AtomicFile.h"
#include "support/AdPackBuilder.h"
#include "support/PlantedEntries.h"
#include "support/ScopedWriteFailure.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace entry_points_test {

using fvtest::TestAd;

namespace {

const QString kKey = QStringLiteral("TestFileKey-0123456789");

class EntryPointsTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        CipherKeys::setKeys(kKey, QStringLiteral("TestPasswordKey-0123456789-0123456789-x"));
        ResetFVF();
        clock = std::make_unique<fvtest::ScopedClock>(QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
        dir = path(QStringLiteral("adp"));
        QDir().mkpath(dir);
        panel = std::make_unique<QMBPublic>();
        panel->setRandomValue(0.0);
        panel->show();
    }
    void TearDown() override
    {
        panel.reset();
        clock.reset();
        EnvironmentTest::TearDown();
    }
    void writePack(const QList<TestAd>& ads)
    {
        fvtest::writeBytes(dir + QStringLiteral("/neu.apk"), fvtest::packFile(ads, kKey));
    }
    std::unique_ptr<fvtest::ScopedClock> clock;
    std::unique_ptr<QMBPublic> panel;
    QString dir;
};

} // namespace

TEST_F(EntryPointsTest, EmptyWorkFolder_DefaultPictureAndNoRotation)
{
    QSignalSpy started(panel.get(), &AdsPanelControl::ReloadStarted);
    QSignalSpy finished(panel.get(), &AdsPanelControl::ReloadFinished);
    EXPECT_EQ(panel->ShowAdPacks(kKey, dir, 1), 0);
    EXPECT_EQ(started.count(), 1);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(panel->defaultPicture()->isVisible());
    EXPECT_EQ(panel->ActiveAdsCount(), 0);
    EXPECT_FALSE(panel->rotationTimer().isActive());
    EXPECT_TRUE(panel->data().adList.isEmpty());
}

TEST_F(EntryPointsTest, WorkFolderWithoutClosingSlash_UsedWithIt)
{
    writePack({TestAd::picture(1)});
    panel->ShowAdPacks(kKey, dir, 1);
    EXPECT_EQ(panel->data().workDir, dir + QLatin1Char('/'));
    EXPECT_EQ(panel->ActiveAdsCount(), 1);
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/Rap.syb")));
}

TEST_F(EntryPointsTest, SecondCall_NewIssuerButNoSecondInitialize)
{
    QLineEdit first;
    QLineEdit second;
    first.show();
    second.show();
    QWidget pane;
    panel->ShowAdPacks(kKey, dir, 3, 1, &pane, &first);
    EXPECT_EQ(panel->issuerId(), 3);
    EXPECT_EQ(panel->borderStyle(), 1);
    panel->ShowAdPacks(kKey, dir, 4, 2, nullptr, &second);
    EXPECT_EQ(panel->issuerId(), 4);
    EXPECT_EQ(panel->borderStyle(), 1);
    EXPECT_FALSE(second.hasFocus());
    panel->BackColor(0x0000FF);
    EXPECT_EQ(pane.palette().color(QPalette::Window), QColor(255, 0, 0));
}

TEST_F(EntryPointsTest, HaltThenShowAdPacks_LoadsAgainFromTheStore)
{
    writePack({TestAd::picture(1), TestAd::picture(2)});
    panel->ShowAdPacks(kKey, dir, 1);
    ASSERT_EQ(panel->ActiveAdsCount(), 2);
    panel->Halt();
    EXPECT_FALSE(panel->rotationTimer().isActive());
    EXPECT_EQ(panel->data().adList.size(), 1);
    EXPECT_FALSE(panel->pictureBox()->isVisible());
    EXPECT_TRUE(panel->initialized());
    panel->ShowAdPacks(kKey, dir, 1);
    EXPECT_EQ(panel->ActiveAdsCount(), 2);
    EXPECT_TRUE(panel->rotationTimer().isActive());
}

struct SingleFileCase {
    const char* name;
    const char* type;
    const char* key;
};

class EntryPointsSingleFile : public EntryPointsTest, public ::testing::WithParamInterface<SingleFileCase> {};

TEST_P(EntryPointsSingleFile, RecordCarriesTextOrFile)
{
    panel->ShowSingleFile(kKey, QStringLiteral("inhalt"), QStringLiteral("https://example.org"), 0,
                          QString::fromUtf8(GetParam().type), 0x00FF00, QStringLiteral("Name"), 60, 90);
    ASSERT_EQ(panel->data().adList.size(), 1);
    const AdRecord& ad = panel->data().adList.front();
    EXPECT_EQ(AdRecords::toText(AdRecords::value(ad, QString::fromUtf8(GetParam().key))), QStringLiteral("inhalt"));
    EXPECT_EQ(AdRecords::toLong(AdRecords::value(ad, QStringLiteral("Hoch"))), 60);
    EXPECT_EQ(AdRecords::toLong(AdRecords::value(ad, QStringLiteral("Breit"))), 90);
    EXPECT_TRUE(panel->initialized());
    EXPECT_FALSE(panel->rotationTimer().isActive());
}

INSTANTIATE_TEST_SUITE_P(Types, EntryPointsSingleFile,
                         ::testing::Values(SingleFileCase{"Text", "0", "Text"},
                                           SingleFileCase{"Picture", "jpg", "TempFile"},
                                           SingleFileCase{"NoType", "", "TempFile"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntryPointsTest, ShowSingleAdAndAdPacksLoaded_DoNothing)
{
    writePack({TestAd::picture(1)});
    panel->ShowAdPacks(kKey, dir, 1);
    const int before = panel->data().adList.size();
    panel->ShowSingleAd(dir + QStringLiteral("/x.ad"));
    EXPECT_EQ(panel->data().adList.size(), before);
    EXPECT_FALSE(panel->AdPacksLoaded());
}

TEST(AdsPanelHost, CreationFunctionAndPlaceholder)
{
    QWidget host;
    AdsPanelControl* panel = createAdsPanel(&host);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parent(), &host);
    EXPECT_NE(qobject_cast<QMBPublic*>(panel), nullptr);

    AdsPanelPlaceholder placeholder;
    placeholder.HeightPixel(140);
    placeholder.WidthPixel(100);
    placeholder.ShowAdPacks(QStringLiteral("k"), QStringLiteral("/daten/adp"), 7, 1, nullptr, nullptr,
                            QStringLiteral("10115"));
    EXPECT_EQ(placeholder.heightPixel, 140);
    EXPECT_EQ(placeholder.issuerId, 7);
    EXPECT_EQ(placeholder.plz, QStringLiteral("10115"));
}

// --- the writer of record containers ---------------------------------------------

TEST_F(EntryPointsTest, WriteAdPack_OneEncryptedContainerOfBareRecords)
{
    panel->Initialize(kKey, dir);
    const QString file = dir + QStringLiteral("/x.ad");
    AdRecord first;
    first.Add(11, QStringLiteral("ID_AD"));
    AdRecord second;
    second.Add(12, QStringLiteral("ID_AD"));
    panel->WriteAdPack(QStringLiteral("Kopf"), {first, second}, file);
    const auto plain = AdPack::decrypt(fvtest::readBytes(file), kKey);
    ASSERT_TRUE(plain.has_value());
    const auto serial = AdPack::parseSerial(*plain);
    ASSERT_TRUE(serial.has_value());
    EXPECT_EQ(serial->header, QByteArray("Kopf"));
    EXPECT_EQ(serial->parts.size(), 2);
    // Read as a ".ad" file it yields its first record.
    const auto ad = AdPack::readAdContainer(*plain);
    ASSERT_TRUE(ad.has_value());
    EXPECT_EQ(ad->record.front().Value.toInt(), 11);
}

TEST_F(EntryPointsTest, WriteAdPackWithoutRecordsOrBeforeInitialize_LeavesDestinationAlone)
{
    const QString file = dir + QStringLiteral("/x.ad");
    fvtest::writeBytes(file, "alt");
    AdRecord one;
    one.Add(1, QStringLiteral("ID_AD"));
    panel->WriteAdPack(QStringLiteral("Kopf"), {one}, file);
    EXPECT_EQ(fvtest::readBytes(file), QByteArray("alt"));
    panel->Initialize(kKey, dir);
    panel->WriteAdPack(QStringLiteral("Kopf"), {}, file);
    EXPECT_EQ(fvtest::readBytes(file), QByteArray("alt"));
}

// Records without fields make no container; what another member of the
// folder's group put at its name instead of one stays, and so does the file
// a link points at.
class WriterOverPlanted : public EntryPointsTest, public ::testing::WithParamInterface<fvtest::Planted> {};

TEST_P(WriterOverPlanted, RecordsWithoutFields_LeaveThePlantedEntry)
{
    panel->Initialize(kKey, dir);
    const QString file = dir + QStringLiteral("/x.ad");
    const fvtest::Victim victim = fvtest::Victim::make(path(QStringLiteral("fremd/x.ad")));
    ASSERT_TRUE(fvtest::plant(GetParam(), file, victim.path, path(QStringLiteral("fremd/neu"))));
    struct stat before {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &before), 0);
    panel->WriteAdPack(QStringLiteral("Kopf"), {AdRecord()}, file);
    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &after), 0) << "the planted entry was removed";
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(victim.changes(), "");
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterOverPlanted,
                         ::testing::Values(fvtest::Planted::LinkToVictim, fvtest::Planted::DanglingLink,
                                           fvtest::Planted::Pipe),
                         [](const auto& info) { return std::string(fvtest::plantedName(info.param)); });

// A full disk while a container is written keeps the container as it was.
struct FullDiskWrite {
    const char* name;
    qint64 failAt;
    bool append;
};

class WriterOnFullDisk : public EntryPointsTest, public ::testing::WithParamInterface<FullDiskWrite> {};

TEST_P(WriterOnFullDisk, LeavesTheOldContainerByteForByteAndNoStrayFile)
{
    const FullDiskWrite c = GetParam();
    panel->Initialize(kKey, dir);
    const QString file = dir + QStringLiteral("/liste.syb");
    AdRecord one;
    one.Add(1, QStringLiteral("ID_AD"));
    AdRecord two;
    two.Add(2, QStringLiteral("ID_AD"));
    panel->WriteAdPack(QStringLiteral("AdPackClient001"), {one}, file);
    const QByteArray before = fvtest::readBytes(file);
    ASSERT_FALSE(before.isEmpty());
    const QStringList filesBefore = QDir(dir).entryList(QDir::Files);
    {
        platform::ScopedWriteFailure full(c.failAt);
        if (c.append)
            panel->AppendAdRecord(QStringLiteral("AdPackClient001"), two, file, true);
        else
            panel->WriteAdPack(QStringLiteral("AdPackClient001"), {one, two}, file);
    }
    EXPECT_EQ(fvtest::readBytes(file), before);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), filesBefore);
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterOnFullDisk,
                         ::testing::Values(FullDiskWrite {"writeAtFirstByte", 0, false},
                                           FullDiskWrite {"writeHalfWay", 40, false},
                                           FullDiskWrite {"appendAtFirstByte", 0, true},
                                           FullDiskWrite {"appendHalfWay", 40, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntryPointsTest, AppendAdRecord_EncryptedContainerGrowsByOnePart)
{
    panel->Initialize(kKey, dir);
    const QString file = dir + QStringLiteral("/liste.syb");
    AdRecord one;
    one.Add(1, QStringLiteral("ID_AD"));
    panel->AppendAdRecord(QStringLiteral("AdPackClient001"), one, file, true);
    panel->AppendAdRecord(QStringLiteral("Anderer Kopf"), one, file, true);
    const auto plain = AdPack::decrypt(fvtest::readBytes(file), kKey);
    ASSERT_TRUE(plain.has_value());
    const auto serial = AdPack::parseSerial(*plain);
    ASSERT_TRUE(serial.has_value());
    EXPECT_EQ(serial->header, QByteArray("AdPackClient001"));
    EXPECT_EQ(serial->parts.size(), 2);
}

TEST_F(EntryPointsTest, AppendAdRecordToAContainerThatDoesNotDecrypt_LeavesItAlone)
{
    panel->Initialize(kKey, dir);
    const QString file = dir + QStringLiteral("/liste.syb");
    fvtest::writeBytes(file, QByteArray(16, 'q'));
    AdRecord one;
    one.Add(1, QStringLiteral("ID_AD"));
    panel->AppendAdRecord(QStringLiteral("AdPackClient001"), one, file, true);
    EXPECT_EQ(fvtest::readBytes(file), QByteArray(16, 'q'));
}

TEST_F(EntryPointsTest, AppendAdRecordToAContainerWithBytesBehindItsLastPart_LeavesItAlone)
{
    panel->Initialize(kKey, dir);
    AdRecord one;
    one.Add(1, QStringLiteral("ID_AD"));
    const QByteArray plain =
        fvtest::serialBytes("AdPackClient001", {AdPack::buildAdContainer({{QStringLiteral("ID_AD"), QVariant(5)}})})
        + "Rest";
    for (const bool encrypt : {false, true}) {
        const QString file = dir + (encrypt ? QStringLiteral("/verschluesselt.syb") : QStringLiteral("/offen.syb"));
        const QByteArray stored = encrypt ? fvtest::encryptBytes(plain, kKey) : plain;
        fvtest::writeBytes(file, stored);
        panel->AppendAdRecord(QStringLiteral("AdPackClient001"), one, file, encrypt);
        EXPECT_EQ(fvtest::readBytes(file), stored) << (encrypt ? "encrypted" : "plain");
    }
}

} // namespace entry_points_test
