// Ads built to reach beyond the panel: files of the machine a pack names, and
// what the display reads.
#include "adspanel/AdFiles.h"
#include "adspanel/AdPack.h"
#include "adspanel/AviPlayer.h"
#include "adspanel/QMBPublic.h"
#include "datastore/CipherKeys.h"
#include "datastore/Downloader.h"
#include "datastore/ProgramState.h"
#include "datastore/clsFVF.h"
#include "startup/modLog.h"
#include "support/AdPackBuilder.h"
#include "support/AviBuilder.h"
#include "support/CasePrinter.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QStringDecoder>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace hostile_ad_test {

using fvtest::PrintTo;
using fvtest::TestAd;

namespace {

const QString kKey = QStringLiteral("TestFileKey-0123456789");

// A reader that waits on a pipe for a writer is let go after a while, so that
// a display opening a pipe shows as a slow, failing test instead of a hang.
class PipeRelease {
public:
    explicit PipeRelease(const QString& pipe)
        : m_pipe(QFile::encodeName(pipe))
        , m_thread([this] { run(); })
    {
    }
    ~PipeRelease()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    bool readerWaited() const { return m_readerWaited; }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        if (m_pipe.isEmpty() || m_wake.wait_for(lock, std::chrono::seconds(3), [this] { return m_done; }))
            return;
        // Opening the writing end without waiting succeeds only while a reader waits.
        const int fd = ::open(m_pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            m_readerWaited = true;
            ::close(fd);
        }
    }

    QByteArray m_pipe;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_readerWaited {false};
    std::thread m_thread;
};

class HostileAdTest : public fvtest::EnvironmentTest {
public:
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
        panel->WidthPixel(100);
        panel->HeightPixel(140);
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
    // A picture of the user's, outside every folder of the program.
    QString userPicture()
    {
        QImage image(80, 100, QImage::Format_RGB32);
        image.fill(Qt::green);
        const QString file = path(QStringLiteral("home/Bilder/urlaub.png"));
        QDir().mkpath(QFileInfo(file).absolutePath());
        image.save(file);
        return file;
    }
    QString pipe(const QString& folder)
    {
        QDir().mkpath(folder);
        const QString file = folder + QStringLiteral("/rohr");
        EXPECT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        return file;
    }
    bool anythingShown() const
    {
        const QPixmap picture = panel->pictureBox()->pixmap();
        return (!picture.isNull() && picture.size() == QSize(80, 100)) || panel->videoBox()->isPlaying()
            || !panel->videoBox()->pixmap().isNull();
    }

    std::unique_ptr<fvtest::ScopedClock> clock;
    std::unique_ptr<QMBPublic> panel;
    QString dir;
};

} // namespace

// --- a pack naming a file of the machine ------------------------------------------

struct NamedFileCase {
    const char* name;
    const char* type; // LogoFileType
    const char* key;  // the field the pack sets
    const char* file; // "picture", "pipe" or a path
    bool banner;      // the pack brings a banner part too
};

class PackNamingAFile : public HostileAdTest, public ::testing::WithParamInterface<NamedFileCase> {};

TEST_P(PackNamingAFile, FieldDroppedAndNothingReadFromIt)
{
    const NamedFileCase& c = GetParam();
    const QString kind = QString::fromUtf8(c.file);
    const QString file = kind == QLatin1String("picture") ? userPicture()
        : kind == QLatin1String("pipe")                   ? pipe(path(QStringLiteral("home")))
                                                          : kind;
    TestAd ad = TestAd::picture(1).set(QStringLiteral("LogoFileType"), QString::fromUtf8(c.type));
    ad.set(QString::fromUtf8(c.key), file);
    if (c.banner)
        ad.banner = QByteArray("kein Bild");
    writePack({ad});

    const PipeRelease release(kind == QLatin1String("pipe") ? file : QString());
    QElapsedTimer timer;
    timer.start();
    panel->ShowAdPacks(kKey, dir, 1);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(release.readerWaited());

    ASSERT_EQ(panel->data().adList.size(), 1);
    const AdRecord& loaded = panel->data().adList.front();
    const QString banner = AdRecords::toText(AdRecords::value(loaded, QStringLiteral("BannerFileName")));
    EXPECT_NE(banner, file);
    if (!banner.isEmpty()) {
        EXPECT_EQ(QFileInfo(banner).absolutePath(), QFileInfo(FVF().RunTempFolder()).absoluteFilePath());
    }
    EXPECT_FALSE(AdRecords::has(loaded, QStringLiteral("TempFile")));
    EXPECT_FALSE(anythingShown());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, PackNamingAFile,
    ::testing::Values(NamedFileCase {"UserPictureAsTempFile", "jpg", "TempFile", "picture", false},
                      NamedFileCase {"UserPictureAsBannerFileName", "bmp", "BannerFileName", "picture", false},
                      NamedFileCase {"UserPictureBesideABanner", "jpg", "bannerfilename", "picture", true},
                      NamedFileCase {"PipeAsTempFileOfAClip", "avi", "TempFile", "pipe", false},
                      NamedFileCase {"PipeAsBannerFileNameOfAGif", "anigif", "BannerFileName", "pipe", false},
                      NamedFileCase {"DeviceAsTempFileOfAClip", "avi", "TEMPFILE", "/dev/zero", false}),
    fvtest::CaseName {});

