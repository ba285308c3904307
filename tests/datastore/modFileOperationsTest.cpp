// Looking into own form files without the viewer.
#include "datastore/modFileOperations.h"

#include "datastore/BinaryRecord.h"
#include "datastore/CipherKeys.h"
#include "datastore/clsFVF.h"
#include "platform/Folders.h"
#include "platform/RuntimeError.h"
#include "support/PlantedEntries.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

namespace mod_file_operations_test {

namespace {

// Tests modFileOperations reading form files in two layouts. The regular layout is two
// length-prefixed parts, whose first part holds a header and, for user-saved forms, save info. The
// special layout is a short prefix ending in '#', followed by a payload encrypted with the file
// key. The fixture installs cipher keys and resets FVF around each test, writes files to disk, and
// builds encrypted payloads with FVF().Encrypt so decrypted results can be compared with known
// plaintext. Parameterized suites cover malformed headers with their expected error numbers,
// positions of the '#' mark, and links, pipes and folders planted in the shared data folder, while
// counts of files in the run temp folder check that readers clean up.
const QString kFileKey = QStringLiteral("TestFileKey-0123456789");

// Four-byte little-endian encoding of v, used as a part length, e.g. le32(5) gives 05 00 00 00.
QByteArray le32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Regular layout of two parts, each preceded by its le32 length, e.g. combined("info", "%PDF") is
// 16 bytes: 04 00 00 00 'info' 04 00 00 00 '%PDF'.
QByteArray combined(const QByteArray& one, const QByteArray& two)
{
    return le32(one.size()) + one + le32(two.size()) + two;
}

// Keys are set before ResetFVF and reset after it on teardown, so each test starts and ends with a
// fresh FVF under the test keys.
class FormFileReadTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        CipherKeys::setKeys(kFileKey, QStringLiteral("TestPasswordKey-0123456789abcdefghijklm"));
        ResetFVF();
    }
    void TearDown() override
    {
        ResetFVF();
        CipherKeys::reset();
        EnvironmentTest::TearDown();
    }

    // Serializes a header, and save info if given, into memory with the same writer the reader
    // expects, giving the first part of a regular-layout file.
    static QByteArray block(const FormFileHeader& h, const FormFileSaveInfo* s = nullptr)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        BinaryRecord::Writer w(buffer);
        FormFileRecords::write(w, h);
        if (s)
            FormFileRecords::write(w, *s);
        return buffer.data();
    }

    // Goes through real files because FVF().Encrypt works on paths; a nonzero return from Encrypt
    // fails the test, but the output is still read back.
    QByteArray encrypted(const QByteArray& plain) const
    {
        const QString in = writeFile(QStringLiteral("work/plain"), plain);
        const QString out = path(QStringLiteral("work/encrypted"));
        EXPECT_EQ(FVF().Encrypt(in, out, kFileKey), 0);
        return readFile(out);
    }

    // A special-layout file: a prefix ended by "#", then the encrypted payload.
    QString specialFile(const QByteArray& prefix, const QByteArray& info, const QByteArray& pdf) const
    {
        return writeFile(QStringLiteral("special.fvf"), prefix + encrypted(combined(info, pdf)));
    }

    // Builds the record found inside a decrypted special-layout payload: a 16-bit kind, a text,
    // two 32-bit values and a second text.
    static QByteArray shortRecord(qint16 kind, const QString& a, qint32 b, qint32 c, const QString& d)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        BinaryRecord::Writer w(buffer);
        w.writeInt16(kind);
        w.writeAnsiText16(a);
        w.writeInt32(b);
        w.writeInt32(c);
        w.writeAnsiText16(d);
        return buffer.data();
    }

    // Counts only plain files in FVF's run temp folder, so subfolders do not affect the cleanup
    // checks.
    int tempFilesLeft() const { return static_cast<int>(QDir(FVF().RunTempFolder()).entryList(QDir::Files).size()); }
};

