/*
 * Tests conversion of old-format files. ConvertOldSystemFile reads a plain record of 31 typed
 * fields, puts each field under a numbered item in the global SystemData, saves that collection
 * encrypted and deletes the old file. ConvertOldVerlageFile decrypts an old publishers array with
 * the password key and stores each publisher as a 21-key clsDataCollection part in a serial
 * container read through clsFVF, then renames the old file with "_o". The fixture points DataPath
 * at the test folder, resets FVF, SystemData, ProgramName and the server address hook, and
 * restores them afterwards. Helpers write the old layouts field by field.
 */
#include "datastore/modKonvertierungen.h"
#include "datastore/ServerAddressWrite.h"

#include "datastore/BinaryRecord.h"
#include "datastore/CipherKeys.h"
#include "datastore/ProgramState.h"
#include "datastore/VerlagRecord.h"
#include "datastore/clsDataCollection.h"
#include "datastore/clsFVF.h"
#include "datastore/modCryptoSys.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/RuntimeError.h"
#include "support/PlantedEntries.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace mod_konvertierungen_test {

namespace {

namespace K = modKonvertierungen;

// The key for new encrypted files such as the system data file and the publishers container;
// decryptedCopy always uses it.
const QString kFileKey = QStringLiteral("MigFileKey-0123456789a");
// The old publishers file is encrypted with this key; the "encryptedWithTheFileKey" case shows the
// file key is refused for it.
const QString kPasswordKey = QStringLiteral("MigPasswordKey-0123456789abcdefghijklmn");



// Like the groups test helper, but the key is explicit because old and new files use different
// keys.
void writeEncrypted(const QString& file, const QByteArray& plain, const QString& key)
{
    const QString source = file + QStringLiteral(".plain");
    fvtest::writeBytes(source, plain);
    ASSERT_EQ(modCryptoSys::EncryptFile(source, file, key), modCryptoSys::Ok);
    QFile::remove(source);
}

// The plain copy of an encrypted file, beside the test's root.
QString decryptedCopy(const QString& file, const QString& target)
{
    EXPECT_EQ(modCryptoSys::DecryptFile(file, target, kFileKey), modCryptoSys::Ok);
    return target;
}


class ConversionTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        CipherKeys::setKeys(kFileKey, kPasswordKey);
        // Drops any clsFVF state from earlier tests before DataPath changes.
        ResetFVF();
        DataPath = path(QStringLiteral("daten"));
        // Creates the Fvs folder up front so fvsFiles() lists an existing folder even when a test
        // writes nothing.
        QDir().mkpath(fvs());
        SystemData.Clear();
        ProgramName.clear();
        // Clears the server address hook so values from the conversion do not outlive the test.
        modFileOperationsPart2::ServerAddressWrite::set(QString());
    }
    void TearDown() override
    {
        SystemData.Clear();
        // Restores the built-in program name that other tests expect, since conversions overwrite
        // ProgramName.
        ProgramName = QStringLiteral("Ferrovant");
        modFileOperationsPart2::ServerAddressWrite::set(QString());
        CipherKeys::reset();
        EnvironmentTest::TearDown();
    }

    static QString fvs() { return DataPath + QStringLiteral("/Fvs"); }
    // Files and folders in Fvs sorted by name, used to prove no extra or leftover entries appear.
    static QStringList fvsFiles() { return QDir(fvs()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }

    // The collection that an encrypted collection file holds.
    clsDataCollection loadEncryptedCollection(const QString& file) const
    {
        clsDataCollection c;
        c.Load(decryptedCopy(file, path(QStringLiteral("collection.plain"))));
        return c;
    }
};

// --- the old configuration file -----------------------------------------------

// Field values in file order; the value's type is the field's type.
using OldSystemFields = std::array<QVariant, 31>;