// --- what the display reads -------------------------------------------------------

struct ShownFileCase {
    const char* name;
    std::function<QString(HostileAdTest&, const QString& runFolder)> make;
    bool read;
};

class DisplayReads : public HostileAdTest, public ::testing::WithParamInterface<ShownFileCase> {};

TEST_P(DisplayReads, OnlyRegularFilesOfTheRunFolderWithinThePackLimit)
{
    const QString runFolder = FVF().RunTempFolder();
    ASSERT_FALSE(runFolder.isEmpty());
    const QString file = GetParam().make(*this, runFolder);
    const PipeRelease release(QFileInfo(file).fileName() == QLatin1String("rohr") ? file : QString());
    QElapsedTimer timer;
    timer.start();
    const std::optional<QByteArray> bytes = AdFiles::readShown(file);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(bytes.has_value(), GetParam().read);
    if (bytes) {
        EXPECT_EQ(*bytes, fvtest::readBytes(file));
    }
}

namespace {

QString sized(const QString& file, qint64 size)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(size));
    return file;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Files, DisplayReads,
    ::testing::Values(
        ShownFileCase {"RegularFileOfTheRunFolder",
                       [](HostileAdTest&, const QString& run) {
                           fvtest::writeBytes(run + QStringLiteral("/banner.tmp"), "GIF89a");
                           return run + QStringLiteral("/banner.tmp");
                       },
                       true},
        ShownFileCase {"PackLimitExactly",
                       [](HostileAdTest&, const QString& run) {
                           return sized(run + QStringLiteral("/gross.tmp"), AdPack::MaxPackBytes);
                       },
                       true},
        ShownFileCase {"PastThePackLimit",
                       [](HostileAdTest&, const QString& run) {
                           return sized(run + QStringLiteral("/zu-gross.tmp"), AdPack::MaxPackBytes + 1);
                       },
                       false},
        ShownFileCase {"FileElsewhere", [](HostileAdTest& t, const QString&) { return t.userPicture(); }, false},
        ShownFileCase {"LinkInTheRunFolderToAFileElsewhere",
                       [](HostileAdTest& t, const QString& run) {
                           const QString link = run + QStringLiteral("/verweis.tmp");
                           QFile::link(t.userPicture(), link);
                           return link;
                       },
                       false},
        ShownFileCase {"PipeInTheRunFolder", [](HostileAdTest& t, const QString& run) { return t.pipe(run); }, false},
        ShownFileCase {"FolderInTheRunFolder",
                       [](HostileAdTest&, const QString& run) {
                           QDir().mkpath(run + QStringLiteral("/ordner"));
                           return run + QStringLiteral("/ordner");
                       },
                       false},
        ShownFileCase {"Device", [](HostileAdTest&, const QString&) { return QStringLiteral("/dev/zero"); }, false},
        ShownFileCase {"ClimbingOutOfTheRunFolder",
                       [](HostileAdTest& t, const QString& run) {
                           return run + QStringLiteral("/../") + QDir(run).relativeFilePath(t.userPicture());
                       },
                       false}),
    fvtest::CaseName {});

TEST_F(HostileAdTest, HostFileThatIsNoRegularFile_NotCopiedAndNotWaitedFor)
{
    for (const QString& file : {pipe(path(QStringLiteral("home"))), QStringLiteral("/dev/zero")}) {
        const PipeRelease release(file.endsWith(QLatin1String("rohr")) ? file : QString());
        QElapsedTimer timer;
        timer.start();
        panel->ShowSingleFile(QString(), file, QString(), 0, QStringLiteral("avi"), 0x00FFFFFF);
        EXPECT_LT(timer.elapsed(), 2000) << file.toStdString();
        EXPECT_FALSE(release.readerWaited()) << file.toStdString();
        EXPECT_FALSE(panel->videoBox()->isPlaying()) << file.toStdString();
    }
}