TEST_F(FormFileReadTest, ReadFormHeader_Downloaded_LeavesSaveInfoAlone)
{
    FormFileHeader h;
    h.FormId = 15;
    h.Version = 2;
    h.FormName = QStringLiteral("Vollmacht");
    // A positive Version marks a downloaded form, so the first part holds only the header and no
    // save info follows it.
    const QString file = writeFile(QStringLiteral("15.fvf"), combined(block(h), QByteArray(16, 'x')));
    FormFileSaveInfo info;
    info.SaveCount = 99;

    EXPECT_EQ(modFileOperations::ReadFormHeader(file, false, &info), h);
    // The caller's save info must stay as it was when the header carries none.
    EXPECT_EQ(info.SaveCount, 99);
}

TEST_F(FormFileReadTest, ReadFormHeader_SavedByUser_FillsSaveInfo)
{
    FormFileHeader h;
    h.FormId = 15;
    h.Version = -2;
    FormFileSaveInfo s;
    s.SaveCount = 3;
    s.Password = QStringLiteral("ABCDEF0123456789");
    // A negative Version makes the reader expect save info directly after the header, inside the
    // same first part.
    const QString file = writeFile(QStringLiteral("saved.fvf"), combined(block(h, &s), QByteArray(16, 'x')));
    FormFileSaveInfo info;

    EXPECT_EQ(modFileOperations::ReadFormHeader(file, false, &info), h);
    EXPECT_EQ(info, s);
}

// One malformed file: a readable name for the test, its raw bytes and the error number
// ReadFormHeader must throw.
struct BadFile {
    const char* name;
    QByteArray bytes;
    int error;
};

// Lets gtest print the case name instead of dumping the raw bytes.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class ReadFormHeaderBadTest : public FormFileReadTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(ReadFormHeaderBadTest, ThrowsAndLeavesSaveInfo)
{
    const QString file = writeFile(QStringLiteral("bad.fvf"), GetParam().bytes);
    FormFileSaveInfo info;
    info.SaveCount = 5;
    try {
        modFileOperations::ReadFormHeader(file, false, &info);
        // Reached only if ReadFormHeader returned instead of throwing.
        FAIL() << "no error";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.number(), GetParam().error);
    }
    // A failed read must not partly fill the caller's save info.
    EXPECT_EQ(info.SaveCount, 5);
}

// Header whose negative Version demands save info that the caller may then leave out.
FormFileHeader savedHeader()
{
    FormFileHeader h;
    h.Version = -1;
    return h;
}

// The length cases give 321: -1, 5000 with only 200 bytes after it, and a 10-byte first part too
// short to hold a header. A missing file body or missing save info gives 62.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadFormHeaderBadTest,
    ::testing::Values(
        BadFile{"Empty", QByteArray(), 62},
        BadFile{"NegativePartLength", le32(-1) + QByteArray(200, '\0'), 321},
        BadFile{"PartLengthBeyondFile", le32(5000) + QByteArray(200, '\0'), 321},
        BadFile{"HeaderRunsIntoSecondPart", combined(QByteArray(10, '\0'), QByteArray(300, '\0')), 321},
        BadFile{"SaveInfoMissing", [] {
                    QBuffer b;
                    b.open(QIODevice::WriteOnly);
                    BinaryRecord::Writer w(b);
                    FormFileRecords::write(w, savedHeader());
                    // Only one part, sized to the header alone, so reading the save info the
                    // header calls for runs out of data.
                    return le32(b.data().size()) + b.data();
                }(),
                62}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// A path that does not exist gives error 53 rather than the format errors above.
TEST_F(FormFileReadTest, ReadFormHeader_MissingFile_Throws53)
{
    try {
        modFileOperations::ReadFormHeader(path(QStringLiteral("none.fvf")), false);
        FAIL() << "no error";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.number(), 53);
    }
}