// Strings become a 16-bit length plus text, ints four bytes, and bools two bytes holding -1 for
// true and 0 for false.
QByteArray oldSystemBytes(const OldSystemFields& fields)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    BinaryRecord::Writer writer(buffer);
    for (const QVariant& v : fields) {
        switch (v.typeId()) {
        case QMetaType::QString: writer.writeAnsiText16(v.toString()); break;
        case QMetaType::Int: writer.writeInt32(v.toInt()); break;
        case QMetaType::Bool: writer.writeInt16(v.toBool() ? -1 : 0); break;
        // A QVariant of any other type would silently shift every later field, so the test fails
        // at once.
        default: ADD_FAILURE() << "unexpected field type";
        }
    }
    EXPECT_TRUE(writer.ok());
    return buffer.data();
}

// The empty value of each field, by the old layout's types.
OldSystemFields emptyOldSystemFields()
{
    const QString t;
    return {t, 0, 0, 0, t, 0, 0, 0, 0, 0, 0, false, false, t, t, t,
            t, t, t, t, t, t, t, t, t, t, t, 0, 0, 0, 0};
}

// Every field gets a distinct non-empty value, so a field put under the wrong item shows up in the
// comparison.
OldSystemFields fullOldSystemFields()
{
    return {QStringLiteral("Verlag Nord"), 4711, 20, 45, QStringLiteral("/home/u/Export ä.csv"), 255, 16777215,
            3, 4, 10, 11, true, false, QStringLiteral("https://cfg.example/fv.dat"),
            QStringLiteral("https://server.example"), QStringLiteral("Altname"), QStringLiteral("altname"),
            QStringLiteral("030 111"), QStringLiteral("030 120"), QStringLiteral("hilfe@example.org"),
            QStringLiteral("https://home.example"), QStringLiteral("https://news.example"),
            QStringLiteral("https://versions.example"), QStringLiteral("https://support.example"),
            QStringLiteral("https://eilt.example"), QStringLiteral("https://download.example"),
            QStringLiteral("https://download.example/setup"), 1010, 1111, 909, 808};
}

// Items in the order the conversion adds them, with the old field each comes from.
const std::vector<std::pair<qint32, int>> kItemFromField = {
    {1, 6},   {2, 7},   {3, 8},   {4, 9},   {5, 5},   {6, 13},  {7, 2},   {8, 31},  {9, 30},  {10, 28},
    {11, 29}, {12, 14}, {13, 27}, {14, 26}, {15, 25}, {16, 21}, {17, 22}, {18, 16}, {19, 17}, {20, 15},
    {21, 19}, {22, 20}, {23, 24}, {24, 18}, {25, 23}, {26, 3},  {27, 1},  {28, 12}, {31, 4},
};

TEST_F(ConversionTest, ConvertOldSystemFile_PutsEveryFieldUnderItsItemInItemOrderAndDeletesTheOldFile)
{
    const OldSystemFields fields = fullOldSystemFields();
    fvtest::writeBytes(K::OldSystemFile(), oldSystemBytes(fields));
    // An item present before the conversion must be gone afterwards, which the count of 29 proves.
    SystemData.Add(QStringLiteral("vorher"), 500);

    K::ConvertOldSystemFile();

    ASSERT_EQ(SystemData.count(), qint32(kItemFromField.size()));
    for (std::size_t i = 0; i < kItemFromField.size(); ++i) {
        const auto [item, field] = kItemFromField[i];
        SCOPED_TRACE(item);
        // Position i+1 in SystemData must hold the i-th item of the table, so the order is checked
        // as well as the values.
        EXPECT_EQ(SystemData.Key(qint32(i + 1)), QString::number(item));
        const QVariant value = SystemData.Item(qint32(i + 1));
        // The type is checked separately because a QVariant of int 0 could compare equal to a bool
        // false.
        EXPECT_EQ(value.typeId(), fields.at(std::size_t(field - 1)).typeId());
        EXPECT_EQ(value, fields.at(std::size_t(field - 1)));
    }
    // The program name is taken from field 16, which item 18 holds.
    EXPECT_EQ(ProgramName, QStringLiteral("Altname"));

    // The saved file must hold the same keys and values in the same order as the collection in
    // memory.
    const clsDataCollection stored = loadEncryptedCollection(modFileOperationsPart2::SystemDataFile());
    ASSERT_EQ(stored.count(), SystemData.count());
    for (qint32 i = 1; i <= stored.count(); ++i) {
        EXPECT_EQ(stored.Key(i), SystemData.Key(i));
        EXPECT_EQ(stored.Item(i), SystemData.Item(i));
    }
    EXPECT_FALSE(QFile::exists(K::OldSystemFile()));
}