TEST_F(HostileAdTest, HostFile_ShownFromACopyInTheRunFolder)
{
    const QString file = userPicture();
    panel->ShowSingleFile(QString(), file, QString(), 0, QStringLiteral("jpg"), 0x00FFFFFF);
    ASSERT_EQ(panel->data().adList.size(), 1);
    const QString banner = AdRecords::toText(AdRecords::value(panel->data().adList.front(), QStringLiteral("BannerFileName")));
    EXPECT_EQ(QFileInfo(banner).absolutePath(), QFileInfo(FVF().RunTempFolder()).absoluteFilePath());
    EXPECT_EQ(fvtest::readBytes(banner), fvtest::readBytes(file));
    EXPECT_EQ(panel->pictureBox()->pixmap().size(), QSize(80, 100));
    EXPECT_TRUE(panel->data().tempFiles.contains(banner));
}

// --- an ad that cannot be shown ----------------------------------------------------

namespace {

QByteArray clip(const QList<QByteArray>& frames, int compression = 1)
{
    fvtest::AviSpec s;
    s.width = 20;
    s.height = 10;
    s.bitCount = compression == 1 ? 8 : 24;
    s.compression = compression;
    s.palette = {0x000000, 0xFF0000};
    s.frames = frames;
    return fvtest::aviFile(s);
}

QByteArray goodClip()
{
    return clip({fvtest::aviSolid24(20, 10, 0xFF0000)}, 0);
}

} // namespace

struct UnshowableCase {
    const char* name;
    const char* type;
    QByteArray banner;
    bool withGoodAd; // a showable ad beside it in the pack
};

