// FetchPublics and FetchAdPack against the test forms server.
#include "adspanel/QMBPublic.h"
#include "datastore/CipherKeys.h"
#include "datastore/Downloader.h"
#include "datastore/clsFVF.h"
#include "server/RequestTransport.h"
#include "startup/Registry.h"
#include "support/AdPackBuilder.h"
#include "support/FormsServerProcess.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace downloads_test {

using fvtest::TestAd;

namespace {

// The file key the panel is given in ShowAdPacks and that every served pack is encrypted with.
const QString kKey = QStringLiteral("TestFileKey-0123456789");

class DownloadsTest : public fvtest::EnvironmentTest {
protected:
    // One server process serves a temporary folder for the whole suite, so tests do not each pay
    // for starting it.
    static void SetUpTestSuite()
    {
        s_files = std::make_unique<QTemporaryDir>();
        s_server = std::make_unique<fvtest::FormsServerProcess>(fvtest::FormsServerProcess::defaultSeed(),
                                                                 s_files->path());
    }
    static void TearDownTestSuite()
    {
        s_server.reset();
        s_files.reset();
    }
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        ASSERT_TRUE(s_server && s_server->running()) << s_server->error().toStdString();
        // Resetting the server and emptying its folder keep one test's served files and requests
        // from leaking into the next.
        s_server->reset();
        QDir(s_files->path()).removeRecursively();
        QDir().mkpath(s_files->path());
        // Trusting the test CA lets https requests to the server verify. TearDown trusts nothing
        // again.
        fvtest::FormsServerProcess::trustCa(fvtest::FormsServerProcess::caFile());
        CipherKeys::setKeys(kKey, QStringLiteral("TestPasswordKey-0123456789-0123456789-x"));
        ResetFVF();
        // Routes downloads through the real network downloader, so requests actually reach the
        // server process.
        Downloads::setDownloader(&m_downloader);
        // Fixes the clock at the same day the other ad tests use, so last-day lines decide the
        // same way on every run.
        clock = std::make_unique<fvtest::ScopedClock>(QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
        dir = path(QStringLiteral("adp"));
        QDir().mkpath(dir);
        panel = std::make_unique<QMBPublic>();
        // Pins the random value the panel uses, so every run takes the same path.
        panel->setRandomValue(0.0);
        // results() reads the success flag from the first argument of each DownloadFinished
        // signal.
        finished = std::make_unique<QSignalSpy>(panel.get(), &AdsPanelControl::DownloadFinished);
        started = std::make_unique<QSignalSpy>(panel.get(), &AdsPanelControl::DownloadStarted);
        reloads = std::make_unique<QSignalSpy>(panel.get(), &AdsPanelControl::ReloadStarted);
    }
    void TearDown() override
    {
        // The spies go first because they watch the panel. The downloader and trust are cleared so
        // no later test inherits them.
        reloads.reset();
        started.reset();
        finished.reset();
        panel.reset();
        clock.reset();
        Downloads::setDownloader(nullptr);
        fvtest::FormsServerProcess::trustCa(QString());
        EnvironmentTest::TearDown();
    }
    static void serve(const QString& name, const QByteArray& bytes)
    {
        fvtest::writeBytes(s_files->path() + QLatin1Char('/') + name, bytes);
    }
    static QString remote() { return s_server->httpsBase() + QStringLiteral("/files"); }
    static QString definition() { return remote() + QStringLiteral("/werbung.txt"); }
    // The panel as the main window starts it, on a store of these ads.
    void startWith(const QList<qint32>& storedIds)
    {
        QList<TestAd> stored;
        for (qint32 id : storedIds)
            stored.append(TestAd::picture(id));
        if (!stored.isEmpty())
            fvtest::writeBytes(dir + QStringLiteral("/Rap.syb"), fvtest::packFile(stored, kKey));
        panel->ShowAdPacks(kKey, dir, 1);
        reloads->clear();
    }
    bool fetch(const QString& plz = QStringLiteral("10115"))
    {
        return panel->FetchPublics(dir, definition(), remote(), plz, true);
    }
    QList<qint32> adIds() const
    {
        QList<qint32> ids;
        for (const AdRecord& r : panel->data().adList)
            if (const auto id = AdRecords::toLong(AdRecords::value(r, QStringLiteral("ID_AD"))))
                ids.append(*id);
        return ids;
    }
    QList<bool> results() const
    {
        QList<bool> out;
        for (const auto& args : *finished)
            out.append(args.at(0).toBool());
        return out;
    }

