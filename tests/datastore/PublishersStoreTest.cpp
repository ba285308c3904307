/*
 * Tests the publishers store: parsing server lines into the global Verlage list, looking records
 * up, saving and loading them through an encrypted container of data collections, building the
 * publisher menu, and listing the local form files of the current issuer. The tests share global
 * state: Verlage, LocalForms and IssuerNumber are set before a call and checked after it, and
 * prompt() records each message box shown. Files are written into the fixture's folder as plain or
 * encrypted bytes, and the load is then called on them. The later tables feed it broken, planted
 * or unreadable files and check that nothing is taken over or replaced.
 */
#include "DataStoreFixture.h"

#include "datastore/BinaryRecord.h"
#include "datastore/clsDataCollection.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/Folders.h"
#include "platform/RuntimeError.h"
#include "support/FileAge.h"
#include "support/PlainUser.h"
#include "support/PlantedEntries.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace publishers_store_test {

namespace {

using fvtest::DataStoreTest;
namespace F = modFileOperations;

// Only the id and Name1 are set; every other field keeps its default, so comparisons with loaded
// records also check that those defaults come back unchanged.
VerlagRecord verlag(qint32 id, const QString& name)
{
    VerlagRecord r;
    r.VerlagID = id;
    r.Name1 = name;
    return r;
}

// Name and text follow from the form number: formHeader(10, 5) gives "Formular 10" and "Text 10",
// the texts the update notice quotes.
FormFileHeader formHeader(qint32 formId, qint32 publisherId, qint32 version = 1)
{
    FormFileHeader h;
    h.FormId = formId;
    h.PublisherId = publisherId;
    h.Version = version;
    h.FormName = QStringLiteral("Formular %1").arg(formId);
    h.FormText = QStringLiteral("Text %1").arg(formId);
    return h;
}

// Builds a form file as two length-prefixed blocks: the first holds the header record, and the
// second holds eight 'e' bytes.
QByteArray formFileBytes(const FormFileHeader& header)
{
    const QByteArray block = fvtest::bytesOf([&](QIODevice& d) {
        BinaryRecord::Writer w(d);
        FormFileRecords::write(w, header);
        // Versions below 1 also carry an empty save-info record, so formHeader(12, -3, -2) and
        // formHeader(10, 5, -2) take this branch.
        if (header.Version < 1)
            FormFileRecords::write(w, FormFileSaveInfo());
    });
    return fvtest::bytesOf([&](QIODevice& d) {
        BinaryRecord::Writer w(d);
        // The prefix is the block's byte count as an int32, written before the bytes themselves.
        w.writeInt32(static_cast<qint32>(block.size()));
        w.writeBytes(block);
        w.writeInt32(8);
        w.writeBytes(QByteArray(8, 'e'));
    });
}

// Fixture for the publishers file; its helpers build containers by hand, so that a test can write
// exactly the file it wants the load to meet.
class PublishersStoreTest : public DataStoreTest {
public:
    /// A publishers file whose plain content is built from these collections.
    void writeContainer(const QList<clsDataCollection>& parts, const QString& header = VerlageHeader,
                        const QString& key = fvtest::kStoreFileKey) const
    {
        // The plain container is removed first because FilesCombineSerial appends; without this, a
        // second call would add parts to the first call's container.
        const QString plain = path(QStringLiteral("container.plain"));
        QFile::remove(plain);
        // Each collection is saved to the same scratch part file and then appended, so the parts
        // keep the order of the list.
        for (const clsDataCollection& part : parts) {
            const QString partFile = path(QStringLiteral("part.plain"));
            ASSERT_EQ(part.Save(partFile), 0);
            ASSERT_EQ(FVF().FilesCombineSerial(partFile, plain, header), 0);
        }
        // Only the finished plain container is encrypted, and with the given key, so a test can
        // pass a wrong key or header on purpose.
        writeEncrypted(file(), readFile(plain), key);
    }
    // Wraps one record in a collection through addTo; the broken-part cases remove a key from such
    // a collection.
    static clsDataCollection collectionOf(const VerlagRecord& r, bool withExtra4 = true)
    {
        clsDataCollection c;
        r.addTo(c, withExtra4);
        return c;
    }
    // Public so that the parameter lambdas of the bad-file table, which only get a test reference,
    // can make scratch paths.
    QString scratch(const QString& name) const { return path(name); }

protected:
    static QString file() { return VerlageFile(); }
    // Form files go into the Formulare folder under DataPath, the folder that the form listing
    // reads.
    static QString formFile(const QString& name) { return DataPath + QStringLiteral("/Formulare/") + name; }
};

// Name2 loses its spaces but PhoneSales keeps " 030 1234 " as sent. The list starts with one empty
// record, which the new number takes.
TEST_F(PublishersStoreTest, ParseServerLine_TrimsEveryFieldButTheSalesPhone)
{
    Verlage = {VerlagRecord()};
    // The return value is the index of the record written: 0, because the only record was the
    // empty one.
    EXPECT_EQ(F::ParseVerlagRecord(QStringLiteral("123;Muster Verlag; Zeile 2 ;;;;;;;;; 030 1234 ;;;")), 0);
    VerlagRecord expected = verlag(123, QStringLiteral("Muster Verlag"));
    expected.Name2 = QStringLiteral("Zeile 2");
    expected.PhoneSales = QStringLiteral(" 030 1234 ");
    EXPECT_EQ(Verlage, QList<VerlagRecord>{expected});
}

TEST_F(PublishersStoreTest, ParseServerLine_FieldsInServerOrder)
{
    Verlage.clear();
    // Fifteen fields: the number, then the fourteen text fields in the order checked below.
    F::ParseVerlagRecord(QStringLiteral("7;n1;n2;n3;a1;a2;a3;a4;mail;extra;tel;vertrieb;fax;faxv;web"));
    ASSERT_EQ(Verlage.size(), 1);
    const VerlagRecord& r = Verlage.at(0);
    EXPECT_EQ((QStringList{r.Name1, r.Name2, r.Name3, r.Address1, r.Address2, r.Address3, r.Address4, r.EMail,
                           r.ExtraText, r.PhoneMain, r.PhoneSales, r.FaxMain, r.FaxSales, r.WebAddress}),
              (QStringList{"n1", "n2", "n3", "a1", "a2", "a3", "a4", "mail", "extra", "tel", "vertrieb", "fax",
                           "faxv", "web"}));
}

// Worked indexes: the list is [5, empty, 6]. "5;Neu" updates index 0 and keeps Extra1. "8;Acht"
// takes the empty record at 1. "9;Neun" finds no free record and is appended at 3. "abc" has no
// number, gets id 0, and is appended at 4, making five records.
TEST_F(PublishersStoreTest, ParseServerLine_SameNumberUpdatesInPlaceNewOneTakesAFreeRecord)
{
    VerlagRecord kept = verlag(5, QStringLiteral("Alt"));
    kept.Extra1 = 99;
    Verlage = {kept, VerlagRecord(), verlag(6, QStringLiteral("Sechs"))};
    EXPECT_EQ(F::ParseVerlagRecord(QStringLiteral("5;Neu")), 0);
    EXPECT_EQ(Verlage.at(0).Name1, QStringLiteral("Neu"));
    EXPECT_EQ(Verlage.at(0).Extra1, 99) << "the fields the server does not send stay";
    EXPECT_EQ(F::ParseVerlagRecord(QStringLiteral("8;Acht")), 1);
    EXPECT_EQ(F::ParseVerlagRecord(QStringLiteral("9;Neun")), 3);
    EXPECT_EQ(F::ParseVerlagRecord(QStringLiteral("abc;Ohne Nummer")), 4);
    EXPECT_EQ(Verlage.at(4).VerlagID, 0);
    EXPECT_EQ(Verlage.size(), 5);
}

// With duplicate ids the two lookups disagree: FindVerlagIndex gives the last match (2), while
// GetVerlagName gives the first match's name ("A"). Unknown ids give -1 or an empty string.
TEST_F(PublishersStoreTest, FindAndName)
{
    Verlage = {verlag(5, QStringLiteral("A")), verlag(6, QStringLiteral("B")), verlag(5, QStringLiteral("C"))};
    EXPECT_EQ(modFileOperationsPart2::FindVerlagIndex(5), 2);
    EXPECT_EQ(modFileOperationsPart2::FindVerlagIndex(7), -1);
    EXPECT_EQ(F::GetVerlagName(5), QStringLiteral("A"));
    EXPECT_EQ(F::GetVerlagName(7), QString());
    Verlage.clear();
    // On an empty list even id 0, the default id, is not found.
    EXPECT_EQ(modFileOperationsPart2::FindVerlagIndex(0), -1);
}

// Round trip of three records: Extra4 is written into the file but reads back as 0, and the other
// fields, including the date and the umlaut name, come back equal.
TEST_F(PublishersStoreTest, SaveThreeLoadThree_Extra4ReadsBackAsZero)
{
    VerlagRecord a = verlag(1, QStringLiteral("A"));
    a.Extra4 = 12;
    a.Extra1 = 3;
    a.ExtraFlag = true;
    a.ExtraDate = BinaryRecord::fromOleDate(45000.25);
    a.WebAddress = QStringLiteral("https://verlag.example");
    Verlage = {a, verlag(2, QStringLiteral("B")), verlag(3, QStringLiteral("Größe"))};
    const QList<VerlagRecord> saved = Verlage;
    F::SaveVerlage();

    const QString plain = path(QStringLiteral("saved.plain"));
    // The decrypted plain bytes go to a scratch file so the serial-file functions can inspect the
    // container.
    fvtest::writeBytes(plain, decrypted(file()));
    EXPECT_EQ(FVF().FilesInSerialGetHeader(plain), VerlageHeader);
    ASSERT_EQ(FVF().FilesInSerialCount(plain), 3);
    const QString part = path(QStringLiteral("part1.plain"));
    // Part numbers start at 1; this extracts record A.
    ASSERT_EQ(FVF().FileExtractSerial(plain, 1, part), 0);
    clsDataCollection first;
    first.Load(part);
    ASSERT_EQ(first.count(), 22);
    // Positions are 1-based and the keys are "0" to "21" in order: Key(1) is "0" and Key(22) is
    // "21".
    for (qint32 i = 1; i <= 22; ++i)
        EXPECT_EQ(first.Key(i), QString::number(i - 1));
    // Key "21" holds Extra4 as a qint16, the value that loading then drops.
    EXPECT_EQ(first.Item(QStringLiteral("21"), true).value<qint16>(), 12);

    Verlage.clear();
    // The load returns the menu for the window and whether the forms list changed, besides filling
    // Verlage.
    const F::LoadedPublishers loaded = F::LoadVerlage(FormFileHeader());
    QList<VerlagRecord> expected = saved;
    expected[0].Extra4 = 0;
    EXPECT_EQ(Verlage, expected);
    ASSERT_EQ(loaded.menu.size(), 3) << "the window gets the menu of the records loaded";
    EXPECT_EQ(loaded.menu.at(2).caption, QStringLiteral("&3 Größe"));
    EXPECT_EQ(loaded.menu.at(2).tag, QStringLiteral("3"));
    EXPECT_TRUE(loaded.formsChanged);
    EXPECT_TRUE(prompt().shown().isEmpty());
}

// With no file the load writes one holding a single empty record and loads it, so the menu has one
// caption, "&1 ", with an empty name. LocalForms holds one default entry.
TEST_F(PublishersStoreTest, MissingFile_WritesOneEmptyRecordAndLoadsIt)
{
    const F::LoadedPublishers loaded = F::LoadVerlage(FormFileHeader());
    EXPECT_EQ(Verlage, QList<VerlagRecord>{VerlagRecord()});
    EXPECT_TRUE(QFileInfo::exists(file()));
    EXPECT_EQ(LocalForms, QList<LocalFormEntry>{LocalFormEntry()});
    ASSERT_EQ(loaded.menu.size(), 1);
    EXPECT_EQ(loaded.menu.at(0).caption, QStringLiteral("&1 "));
    EXPECT_TRUE(loaded.formsChanged);
}

// Captions are "&" plus the 1-based position, a space and Name1; the tag is the publisher id as
// text, not the position.
TEST_F(PublishersStoreTest, Menu_OneEntryPerPublisher)
{
    Verlage = {verlag(11, QStringLiteral("A")), verlag(12, QStringLiteral("B"))};
    const QList<VerlagMenuEntry> menu = F::VerlagMenuEntries();
    ASSERT_EQ(menu.size(), 2);
    EXPECT_EQ(menu.at(0).caption, QStringLiteral("&1 A"));
    EXPECT_EQ(menu.at(1).caption, QStringLiteral("&2 B"));
    EXPECT_EQ(menu.at(1).tag, QStringLiteral("12"));
    EXPECT_TRUE(menu.at(1).visible);
    EXPECT_TRUE(menu.at(1).enabled);
}

// One row of the issuer table: name labels the instance, issuer goes into IssuerNumber, and files
// lists the expected LocalForms file names in order.
struct IssuerCase {
    const char* name;
    qint32 issuer;
    QStringList files;
};

class LocalFormsTest : public PublishersStoreTest, public ::testing::WithParamInterface<IssuerCase> {};

TEST_P(LocalFormsTest, TakesTheFormsOfTheCurrentIssuer)
{
    // Five files: 10 and 13 for publisher 5 (13 with an upper-case extension), 11 for 6, 12 for -3
    // with version -2, and 14 with a .pdf extension.
    fvtest::writeBytes(formFile(QStringLiteral("10.fvf")), formFileBytes(formHeader(10, 5)));
    fvtest::writeBytes(formFile(QStringLiteral("11.fvf")), formFileBytes(formHeader(11, 6)));
    fvtest::writeBytes(formFile(QStringLiteral("12.fvf")), formFileBytes(formHeader(12, -3, -2)));
    fvtest::writeBytes(formFile(QStringLiteral("13.FVF")), formFileBytes(formHeader(13, 5)));
    fvtest::writeBytes(formFile(QStringLiteral("14.pdf")), formFileBytes(formHeader(14, 5)));
    IssuerNumber = GetParam().issuer;
    F::NotifyLoadedFormUpdated(FormFileHeader());
    QStringList files;
    for (const LocalFormEntry& entry : LocalForms)
        files.append(QFileInfo(entry.FilePath).fileName());
    // Per the table, issuer 5 gets 10.fvf and 13.FVF but not 14.pdf, and issuer 9 gets one entry
    // with an empty path, as when no form matches.
    EXPECT_EQ(files, GetParam().files);
    // The header is checked only when a file was found; its FormId must equal the number before
    // the dot of the first expected name, 10 for issuer 5.
    if (!LocalForms.at(0).FilePath.isEmpty()) {
        EXPECT_EQ(LocalForms.at(0).Header.FormId, GetParam().files.at(0).section(QLatin1Char('.'), 0, 0).toInt());
    }
}

// The last argument names each instance after its case, for example
// Table/LocalFormsTest.IssuerFive.
INSTANTIATE_TEST_SUITE_P(Table, LocalFormsTest,
                         ::testing::Values(IssuerCase{"IssuerFive", 5, {"10.fvf", "13.FVF"}},
                                           IssuerCase{"NoIssuer", -1, {"12.fvf"}},
                                           IssuerCase{"IssuerWithoutForms", 9, {""}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another user of a shared data folder puts a link to a form file of the
// user's in the forms folder, or the forms folder's place: only the folder's
// own forms are listed.
struct PlantedFormsCase {
    const char* name;
    // True makes the whole Formulare folder a link to the other folder; false keeps a real folder
    // and plants one linked form inside it.
    bool folderIsALink;
};

class PlantedLocalForms : public PublishersStoreTest, public ::testing::WithParamInterface<PlantedFormsCase> {};

TEST_P(PlantedLocalForms, ListsOnlyTheFoldersOwnForms)
{
    platform::Folders::setDataFolder(DataPath, true);
    IssuerNumber = 5;
    const QString other = path(QStringLiteral("home/Formulare"));
    // The victim, 20.fvf for publisher 5, lies outside the data folder and would match
    // IssuerNumber 5, so following the link would list it.
    const fvtest::Victim victim = fvtest::Victim::make(other + QStringLiteral("/20.fvf"), formFileBytes(formHeader(20, 5)));
    if (GetParam().folderIsALink) {
        // The real folder is removed first, because symlink fails when its target name already
        // exists.
        ASSERT_TRUE(QDir(formFile(QString())).removeRecursively());
        ASSERT_EQ(::symlink(QFile::encodeName(other).constData(),
                            QFile::encodeName(DataPath + QStringLiteral("/Formulare")).constData()),
                  0);
    } else {
        fvtest::writeBytes(formFile(QStringLiteral("10.fvf")), formFileBytes(formHeader(10, 5)));
        ASSERT_TRUE(fvtest::plant(fvtest::Planted::LinkToVictim, formFile(QStringLiteral("20.fvf")), victim.path,
                                  QString()));
    }

    F::NotifyLoadedFormUpdated(FormFileHeader());

    QStringList files;
    for (const LocalFormEntry& entry : LocalForms)
        files.append(QFileInfo(entry.FilePath).fileName());
    // Through a linked folder nothing is listed, which leaves one empty entry as for an issuer
    // without forms; in a real folder only 10.fvf is listed. An empty changes() means the victim
    // file was left as it was.
    EXPECT_EQ(files, GetParam().folderIsALink ? QStringList {QString()} : QStringList {QStringLiteral("10.fvf")});
    EXPECT_EQ(victim.changes(), "");
}

INSTANTIATE_TEST_SUITE_P(Places, PlantedLocalForms,
                         ::testing::Values(PlantedFormsCase {"LinkToAFormOfTheUsers", false},
                                           PlantedFormsCase {"FormsFolderIsALink", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The names a start read are taken again only while the forms folder is the
// one they were read of, with no entry made, renamed or removed since: a form
// the start's own forms update brought is listed.
enum class FolderChange { None,
                          // None leaves the folder alone; each other value changes it after the
                          // names were read, and then the listing has to read it again.
                          FormAdded,
                          FormRenamed,
                          FolderReplaced };

struct ListedCase {
    const char* name;
    FolderChange change;
    QStringList files;
};

class ListedAtStart : public PublishersStoreTest, public ::testing::WithParamInterface<ListedCase> {};

TEST_P(ListedAtStart, AreTakenOnlyWhileTheFolderStaysAsItWas)
{
    IssuerNumber = 5;
    fvtest::writeBytes(formFile(QStringLiteral("10.fvf")), formFileBytes(formHeader(10, 5)));
    fvtest::writeBytes(formFile(QStringLiteral("11.fvf")), formFileBytes(formHeader(11, 5)));
    // Last changed a while ago: a change now gives it another time also where
    // the file system keeps its times to a tick of some milliseconds.
    ASSERT_TRUE(fvtest::makeOlder(F::FormsFolder(), 60));
    F::FormFileNames listed = F::FormFileNames::of(F::FormsFolder());
    ASSERT_EQ(listed.names, (QStringList {QStringLiteral("10.fvf"), QStringLiteral("11.fvf")}));
    // What is taken shows: names taken as they were read leave 11 out.
    listed.names.removeAll(QStringLiteral("11.fvf"));
    switch (GetParam().change) {
    case FolderChange::None:
        break;
    case FolderChange::FormAdded:
        fvtest::writeBytes(formFile(QStringLiteral("12.fvf")), formFileBytes(formHeader(12, 5)));
        break;
    case FolderChange::FormRenamed:
        ASSERT_TRUE(QFile::rename(formFile(QStringLiteral("11.fvf")), formFile(QStringLiteral("15.fvf"))));
        break;
    case FolderChange::FolderReplaced:
        // The replacement holds copies under the same two names, so only the folder itself
        // differs; stillCurrent must still see that and reject the names.
        ASSERT_TRUE(QDir().rename(F::FormsFolder(), path(QStringLiteral("alt"))));
        ASSERT_TRUE(QDir().mkpath(F::FormsFolder()));
        ASSERT_TRUE(QFile::copy(path(QStringLiteral("alt/10.fvf")), formFile(QStringLiteral("10.fvf"))));
        ASSERT_TRUE(QFile::copy(path(QStringLiteral("alt/11.fvf")), formFile(QStringLiteral("11.fvf"))));
        break;
    }
    // Only an untouched folder keeps the stamp current: an added file, a rename or a new folder
    // each make it stale.
    EXPECT_EQ(listed.stillCurrent(), GetParam().change == FolderChange::None);
    // Passing the read names lets the update reuse them while they are current; otherwise it lists
    // the folder again, which yields 11 or 15.
    F::NotifyLoadedFormUpdated(FormFileHeader(), &listed);
    QStringList files;
    for (const LocalFormEntry& entry : LocalForms)
        files.append(QFileInfo(entry.FilePath).fileName());
    EXPECT_EQ(files, GetParam().files);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ListedAtStart,
    ::testing::Values(ListedCase {"Unchanged", FolderChange::None, {"10.fvf"}},
                      ListedCase {"FormAdded", FolderChange::FormAdded, {"10.fvf", "11.fvf", "12.fvf"}},
                      ListedCase {"FormRenamed", FolderChange::FormRenamed, {"10.fvf", "15.fvf"}},
                      ListedCase {"FolderReplaced", FolderChange::FolderReplaced, {"10.fvf", "11.fvf"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing folder gives no names and no stamp, and names without a stamp stay stale even after
// the folder is created.
TEST_F(PublishersStoreTest, NamesOfAFolderThatWasNotThereAreNeverCurrent)
{
    ASSERT_TRUE(QDir(F::FormsFolder()).removeRecursively());
    const F::FormFileNames listed = F::FormFileNames::of(F::FormsFolder());
    EXPECT_TRUE(listed.names.isEmpty());
    EXPECT_FALSE(listed.stamp.has_value());
    ASSERT_TRUE(QDir().mkpath(F::FormsFolder()));
    EXPECT_FALSE(listed.stillCurrent());
}

// 11 is cut to 30 bytes, 12 is two bytes, and 13 has FormId -2; each is skipped without a message,
// and 10 and 14 stay in folder order.
TEST_F(PublishersStoreTest, UnreadableFormFiles_AreLeftOutAndTheOthersStay)
{
    IssuerNumber = 5;
    fvtest::writeBytes(formFile(QStringLiteral("10.fvf")), formFileBytes(formHeader(10, 5)));
    fvtest::writeBytes(formFile(QStringLiteral("11.fvf")), formFileBytes(formHeader(11, 5)).left(30));
    fvtest::writeBytes(formFile(QStringLiteral("12.fvf")), QByteArray("ab"));
    fvtest::writeBytes(formFile(QStringLiteral("13.fvf")), formFileBytes(formHeader(-2, 5)));
    fvtest::writeBytes(formFile(QStringLiteral("14.fvf")), formFileBytes(formHeader(14, 5)));
    F::NotifyLoadedFormUpdated(FormFileHeader());
    ASSERT_EQ(LocalForms.size(), 2);
    EXPECT_EQ(LocalForms.at(0).Header, formHeader(10, 5));
    EXPECT_EQ(LocalForms.at(1).Header, formHeader(14, 5));
    EXPECT_EQ(LocalForms.at(1).FilePath, formFile(QStringLiteral("14.fvf")));
    EXPECT_TRUE(prompt().shown().isEmpty());
}

// The open form 10 has version -2 while the folder holds version 3, so one notice is shown quoting
// its FormName and FormText. Form 11 at version 9 is not the open form and gives no notice.
TEST_F(PublishersStoreTest, OpenFormWithNewerLocalVersion_IsAnnounced)
{
    IssuerNumber = 5;
    fvtest::writeBytes(formFile(QStringLiteral("10.fvf")), formFileBytes(formHeader(10, 5, 3)));
    fvtest::writeBytes(formFile(QStringLiteral("11.fvf")), formFileBytes(formHeader(11, 5, 9)));
    F::NotifyLoadedFormUpdated(formHeader(10, 5, -2));
    ASSERT_EQ(prompt().shown().size(), 1);
    const platform::PromptRequest& box = prompt().shown().at(0);
    EXPECT_EQ(box.title, QStringLiteral("Hinweis zur Aktualisierung"));
    EXPECT_EQ(box.icon(), platform::vbInformation);
    EXPECT_EQ(box.text, QStringLiteral("Sie haben zur Zeit das folgende Formular geladen:\r\n\r\nFormular 10\r\n\"Text 10\"\r\n\r\n"
                                       "Dieses Formular liegt in einer aktuelleren Form vor. Die aktualisierte Version steht "
                                       "Ihnen jedoch erst nach einem erneuten Aufruf des Formulars aus der Formularliste zur "
                                       "Verfügung."));
    // Opening version 3, equal to the local one, adds no second notice.
    F::NotifyLoadedFormUpdated(formHeader(10, 5, 3));
    EXPECT_EQ(prompt().shown().size(), 1) << "the same version is no update";
}

// --- files that must not be taken over -----------------------------------------

class BadVerlageTest;

// One bad publishers file: write puts it in place through the test object before the load runs.
struct BadVerlage {
    const char* name;
    std::function<void(BadVerlageTest&)> write;
};

// The fixed seed 3 gives the same bytes each run; the table asks for 8 * 30 = 240 of them.
QByteArray randomBytes(qsizetype size)
{
    QRandomGenerator random(3);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random.bounded(256));
    return bytes;
}

class BadVerlageTest : public PublishersStoreTest, public ::testing::WithParamInterface<BadVerlage> {
public:
    void writePlain(const QByteArray& plain, const QString& key = fvtest::kStoreFileKey) { writeEncrypted(file(), plain, key); }
    // Writes a valid two-record container and returns its plain bytes, so cases can cut, extend or
    // re-encrypt them.
    QByteArray twoParts()
    {
        writeContainer({collectionOf(verlag(1, QStringLiteral("A"))), collectionOf(verlag(2, QStringLiteral("B")))});
        return decrypted(file());
    }
};

// For each bad file the load must raise an error, leave Verlage and LocalForms as they were,
// return an empty menu, keep a byte-equal copy beside the file, and show one critical message
// naming that copy.
TEST_P(BadVerlageTest, IsKeptBesideAndTablesStayAsBefore)
{
    IssuerNumber = 5;
    GetParam().write(*this);
    const QByteArray original = readFile(file());
    const QList<VerlagRecord> before = {verlag(77, QStringLiteral("Vorher"))};
    const QList<LocalFormEntry> formsBefore = {LocalFormEntry{formHeader(1, 5), QStringLiteral("/vorher.fvf")}};
    Verlage = before;
    LocalForms = formsBefore;
    // A matching form file exists, so an unchanged LocalForms shows that the refused load did not
    // list the forms.
    fvtest::writeBytes(formFile(QStringLiteral("10.fvf")), formFileBytes(formHeader(10, 5)));

    F::LoadedPublishers loaded;
    // Only the state after the error is checked here; its value is not.
    const int error = fvtest::runtimeErrorOf([&loaded] { loaded = F::LoadVerlage(FormFileHeader()); });
    (void)error;

    EXPECT_EQ(Verlage, before);
    EXPECT_EQ(LocalForms, formsBefore);
    EXPECT_TRUE(loaded.menu.isEmpty());
    EXPECT_FALSE(loaded.formsChanged);
    const QString kept = file() + fvtest::kKeptSuffix;
    EXPECT_EQ(readFile(kept), original);
    ASSERT_EQ(prompt().shown().size(), 1);
    EXPECT_TRUE(prompt().shown().at(0).text.startsWith(QStringLiteral("Verlagsdaten nicht vorhanden.")));
    EXPECT_TRUE(prompt().shown().at(0).text.contains(kept));
    EXPECT_EQ(prompt().shown().at(0).title, QStringLiteral("Kritischer Fehler"));

    // A save after the refusal writes the earlier list; the kept copy must survive it, and loading
    // again yields that list.
    F::SaveVerlage();
    EXPECT_EQ(readFile(kept), original) << "a following save loses nothing of the kept file";
    Verlage.clear();
    (void)F::LoadVerlage(FormFileHeader());
    EXPECT_EQ(Verlage, before);
}

// Empty is a zero-byte file, EmptyPlain encrypts nothing, the truncation cases keep 9 bytes or
// drop the last 5, TrailingBytes adds two, and the others use a wrong key, a foreign header, no
// parts, random bytes or a broken part.
INSTANTIATE_TEST_SUITE_P(
    Table, BadVerlageTest,
    ::testing::Values(
        BadVerlage{"Empty", [](BadVerlageTest&) { fvtest::writeBytes(VerlageFile(), QByteArray()); }},
        BadVerlage{"EmptyPlain", [](BadVerlageTest& t) { t.writePlain(QByteArray()); }},
        BadVerlage{"TruncatedInHead", [](BadVerlageTest& t) { t.writePlain(t.twoParts().left(9)); }},
        BadVerlage{"TruncatedInPart", [](BadVerlageTest& t) { t.writePlain(t.twoParts().chopped(5)); }},
        BadVerlage{"TrailingBytes", [](BadVerlageTest& t) { t.writePlain(t.twoParts() + "xy"); }},
        BadVerlage{"WrongKey",
                   [](BadVerlageTest& t) { t.writePlain(t.twoParts(), QStringLiteral("AnotherKey-0123456789x")); }},
        BadVerlage{"ForeignHeader",
                   [](BadVerlageTest& t) {
                       t.writeContainer({PublishersStoreTest::collectionOf(verlag(1, QStringLiteral("A")))},
                                        QStringLiteral("QMB01"));
                   }},
        BadVerlage{"NoParts",
                   [](BadVerlageTest& t) {
                       // A container with the right header but no parts: the header's length, its
                       // ten characters, then a count of zero.
                       t.writePlain(fvtest::bytesOf([](QIODevice& d) {
                           BinaryRecord::Writer w(d);
                           w.writeInt32(10);
                           w.writeBytes("Verlage001");
                           w.writeInt32(0);
                       }));
                   }},
        BadVerlage{"RandomBytes", [](BadVerlageTest&) { fvtest::writeBytes(VerlageFile(), randomBytes(8 * 30)); }},
        BadVerlage{"PartWithoutKey7",
                   [](BadVerlageTest& t) {
                       // Key "7" is removed from the second part only, so the first part is whole
                       // and the failure comes from a later part.
                       clsDataCollection broken = PublishersStoreTest::collectionOf(verlag(2, QStringLiteral("B")));
                       broken.Remove(QStringLiteral("7"), true);
                       t.writeContainer({PublishersStoreTest::collectionOf(verlag(1, QStringLiteral("A"))), broken});
                   }},
        BadVerlage{"PartNotACollection",
                   [](BadVerlageTest& t) {
                       // The part is plain text rather than a saved collection, combined under the
                       // right header so that only the part is wrong.
                       const QString plain = t.scratch(QStringLiteral("c.plain"));
                       const QString part = t.scratch(QStringLiteral("p.plain"));
                       fvtest::writeBytes(part, QByteArray("kein Datensatz"));
                       ASSERT_EQ(FVF().FilesCombineSerial(part, plain, VerlageHeader), 0);
                       t.writePlain(fvtest::readBytes(plain));
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// Without key "20" the load ends with runtime error -70001 instead of the kept-beside handling of
// the table above.
TEST_F(PublishersStoreTest, PartWithoutAKey_EndsTheLoadWithItsError)
{
    clsDataCollection broken = collectionOf(verlag(2, QStringLiteral("B")));
    broken.Remove(QStringLiteral("20"), true);
    writeContainer({broken});
    EXPECT_EQ(fvtest::runtimeErrorOf([] { (void)F::LoadVerlage(FormFileHeader()); }), -70001);
}

// Saving with the short key "kurz" must fail and leave the earlier file byte-identical, with no
// other file beside Fvf.rhf.
TEST_F(PublishersStoreTest, FailedSave_LeavesThePreviousFileByteIdentical)
{
    Verlage = {verlag(1, QStringLiteral("A"))};
    F::SaveVerlage();
    const QByteArray previous = readFile(file());
    Verlage.append(verlag(2, QStringLiteral("B")));
    CipherKeys::setKeys(QStringLiteral("kurz"), fvtest::kStorePasswordKey);
    EXPECT_NE(fvtest::runtimeErrorOf([] { F::SaveVerlage(); }), 0);
    CipherKeys::setKeys(fvtest::kStoreFileKey, fvtest::kStorePasswordKey);
    EXPECT_EQ(readFile(file()), previous);
    EXPECT_EQ(fvsFiles(), QStringList{QStringLiteral("Fvf.rhf")});
    // With the key restored, the update appends C at index 2 after A and B and saves, and the
    // reload shows all three records.
    EXPECT_EQ(F::UpdateVerlag(QStringLiteral("3;C")), 2);
    Verlage.clear();
    (void)F::LoadVerlage(FormFileHeader());
    EXPECT_EQ(Verlage.size(), 3);
}

// What another user of a shared data folder leaves at the publishers file's
// name. The load refused it; a publisher the server sent next wrote a new
// file of that one publisher in its place (over the office's file, where it
// was one this user may not read).
enum class InPlace { Pipe,
                     // Pipe puts a FIFO at the name, LinkToTheFile moves the file elsewhere and
                     // links to it, and NotReadable removes every permission bit.
                     LinkToTheFile,
                     NotReadable };

struct RefusedPublishersCase {
    const char* name;
    InPlace inPlace;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const RefusedPublishersCase& c, std::ostream* os) { *os << c.name; }

class RefusedPublishersFileTest : public PublishersStoreTest,
                                  public ::testing::WithParamInterface<RefusedPublishersCase> {
protected:
    // Gives the file mode 0600 again before the base teardown, so that the NotReadable case leaves
    // a file its owner can read.
    void TearDown() override
    {
        ::chmod(QFile::encodeName(file()).constData(), 0600);
        PublishersStoreTest::TearDown();
    }
};

TEST_P(RefusedPublishersFileTest, IsNamedAndNeverReplaced)
{
    const RefusedPublishersCase& c = GetParam();
    // Root ignores permission bits, so mode 0 would not stop the read; the nobody run further down
    // covers this case.
    if (c.inPlace == InPlace::NotReadable && ::geteuid() == 0)
        GTEST_SKIP() << "root reads every file: the run as nobody below has this case";
    Verlage = {verlag(1, QStringLiteral("Amt für Formulare"))};
    F::SaveVerlage();
    const QByteArray office = readFile(file());
    const QString elsewhere = path(QStringLiteral("elsewhere/Fvf.rhf"));
    const QByteArray name = QFile::encodeName(file());
    switch (c.inPlace) {
    case InPlace::Pipe:
        ASSERT_TRUE(QFile::remove(file()));
        ASSERT_EQ(::mkfifo(name.constData(), 0660), 0);
        break;
    case InPlace::LinkToTheFile:
        ASSERT_TRUE(QDir().mkpath(QFileInfo(elsewhere).path()));
        ASSERT_TRUE(QFile::rename(file(), elsewhere));
        ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), name.constData()), 0);
        break;
    case InPlace::NotReadable:
        ASSERT_EQ(::chmod(name.constData(), 0), 0);
        break;
    }
    struct stat before {};
    // lstat describes the link or pipe itself rather than what it points to, so the later
    // comparison notices any replacement of the entry at this name.
    ASSERT_EQ(::lstat(name.constData(), &before), 0);
    Verlage.clear();

    (void)F::LoadVerlage(FormFileHeader());
    // The load refuses what stands at the name and tells the user so, naming the file and saying
    // that something other than the program's file stands there.
    ASSERT_EQ(prompt().shown().size(), 1);
    const QString told = prompt().shown().at(0).text;
    EXPECT_TRUE(told.startsWith(QStringLiteral("Verlagsdaten nicht vorhanden."))) << told.toStdString();
    EXPECT_TRUE(told.contains(file())) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("An ihrer Stelle steht nicht die Datei des Programms")))
        << told.toStdString();

    // The update that would write a new file over it raises runtime error 75 instead.
    EXPECT_EQ(fvtest::runtimeErrorOf([] { (void)F::UpdateVerlag(QStringLiteral("3;C")); }), 75);
    struct stat after {};
    ASSERT_EQ(::lstat(name.constData(), &after), 0);
    // Same inode and mode: the entry at the name was neither replaced nor changed.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    ::chmod(name.constData(), 0600);
    // The link's target and the unreadable file must still hold the office's bytes; the pipe has
    // no content to compare.
    if (c.inPlace == InPlace::LinkToTheFile) {
        EXPECT_EQ(readFile(elsewhere), office);
    } else if (c.inPlace == InPlace::NotReadable) {
        EXPECT_EQ(readFile(file()), office);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RefusedPublishersFileTest,
                         ::testing::Values(RefusedPublishersCase {"Pipe", InPlace::Pipe},
                                           RefusedPublishersCase {"LinkToTheFile", InPlace::LinkToTheFile},
                                           RefusedPublishersCase {"NotReadable", InPlace::NotReadable}),
                         [](const auto& info) { return std::string(info.param.name); });

// When run as root, reruns the Kinds instances as the user nobody, where the NotReadable case is
// not skipped.
TEST(RefusedPublishersFileAsPlainUser, TheCasesPassForNobodyToo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "already run as a plain user";
    fvtest::runAsNobody("Kinds/RefusedPublishersFileTest.*");
}

} // namespace

} // namespace publishers_store_test
