/*
 * Checks the download path against a local forms server: files served under /files/ go into
 * dl/target.bin through a ".part" file, and the tests check that the target appears only when
 * complete. On failure the old target must stay and no ".part" may remain. Planted-entry and
 * folder-swap tests switch on a shared data folder, replace or race the ".part" and its folder,
 * and check that nothing outside is followed, changed or removed. Insecure addresses must be
 * refused before any request reaches the server, which shows as an empty paths() list. The file
 * also covers form-list records, the form-news offer, HTML tag lookup, info pages and the ads
 * panel.
 */
#include "ServerFixture.h"

#include "datastore/BinaryRecord.h"
#include "datastore/CipherKeys.h"
#include "datastore/ServerAddressWrite.h"
#include "datastore/clsFVF.h"
#include "platform/Folders.h"
#include "platform/RegistryStore.h"
#include "platform/SafeFile.h"
#include "server/RequestTransport.h"
#include "server/ServerRecords.h"
#include "server/clsHTML.h"
#include "server/modWeb.h"
#include "support/CasePrinter.h"
#include "support/FormFiles.h"
#include "support/PlantedEntries.h"
#include "support/ScopedFolderWatch.h"
#include "support/TestForms.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace fvtest::downloads_and_pages_test {
namespace {

using platform::vbNo;
using platform::vbYes;

class DownloadTest : public ServerTest {
protected:
    // Every download in these tests lands in this single target path inside the test folder.
    QString target() const { return path(QStringLiteral("dl/target.bin")); }
    void SetUp() override
    {
        ServerTest::SetUp();
        QDir().mkpath(path(QStringLiteral("dl")));
    }
    // The default cap is 1 << 20, that is 1048576 bytes, and an empty Check means nothing is
    // checked beyond the download itself.
    bool download(const QString& name, qint64 cap = 1 << 20, const Downloader::Check& check = {})
    {
        return m_downloader.download(server().httpsBase() + QStringLiteral("/files/") + name, target(), cap, 5000, check);
    }
    // Writes into the folder the server serves from. The ASSERT here returns only from this
    // helper, not from the calling test.
    static void put(const QString& name, const QByteArray& bytes)
    {
        QFile f(filesFolder() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A leftover is a ".part" still lying beside the target.
    bool leftovers() const { return QFile::exists(target() + QStringLiteral(".part")); }

    RequestTransport::NetworkDownloader m_downloader;
};

TEST_F(DownloadTest, CompleteFileTakesTheTargetName)
{
    // 300000 bytes stay well below the 1048576-byte default cap.
    const QByteArray bytes(300000, 'x');
    put(QStringLiteral("big.bin"), bytes);
    ASSERT_TRUE(download(QStringLiteral("big.bin")));
    EXPECT_EQ(readFile(target()), bytes);
    EXPECT_FALSE(leftovers());
}

// An ad download into a shared data folder ("adp/<name>") whose ".part"
// another member of the folder's group replaced: the download never writes
// through it, never re-modes it, never waits on it, and is refused; the
// entry is left as it is.
class PlantedPartTest : public DownloadTest, public ::testing::WithParamInterface<Planted> {};

TEST_P(PlantedPartTest, IsLeftAloneAndTheDownloadRefused)
{
    const Planted kind = GetParam();
    // Handing a file to another user needs root, so that kind of planted entry is skipped for
    // plain users.
    if (kind == Planted::OtherUsersFile && ::geteuid() != 0)
        GTEST_SKIP() << "a plain user cannot give a file to another user";
    platform::Folders::setDataFolder(path(QStringLiteral("dl")), true);
    ::chmod(QFile::encodeName(path(QStringLiteral("dl"))).constData(), 02770);
    put(QStringLiteral("ad.bin"), QByteArray(5000, 'a'));
    const QString part = target() + QStringLiteral(".part");
    // The victim is a file whose changes() stays empty while nothing touches it.
    const Victim victim = Victim::make(path(QStringLiteral("home/.bashrc")));
    const QString dangling = path(QStringLiteral("home/angelegt"));
    ASSERT_TRUE(plant(kind, part, victim.path, dangling));
    // lstat records the planted entry itself, not what a link points to, so mode, owner and inode
    // can be compared after the download.
    struct stat planted {};
    ASSERT_EQ(::lstat(QFile::encodeName(part).constData(), &planted), 0);

    bool arrived = true;
    // A time-bounded run, so a download that blocks on a planted pipe fails the test instead of
    // hanging it.
    EXPECT_TRUE(finishesWithin(
        8000, [&] { arrived = download(QStringLiteral("ad.bin")); }, part));

    EXPECT_FALSE(arrived);
    EXPECT_FALSE(QFileInfo::exists(target()));
    EXPECT_EQ(victim.changes(), std::string());
    EXPECT_FALSE(QFileInfo::exists(dangling));
    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(part).constData(), &after), 0);
    // Same mode, owner and inode mean the entry was neither re-moded, re-owned nor replaced.
    EXPECT_EQ(after.st_mode, planted.st_mode);
    EXPECT_EQ(after.st_uid, planted.st_uid);
    EXPECT_EQ(after.st_ino, planted.st_ino);
    // Resets the data folder so the next test does not inherit the shared-folder setting.
    platform::Folders::setDataFolder(QString(), false);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedPartTest,
                         ::testing::Values(Planted::LinkToVictim, Planted::DanglingLink, Planted::Pipe,
                                           Planted::Folder, Planted::OtherUsersFile),
                         [](const auto& info) { return std::string(plantedName(info.param)); });

// A ".part" an earlier run of this user left (killed mid-download) is its
// own: it goes, and the download arrives with the folder's mode.
TEST_F(DownloadTest, OwnLeftoverPartGoesAndTheFileArrivesWithTheFoldersMode)
{
    platform::Folders::setDataFolder(path(QStringLiteral("dl")), true);
    put(QStringLiteral("ad.bin"), QByteArray(5000, 'a'));
    writeBytes(target() + QStringLiteral(".part"), "halb");
    ASSERT_TRUE(download(QStringLiteral("ad.bin")));
    EXPECT_EQ(readFile(target()), QByteArray(5000, 'a'));
    // Neither read nor write for others: the file takes the folder's mode, not the wider one of a
    // plain file.
    EXPECT_EQ(QFileInfo(target()).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
    EXPECT_FALSE(leftovers());
    platform::Folders::setDataFolder(QString(), false);
}

// The own leftover is looked at and removed in the one folder held open:
// its folder swapped meanwhile for a link to another user's folder, where a
// file of the same name lies, leads the removal nowhere else.
TEST_F(DownloadTest, OwnLeftoverGoesOnlyFromTheFolderWhereItWasSeen)
{
    // The whole test root becomes the data folder, so "woanders" lies inside it.
    platform::Folders::setDataFolder(root(), true);
    put(QStringLiteral("ad.bin"), QByteArray(5000, 'a'));
    writeBytes(target() + QStringLiteral(".part"), "halb");
    // The victim has the same name as the leftover, so removing it by path after the swap would
    // hit the victim.
    const Victim victim = Victim::make(path(QStringLiteral("woanders/target.bin.part")));
    const QString folder = QFileInfo(target()).absolutePath();
    int openings = 0;
    bool swapped = false;
    {
        // The first opening of the folder makes the part anew and finds the
        // leftover; the second is where its removal starts.
        const platform::SafeFile::ScopedAfterOpeningFolder racer([&](const QString& opened) {
            if (opened != folder || ++openings != 2)
                return;
            swapped = QDir().rename(folder, folder + QStringLiteral("-weg"))
                && QFile::link(path(QStringLiteral("woanders")), folder);
        });
        EXPECT_FALSE(download(QStringLiteral("ad.bin")));
    }
    ASSERT_TRUE(swapped);
    EXPECT_EQ(victim.changes(), std::string());
    // The leftover is gone from the renamed folder, where it was first seen, while the victim is
    // unchanged.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("-weg/target.bin.part")));
    platform::Folders::setDataFolder(QString(), false);
}

struct FailCase {
    const char* name;
    const char* file;  // served name
    bool drop;         // the server cuts the connection
    qint64 cap;
    bool reject;       // the caller's check refuses
    bool otherCa;
};

class DownloadFailureTest : public DownloadTest, public ::testing::WithParamInterface<FailCase> {};

// Every case starts with an "old" target and a 200000-byte file on the server. Whatever the
// failure, the target must still read "old" and no ".part" may remain.
TEST_P(DownloadFailureTest, LeavesNoFileAndTheOldTargetAlone)
{
    const FailCase& c = GetParam();
    put(QStringLiteral("some.bin"), QByteArray(200000, 'n'));
    writeFile(QStringLiteral("dl/target.bin"), "old");
    if (c.drop)
        server().scriptNext(QStringLiteral("files"), QStringLiteral("drop"));
    // The "another CA" case calls trustCa with a second CA file before downloading.
    if (c.otherCa)
        FormsServerProcess::trustCa(FormsServerProcess::otherCaFile());
    // The refusing check returns false for every part, and the other cases pass an empty Check.
    const Downloader::Check check = c.reject ? Downloader::Check([](const QString&) { return false; }) : Downloader::Check();
    EXPECT_FALSE(download(QString::fromLatin1(c.file), c.cap, check)) << c.name;
    EXPECT_EQ(readFile(target()), QByteArray("old")) << c.name;
    EXPECT_FALSE(leftovers()) << c.name;
}

// "oversized" sets a cap of 1000 against 200000 bytes, and "path outside" asks for a name that
// climbs out of the files folder.
INSTANTIATE_TEST_SUITE_P(Cases, DownloadFailureTest,
                         ::testing::Values(FailCase { "missing (404)", "none.bin", false, 1 << 20, false, false },
                                           FailCase { "path outside", "../seed.json", false, 1 << 20, false, false },
                                           FailCase { "oversized", "some.bin", false, 1000, false, false },
                                           FailCase { "cut connection", "some.bin", true, 1 << 20, false, false },
                                           FailCase { "refused by check", "some.bin", false, 1 << 20, true, false },
                                           FailCase { "another CA", "some.bin", false, 1 << 20, false, true }),
    fvtest::CaseName{});

// Addresses a form package or an ad pack must never be fetched from: anyone
// on the path could swap what plain http carries.
struct InsecureCase {
    // The address is built from the running server, because its bases are known only at run time.
    const char* name;
    QString (*address)(FormsServerProcess& server);
};

class InsecureDownloadTest : public DownloadTest, public ::testing::WithParamInterface<InsecureCase> {};

TEST_P(InsecureDownloadTest, RefusedBeforeAnyRequestAndTheTargetStays)
{
    put(QStringLiteral("some.bin"), QByteArray(2000, 's'));
    writeFile(QStringLiteral("dl/target.bin"), "old");
    const QString address = GetParam().address(server());
    // Both the NetworkDownloader and modHTTP::DownloadUrlToFile are tried. DownloadUrlToFile
    // returns 35937, the number the kind-12 prompt further down shows.
    EXPECT_FALSE(m_downloader.download(address, target(), 1 << 20, 5000));
    EXPECT_EQ(modHTTP::DownloadUrlToFile(address, path(QStringLiteral("dl/other.bin"))), 35937);
    EXPECT_EQ(readFile(target()), QByteArray("old"));
    EXPECT_FALSE(leftovers());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("dl/other.bin"))));
    // An empty paths() list means the server never saw a request, so the refusal happened before
    // anything was sent.
    EXPECT_TRUE(paths().isEmpty()) << paths().join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, InsecureDownloadTest,
    ::testing::Values(
        InsecureCase { "plainHttp",
                       [](FormsServerProcess& s) { return s.httpBase() + QStringLiteral("/files/some.bin"); } },
        InsecureCase { "plainHttpUpperCase",
                       [](FormsServerProcess& s) {
                           // Swaps the base's leading "http" for "HTTP", so the scheme check must
                           // ignore letter case.
                           return QStringLiteral("HTTP") + s.httpBase().mid(4) + QStringLiteral("/files/some.bin");
                       } },
        InsecureCase { "plainHttpFormPackage",
                       [](FormsServerProcess& s) {
                           return s.httpBase() + QStringLiteral("/FV_Download.jsp?ID_Formular=12&xxx=kywvyvvgi5ooel7");
                       } },
        InsecureCase { "httpsWithoutHost", [](FormsServerProcess&) { return QStringLiteral("https:///files/some.bin"); } },
        InsecureCase { "localFile", [](FormsServerProcess&) { return QStringLiteral("file:///etc/hostname"); } }),
    [](const auto& info) { return std::string(info.param.name); });