class UnshowableAd : public HostileAdTest, public ::testing::WithParamInterface<UnshowableCase> {
public:
    void SetUp() override
    {
        HostileAdTest::SetUp();
        m_oldDataPath = std::exchange(DataPath, path(QStringLiteral("data")));
        QDir().mkpath(DataPath + QStringLiteral("/Fvl"));
    }
    void TearDown() override
    {
        HostileAdTest::TearDown();
        DataPath = m_oldDataPath;
    }
    QList<qint32> storedIds() const
    {
        QList<qint32> ids;
        const auto plain = AdPack::decrypt(fvtest::readBytes(dir + QStringLiteral("/Rap.syb")), kKey);
        const auto pack = plain ? AdPack::readPack(*plain) : std::nullopt;
        for (const QByteArray& container : pack ? pack->ads : QList<QByteArray>()) {
            const auto ad = AdPack::readAdContainer(AdPack::decrypt(container, kKey).value_or(QByteArray()));
            if (ad)
                ids.append(AdRecords::toLong(AdRecords::value(AdRecords::fromRecords(ad->record),
                                                              QStringLiteral("ID_AD")))
                               .value_or(-1));
        }
        return ids;
    }
    QStringList logLines() const
    {
        QStringDecoder d("windows-1252");
        return QString(d.decode(fvtest::readBytes(modLog::LogFile()))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

private:
    QString m_oldDataPath;
};

TEST_P(UnshowableAd, DroppedFromTheStoreWithALogLine)
{
    const UnshowableCase& c = GetParam();
    TestAd bad = TestAd::picture(1).set(QStringLiteral("LogoFileType"), QString::fromUtf8(c.type));
    bad.banner = c.banner;
    QList<TestAd> ads {bad};
    if (c.withGoodAd) {
        TestAd good = TestAd::picture(2).set(QStringLiteral("LogoFileType"), QStringLiteral("avi"));
        good.banner = goodClip();
        ads.append(good);
    }
    writePack(ads);

    // The main window's call at the start; the random start is the first ad.
    panel->ShowAdPacks(kKey, dir, 1, 1);
    QTest::qWait(50);
    EXPECT_EQ(storedIds(), c.withGoodAd ? QList<qint32> {2} : QList<qint32> {});
    const QStringList dropped = logLines().filter(QStringLiteral("0600|"));
    ASSERT_EQ(dropped.size(), 1) << logLines().join(QStringLiteral(" / ")).toStdString();
    EXPECT_TRUE(dropped.front().contains(QStringLiteral("|1|0|-1|-1|Anzeige nicht darstellbar"))) << dropped.front().toStdString();
    if (c.withGoodAd) {
        EXPECT_FALSE(panel->videoBox()->pixmap().isNull());
        EXPECT_EQ(panel->currentAdIndex(), 1);
    } else {
        EXPECT_TRUE(panel->defaultPicture()->isVisible());
        EXPECT_FALSE(panel->rotationTimer().isActive());
    }

    // The next start finds only what can be shown, and logs nothing more.
    auto next = std::make_unique<QMBPublic>();
    next->setRandomValue(0.0);
    next->show();
    next->ShowAdPacks(kKey, dir, 1, 1);
    EXPECT_EQ(next->ActiveAdsCount(), c.withGoodAd ? 1 : 0);
    EXPECT_EQ(next->defaultPicture()->isVisible(), !c.withGoodAd);
    EXPECT_EQ(logLines().filter(QStringLiteral("0600|")).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Banners, UnshowableAd,
    ::testing::Values(
        // About 9 million runs of 255 pixels: the clip that crashed every start.
        UnshowableCase {"ClipOfNineMillionRuns", "avi", clip({QByteArray("\xff\x01", 2).repeated(9000000)}), false},
        UnshowableCase {"ClipWhoseRunLeavesTheCanvas", "avi", clip({QByteArray("\x15\x01\x00\x01", 4)}), true},
        UnshowableCase {"ClipThatDoesNotOpen", "4", QByteArray("RIFF0000AVI "), true},
        UnshowableCase {"PictureThatDoesNotDecode", "jpg", QByteArray("\xff\xd8\xff kein Bild"), false},
        UnshowableCase {"GifThatDoesNotDecode", "anigif", QByteArray("GIF89a kaputt"), true}),
    fvtest::CaseName {});

TEST_F(HostileAdTest, AdWithoutABannerFile_StaysInTheStore)
{
    writePack({TestAd::picture(1), TestAd::picture(2)});
    panel->ShowAdPacks(kKey, dir, 1, 1);
    auto next = std::make_unique<QMBPublic>();
    next->ShowAdPacks(kKey, dir, 1, 1);
    EXPECT_EQ(next->ActiveAdsCount(), 2);
}

// --- where definitions and packs come from ---------------------------------------

namespace {

// Would fetch anything: the panel's own check has to refuse.
class OpenDownloader final : public Downloader {
public:
    QString formDownloadAddress(qint32) override { return {}; }
    bool download(const QString& url, const QString&, qint64, int, const Check&) override
    {
        urls.append(url);
        return false;
    }
    QStringList urls;
};

// The warnings written while it lives.
class WarningLog {
public:
    WarningLog() { s_lines.clear(), m_old = qInstallMessageHandler(&WarningLog::handle); }
    ~WarningLog() { qInstallMessageHandler(m_old); }
    static QStringList lines() { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg)
            s_lines.append(text);
    }
    static inline QStringList s_lines;
    QtMessageHandler m_old = nullptr;
};

} // namespace

struct AddressCase {
    const char* name;
    const char* address;
};

class InsecureAddress : public HostileAdTest, public ::testing::WithParamInterface<AddressCase> {
public:
    void SetUp() override
    {
        HostileAdTest::SetUp();
        Downloads::setDownloader(&downloader);
    }
    void TearDown() override
    {
        Downloads::setDownloader(nullptr);
        HostileAdTest::TearDown();
    }
    OpenDownloader downloader;
};

TEST_P(InsecureAddress, RefusedWithALogLineAndTheDefaultPictureStays)
{
    const QString address = QString::fromUtf8(GetParam().address);
    panel->ShowAdPacks(kKey, dir, 1);
    const WarningLog log;
    panel->FetchPublics(dir, address + QStringLiteral("/werbung.txt"), address, QStringLiteral("10115"));
    panel->FetchAdPack(address + QStringLiteral("/7.apk"), dir + QStringLiteral("/7.apk"));
    EXPECT_TRUE(downloader.urls.isEmpty()) << downloader.urls.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(WarningLog::lines().filter(QStringLiteral("Werbung: Adresse abgelehnt (nur https)")).size(), 2)
        << WarningLog::lines().join(QStringLiteral(" / ")).toStdString();
    EXPECT_TRUE(panel->defaultPicture()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Addresses, InsecureAddress,
                         ::testing::Values(AddressCase {"Http", "http://127.0.0.1/ads"},
                                           AddressCase {"HttpInCapitals", "HTTP://werbung.example.de/ads"},
                                           AddressCase {"Ftp", "ftp://werbung.example.de/ads"},
                                           AddressCase {"LocalFile", "file:///tmp/ads"}),
                         fvtest::CaseName {});

TEST_F(HostileAdTest, HttpsAddress_GoesToTheDownloader)
{
    OpenDownloader downloader;
    Downloads::setDownloader(&downloader);
    panel->ShowAdPacks(kKey, dir, 1);
    panel->FetchAdPack(QStringLiteral("https://werbung.example.de/ads/7.apk"), dir + QStringLiteral("/7.apk"));
    Downloads::setDownloader(nullptr);
    EXPECT_EQ(downloader.urls, QStringList {QStringLiteral("https://werbung.example.de/ads/7.apk")});
}

} // namespace hostile_ad_test