// LoadSystemData must convert the old file before loading, so the loaded items come from it and
// ServerAddress gets field 15 through item 20.
TEST_F(ConversionTest, LoadSystemData_ConvertsAnOldFileFirstAndLoadsItsItems)
{
    fvtest::writeBytes(K::OldSystemFile(), oldSystemBytes(fullOldSystemFields()));

    modFileOperationsPart2::LoadSystemData();

    EXPECT_FALSE(QFile::exists(K::OldSystemFile()));
    EXPECT_EQ(SystemData.Item(QStringLiteral("18"), true).toString(), QStringLiteral("Altname"));
    EXPECT_EQ(ServerAddress, QStringLiteral("https://server.example"));
    EXPECT_EQ(loadEncryptedCollection(modFileOperationsPart2::SystemDataFile()).count(), SystemData.count());
}

// An empty program name field makes the conversion fill the name, addresses and support data from
// built-in values; field 2 is set to 42 to show that a non-empty field still comes through under
// item 7.
TEST_F(ConversionTest, ConvertOldSystemFile_EmptyProgramNameGivesTheBuiltInNameAndAddresses)
{
    OldSystemFields fields = emptyOldSystemFields();
    fields[1] = 42;
    fvtest::writeBytes(K::OldSystemFile(), oldSystemBytes(fields));

    K::ConvertOldSystemFile();

    const modFileOperationsPart2::FixedValues& fixed = modFileOperationsPart2::Fixed();
    const QString w = fixed.webSite;
    // The fax is the support phone with its last two characters replaced by "20": a phone "030
    // 111" would give "030 120".
    const QString fax = fixed.supportPhone.left(fixed.supportPhone.size() - 2) + QStringLiteral("20");
    const std::vector<std::pair<qint32, QVariant>> expected = {
        {18, QStringLiteral("Ferrovant")},
        {19, QStringLiteral("ferrovant")},
        {12, w + QStringLiteral("/ferrovant/FerCon/fvconfig.dat")},
        {20, QStringLiteral("https://") + fixed.serverHost},
        {24, fixed.supportPhone},
        {21, fax},
        {22, fixed.supportMail},
        {16, w},
        {17, w + QStringLiteral("/news")},
        {23, w + QStringLiteral("/support")},
        {14, w + QStringLiteral("/download")},
        {13, w + QStringLiteral("/ferrovant/download/FerrovantSetup.exe")},
        {25, QString()},
        {15, QString()},
        {7, 42},
        {1, 0},
        {28, false},
    };
    for (const auto& [item, value] : expected) {
        SCOPED_TRACE(item);
        EXPECT_EQ(SystemData.Item(item, true), value);
    }
    EXPECT_EQ(ProgramName, QStringLiteral("Ferrovant"));
    EXPECT_FALSE(QFile::exists(K::OldSystemFile()));
}