TEST_F(FormFileReadTest, ReadFormHeader_SpecialLayout_TakesTheShortRecordIntoExtra)
{
    // Twelve prefix bytes then '#'. The decrypted payload's first part is the short record, and
    // its fields a, 1, 2 and b end up in Extra while every other header field stays default.
    const QString file = specialFile("ABCDEFGHIJKL#", shortRecord(3, QStringLiteral("a"), 1, 2, QStringLiteral("b")),
                                     "%PDF-1.4 body");

    const FormFileHeader h = modFileOperations::ReadFormHeader(file, true);

    FormFileHeader expected;
    expected.Extra.ExtraText2 = QStringLiteral("a");
    expected.Extra.ExtraValue1 = 1;
    expected.Extra.ExtraValue2 = 2;
    expected.Extra.ExtraText3 = QStringLiteral("b");
    EXPECT_EQ(h, expected);
    // The decrypted temp copy used for the header read must be removed again.
    EXPECT_EQ(tempFilesLeft(), 0);
}

TEST_F(FormFileReadTest, ReadFormHeader_SpecialLayoutWithoutMark_GivesEmptyHeader)
{
    // 64 bytes of 'q' contain no '#', so the special-layout read gives a default header without
    // decrypting anything.
    const QString file = writeFile(QStringLiteral("plain.fvf"), QByteArray(64, 'q'));
    EXPECT_EQ(modFileOperations::ReadFormHeader(file, true), FormFileHeader());
    EXPECT_EQ(tempFilesLeft(), 0);
}

// A prefix put before the encrypted payload, and whether DecryptFormFile should find the '#' mark.
struct PrefixCase {
    const char* name;
    QByteArray prefix;
    bool found;
};

void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.name; }

class DecryptFormFileTest : public FormFileReadTest, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(DecryptFormFileTest, FindsTheMarkOnlyWithinThirteenBytes)
{
    const PrefixCase& c = GetParam();
    const QByteArray payload = combined("info", "%PDF");
    // The prefix decides where, if anywhere, the '#' sits in front of the ciphertext.
    const QString file = writeFile(QStringLiteral("f.fvf"), c.prefix + encrypted(payload));

    const QString result = modFileOperations::DecryptFormFile(file);

    if (c.found) {
        ASSERT_FALSE(result.isEmpty());
        EXPECT_EQ(readFile(result), payload);
        // On success the decrypted copy stays in the run temp folder and is entered once in FVF's
        // temp file list.
        EXPECT_EQ(tempFilesLeft(), 1);
        EXPECT_EQ(FVF().TempFileListCount(), 1);
    } else {
        EXPECT_EQ(result, QString());
        EXPECT_EQ(tempFilesLeft(), 0);
    }
}

// The mark sits at byte 1, byte 13 and byte 14. An empty prefix makes the ciphertext start at byte
// 1, and that case expects no mark.
INSTANTIATE_TEST_SUITE_P(Prefixes, DecryptFormFileTest,
                         ::testing::Values(PrefixCase{"MarkFirst", "#", true},
                                           PrefixCase{"TwelveBytesThenMark", "ABCDEFGHIJKL#", true},
                                           PrefixCase{"MarkAtByteFourteen", "ABCDEFGHIJKLM#", false},
                                           PrefixCase{"NoMark", "", false}),
                         [](const ::testing::TestParamInfo<PrefixCase>& info) { return std::string(info.param.name); });

TEST_F(FormFileReadTest, DecryptFormFile_PayloadNotDecryptable_ThrowsAndLeavesNoTempFile)
{
    // The mark is found at byte 3, but the 13 bytes after it are not ciphertext that decrypts
    // under the key.
    const QString file = writeFile(QStringLiteral("f.fvf"), QByteArray("AB#") + QByteArray(13, 'z'));
    EXPECT_THROW(modFileOperations::DecryptFormFile(file), platform::RuntimeError);
    EXPECT_EQ(tempFilesLeft(), 0);
}