// With a plain http server address, both ways of building the form-package address give an empty
// string. A kind-12 request then fails as a transfer failure with one error prompt and no request
// sent. After switching to the https base, the same request returns the address and no new prompt
// appears.
TEST_F(DownloadTest, FormPackageAddressOnAPlainHttpBase_IsNoneAndKind12IsRefused)
{
    modFileOperationsPart2::ServerAddressWrite::set(server().httpBase());
    const QString params = QStringLiteral("ID_Formular=12");
    EXPECT_EQ(modHTTP::DownloadUrl(valuesOf(params)), QString());
    EXPECT_EQ(m_downloader.formDownloadAddress(12), QString());

    Receiver r;
    const modHTTP::RequestAnswer answer = send(&r, 12, params);
    EXPECT_EQ(answer.body, QString());
    EXPECT_EQ(answer.failure, modHTTP::RequestAnswer::Failure::Transfer);
    ASSERT_EQ(prompt->shown().size(), 1);
    EXPECT_EQ(prompt->shown().at(0).title, QStringLiteral("Internet-Fehler"));
    EXPECT_EQ(prompt->shown().at(0).text, QStringLiteral("Sicherheitsüberprüfung nicht erfolgreich\r\n\r\nFehler-Nummer: 35937"));
    EXPECT_TRUE(paths().isEmpty());

    modFileOperationsPart2::ServerAddressWrite::set(server().httpsBase());
    EXPECT_EQ(send(&r, 12, params).body, server().httpsBase() + QStringLiteral("/FV_Download.jsp?ID_Formular=12&xxx=kywvyvvgi5ooel7"));
    EXPECT_EQ(prompt->shown().size(), 1);
}