TEST_F(ConversionTest, ConvertOldSystemFile_ShortFileKeepsTheFieldsReadAndLeavesTheRestEmpty)
{
    const OldSystemFields fields = fullOldSystemFields();
    const QByteArray full = oldSystemBytes(fields);
    // Fields 1 to 4, then the length of field 5 and part of its text.
    const qsizetype firstFour = 2 + fields[0].toString().size() + 3 * 4;
    fvtest::writeBytes(K::OldSystemFile(), full.left(firstFour + 2 + 3));

    K::ConvertOldSystemFile();

    EXPECT_EQ(SystemData.Item(27, true), fields[0]);
    EXPECT_EQ(SystemData.Item(7, true), fields[1]);
    EXPECT_EQ(SystemData.Item(26, true), fields[2]);
    EXPECT_EQ(SystemData.Item(31, true), fields[3]);
    // The partly written field 5 gives an empty text, not its first three characters.
    EXPECT_EQ(SystemData.Item(5, true), QVariant(QString()));
    EXPECT_EQ(SystemData.Item(1, true), QVariant(0));
    EXPECT_EQ(SystemData.Item(6, true), QVariant(false));
    // The program name field is never reached, so item 18 falls back to the built-in name.
    EXPECT_EQ(SystemData.Item(18, true), QVariant(QStringLiteral("Ferrovant")));
    // A short file still produces the full set of 29 items.
    EXPECT_EQ(SystemData.count(), 29);
}

TEST_F(ConversionTest, ConvertOldSystemFile_KeepsTheOldFileWhenTheConfigurationCannotBeWritten)
{
    const QByteArray old = oldSystemBytes(fullOldSystemFields());
    fvtest::writeBytes(K::OldSystemFile(), old);
    // A folder at the system data file's name makes the encrypted save fail.
    QDir().mkpath(modFileOperationsPart2::SystemDataFile()); // a folder in the way

    K::ConvertOldSystemFile();

    // The old file is deleted only after the new one is written, so here it keeps its bytes while
    // the items stay in memory.
    EXPECT_EQ(fvtest::readBytes(K::OldSystemFile()), old);
    EXPECT_EQ(SystemData.count(), 29);
}

// --- the old publishers file ----------------------------------------------------

VerlagRecord publisher(int n)
{
    // Each field gets a value derived from n, so swapped fields or records are visible; ExtraFlag
    // alternates with n and the date's day is n + 1.
    const QString s = QString::number(n);
    VerlagRecord r;
    r.VerlagID = 100 + n;
    r.Name1 = QStringLiteral("Verlag ") + s;
    r.Name2 = QStringLiteral("Name2-") + s;
    r.Name3 = QStringLiteral("Name3-") + s;
    r.Address1 = QStringLiteral("Straße ") + s;
    r.Address2 = QStringLiteral("Adr2-") + s;
    r.Address3 = QStringLiteral("Adr3-") + s;
    r.Address4 = QStringLiteral("Adr4-") + s;
    r.EMail = QStringLiteral("mail") + s + QStringLiteral("@example.org");
    r.ExtraText = QStringLiteral("Extra-") + s;
    r.PhoneMain = QStringLiteral("030 ") + s;
    // The leading space must survive the conversion, as valuesByKey expects the value unchanged.
    r.PhoneSales = QStringLiteral(" 040 ") + s;
    r.FaxMain = QStringLiteral("Fax1-") + s;
    r.FaxSales = QStringLiteral("Fax2-") + s;
    r.WebAddress = QStringLiteral("https://verlag") + s + QStringLiteral(".example");
    r.Extra1 = 1000 + n;
    r.ExtraText2 = QStringLiteral("X2-") + s;
    r.ExtraFlag = n % 2 == 1;
    r.Extra2 = -2000 - n;
    r.ExtraDate = QDateTime(QDate(2001, 2, n + 1), QTime(13, 14, 15));
    r.Extra3 = 3000 + n;
    return r;
}

// Lets a case write a head that does not match the records, such as two dimensions or a count of
// -1 or 1000.
struct OldListHead {
    qint16 dimensions = 1;
    std::optional<qint32> count; // the number of records when absent
};

