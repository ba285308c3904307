// Ad pack files, ad containers and the reload of the pack folder.
#include "adspanel/AdPack.h"
#include "adspanel/AdLoader.h"
#include "datastore/CipherKeys.h"
#include "datastore/clsFVF.h"
#include "platform/AtomicFile.h"
#include "support/AdPackBuilder.h"
#include "support/PlantedEntries.h"
#include "support/ScopedWriteFailure.h"
#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace ad_pack_test {

using fvtest::TestAd;

namespace {

// The file key for every pack and container these tests write. AdFolder::SetUp also installs it as
// the file key through CipherKeys.
const QString kKey = QStringLiteral("TestFileKey-0123456789");

// Spaces only group the fields for the reader and are dropped before the hex is read, so each
// length and value can be written as its own group.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace

// --- the format, pinned byte by byte --------------------------------------------

TEST(AdPackFormat, VersionTwoPackWrittenByHand_ReadsIdTableAndAdParts)
{
    // "AdPackClient002", two parts: the id table (one id, 9) and one ad part "XY".
    const QByteArray pack = hex("0f000000 41645061636b436c69656e74303032 02000000"
                                "08000000 01000000 09000000"
                                "02000000 5859");
    // The hand-written bytes must equal what fvtest::serialBytes builds. The other tests build
    // their packs with that helper, so this ties them to the same layout.
    EXPECT_EQ(pack, fvtest::serialBytes("AdPackClient002", {fvtest::le32(1) + fvtest::le32(9), "XY"}));
    // readPack returns no value for a refused pack. Here it must treat part one as the id table
    // because the header names version 2.
    const auto read = AdPack::readPack(pack);
    ASSERT_TRUE(read.has_value());
    ASSERT_TRUE(read->idTable.has_value());
    // The id table part is a count followed by that many 32-bit ids: count 1 and id 9 give the
    // list {9}.
    EXPECT_EQ(*read->idTable, QList<qint32>{9});
    // Only the parts after the id table become ads, so the pack's second part is its first and
    // only ad.
    EXPECT_EQ(read->ads, QList<QByteArray>{"XY"});
}

TEST(AdPackFormat, AdContainerWrittenByHand_ReadsRecordAndBanner)
{
    // Header "Ad", part 1 the record {ID_AD: Long 7}, part 2 the banner "GIF".
    const QByteArray container = hex("02000000 4164 02000000"
                                     "11000000 01000000 0500 49445f4144 0300 07000000"
                                     "03000000 474946");
    // readAdContainer reads part one as the serialized record of key and value pairs and part two
    // as the banner bytes.
    const auto ad = AdPack::readAdContainer(container);
    ASSERT_TRUE(ad.has_value());
    ASSERT_EQ(ad->record.size(), 1);
    EXPECT_EQ(ad->record.front().Key, QStringLiteral("ID_AD"));
    // The value was written as a Long and comes back as a QVariant that converts to 7.
    EXPECT_EQ(ad->record.front().Value.toInt(), 7);
    EXPECT_EQ(ad->banner, QByteArray("GIF"));
}

TEST(AdPackFormat, CipherInMemory_MatchesTheFileCipher)
{
    // Covers an empty input and lengths on both sides of 8. The in-memory cipher must produce the
    // same bytes as the helper that writes cipher files, and decrypt must restore the plain text.
    for (int length : {0, 1, 7, 8, 9, 1000}) {
        const QByteArray plain(length, 'a');
        const QByteArray cipher = fvtest::encryptBytes(plain, kKey);
        EXPECT_EQ(AdPack::encrypt(plain, kKey), cipher) << length;
        EXPECT_EQ(AdPack::decrypt(cipher, kKey), plain) << length;
    }
    // Seven bytes that were never encrypted are refused with no value rather than returned as
    // scrambled text.
    EXPECT_FALSE(AdPack::decrypt(QByteArray(7, 'x'), kKey).has_value());
    // A wrong key also yields no value, so a caller can tell a bad key from a good decryption.
    EXPECT_FALSE(AdPack::decrypt(AdPack::encrypt("abc", kKey), QStringLiteral("OtherKey-123")).has_value());
}

// One header to try. Its name labels the test, idTable says whether part one must be read as the
// id table, and version is what headerVersion should report.
struct HeaderCase {
    const char* name;
    QByteArray header;
    bool idTable;
    int version;
};

class AdPackHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(AdPackHeader, HeaderDecidesWhetherPartOneIsTheIdTable)
{
    const HeaderCase& c = GetParam();
    // headerVersion gives 0 for a foreign prefix and for a suffix that is not a number, not only
    // for missing headers.
    EXPECT_EQ(AdPack::headerVersion(c.header), c.version);
    // A valid table of two ids, 17 and 23. Whether it is taken as a table depends only on the
    // header.
    const QByteArray table = fvtest::le32(2) + fvtest::le32(17) + fvtest::le32(23);
    const auto pack = AdPack::readPack(fvtest::serialBytes(c.header, {table, "ad1", "ad2"}));
    ASSERT_TRUE(pack.has_value());
    EXPECT_EQ(pack->idTable.has_value(), c.idTable);
    if (c.idTable) {
        EXPECT_EQ(*pack->idTable, (QList<qint32>{17, 23}));
        EXPECT_EQ(pack->ads, (QList<QByteArray>{"ad1", "ad2"}));
    } else {
        // Without an id table the table bytes stay an ordinary ad part, so all three parts count
        // as ads.
        EXPECT_EQ(pack->ads.size(), 3);
    }
}

// Versions 2 and 3 read the id table. Version 1, a foreign prefix and a non-numeric suffix do not.
INSTANTIATE_TEST_SUITE_P(
    Headers, AdPackHeader,
    ::testing::Values(HeaderCase{"Version2", "AdPackClient002", true, 2},
                      HeaderCase{"Version3", "AdPackClient003", true, 3},
                      HeaderCase{"Version1", "AdPackClient001", false, 1},
                      HeaderCase{"OtherHeader", "SomethingElse002", false, 0},
                      HeaderCase{"LettersAsVersion", "AdPackClientabc", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadBytesCase {
    const char* name;
    QByteArray bytes;
};

class AdPackUnreadable : public ::testing::TestWithParam<BadBytesCase> {};

// Any defect anywhere makes readPack return no value at all, never the parts it managed to read
// before the defect.
TEST_P(AdPackUnreadable, PackIsRefusedAsAWhole)
{
    EXPECT_FALSE(AdPack::readPack(GetParam().bytes).has_value());
}

// MoreIdsThanBytes counts three ids but holds one. NoIdTablePart is a version 2 pack with no
// parts. PartLongerThanFile loses its last byte, so the part's length runs past the end.
// NegativePartCount has the one-byte header "A" followed by a count of -2. The last two cases add
// bytes after the counted parts.
INSTANTIATE_TEST_SUITE_P(
    Bytes, AdPackUnreadable,
    ::testing::Values(
        BadBytesCase{"Empty", QByteArray()},
        BadBytesCase{"NegativeIdCount", fvtest::serialBytes("AdPackClient002", {fvtest::le32(-1), "ad"})},
        BadBytesCase{"MoreIdsThanBytes",
                     fvtest::serialBytes("AdPackClient002", {fvtest::le32(3) + fvtest::le32(1), "ad"})},
        BadBytesCase{"NoIdTablePart", fvtest::serialBytes("AdPackClient002", {})},
        BadBytesCase{"PartLongerThanFile", fvtest::serialBytes("AdPackClient001", {"abc"}).chopped(1)},
        BadBytesCase{"NegativePartCount", fvtest::le32(1) + "A" + fvtest::le32(-2)},
        BadBytesCase{"ByteAfterTheLastPart", fvtest::serialBytes("AdPackClient001", {"ad1", "ad2"}) + "x"},
        BadBytesCase{"PartsAfterTheCountedOnes",
                     fvtest::serialBytes("AdPackClient001", {"ad1"}) + fvtest::le32(3) + "ad2"}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes behind the last part belong to no part: a container that has them is
// not what its writer wrote, so none of its parts is taken.
TEST(AdPackFormat, ContainerWithBytesBehindTheLastPart_IsRefusedAsAWhole)
{
    // A well-formed two-part container, accepted as a baseline so the refusals below come only
    // from the appended bytes.
    const QByteArray whole = fvtest::serialBytes("AdContainer", {"rec", "banner"});
    ASSERT_TRUE(AdPack::parseSerial(whole).has_value());
    EXPECT_FALSE(AdPack::parseSerial(whole + "x").has_value());
    // Four zero bytes could read as an extra empty part, and they are refused just like a single
    // stray byte.
    EXPECT_FALSE(AdPack::parseSerial(whole + fvtest::le32(0)).has_value());
    // The container reader applies the same rule to a container built by buildAdContainer.
    EXPECT_FALSE(AdPack::readAdContainer(AdPack::buildAdContainer({{QStringLiteral("ID_AD"), QVariant(7)}}) + "x")
                     .has_value());
}

// --- the reload of the pack folder ----------------------------------------------

namespace {

// One file to place in the pack folder before a reload. The name's extension decides whether it is
// written as a single container or as a pack.
struct PackFile {
    QString name;
    QList<TestAd> ads;                     // for ".ad": exactly one
    std::optional<QList<qint32>> ids = {}; // an id table (version 2)
};

// The serial defaults to 1, which is the serial most ReloadCase rows expect.
TestAd ad(qint32 id, qint32 serial = 1)
{
    return TestAd::picture(id, serial);
}

// DateStop at midnight at the start of the given day. LastDayToday_Accepted shows the loader still
// accepts the ad on that day.
TestAd endingOn(qint32 id, const QDate& day)
{
    return TestAd::picture(id).set(QStringLiteral("DateStop"), QDateTime(day, QTime(0, 0)));
}

// Removes DateStop from the record entirely. AllExpired_StoreDeleted shows the reload accepts no
// ad without it.
TestAd withoutEnd(qint32 id)
{
    TestAd a = TestAd::picture(id);
    a.fields.removeIf([](const auto& r) { return r.Key == QLatin1String("DateStop"); });
    return a;
}

// A fixed now is passed to loadAdPacks, so expiry decisions never depend on the day the test runs.
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0));

} // namespace

struct ReloadCase {
    const char* name;
    QList<PackFile> files;
    // The delete list handed to the loader. Rows without deletions use {0}, the same value the
    // loader leaves behind after a reload.
    QList<qint32> deleteIds;
    QList<qint32> accepted; // ids in list order
    QList<qint32> serials;  // their serial numbers
    QStringList left;       // files of the folder afterwards
};

class AdFolder : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        // Installs the test keys, calls ResetFVF and creates the adp/ work folder inside the test
        // environment before each test.
        CipherKeys::setKeys(kKey, QStringLiteral("TestPasswordKey-0123456789-0123456789-x"));
        ResetFVF();
        dir = path(QStringLiteral("adp/"));
        QDir().mkpath(dir);
    }
    void write(const PackFile& f)
    {
        // A ".ad" name receives its first ad's encrypted container. Any other name receives a
        // whole encrypted pack, with the id table only when ids is set.
        const QByteArray bytes = f.name.endsWith(QLatin1String(".ad"), Qt::CaseInsensitive)
            ? f.ads.front().container(kKey)
            : fvtest::packFile(f.ads, kKey, f.ids);
        fvtest::writeBytes(dir + f.name, bytes);
    }
    // File names only, sorted by name, so the expected lists compare in a fixed order.
    QStringList left() const { return QDir(dir).entryList(QDir::Files, QDir::Name); }
    // Collects one key's value from each record that has the key. A value that does not convert to
    // a long becomes -99, so it shows up in the comparison instead of vanishing.
    static QList<qint32> ids(const QList<AdRecord>& list, const char* key)
    {
        QList<qint32> out;
        for (const AdRecord& r : list)
            if (AdRecords::has(r, QLatin1String(key)))
                out.append(AdRecords::toLong(AdRecords::value(r, QLatin1String(key))).value_or(-99));
        return out;
    }
    QString dir;
};

class AdReload : public AdFolder, public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(AdReload, AcceptsStoresAndConsumes)
{
    const ReloadCase& c = GetParam();
    for (const PackFile& f : c.files)
        write(f);
    AdData data;
    data.workDir = dir;
    data.deleteIds = c.deleteIds;
    // listPackFiles picks the pack and store files. loadAdPacks reads them, stores the accepted
    // ads, deletes the consumed files and returns how many ads it accepted.
    data.packFiles = AdLoader::listPackFiles(dir);
    const int count = AdLoader::loadAdPacks(data, kNow, kKey);

    EXPECT_EQ(count, c.accepted.size());
    EXPECT_EQ(ids(data.adList, "ID_AD"), c.accepted);
    EXPECT_EQ(ids(data.adList, "SerNr"), c.serials);
    EXPECT_EQ(left(), c.left);
    // Whatever the delete list held on entry, a reload leaves it at {0}.
    EXPECT_EQ(data.deleteIds, QList<qint32>{0});

    // The store holds exactly the accepted ads, in their order.
    AdData again;
    again.workDir = dir;
    // A second load that finds only the store must yield the same ids, which shows Rap.syb was
    // rewritten with exactly the accepted list.
    again.packFiles = AdLoader::listPackFiles(dir);
    AdLoader::loadAdPacks(again, kNow, kKey);
    EXPECT_EQ(ids(again.adList, "ID_AD"), c.accepted);
}

// NewPackReplacesStoredVersion: neu.apk's ad 5 with serial 2 replaces the stored serial 1 and
// comes first. IdTableDropsStoredAdOnly: table {9} drops the stored ad 9 but not b.ad's ad 9 with
// serial 4. A table holding only -1 drops the whole store. An empty table leaves the delete list
// {17} in force. When every ad has expired the store file itself is deleted. A lower part wins
// within a pack and the first name wins across packs. Extensions match in any case, and unrelated
// files stay.
INSTANTIATE_TEST_SUITE_P(
    Folder, AdReload,
    ::testing::Values(
        ReloadCase{"StoreOnly_ExpiredDropped",
                   {{"Rap.syb", {ad(1), endingOn(2, QDate(2026, 6, 14))}}},
                   {0}, {1}, {1}, {"Rap.syb"}},
        ReloadCase{"NewPackReplacesStoredVersion",
                   {{"neu.apk", {ad(5, 2)}}, {"Rap.syb", {ad(5, 1), ad(6)}}},
                   {0}, {5, 6}, {2, 1}, {"Rap.syb"}},
        ReloadCase{"IdTableDropsStoredAdOnly",
                   {{"a.apk", {ad(3)}, QList<qint32>{9}}, {"b.ad", {ad(9, 4)}}, {"Rap.syb", {ad(9), ad(4)}}},
                   {0}, {3, 9, 4}, {1, 4, 1}, {"Rap.syb"}},
        ReloadCase{"IdTableMinusOneDropsWholeStore",
                   {{"a.apk", {ad(6)}, QList<qint32>{-1}}, {"Rap.syb", {ad(1), ad(2)}}},
                   {0}, {6}, {1}, {"Rap.syb"}},
        ReloadCase{"IdTableOfNoIdsKeepsDeleteList",
                   {{"a.apk", {ad(6)}, QList<qint32>{}}, {"Rap.syb", {ad(17), ad(18)}}},
                   {17}, {6, 18}, {1, 1}, {"Rap.syb"}},
        ReloadCase{"DeleteListFromDefinitionFile",
                   {{"Rap.syb", {ad(17), ad(18), ad(23)}}},
                   {17, 23}, {18}, {1}, {"Rap.syb"}},
        ReloadCase{"AllExpired_StoreDeleted",
                   {{"Rap.syb", {endingOn(1, QDate(2020, 1, 1))}}, {"x.apk", {withoutEnd(2)}}},
                   {0}, {}, {}, {}},
        ReloadCase{"LastDayToday_Accepted", {{"x.apk", {endingOn(1, QDate(2026, 6, 15))}}}, {0}, {1}, {1},
                   {"Rap.syb"}},
        ReloadCase{"SameIdTwiceInOnePack_LowerPartWins", {{"x.apk", {ad(7, 1), ad(7, 2)}}}, {0}, {7}, {1},
                   {"Rap.syb"}},
        ReloadCase{"PacksInNameOrder_FirstNameWins",
                   {{"b.apk", {ad(5, 2)}}, {"a.apk", {ad(5, 1)}}}, {0}, {5}, {1}, {"Rap.syb"}},
        ReloadCase{"ExtensionsInAnyCase",
                   {{"NEU.APK", {ad(1)}}, {"Einzel.AD", {ad(2)}}, {"alt.SYB", {ad(3)}}},
                   {0}, {1, 2, 3}, {1, 1, 1}, {"Rap.syb", "alt.SYB"}},
        ReloadCase{"OtherFilesStay",
                   {{"x.apk", {ad(1)}}, {"x.apk.part", {ad(2)}}}, {0}, {1}, {1}, {"Rap.syb", "x.apk.part"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sixty-four bytes that do not decrypt, and a .ad that was never encrypted, yield no ads. Both are
// still deleted, and only the store's ad 1 is counted.
TEST_F(AdReload, CorruptPack_YieldsNoAdsAndIsStillConsumed)
{
    write({"Rap.syb", {ad(1)}});
    fvtest::writeBytes(dir + "kaputt.apk", QByteArray(64, '\x5a'));
    fvtest::writeBytes(dir + "kaputt.ad", QByteArray("nicht verschluesselt"));
    AdData data;
    data.workDir = dir;
    data.packFiles = AdLoader::listPackFiles(dir);
    EXPECT_EQ(AdLoader::loadAdPacks(data, kNow, kKey), 1);
    EXPECT_EQ(left(), QStringList{"Rap.syb"});
}

TEST_F(AdReload, IdTableThatDoesNotFit_PackUnreadableAndDeleteListKept)
{
    // The table claims five ids but holds bytes for one, so the whole pack is unreadable and its
    // ad 8 never arrives.
    const QByteArray table = fvtest::le32(5) + fvtest::le32(1);
    const QByteArray plain = fvtest::serialBytes("AdPackClient002", {table, ad(8).container(kKey)});
    fvtest::writeBytes(dir + "x.apk", fvtest::encryptBytes(plain, kKey));
    write({"Rap.syb", {ad(1), ad(17)}});
    AdData data;
    data.workDir = dir;
    data.deleteIds = {17};
    data.packFiles = AdLoader::listPackFiles(dir);
    AdLoader::loadAdPacks(data, kNow, kKey);
    // The unreadable pack's table cannot override the delete list {17}, so stored ad 17 is still
    // dropped and only ad 1 remains.
    EXPECT_EQ(ids(data.adList, "ID_AD"), QList<qint32>{1});
}

TEST_F(AdReload, AdWithoutBannerPart_LoadsWithoutBannerFile)
{
    TestAd withBanner = ad(1);
    // The banner bytes are written to a file. Its name goes into the record's BannerFileName and
    // into data.tempFiles, the list the test expects to hold exactly that file.
    withBanner.banner = QByteArray("BANNER");
    write({"x.apk", {withBanner, ad(2)}});
    AdData data;
    data.workDir = dir;
    data.packFiles = AdLoader::listPackFiles(dir);
    AdLoader::loadAdPacks(data, kNow, kKey);
    ASSERT_EQ(data.adList.size(), 2);
    const QString banner = AdRecords::toText(AdRecords::value(data.adList[0], QStringLiteral("BannerFileName")));
    EXPECT_EQ(fvtest::readBytes(banner), QByteArray("BANNER"));
    // Ad 2 has no banner part, so it gets no BannerFileName and adds nothing to tempFiles.
    EXPECT_FALSE(AdRecords::has(data.adList[1], QStringLiteral("BannerFileName")));
    EXPECT_EQ(data.tempFiles, QStringList{banner});
}

TEST_F(AdReload, StoreIsPackOfTheContainersAsTheyCame)
{
    // b.ad holds this exact container, so the store can be compared byte for byte with what
    // arrived.
    const QByteArray single = ad(2).container(kKey);
    fvtest::writeBytes(dir + "b.ad", single);
    write({"a.apk", {ad(1)}});
    AdData data;
    data.workDir = dir;
    data.packFiles = AdLoader::listPackFiles(dir);
    AdLoader::loadAdPacks(data, kNow, kKey);
    const auto plain = AdPack::decrypt(fvtest::readBytes(dir + "Rap.syb"), kKey);
    ASSERT_TRUE(plain.has_value());
    const auto serial = AdPack::parseSerial(*plain);
    ASSERT_TRUE(serial.has_value());
    // The store is a version 1 pack, so it has no id table. Its parts are the encrypted containers
    // as received, with a.apk's ad first by name order and b.ad's bytes unchanged as the second
    // part.
    EXPECT_EQ(serial->header, QByteArray("AdPackClient001"));
    ASSERT_EQ(serial->parts.size(), 2);
    EXPECT_EQ(serial->parts[1], single);
}

TEST_F(AdReload, StoreWriteFails_OldStoreKeptAndNewPackWaits)
{
    write({"Rap.syb", {ad(1)}});
    write({"neu.apk", {ad(2)}});
    const QByteArray before = fvtest::readBytes(dir + "Rap.syb");
    AdData data;
    data.workDir = dir;
    data.packFiles = AdLoader::listPackFiles(dir);
    {
        // While writes fail, the store cannot be written. The reload still returns both ads for
        // this session.
        platform::ScopedWriteFailure full(10);
        EXPECT_EQ(AdLoader::loadAdPacks(data, kNow, kKey), 2);
    }
    // The failed write leaves the old store bytes in place. neu.apk is not deleted, so the next
    // reload picks it up again.
    EXPECT_EQ(fvtest::readBytes(dir + "Rap.syb"), before);
    EXPECT_EQ(left(), (QStringList{"Rap.syb", "neu.apk"}));

    data.packFiles = AdLoader::listPackFiles(dir);
    // With writes working again the same pack is consumed and the store rewritten, which leaves
    // only Rap.syb.
    EXPECT_EQ(AdLoader::loadAdPacks(data, kNow, kKey), 2);
    EXPECT_EQ(left(), QStringList{"Rap.syb"});
}

TEST_F(AdReload, NoWorkFolder_NothingListed)
{
    write({"x.apk", {ad(1)}});
    // Both an empty folder path and a missing folder list nothing, even though dir holds a pack.
    EXPECT_TRUE(AdLoader::listPackFiles(QString()).isEmpty());
    EXPECT_TRUE(AdLoader::listPackFiles(dir + "fehlt/").isEmpty());
}

// Another member of the folder's group puts an entry of another kind at a
// pack's or the store's name: a reload that finds no ads of its own leaves
// it there, and the file a link points at stays as it was.
struct PlantedInFolder {
    const char* name;
    fvtest::Planted kind;
    const char* at;
};

class AdReloadPlanted : public AdFolder, public ::testing::WithParamInterface<PlantedInFolder> {};

TEST_P(AdReloadPlanted, LeavesTheEntryAndWhatItPointsAt)
{
    const PlantedInFolder& c = GetParam();
    // A file outside the work folder that a planted link can point at. changes() reports any
    // change made to it.
    const fvtest::Victim victim = fvtest::Victim::make(path(QStringLiteral("fremd/pack.apk")));
    const QString planted = dir + QLatin1String(c.at);
    ASSERT_TRUE(fvtest::plant(c.kind, planted, victim.path, path(QStringLiteral("fremd/neu"))));
    struct stat before {};
    // lstat records the entry itself rather than what a link points at. The same inode afterwards
    // shows the entry was neither removed nor replaced.
    ASSERT_EQ(::lstat(QFile::encodeName(planted).constData(), &before), 0);
    // An expired pack, so the reload accepts no ads. That is the case in which the store name
    // would otherwise be removed.
    write({"alt.apk", {endingOn(1, QDate(2020, 1, 1))}});

    AdData data;
    data.workDir = dir;
    data.packFiles = AdLoader::listPackFiles(dir);
    EXPECT_EQ(AdLoader::loadAdPacks(data, kNow, kKey), 0);

    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(planted).constData(), &after), 0) << "the planted entry was removed";
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(victim.changes(), "");
    // The ordinary expired pack is still consumed even though the planted entry stays.
    EXPECT_FALSE(QFileInfo::exists(dir + "alt.apk"));
}

// Links under a pack name and under the store name, and a pipe and a folder under the store name.
INSTANTIATE_TEST_SUITE_P(
    Folder, AdReloadPlanted,
    ::testing::Values(PlantedInFolder {"LinkAsPack", fvtest::Planted::LinkToVictim, "x.apk"},
                      PlantedInFolder {"LinkAsStore", fvtest::Planted::LinkToVictim, "Rap.syb"},
                      PlantedInFolder {"PipeAsStore", fvtest::Planted::Pipe, "Rap.syb"},
                      PlantedInFolder {"FolderAsStore", fvtest::Planted::Folder, "Rap.syb"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace ad_pack_test