// The check reads the ".part" while the target does not exist yet. Returning true lets the
// complete file take the target name.
TEST_F(DownloadTest, CheckSeesTheWholeFileBeforeItTakesTheName)
{
    put(QStringLiteral("c.bin"), QByteArray("content"));
    QByteArray seen;
    EXPECT_TRUE(download(QStringLiteral("c.bin"), 1 << 20, [&](const QString& part) {
        seen = readFile(part);
        return !QFile::exists(target());
    }));
    EXPECT_EQ(seen, QByteArray("content"));
}

TEST_F(DownloadTest, FormPackageOfKind12ComesFromItsAddress)
{
    // Sets the keys so that CipherKeys::FileKey() can both encrypt the served package and decrypt
    // the download.
    CipherKeys::setKeys(QStringLiteral("AbCdEfGhIjKlMnOpQrStUv"), QStringLiteral("0123456789012345678901234567890123456789").left(39));
    // A package as the server builds it, encrypted with the file key.
    const QByteArray combined = fvtest::writeFormPackage(filesFolder() + QStringLiteral("/package12.fvp"), CipherKeys::FileKey());
    ASSERT_FALSE(combined.isEmpty());

    const QString address = m_downloader.formDownloadAddress(12);
    EXPECT_EQ(address, server().httpsBase() + QStringLiteral("/FV_Download.jsp?ID_Formular=12&xxx=kywvyvvgi5ooel7"));
    ASSERT_TRUE(m_downloader.download(address, target(), 1 << 22, 5000));
    const QString plain = path(QStringLiteral("plain"));
    // Decrypting the download with the same file key must succeed (0) and give back exactly the
    // bytes the package was built from.
    ASSERT_EQ(FVF().Decrypt(target(), plain, CipherKeys::FileKey()), 0);
    EXPECT_EQ(readFile(plain), combined);
    // An unknown form ID (99) makes DownloadUrlToFile return 35750 instead of a file.
    EXPECT_EQ(modHTTP::DownloadUrlToFile(server().httpsBase() + QStringLiteral("/FV_Download.jsp?ID_Formular=99&xxx=kywvyvvgi5ooel7"),
                                         path(QStringLiteral("dl/none"))),
              0 + 35750);
}