// The plain old publishers list: the array head, then each record's first 21 fields.
QByteArray oldVerlageBytes(const QList<VerlagRecord>& records, OldListHead head = {})
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    BinaryRecord::Writer w(buffer);
    w.writeInt16(head.dimensions);
    w.writeInt32(head.count.value_or(qint32(records.size())));
    w.writeInt32(0);
    for (const VerlagRecord& r : records) {
        w.writeInt32(r.VerlagID);
        for (const QString& t : {r.Name1, r.Name2, r.Name3, r.Address1, r.Address2, r.Address3, r.Address4, r.EMail,
                                 r.ExtraText, r.PhoneMain, r.PhoneSales, r.FaxMain, r.FaxSales, r.WebAddress})
            w.writeAnsiText16(t);
        w.writeInt32(r.Extra1);
        w.writeAnsiText16(r.ExtraText2);
        w.writeInt16(r.ExtraFlag ? -1 : 0);
        w.writeInt32(r.Extra2);
        w.writeDouble(BinaryRecord::toOleDate(r.ExtraDate));
        w.writeInt32(r.Extra3);
    }
    EXPECT_TRUE(w.ok());
    return buffer.data();
}

// Values under the keys "0" to "20", in key order.
QList<QVariant> valuesByKey(const VerlagRecord& r)
{
    return {r.VerlagID, r.Extra3,    r.Name1,    r.Name2,    r.Name3,    r.Address1, r.Address2,
            r.Address3, r.Address4,  r.PhoneMain, r.PhoneSales, r.FaxMain, r.FaxSales, r.EMail,
            r.ExtraText, r.Extra2,   r.ExtraFlag, r.ExtraDate, r.ExtraText2, r.Extra1, r.WebAddress};
}

class VerlageConversionTest : public ConversionTest {
protected:
    // Decrypts the publishers container so clsFVF can read its header and parts.
    QString plainContainer() const { return decryptedCopy(VerlageFile(), path(QStringLiteral("container.plain"))); }
};

TEST_F(VerlageConversionTest, ThreePublishersBecomeThreePartsWithKeysZeroToTwentyAndTheOldFileIsRenamed)
{
    const QList<VerlagRecord> publishers = {publisher(1), publisher(2), publisher(3)};
    writeEncrypted(K::OldVerlageFile(), oldVerlageBytes(publishers), kPasswordKey);
    const QByteArray old = fvtest::readBytes(K::OldVerlageFile());

    K::ConvertOldVerlageFile();

    EXPECT_FALSE(QFile::exists(K::OldVerlageFile()));
    // The old file is renamed with "_o" and keeps its encrypted bytes.
    EXPECT_EQ(fvtest::readBytes(K::OldVerlageFile() + QStringLiteral("_o")), old);
    // Only the new container Fvf.rhf and the renamed old file remain; no plain or working copies.
    EXPECT_EQ(fvsFiles(), (QStringList{QStringLiteral("Fvf.rhf"), QStringLiteral("Fvf.svf_o")}));

    const QString plain = plainContainer();
    clsFVF& fvf = FVF();
    EXPECT_EQ(fvf.FilesInSerialGetHeader(plain), QStringLiteral("Verlage001"));
    ASSERT_EQ(fvf.FilesInSerialCount(plain), 3);
    for (int part = 1; part <= 3; ++part) {
        SCOPED_TRACE(part);
        const QString partFile = path(QStringLiteral("part.bin"));
        // Parts are numbered from 1, and 0 means the part was extracted.
        ASSERT_EQ(fvf.FileExtractSerial(plain, part, partFile), 0);
        clsDataCollection c;
        c.Load(partFile);
        const QList<QVariant> expected = valuesByKey(publishers.at(part - 1));
        ASSERT_EQ(c.count(), 21);
        for (qint32 i = 1; i <= 21; ++i) {
            EXPECT_EQ(c.Key(i), QString::number(i - 1));
            // Types are compared separately so that, for example, an int ID stored as a text would
            // fail.
            EXPECT_EQ(c.Item(i).typeId(), expected.at(i - 1).typeId()) << "key " << i - 1;
            EXPECT_EQ(c.Item(i), expected.at(i - 1)) << "key " << i - 1;
        }
    }
}