    static std::unique_ptr<QTemporaryDir> s_files;
    static std::unique_ptr<fvtest::FormsServerProcess> s_server;
    RequestTransport::NetworkDownloader m_downloader;
    std::unique_ptr<fvtest::ScopedClock> clock;
    std::unique_ptr<QMBPublic> panel;
    std::unique_ptr<QSignalSpy> finished;
    std::unique_ptr<QSignalSpy> started;
    std::unique_ptr<QSignalSpy> reloads;
    QString dir;
};

std::unique_ptr<QTemporaryDir> DownloadsTest::s_files;
std::unique_ptr<fvtest::FormsServerProcess> DownloadsTest::s_server;

} // namespace

struct FetchCase {
    const char* name;
    const char* definition; // nullptr: no definition file on the server
    QList<qint32> stored;
    // Each served pack holds the ad named by its file name.
    QStringList served;     // packs on the server, each holding the ad of its number ("7.apk": ad 7)
    bool result;
    QList<bool> downloads;  // DownloadFinished, in order
    QList<qint32> ads;      // the ad list afterwards
};

class FetchPublics : public DownloadsTest, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(FetchPublics, DownloadsReloadsAndAnswers)
{
    const FetchCase& c = GetParam();
    startWith(c.stored);
    if (c.definition)
        serve(QStringLiteral("werbung.txt"), QByteArray(c.definition));
    for (const QString& name : c.served)
        serve(name, fvtest::packFile({TestAd::picture(name.section(QLatin1Char('.'), 0, 0).toInt())}, kKey));

    // Going by the cases, the result is true when nothing was downloaded or dropped. It is false
    // once a pack was tried, even one that failed, or an ad was dropped.
    EXPECT_EQ(fetch(), c.result);
    EXPECT_EQ(results(), c.downloads);
    EXPECT_EQ(started->count(), c.downloads.size());
    EXPECT_EQ(adIds(), c.ads);
    if (c.result) {
        // A true result means nothing changed, so no reload may have started.
        EXPECT_EQ(reloads->count(), 0);
    }
    // Nothing but packs and the store lands in the work folder.
    for (const QString& name : QDir(dir).entryList(QDir::Files))
        EXPECT_TRUE(name == QLatin1String("Rap.syb")) << name.toStdString();
}