TEST_F(ServerTest, FormListAnswerReadsIntoSortedRecords)
{
    Receiver r;
    // Kind 14 asks for the form list since a URL-encoded date for publisher 1. The answer's body
    // is then split into records.
    const modHTTP::RequestAnswer forms = send(
        &r, 14, QStringLiteral("Date=") + modHTTP::EncodeValue(QStringLiteral("2008-01-01 00:00:00")) + QStringLiteral("&ID_Verlag=1"));
    ASSERT_TRUE(forms.delivered);
    QList<ServerFormRecord> list;
    ServerRecords::SplitFormDataToArray(forms.body, list);
    // Two records are expected, in the order "A-1" then "b-2", with CRLF line breaks in their text
    // fields.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).FormName, QStringLiteral("A-1"));
    EXPECT_EQ(list.at(1).FormName, QStringLiteral("b-2"));
    EXPECT_EQ(list.at(0).ChangeNotes, QStringLiteral("Info\r\nzwei"));
    EXPECT_EQ(list.at(0).Status(), 100);
    EXPECT_EQ(list.at(0).ArticleInfo, QStringLiteral("Neu\r\n\r\nMehr"));

    // Kind 8 returns the purchases, which SFKunden_Dokumente reads into records, and the first one
    // carries ID 9 and quota 1.
    const modHTTP::RequestAnswer quota = send(&r, 8, annaParams());
    ASSERT_TRUE(quota.delivered);
    const QList<UmsatzRecord> purchases = ServerRecords::SFKunden_Dokumente(quota.body);
    ASSERT_FALSE(purchases.isEmpty());
    EXPECT_EQ(purchases.at(0).ID_Umsatz, 9);
    EXPECT_EQ(purchases.at(0).Kontingent, 1);
}