TEST_F(FormFileReadTest, ReadFormVersion_GivesTheFirstSixteenBits)
{
    FormFileHeader h;
    // Only the low 16 bits count: 0x00012345 gives 0x2345.
    h.FormId = 0x00012345;
    const QString file = writeFile(QStringLiteral("v.fvf"), combined(block(h), "x"));
    bool decrypt = false;
    EXPECT_EQ(modFileOperations::ReadFormVersion(file, decrypt), 0x2345);

    h.FormId = -5;
    writeFile(QStringLiteral("v.fvf"), combined(block(h), "x"));
    // -5 is 0xFFFFFFFB, whose low half 0xFFFB read as a signed 16-bit value is again -5.
    EXPECT_EQ(modFileOperations::ReadFormVersion(file, decrypt), -5);

    decrypt = true;
    // With decrypt set, the special file reports its short record's kind, 3, while the regular
    // file read this way gives 0.
    const QString special = specialFile("P#", shortRecord(3, {}, 0, 0, {}), "%PDF");
    EXPECT_EQ(modFileOperations::ReadFormVersion(special, decrypt), 3);
    EXPECT_EQ(modFileOperations::ReadFormVersion(file, decrypt), 0);
    EXPECT_EQ(tempFilesLeft(), 0);
}

} // namespace

// Another user of a shared data folder puts a link to a form file of the
// user's, a pipe or a folder where a form file is read: each reader refuses
// at once, reads nothing behind the link and waits on no pipe.
struct FormReader {
    const char* name;
    // Called with the planted path; the test expects it to end with a nonzero runtime error
    // number.
    std::function<void(const QString& file)> read;
};

class PlantedFormFileTest
    : public FormFileReadTest,
      public ::testing::WithParamInterface<std::tuple<FormReader, fvtest::Planted>> {};

TEST_P(PlantedFormFileTest, RefusesAtOnceAndLeavesTheVictimAlone)
{
    // Each case pairs one reader with one kind of planted entry.
    const auto& [reader, kind] = GetParam();
    FormFileHeader h;
    h.FormId = 0x00012345;
    // The victim reads as a form file of either layout.
    const fvtest::Victim victim = fvtest::Victim::make(path(QStringLiteral("home/Formular.fvf")),
                                                       "#" + encrypted(combined(block(h), "x")));
    const QString file = platform::Folders::dataFolder() + QStringLiteral("/Formulare/f.fvf");
    ASSERT_TRUE(QDir().mkpath(platform::Folders::dataFolder() + QStringLiteral("/Formulare")));
    // Puts a link to the victim, a pipe or a folder at the path where a form file is expected.
    ASSERT_TRUE(fvtest::plant(kind, file, victim.path, path(QStringLiteral("home/neu"))));

    int error = 0;
    // A reader that blocks on the pipe or follows the link would break the 2000 time limit or the
    // victim check below.
    const bool inTime = fvtest::finishesWithin(
        2000, [&] { error = fvtest::runtimeErrorOf([&] { reader.read(file); }); }, file);

    EXPECT_TRUE(inTime);
    EXPECT_NE(error, 0);
    // An empty change report means the victim file behind the link was not altered.
    EXPECT_EQ(victim.changes(), "");
}

// Combines three readers with three planted kinds, giving nine cases.
INSTANTIATE_TEST_SUITE_P(
    Readers, PlantedFormFileTest,
    ::testing::Combine(
        ::testing::Values(FormReader {"DecryptFormFile", [](const QString& f) { modFileOperations::DecryptFormFile(f); }},
                          FormReader {"ReadFormHeader", [](const QString& f) { modFileOperations::ReadFormHeader(f, false); }},
                          FormReader {"ReadFormVersion",
                                      [](const QString& f) {
                                          bool decrypt = false;
                                          modFileOperations::ReadFormVersion(f, decrypt);
                                      }}),
        ::testing::Values(fvtest::Planted::LinkToVictim, fvtest::Planted::Pipe, fvtest::Planted::Folder)),
    [](const auto& info) {
        // Names each case as the reader name, an underscore and plantedName of the kind.
        return std::string(std::get<0>(info.param).name) + "_" + fvtest::plantedName(std::get<1>(info.param));
    });

} // namespace mod_file_operations_test