// Another user of a shared data folder puts a link to an old publishers file
// of the user's, a pipe or a folder at the old file's name: there is nothing
// to convert, and the entry and the file behind it stay as they were.
class PlantedOldVerlageFile : public VerlageConversionTest, public ::testing::WithParamInterface<fvtest::Planted> {};

// A planted entry counts as no old file: nothing is converted, and the entry, the victim behind it
// and the two target names stay as they were.
TEST_P(PlantedOldVerlageFile, IsNotConvertedAndStaysAsItIs)
{
    const QString victimFile = path(QStringLiteral("home/Fvf.svf"));
    writeEncrypted(victimFile, oldVerlageBytes({publisher(1)}), kPasswordKey);
    const fvtest::Victim victim = fvtest::Victim::make(victimFile, fvtest::readBytes(victimFile));
    ASSERT_TRUE(fvtest::plant(GetParam(), K::OldVerlageFile(), victim.path, path(QStringLiteral("home/neu"))));
    const char kind = fvtest::entryKind(K::OldVerlageFile());

    EXPECT_NO_THROW(K::ConvertOldVerlageFile());

    EXPECT_EQ(fvtest::entryKind(K::OldVerlageFile()), kind);
    // Neither the renamed name nor the publishers file existed before, and both must report the
    // same kind afterwards as other absent names.
    EXPECT_EQ(fvtest::entryKind(K::OldVerlageFile() + QStringLiteral("_o")), '-');
    EXPECT_EQ(fvtest::entryKind(VerlageFile()), '-');
    EXPECT_EQ(victim.changes(), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedOldVerlageFile,
                         ::testing::Values(fvtest::Planted::LinkToVictim, fvtest::Planted::Pipe, fvtest::Planted::Folder),
                         [](const auto& info) { return std::string(fvtest::plantedName(info.param)); });

// Without an old file, neither a container nor a renamed file is created.
TEST_F(VerlageConversionTest, WithoutOldFileNothingIsWritten)
{
    K::ConvertOldVerlageFile();
    EXPECT_TRUE(fvsFiles().isEmpty());
}

// An existing publishers file and an earlier "_o" file are both replaced, so the container ends
// with the one new publisher.
TEST_F(VerlageConversionTest, ReplacesAnEarlierPublishersFileAndAnEarlierRenamedOldFile)
{
    fvtest::writeBytes(VerlageFile(), QByteArray("frühere Datei"));
    fvtest::writeBytes(K::OldVerlageFile() + QStringLiteral("_o"), QByteArray("schon einmal umbenannt"));
    writeEncrypted(K::OldVerlageFile(), oldVerlageBytes({publisher(4)}), kPasswordKey);
    const QByteArray old = fvtest::readBytes(K::OldVerlageFile());

    K::ConvertOldVerlageFile();

    EXPECT_EQ(fvtest::readBytes(K::OldVerlageFile() + QStringLiteral("_o")), old);
    EXPECT_FALSE(QFile::exists(K::OldVerlageFile()));
    EXPECT_EQ(FVF().FilesInSerialCount(plainContainer()), 1);
}

// An array with zero records still gets renamed, but the existing publishers file keeps its bytes.
TEST_F(VerlageConversionTest, OldFileWithoutPublishersIsRenamedAndThePublishersFileLeftAlone)
{
    fvtest::writeBytes(VerlageFile(), QByteArray("vorhandene Verlage"));
    writeEncrypted(K::OldVerlageFile(), oldVerlageBytes({}), kPasswordKey);

    K::ConvertOldVerlageFile();

    EXPECT_EQ(fvtest::readBytes(VerlageFile()), QByteArray("vorhandene Verlage"));
    EXPECT_TRUE(QFile::exists(K::OldVerlageFile() + QStringLiteral("_o")));
    EXPECT_FALSE(QFile::exists(K::OldVerlageFile()));
}

// When the container cannot be written, the conversion throws PathFileAccess and the old file
// keeps its name and bytes, so a later start can try again.
TEST_F(VerlageConversionTest, OldFileKeepsItsNameWhenThePublishersFileCannotBeReplaced)
{
    QDir().mkpath(VerlageFile()); // a folder in the way
    writeEncrypted(K::OldVerlageFile(), oldVerlageBytes({publisher(1)}), kPasswordKey);
    const QByteArray old = fvtest::readBytes(K::OldVerlageFile());

    EXPECT_EQ(fvtest::runtimeErrorOf([] { K::ConvertOldVerlageFile(); }), platform::Err::PathFileAccess);

    EXPECT_EQ(fvtest::readBytes(K::OldVerlageFile()), old);
    EXPECT_EQ(fvsFiles(), (QStringList{QStringLiteral("Fvf.rhf"), QStringLiteral("Fvf.svf")}));
    EXPECT_TRUE(QFileInfo(VerlageFile()).isDir());
}

// One unreadable old file: writeOldFile creates it and error is the runtime error number the
// conversion must throw.
struct BadOldVerlageCase {
    const char* name;
    std::function<void()> writeOldFile;
    int error;
};

void PrintTo(const BadOldVerlageCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadOldVerlageFile : public VerlageConversionTest, public ::testing::WithParamInterface<BadOldVerlageCase> {};

// An existing publishers file is written first so any overwrite before the failure is caught.
TEST_P(BadOldVerlageFile, ThrowsAndLeavesTheOldFileAndThePublishersFileAsTheyWere)
{
    fvtest::writeBytes(VerlageFile(), QByteArray("vorhandene Verlage"));
    GetParam().writeOldFile();
    const QByteArray old = fvtest::readBytes(K::OldVerlageFile());
    const QStringList files = fvsFiles();

    EXPECT_EQ(fvtest::runtimeErrorOf([] { K::ConvertOldVerlageFile(); }), GetParam().error);

    EXPECT_EQ(fvtest::readBytes(K::OldVerlageFile()), old);
    EXPECT_EQ(fvtest::readBytes(VerlageFile()), QByteArray("vorhandene Verlage"));
    EXPECT_EQ(fvsFiles(), files);
}

// Cases: 21 bytes that are no whole cipher blocks; the file key instead of the password key; empty
// content; a head with two dimensions; a count of -1; a count of 1000 for one record; and two
// records with the last 3 bytes cut off.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadOldVerlageFile,
    ::testing::Values(
        BadOldVerlageCase{"notWholeCipherBlocks", [] { fvtest::writeBytes(K::OldVerlageFile(), QByteArray(21, 'v')); }, 321},
        BadOldVerlageCase{"encryptedWithTheFileKey",
                          [] { writeEncrypted(K::OldVerlageFile(), oldVerlageBytes({publisher(1)}), kFileKey); }, 321},
        BadOldVerlageCase{"emptyContent", [] { writeEncrypted(K::OldVerlageFile(), QByteArray(), kPasswordKey); }, 62},
        BadOldVerlageCase{"twoDimensions",
                          [] { writeEncrypted(K::OldVerlageFile(), oldVerlageBytes({publisher(1)}, {2, {}}), kPasswordKey); },
                          321},
        BadOldVerlageCase{"negativeCount",
                          [] { writeEncrypted(K::OldVerlageFile(), oldVerlageBytes({}, {1, -1}), kPasswordKey); }, 321},
        BadOldVerlageCase{"countBeyondTheData",
                          [] { writeEncrypted(K::OldVerlageFile(), oldVerlageBytes({publisher(1)}, {1, 1000}), kPasswordKey); },
                          62},
        BadOldVerlageCase{"lastRecordCutShort",
                          [] {
                              const QByteArray bytes = oldVerlageBytes({publisher(1), publisher(2)});
                              writeEncrypted(K::OldVerlageFile(), bytes.left(bytes.size() - 3), kPasswordKey);
                          },
                          62}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace mod_konvertierungen_test