// The form-news offer, on the page the server sends.
struct NewsCase {
    // storedAfter is the number expected in the registry afterwards, and pending says whether the
    // news page address should be waiting.
    const char* stored; // "" = no value
    int answer;
    bool offered;
    const char* storedAfter;
    bool pending;
};

class NewsTest : public ServerTest, public ::testing::WithParamInterface<NewsCase> {};

TEST_P(NewsTest, OffersOnlyNewerNewsAndStoresAnAcceptedNumber)
{
    // The page carries number 13. It is offered only when the stored number is lower or missing.
    // "Yes" stores 13 and leaves the page address pending, while "No" keeps the old number. A
    // stored 13 or 14 means no offer and no change.
    const NewsCase& c = GetParam();
    namespace Store = platform::RegistryStore;
    const QString key = QStringLiteral("Software\\Quembrik\\Ferrovant Formular Manager\\1");
    if (*c.stored) {
        Store::createKey(Store::HKEY_LOCAL_MACHINE, key);
        Store::setValue(Store::HKEY_LOCAL_MACHINE, key, QStringLiteral("NewsCode"), Store::Value::fromText(QString::fromLatin1(c.stored)));
    }
    modDefinitions::FirstRequestDone = false; // the seed's page carries number 13
    prompt->answer(c.answer);
    Receiver r;
    send(&r, 21);
    EXPECT_EQ(!prompt->shown().isEmpty(), c.offered);
    // A missing value reads as an empty string, which matches the cases that expect no stored
    // number.
    const auto v = Store::value(Store::HKEY_LOCAL_MACHINE, key, QStringLiteral("NewsCode"));
    EXPECT_EQ(v ? v->text() : QString(), QString::fromLatin1(c.storedAfter));
    EXPECT_EQ(modDefinitions::PendingFormNewsAddress,
              c.pending ? server().httpsBase() + QStringLiteral("/news/1/formnews.htm") : QString());
}

INSTANTIATE_TEST_SUITE_P(Cases, NewsTest,
                         ::testing::Values(NewsCase { "12", vbYes, true, "13", true }, NewsCase { "12", vbNo, true, "12", false },
                                           NewsCase { "13", vbYes, false, "13", false }, NewsCase { "", vbYes, true, "13", true },
                                           NewsCase { "14", vbYes, false, "14", false }),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.stored, "answer", info.param.answer); });

struct MetaCase {
    const char* html;
    const char* content;
};

class MetaTagTest : public ::testing::TestWithParam<MetaCase> {};

// In these cases the name attribute matches regardless of case, but only when it comes before
// content. A tag without content, or with no matching name, gives the default "def".
TEST_P(MetaTagTest, FindsTheNamedContent)
{
    clsHTML h;
    h.HTMLString(QString::fromUtf8(GetParam().html));
    EXPECT_EQ(h.MetaTagContent(QStringLiteral("formnewsnumber"), false, QStringLiteral("def")),
              QString::fromUtf8(GetParam().content));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MetaTagTest,
    ::testing::Values(MetaCase { R"(<meta name="formnewsnumber" content="13">)", "13" },
                      MetaCase { R"(<meta NAME="FormNewsNumber" content="7">)", "7" },
                      MetaCase { R"(<META name="formnewsnumber" content="7">)", "def" }, // tag names are case-sensitive
                      MetaCase { R"(<meta name="other" content="1"><meta name="formnewsnumber" content="2">)", "2" },
                      MetaCase { R"(<meta name="formnewsnumber">)", "def" },
                      MetaCase { R"(<meta content="13" name="formnewsnumber">)", "def" },
                      MetaCase { "<p>nichts</p>", "def" }),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.html); });