// New ads appear ahead of stored ones. A pack named twice is fetched once. Ad 3 with stored serial
// 1 is current, so only the serial 2 line fetches. ALL after a new number drops stored 5 and 6.
// Postal code 10115 passes only the 10,12 list. A missing pack reports a failed download. Of the
// names given, only 7.APK passes the name check.
INSTANTIATE_TEST_SUITE_P(
    Cases, FetchPublics,
    ::testing::Values(
        FetchCase{"NothingToFetchOrDrop", "NR:1\r\n// nichts\r\n", {3}, {}, true, {}, {3}},
        FetchCase{"DefinitionFileMissing", nullptr, {3}, {}, true, {}, {3}},
        FetchCase{"SamePackOnTwoLinesFetchedOnce", "AD:7.apk|||7|1\nAD:8.apk|||8|1\nAD:7.apk|||7|1\n", {3},
                  {"7.apk", "8.apk"}, false, {true, true}, {7, 8, 3}},
        FetchCase{"LoadedSerialCurrentNotFetched", "AD:3.apk|||3|1\nAD:3.apk|||3|2\n", {3}, {"3.apk"}, false,
                  {true}, {3}},
        FetchCase{"DeleteAllAfterNewNumber", "NR:2\nDELETEID:ALL\nAD:7.apk|||7|1\n", {5, 6}, {"7.apk"}, false,
                  {true}, {7}},
        FetchCase{"TwoIdsDroppedWithoutPacks", "NR:3\nDELETEID:17\nDELETEID:23\n", {17, 23, 30}, {}, false, {},
                  {30}},
        FetchCase{"PostalCodeFilter", "AD:7.apk||||||||||10,12\nAD:8.apk||||||||||20\n", {}, {"7.apk", "8.apk"},
                  false, {true}, {7}},
        FetchCase{"LastDayPassed", "AD:7.apk|||7|1|||14.06.2026\nAD:8.apk|||8|1|||15.06.2026\n", {},
                  {"7.apk", "8.apk"}, false, {true}, {8}},
        FetchCase{"MissingPack", "AD:9.apk\n", {3}, {}, false, {false}, {3}},
        FetchCase{"UnsafeNamesSkipped", "AD:../7.apk\nAD:sub/7.apk\nAD:Rap.syb\nAD:7.exe\nAD:7.APK\n", {3},
                  {"7.APK"}, false, {true}, {7, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadsTest, PackThatDoesNotDecrypt_NotInstalledAndTheOldFileStays)
{
    startWith({});
    const QByteArray old = fvtest::packFile({TestAd::picture(1)}, kKey);
    serve(QStringLiteral("werbung.txt"), "AD:1.apk|||1|2\n");
    // The served pack is not encrypted with kKey, so it must fail after download.
    serve(QStringLiteral("1.apk"), QByteArray(64, 'x'));
    // The old pack arrives in the folder between the start and the fetch.
    fvtest::writeBytes(dir + QStringLiteral("/1.apk"), old);
    panel->Halt();
    EXPECT_FALSE(fetch());
    EXPECT_EQ(results(), QList<bool>{false});
    // The failed download leaves the earlier 1.apk in place, and its ad 1 is what the panel ends
    // up showing.
    EXPECT_EQ(adIds(), QList<qint32>{1});
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/1.apk.part")));
}

TEST_F(DownloadsTest, PackThatDecryptsButIsNoPack_NotInstalled)
{
    startWith({2});
    serve(QStringLiteral("werbung.txt"), "AD:1.ad\n");
    // Decrypts with the right key but holds no container, so the pack is refused and stored ad 2
    // stays alone.
    serve(QStringLiteral("1.ad"), fvtest::encryptBytes("kein Container", kKey));
    EXPECT_FALSE(fetch());
    EXPECT_EQ(results(), QList<bool>{false});
    EXPECT_EQ(adIds(), QList<qint32>{2});
}

TEST_F(DownloadsTest, OversizedDefinitionFile_CountsAsNotDownloaded)
{
    startWith({3});
    // A little over one mebibyte in total. The panel treats this like a missing definition file:
    // true, and nothing started.
    serve(QStringLiteral("werbung.txt"), "AD:7.apk\n" + QByteArray(1024 * 1024 + 10, '/'));
    serve(QStringLiteral("7.apk"), fvtest::packFile({TestAd::picture(7)}, kKey));
    EXPECT_TRUE(fetch());
    EXPECT_EQ(started->count(), 0);
    EXPECT_EQ(adIds(), QList<qint32>{3});
}

TEST_F(DownloadsTest, CertificateOfAnotherCa_NothingDownloaded)
{
    startWith({3});
    serve(QStringLiteral("werbung.txt"), "AD:7.apk\n");
    serve(QStringLiteral("7.apk"), fvtest::packFile({TestAd::picture(7)}, kKey));
    // With only another CA trusted, the server's certificate fails, and the definition counts as
    // not downloaded.
    fvtest::FormsServerProcess::trustCa(fvtest::FormsServerProcess::otherCaFile());
    EXPECT_TRUE(fetch());
    EXPECT_EQ(started->count(), 0);
    EXPECT_EQ(adIds(), QList<qint32>{3});
}

TEST_F(DownloadsTest, DefinitionAddressThatIsNoWebAddress_CountsAsNotDownloaded)
{
    startWith({3});
    const QString local = path(QStringLiteral("werbung.txt"));
    fvtest::writeBytes(local, "NR:5\nDELETEID:3\n");
    EXPECT_TRUE(panel->FetchPublics(dir, QStringLiteral("file://") + local, remote(), QStringLiteral("10115")));
    EXPECT_TRUE(panel->FetchPublics(dir, local, remote(), QStringLiteral("10115")));
    EXPECT_EQ(adIds(), QList<qint32>{3});
}

TEST_F(DownloadsTest, SameDefinitionTwice_SecondTimeDropsNothing)
{
    startWith({17, 18});
    serve(QStringLiteral("werbung.txt"), "NR:9\nDELETEID:17\n");
    EXPECT_FALSE(fetch());
    EXPECT_EQ(adIds(), QList<qint32>{18});
    // The first fetch stores publication number 9 in the puCode setting and drops ad 17.
    EXPECT_EQ(Registry::GetSettingValue(QStringLiteral("puCode"), kKey), QStringLiteral("9"));

    fvtest::writeBytes(dir + QStringLiteral("/neu.apk"), fvtest::packFile({TestAd::picture(17)}, kKey));
    // The definition still carries number 9, so its DELETEID line is ignored. The fetch changes
    // nothing and returns true.
    EXPECT_TRUE(fetch());
    panel->ShowAdPacks(kKey, dir, 1);
    // The reload picks up neu.apk, and ad 17 survives next to 18.
    EXPECT_EQ(adIds(), (QList<qint32>{17, 18}));
}

TEST_F(DownloadsTest, FetchWhileOneRuns_ReturnsFalseAtOnce)
{
    startWith({});
    serve(QStringLiteral("werbung.txt"), "AD:7.apk\n");
    serve(QStringLiteral("7.apk"), fvtest::packFile({TestAd::picture(7)}, kKey));
    QList<bool> nested;
    // Both nested calls run from inside the first download and must return false at once without
    // starting anything.
    QObject::connect(panel.get(), &AdsPanelControl::DownloadStarted, panel.get(), [&] {
        nested.append(fetch());
        nested.append(panel->FetchAdPack(remote() + QStringLiteral("/7.apk"), dir + QStringLiteral("/7.apk")));
    });
    EXPECT_FALSE(fetch());
    EXPECT_EQ(nested, (QList<bool>{false, false}));
    // The outer fetch still completes and installs ad 7.
    EXPECT_EQ(adIds(), QList<qint32>{7});
}

TEST_F(DownloadsTest, NoWorkFolder_DownloadsButDoesNotReload)
{
    const QString elsewhere = path(QStringLiteral("anderswo"));
    QDir().mkpath(elsewhere);
    serve(QStringLiteral("werbung.txt"), "AD:7.apk\n");
    serve(QStringLiteral("7.apk"), fvtest::packFile({TestAd::picture(7)}, kKey));
    // The panel was never shown a work folder through ShowAdPacks. The pack is downloaded into the
    // given folder, but no reload starts.
    EXPECT_FALSE(panel->FetchPublics(elsewhere, definition(), remote(), QStringLiteral("10115")));
    EXPECT_EQ(results(), QList<bool>{true});
    EXPECT_EQ(reloads->count(), 0);
    EXPECT_TRUE(QFile::exists(elsewhere + QStringLiteral("/7.apk")));
}

TEST_F(DownloadsTest, FetchAdPack_InstallsReloadsAndRestarts)
{
    startWith({3});
    serve(QStringLiteral("7.ad"), TestAd::picture(7).container(kKey));
    QSignalSpy changed(panel.get(), &AdsPanelControl::AdChanged);
    // The container lands at the given path and is loaded ahead of the stored ad 3. AdChanged
    // fires once.
    EXPECT_TRUE(panel->FetchAdPack(remote() + QStringLiteral("/7.ad"), dir + QStringLiteral("/7.ad")));
    EXPECT_EQ(results(), QList<bool>{true});
    EXPECT_EQ(adIds(), (QList<qint32>{7, 3}));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(DownloadsTest, PacksOverPlainHttp_NeitherFetchedNorInstalled)
{
    startWith({3});
    serve(QStringLiteral("werbung.txt"), "AD:7.apk\n");
    serve(QStringLiteral("7.apk"), fvtest::packFile({TestAd::picture(7)}, kKey));
    serve(QStringLiteral("8.ad"), TestAd::picture(8).container(kKey));
    const QString plain = s_server->httpBase() + QStringLiteral("/files");
    // The definition comes over https, but the plain-http base for packs makes the pack download
    // fail.
    panel->FetchPublics(dir, definition(), plain, QStringLiteral("10115"));
    EXPECT_EQ(results(), QList<bool>{false});
    // A single container over plain http is refused the same way and is not written.
    panel->FetchAdPack(plain + QStringLiteral("/8.ad"), dir + QStringLiteral("/8.ad"));
    EXPECT_EQ(results(), (QList<bool>{false, false}));
    EXPECT_EQ(adIds(), QList<qint32>{3});
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/7.apk")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/8.ad")));
    // Nothing went out over plain http: the definition file came over https.
    for (const QJsonValue& request : s_server->requests())
        EXPECT_EQ(request.toObject().value(QStringLiteral("scheme")).toString(), QStringLiteral("https"))
            << request.toObject().value(QStringLiteral("path")).toString().toStdString();
}

TEST_F(DownloadsTest, FetchAdPackBeforeInitialize_DoesNothing)
{
    // Before ShowAdPacks the panel has no key or folder, so FetchAdPack returns false and starts
    // nothing.
    EXPECT_FALSE(panel->FetchAdPack(remote() + QStringLiteral("/7.ad"), dir + QStringLiteral("/7.ad")));
    EXPECT_EQ(started->count(), 0);
}

} // namespace downloads_test