// Tags are counted by 1-based index, so index 0 and index 4 of three give the default "d". The
// third argument, set to true, returns the tag with its opening and closing marks.
TEST(clsHTMLTest, CountsAndCutsTags)
{
    clsHTML h;
    h.HTMLString(QStringLiteral("<b>eins</b><b x=1>zwei</b><br>"));
    EXPECT_EQ(h.TagsCount(QStringLiteral("b")), 3); // "<br" counts as "<b" too
    EXPECT_EQ(h.GetTag(QStringLiteral("b"), 1), QStringLiteral("eins"));
    EXPECT_EQ(h.GetTag(QStringLiteral("b"), 1, true), QStringLiteral("<b>eins</b>"));
    EXPECT_EQ(h.GetTag(QStringLiteral("b"), 0, false, QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(h.GetTag(QStringLiteral("b"), 4, false, QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(h.GetTag(QStringLiteral("br"), 1), QString()); // no closing tag: the attribute part
}

struct PageCase {
    qint32 page;
    const char* configured; // "" = not configured
    const char* expected;   // relative to the web site when it starts with "/"
};

class InfoPageTest : public ServerTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(InfoPageTest, OpensTheConfiguredOrBuiltInPage)
{
    const PageCase& c = GetParam();
    if (*c.configured)
        SystemData.Add(QString::fromLatin1(c.configured), c.page);
    IssuerNumber = 7;
    modHTTP::OpenInfoPage(c.page);
    const QString expected = QString::fromLatin1(c.expected);
    // Expected addresses starting with "/" are taken relative to the fixed web site. Each case
    // expects exactly one browser opening.
    EXPECT_EQ(browsers, QStringList { expected.startsWith(QLatin1Char('/')) ? modFileOperationsPart2::Fixed().webSite + expected : expected });
}

// Page 499 has no built-in page, so an empty address is opened.
INSTANTIATE_TEST_SUITE_P(Cases, InfoPageTest,
                         ::testing::Values(PageCase { 15, "", "/news/index.htm" }, PageCase { 17, "", "/news/index.htm" },
                                           PageCase { 14, "", "/download/index.htm" }, PageCase { 35, "", "/ServerStatus/index.htm" },
                                           PageCase { 37, "", "/" }, PageCase { 38, "", "/" }, PageCase { 999, "", "/" },
                                           PageCase { 40, "https://x.example/_/faq.htm", "https://x.example/7/faq.htm" },
                                           PageCase { 499, "", "" }),
    [](const auto& info) { return fvtest::nameFrom(info, "page", info.param.page); });

TEST_F(ServerTest, RefreshAdsPanel_BeforeAnyRequestOnlySetsThePostalCode)
{
    // Fake window that counts ad fetches and keeps the remote address it was given.
    struct Ads final : ServerServices::Window {
        int fetches = 0;
        QString remote;
        void showServerStatus() override {}
        void loginEnded() override {}
        void fetchAds(const QString&, const QString&, const QString& r, QString&, bool) override
        {
            ++fetches;
            remote = r;
        }
    } ads;
    // Registers the fake window only for this test's scope, so RefreshAdsPanel reaches it.
    const platform::RegisteredRoles<ServerServices::Window> adsRole(&ads);
    // Entry 302 holds the address of the ads definition file.
    SystemData.Add(server().httpsBase() + QStringLiteral("/files/ads/def.txt"), 302);
    modDefinitions::PostalCode.clear();
    modDefinitions::FirstRequestDone = false;
    // Before the first request, only the postal code is filled in ("10000") and no ads are
    // fetched.
    modHTTP::RefreshAdsPanel(false);
    EXPECT_EQ(modDefinitions::PostalCode, QStringLiteral("10000"));
    EXPECT_EQ(ads.fetches, 0);
    modDefinitions::FirstRequestDone = true;
    modHTTP::RefreshAdsPanel(false);
    EXPECT_EQ(ads.fetches, 1);
    // After the first request, one fetch is made, with the remote address being the folder that
    // holds def.txt.
    EXPECT_EQ(ads.remote, server().httpsBase() + QStringLiteral("/files/ads/"));
    // After a failed request the panel is left alone.
    modHTTP::RefreshAdsPanel(true);
    EXPECT_EQ(ads.fetches, 1);
}

} // namespace
} // namespace fvtest::downloads_and_pages_test
