/*
 * Tests the file-container operations of clsFVF by building container bytes by hand, running each
 * operation on files in a scratch folder, and checking both the returned number and the exact
 * bytes left on disk. A serial container, as built by serial(), is a little-endian 32-bit header
 * length, the header bytes, a 32-bit part count, and then a 32-bit length and the bytes for each
 * part; a combined file is a chain of length-prefixed parts with no header. The ContainerTest
 * fixture resets the shared clsFVF before each test and registers itself as its progress receiver,
 * so chunked copies can be counted. Parameterised suites feed malformed containers, bad
 * destinations, linked folders and write failures through the same checks. These checks require
 * that rejected input leaves every file unchanged, creates no stray files and reports the failure.
 */
#include "datastore/clsFVF.h"

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "support/CasePrinter.h"
#include "support/PlantedEntries.h"
#include "support/ScopedWriteFailure.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace containers_test {

namespace {

// Encodes v as four little-endian bytes, the form every length and count in both container kinds
// takes; for example, 5 becomes 05 00 00 00.
QByteArray le32(qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

// Builds a well-formed serial container: the header with its length, the part count, and then each
// part with its own length. For a header "H" and one part "a", the result is 13 bytes: 4+1 for the
// header, 4 for the count, and 4+1 for the part.
QByteArray serial(const QByteArray& header, const QList<QByteArray>& parts)
{
    QByteArray out = le32(qint32(header.size())) + header + le32(qint32(parts.size()));
    for (const QByteArray& p : parts)
        out += le32(qint32(p.size())) + p;
    return out;
}

// Builds a combined file of exactly two length-prefixed parts, the layout CombineFiles writes and
// ExtractFile reads.
QByteArray combined(const QByteArray& a, const QByteArray& b)
{
    return le32(qint32(a.size())) + a + le32(qint32(b.size())) + b;
}

// Seeding the generator fixes the output, so a failing test sees the same bytes on every run, and
// two parts made from different seeds differ.
QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator gen(seed);
    // Uninitialized is safe here because the loop overwrites every byte.
    QByteArray out(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char(gen.generate() & 0xFF);
    return out;
}


// Parts that tell apart an empty part, a part of one chunk and one of several.
const QList<QByteArray> kThreeParts = {QByteArray("erster Teil"), QByteArray(), randomBytes(12001, 7)};

} // namespace

// The fixture doubles as the clsFVF progress callback, so each test can count how many chunks an
// operation reported.
class ContainerTest : public fvtest::EnvironmentTest, public clsFVF::Progress {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        // Resetting first keeps the state a previous test left in the shared object, such as
        // temp-file lists or a progress receiver, out of this test.
        ResetFVF();
        // Registration must follow the reset, or the reset could drop the receiver.
        FVF().setProgress(this);
    }
    void TearDown() override
    {
        // Unregisters before the environment is torn down, so the shared object holds no pointer
        // to a destroyed fixture.
        FVF().setProgress(nullptr);
        EnvironmentTest::TearDown();
    }
    // Called by clsFVF once per copied chunk or skipped part; the expectations below derive their
    // counts from this.
    void chunkCopied() override { ++progressCalls; }

public:
    // These public forwarders let the lambdas in parameter tables, which get only a ContainerTest
    // reference, reach the fixture's protected helpers.
    clsFVF& fvf() { return FVF(); }
    QString file(const QString& name) const { return path(name); }
    QString write(const QString& name, const QByteArray& bytes) { return writeFile(name, bytes); }

    int progressCalls = 0;
    // Records every message box the code under test shows, so tests can assert that none or
    // exactly one appeared, with its title, text and style.
    fvtest::ScriptedPrompt prompt;
};

// --- serial container: appending ------------------------------------------------

TEST_F(ContainerTest, CombineSerial_NewContainerWithoutHeader_GetsDefaultHeaderAndCountOne)
{
    // The destination does not exist yet, so the call must create it.
    const QString part = write("part.bin", "abc");
    const QString box = file("box.dat");
    EXPECT_EQ(fvf().FilesCombineSerial(part, box), 0);
    // With no header given, a new container gets "QMB01", and the count starts at one.
    EXPECT_EQ(readFile(box), serial("QMB01", {"abc"}));
    EXPECT_EQ(fvf().FilesInSerialGetHeader(box), QStringLiteral("QMB01"));
    EXPECT_EQ(fvf().FilesInSerialCount(box), 1);
}

TEST_F(ContainerTest, CombineSerial_AppendsPartsInOrderUnderGivenHeader)
{
    const QString box = file("box.dat");
    // Appending one part per call checks that the count and layout grow correctly across calls,
    // including the empty middle part and the 12001-byte part.
    for (int i = 0; i < kThreeParts.size(); ++i) {
        const QString part = write(QStringLiteral("p%1").arg(i), kThreeParts[i]);
        ASSERT_EQ(fvf().FilesCombineSerial(part, box, QStringLiteral("Verlage001")), 0);
    }
    EXPECT_EQ(readFile(box), serial("Verlage001", kThreeParts));
    // Success must not raise any message box.
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(ContainerTest, CombineSerial_HeaderOfExistingContainerStays)
{
    // The header holds the raw byte C4, and the second argument "other" must be ignored because
    // the container already has a header.
    const QString box = write("box.dat", serial("Template001|\xC4" "b", {"x"}));
    ASSERT_EQ(fvf().FilesCombineSerial(write("p", "yz"), box, QStringLiteral("other")), 0);
    EXPECT_EQ(readFile(box), serial("Template001|\xC4" "b", {"x", "yz"}));
    // Header bytes are read as single-byte characters, so C4 comes back as Ä.
    EXPECT_EQ(fvf().FilesInSerialGetHeader(box), QStringLiteral("Template001|Äb"));
}

TEST_F(ContainerTest, CombineSerial_BytesBehindLastPartGiveWayToNewPart)
{
    // The two bytes "zz" sit after the last part; appending writes the new part where they
    // started, so they disappear rather than being taken for part data.
    const QString box = write("box.dat", serial("H", {"a"}) + "zz");
    ASSERT_EQ(fvf().FilesCombineSerial(write("p", "xyz"), box), 0);
    EXPECT_EQ(readFile(box), serial("H", {"a", "xyz"}));
    // Part 2 is the appended one, which shows the count was raised to 2 and the part is reachable
    // by number.
    EXPECT_EQ(fvf().FileExtractSerial(box, 2, file("out")), 0);
    EXPECT_EQ(readFile(file("out")), QByteArray("xyz"));
}

TEST_F(ContainerTest, CombineSerial_ZeroLengthDestinationBecomesNewContainer)
{
    // An existing file of zero bytes counts as no container, so it gets a fresh header instead of
    // being rejected as malformed.
    const QString box = write("box.dat", QByteArray());
    EXPECT_EQ(fvf().FilesCombineSerial(write("p", "abc"), box, QStringLiteral("H")), 0);
    EXPECT_EQ(readFile(box), serial("H", {"abc"}));
}

TEST_F(ContainerTest, CombineSerial_ContainerAppendedToItselfHoldsItsOldBytesAsNewPart)
{
    const QByteArray before = serial("QMB01", {"a", "bc"});
    const QString box = write("box.dat", before);
    // Source and destination are the same file: the whole old file, header included, becomes a
    // third part, so the source must be read as it was before the append changes it.
    ASSERT_EQ(fvf().FilesCombineSerial(box, box), 0);
    EXPECT_EQ(readFile(box), serial("QMB01", {"a", "bc", before}));
}

TEST_F(ContainerTest, CombineSerial_CopiesInChunksAndCallsProgressAfterEach)
{
    // A 12001-byte part is copied in three chunks. Together with the 10001-byte case below, which
    // also takes three chunks, this puts the chunk size between 4001 and 5000 bytes.
    const QString part = write("p", randomBytes(12001, 1));
    ASSERT_EQ(fvf().FilesCombineSerial(part, file("box.dat")), 0);
    EXPECT_EQ(progressCalls, 3);
}

// One destination file whose bytes cannot be read as a serial container; name labels the generated
// test.
struct BadDestination {
    const char* name;
    QByteArray bytes;
};

// Google Test prints a parameter through PrintTo, so only the case name appears in failure output,
// not the raw bytes.
void PrintTo(const BadDestination& c, std::ostream* os) { *os << c.name; }

class CombineSerialBadDestination : public ContainerTest, public ::testing::WithParamInterface<BadDestination> {};

TEST_P(CombineSerialBadDestination, ReturnsMinusOneAndLeavesItUnchanged)
{
    // Each rejected destination already exists with malformed bytes, so appending must refuse it
    // rather than overwrite it.
    const QString box = write("box.dat", GetParam().bytes);
    EXPECT_EQ(fvf().FilesCombineSerial(write("p", "abc"), box), -1);
    EXPECT_EQ(readFile(box), GetParam().bytes);
    EXPECT_TRUE(prompt.shown().isEmpty());
    // Exactly two files, box.dat and the part p, so no temporary file is left behind after the
    // refusal.
    EXPECT_EQ(QDir(root()).entryList(QDir::Files).size(), 2);
}

// Each case breaks one field of the head or a part: a cut length prefix, a header length of zero,
// negative or past the end, a missing, negative or too large count, or a part length that runs
// past the end or is negative.
INSTANTIATE_TEST_SUITE_P(
    Malformed, CombineSerialBadDestination,
    ::testing::Values(BadDestination{"OneByte", QByteArray("\x05", 1)},
                      BadDestination{"TwoBytes", QByteArray("\x05\x00", 2)},
                      BadDestination{"ThreeBytes", QByteArray("\x05\x00\x00", 3)},
                      BadDestination{"HeaderLengthZero", le32(0) + le32(1) + le32(0)},
                      BadDestination{"HeaderLengthNegative", le32(-4) + "QMB01" + le32(0)},
                      BadDestination{"HeaderLongerThanFile", le32(50) + "QMB01" + le32(0)},
                      BadDestination{"CountMissing", le32(5) + "QMB01"},
                      BadDestination{"CountNegative", le32(5) + "QMB01" + le32(-1)},
                      BadDestination{"CountBeyondFile", le32(5) + "QMB01" + le32(9) + le32(0)},
                      BadDestination{"PartLengthBeyondFile", serial("QMB01", {"abc"}).chopped(1)},
                      BadDestination{"PartLengthNegative", le32(5) + "QMB01" + le32(2) + le32(-2) + le32(0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContainerTest, CombineSerial_MissingFileToAdd_RaisesAndLeavesContainerUnchanged)
{
    const QByteArray before = serial("QMB01", {"a"});
    const QString box = write("box.dat", before);
    // A missing file to add raises FileNotFound instead of returning a number; runtimeErrorOf
    // turns the raised error into its number.
    EXPECT_EQ(fvtest::runtimeErrorOf([&] { fvf().FilesCombineSerial(file("missing"), box); }), platform::Err::FileNotFound);
    EXPECT_EQ(readFile(box), before);
    EXPECT_EQ(fvtest::runtimeErrorOf([&] { fvf().FilesCombineSerial(file("missing"), file("new.dat")); }),
              platform::Err::FileNotFound);
    // When the destination did not exist, the failed call must not create it either.
    EXPECT_FALSE(QFile::exists(file("new.dat")));
    // Only box.dat remains: no temp file and no new container appear beside it.
    EXPECT_EQ(QDir(root()).entryList(QDir::Files), QStringList{QStringLiteral("box.dat")});
}

// A destination path that cannot be opened as a file, with the error number expected for it.
struct InaccessibleDestination {
    const char* name;
    const char* relative;
    int result;
};

void PrintTo(const InaccessibleDestination& c, std::ostream* os) { *os << c.name; }

class CombineSerialInaccessible : public ContainerTest,
                                  public ::testing::WithParamInterface<InaccessibleDestination> {};

TEST_P(CombineSerialInaccessible, ShowsErrorBoxAndReturnsNumber)
{
    QDir(root()).mkpath(QStringLiteral("folder"));
    // relative is joined to the scratch root, so "folder" names a directory that exists and
    // "nowhere/box.dat" a file in a folder that does not.
    const QString destination = file(QString::fromLatin1(GetParam().relative));
    EXPECT_EQ(fvf().FilesCombineSerial(write("p", "abc"), destination), GetParam().result);
    // Unlike malformed bytes, an inaccessible destination is shown to the user in a single OK-only
    // exclamation box before its error number is returned.
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown()[0].title, QStringLiteral("Fehler"));
    // The message text contains the full destination path as the caller passed it.
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Auf Pfad/Datei ") + destination
                                          + QStringLiteral(" kann nicht zugegriffen werden"));
    EXPECT_EQ(prompt.shown()[0].style, platform::vbOKOnly | platform::vbExclamation);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CombineSerialInaccessible,
    ::testing::Values(InaccessibleDestination{"IsAFolder", "folder", platform::Err::PathFileAccess},
                      InaccessibleDestination{"FolderMissing", "nowhere/box.dat", platform::Err::PathNotFound}),
    [](const auto& info) { return std::string(info.param.name); });

// --- a folder of another user in a folder's place ----------------------------------

// Another user of a shared data folder replaces the forms folder by a link to
// a folder of the user's that holds a file of the name the program works
// with: that file is neither taken for the program's, nor removed, nor
// written, no new file appears beside it, and the caller learns of the
// failure.
struct LinkedFolderCase {
    // Case label used by PrintTo and the generated test names.
    const char* name;
    // Runs the step on the file "out.bin" of the linked folder; true when it
    // reported a failure.
    std::function<bool(ContainerTest& test, const QString& file)> failed;
};

void PrintTo(const LinkedFolderCase& c, std::ostream* os) { *os << c.name; }

class LinkedFormsFolder : public ContainerTest, public ::testing::WithParamInterface<LinkedFolderCase> {};

// Puts a symbolic link named Formulare in the data folder that points at a folder under home, then
// runs one step against out.bin through the link.
TEST_P(LinkedFormsFolder, LeavesTheOtherFolderAsItIs)
{
    const QString other = path(QStringLiteral("home/Ordner"));
    // The victim file exists before the step runs; its change record must stay empty afterwards.
    const fvtest::Victim victim = fvtest::Victim::make(other + QStringLiteral("/out.bin"));
    const QString forms = platform::Folders::dataFolder() + QStringLiteral("/Formulare");
    ASSERT_TRUE(QDir().mkpath(platform::Folders::dataFolder()));
    // Uses POSIX symlink directly, so the link itself, not a copy, stands in the forms folder's
    // place.
    ASSERT_EQ(::symlink(QFile::encodeName(other).constData(), QFile::encodeName(forms).constData()), 0);
    // Hidden and system entries are included, so a dot-file or temp file left behind would also be
    // caught.
    const QStringList before = QDir(other).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

    bool failed = false;
    // A step may either return a failure or raise a RuntimeError; both count as telling the
    // caller.
    const int error = fvtest::runtimeErrorOf([&] { failed = GetParam().failed(*this, forms + QStringLiteral("/out.bin")); });

    EXPECT_TRUE(failed || error != 0);
    EXPECT_EQ(victim.changes(), "");
    EXPECT_EQ(QDir(other).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
    // The link must still be a link afterwards, not replaced by a real folder.
    EXPECT_EQ(fvtest::entryKind(forms), 'l');
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LinkedFormsFolder,
    ::testing::Values(
        LinkedFolderCase {"ExtractFile",
                          [](ContainerTest& t, const QString& out) {
                              // Extracting into a file reached through the link must fail and must
                              // not write the victim.
                              return t.fvf().ExtractFile(t.write("form.fvf", combined("a", "b")), out, 1) != 0;
                          }},
        LinkedFolderCase {"FileExtractSerial",
                          [](ContainerTest& t, const QString& out) {
                              // Same check for a part extracted from a serial container.
                              return t.fvf().FileExtractSerial(t.write("box.dat", serial("QMB01", kThreeParts)), 1, out)
                                  != 0;
                          }},
        LinkedFolderCase {"CreateTempFile",
                          [](ContainerTest& t, const QString& out) {
                              // An empty path means no temp file was created in the linked folder.
                              return t.fvf().CreateTempFile(QFileInfo(out).path()).isEmpty();
                          }},
        LinkedFolderCase {"FileExists", [](ContainerTest& t, const QString& out) { return !t.fvf().FileExists(out); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A link at a file's own name is not the file, whatever it points at.
TEST_F(ContainerTest, FileExists_LinkToAFileIsNoFile)
{
    // The victim lies outside the data folder, and the link planted at Formular.fvf points to it.
    const fvtest::Victim victim = fvtest::Victim::make(path(QStringLiteral("home/Formular.fvf")));
    ASSERT_TRUE(QDir().mkpath(platform::Folders::dataFolder()));
    const QString link = platform::Folders::dataFolder() + QStringLiteral("/Formular.fvf");
    ASSERT_TRUE(fvtest::plant(fvtest::Planted::LinkToVictim, link, victim.path, QString()));

    EXPECT_FALSE(fvf().FileExists(link));
    // getLOF gives -1 for the link, the same as for no file, so size queries do not follow it
    // either.
    EXPECT_EQ(fvf().getLOF(link), -1);
    // The target itself is still a file, so the false result above comes from the link, not from
    // the target.
    EXPECT_TRUE(fvf().FileExists(victim.path));
}

// --- serial container: reading --------------------------------------------------

struct ExtractCase {
    const char* name;
    int number;
    // Also a part number for FileExtractSerial, shifted by one.
    int expectedIndex; // index into kThreeParts
};

void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.name; }

class ExtractSerialPart : public ContainerTest, public ::testing::WithParamInterface<ExtractCase> {};

TEST_P(ExtractSerialPart, WritesThePartsBytes)
{
    const QString box = write("box.dat", serial("QMB01", kThreeParts));
    // The output file already holds other bytes, so the test checks that extraction replaces them
    // rather than appending.
    const QString out = write("out.bin", "old content");
    EXPECT_EQ(fvf().FileExtractSerial(box, GetParam().number, out), 0);
    EXPECT_EQ(readFile(out), kThreeParts[GetParam().expectedIndex]);
    // Hidden files are listed too, so a leftover temp file would show up here.
    EXPECT_EQ(QDir(root()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("box.dat"), QStringLiteral("out.bin")}));
}

// Part 2 is empty, and part 3 spans several chunks. Zero and negative numbers both select the
// first part.
INSTANTIATE_TEST_SUITE_P(Numbers, ExtractSerialPart,
                         ::testing::Values(ExtractCase{"First", 1, 0}, ExtractCase{"EmptyPart", 2, 1},
                                           ExtractCase{"LastOfSeveralChunks", 3, 2},
                                           ExtractCase{"ZeroMeansFirst", 0, 0},
                                           ExtractCase{"NegativeMeansFirst", -7, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContainerTest, ExtractSerial_CallsProgressPerChunkAndSkippedPart)
{
    const QString box = write("box.dat", serial("QMB01", kThreeParts));
    ASSERT_EQ(fvf().FileExtractSerial(box, 3, file("out")), 0);
    // Reaching part 3 reports one progress call for each of the two skipped parts and three for
    // the 12001-byte part's chunks, giving 5.
    EXPECT_EQ(progressCalls, 2 + 3);
}

TEST_F(ContainerTest, ExtractSerial_MissingSourceGives53)
{
    EXPECT_EQ(fvf().FileExtractSerial(file("missing"), 1, file("out")), platform::Err::FileNotFound);
    // Passing the scratch folder itself as the source gives the same FileNotFound as a missing
    // file.
    EXPECT_EQ(fvf().FileExtractSerial(root(), 1, file("out")), platform::Err::FileNotFound);
}

struct MalformedSerial {
    const char* name;
    QByteArray bytes;
    int number;
};

void PrintTo(const MalformedSerial& c, std::ostream* os) { *os << c.name; }

// Each case makes extraction of the given part fail. Some break the head, some break the part
// asked for, and some break a part that must be skipped to reach it. CountNegative uses number 0
// and NoPartsAtAll asks for part 0, so even "first" fails when no valid first part exists.
const auto kMalformedSerials = ::testing::Values(
    MalformedSerial{"Empty", QByteArray(), 1}, MalformedSerial{"OneByte", QByteArray("\x05", 1), 1},
    MalformedSerial{"ThreeBytes", QByteArray("\x05\x00\x00", 3), 1},
    MalformedSerial{"HeaderLengthZero", le32(0) + le32(1) + le32(1) + "a", 1},
    MalformedSerial{"HeaderLengthNegative", le32(-1) + le32(1) + le32(1) + "a", 1},
    MalformedSerial{"HeaderLongerThanFile", le32(0x7fffffff) + "QMB01" + le32(1), 1},
    MalformedSerial{"CountMissing", le32(5) + "QMB01", 1},
    MalformedSerial{"CountNegative", le32(5) + "QMB01" + le32(-1) + le32(1) + "a", 0},
    MalformedSerial{"CountBeyondFile", le32(5) + "QMB01" + le32(1000) + le32(1) + "a", 1},
    MalformedSerial{"NumberAboveCount", serial("QMB01", {"a", "b"}), 3},
    MalformedSerial{"NoPartsAtAll", serial("QMB01", {}), 0},
    MalformedSerial{"PartLengthNegative", le32(5) + "QMB01" + le32(1) + le32(-5) + "abcdef", 1},
    MalformedSerial{"PartLengthBeyondFile", le32(5) + "QMB01" + le32(1) + le32(6) + "abcde", 1},
    MalformedSerial{"SkippedPartBeyondFile", le32(5) + "QMB01" + le32(2) + le32(90) + "abcde", 2},
    MalformedSerial{"SkippedPartNegative", le32(5) + "QMB01" + le32(2) + le32(-9) + le32(1) + "a", 2},
    MalformedSerial{"SecondLengthMissing", le32(5) + "QMB01" + le32(2) + le32(1) + "a", 2});

class ExtractSerialMalformed : public ContainerTest, public ::testing::WithParamInterface<MalformedSerial> {};

TEST_P(ExtractSerialMalformed, ReturnsMinusOneAndWritesNothing)
{
    const QString box = write("box.dat", GetParam().bytes);
    const QString out = file("out.bin");
    EXPECT_EQ(fvf().FileExtractSerial(box, GetParam().number, out), -1);
    // The output file must not be created when extraction fails.
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(readFile(box), GetParam().bytes);
    // No output and no temp file appear; box.dat is the only file.
    EXPECT_EQ(QDir(root()).entryList(QDir::Files), QStringList{QStringLiteral("box.dat")});
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractSerialMalformed, kMalformedSerials,
                         [](const auto& info) { return std::string(info.param.name); });

// Expected results of FilesInSerialCount and FilesInSerialGetHeader for one file; count -1 means
// unreadable.
struct CountCase {
    const char* name;
    QByteArray bytes;
    int count;
    const char* header;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class SerialCountAndHeader : public ContainerTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(SerialCountAndHeader, ReadsHead)
{
    const QString box = write("box.dat", GetParam().bytes);
    EXPECT_EQ(fvf().FilesInSerialCount(box), GetParam().count);
    EXPECT_EQ(fvf().FilesInSerialGetHeader(box), QString::fromUtf8(GetParam().header));
}

// The head is read in two steps: the header is returned whenever its length and bytes are whole,
// while the count is -1 unless every part fits in the file. AnsiHeader shows the bytes FC and DF
// read as ü and ß.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialCountAndHeader,
    ::testing::Values(CountCase{"ThreeParts", serial("Verlage001", kThreeParts), 3, "Verlage001"},
                      CountCase{"NoParts", serial("QMB01", {}), 0, "QMB01"},
                      CountCase{"AnsiHeader", serial("Template001|Gr\xFC\xDF" "e", {"x"}), 1, "Template001|Grüße"},
                      CountCase{"Empty", QByteArray(), -1, ""},
                      CountCase{"TwoBytes", QByteArray("\x01\x00", 2), -1, ""},
                      CountCase{"HeaderLengthZero", le32(0) + le32(3), -1, ""},
                      CountCase{"HeaderLengthNegative", le32(-3) + le32(3), -1, ""},
                      CountCase{"HeaderLongerThanFile", le32(10) + "QMB01" + le32(0), -1, ""},
                      // The header is whole; only the parts are unreadable.
                      CountCase{"CountNegative", le32(5) + "QMB01" + le32(-2), -1, "QMB01"},
                      CountCase{"CountBeyondFile", le32(5) + "QMB01" + le32(3) + le32(0), -1, "QMB01"},
                      CountCase{"CountMissing", le32(5) + "QMB01", -1, "QMB01"},
                      CountCase{"CountCut", le32(5) + "QMB01" + QByteArray("\x01\x00", 2), -1, "QMB01"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContainerTest, SerialCount_MissingFileIsMinusOne)
{
    // A missing file gives -1 and a null string, the same results as an unreadable head.
    EXPECT_EQ(fvf().FilesInSerialCount(file("missing")), -1);
    EXPECT_EQ(fvf().FilesInSerialGetHeader(file("missing")), QString());
}

// --- serial container: rewriting ------------------------------------------------

TEST_F(ContainerTest, ReplaceHeader_KeepsPartsByteForByte)
{
    const QString box = write("box.dat", serial("Verlage001", kThreeParts));
    // The new header is written with Ä as the single byte C4, the same encoding the reader uses.
    fvf().FilesInSerialReplaceHeader(box, QStringLiteral("Verlage002 Ä"));
    EXPECT_EQ(readFile(box), serial("Verlage002 \xC4", kThreeParts));
    // The rewrite leaves no temp file beside the container.
    EXPECT_EQ(QDir(root()).entryList(QDir::Files), QStringList{QStringLiteral("box.dat")});
}

TEST_F(ContainerTest, ReplaceHeader_EmptyNewHeaderKeepsHeader)
{
    const QByteArray before = serial("Verlage001", {"a", "b"});
    const QString box = write("box.dat", before);
    // An empty new header is ignored, and the file stays byte for byte as it was.
    fvf().FilesInSerialReplaceHeader(box, QString());
    EXPECT_EQ(readFile(box), before);
}

TEST_F(ContainerTest, ReplaceHeader_DropsBytesBehindLastPart)
{
    // Trailing bytes after the last part are not copied into the rewritten container.
    const QString box = write("box.dat", serial("H", {"a"}) + "trailing");
    fvf().FilesInSerialReplaceHeader(box, QStringLiteral("G"));
    EXPECT_EQ(readFile(box), serial("G", {"a"}));
}

struct ReplaceHeaderResultCase {
    const char* name;
    QByteArray bytes; // empty: no file
    int result;
};

void PrintTo(const ReplaceHeaderResultCase& c, std::ostream* os) { *os << c.name; }

class ReplaceHeaderResult : public ContainerTest, public ::testing::WithParamInterface<ReplaceHeaderResultCase> {};

TEST_P(ReplaceHeaderResult, TellsTheCaller)
{
    const QString box = GetParam().bytes.isEmpty() ? file("missing.dat") : write("box.dat", GetParam().bytes);
    // Returns 0 when replaced or when there are no parts to carry over, and -1 for a missing or
    // malformed container.
    EXPECT_EQ(fvf().FilesInSerialReplaceHeader(box, QStringLiteral("Neu")), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceHeaderResult,
    ::testing::Values(ReplaceHeaderResultCase{"Replaced", serial("Alt", {"a", "b"}), 0},
                      ReplaceHeaderResultCase{"NoPartsNothingToDo", serial("Alt", {}), 0},
                      ReplaceHeaderResultCase{"Missing", QByteArray(), -1},
                      ReplaceHeaderResultCase{"Malformed", QByteArray("\x01\x00", 2), -1},
                      ReplaceHeaderResultCase{"PartRunsPastTheEnd", serial("Alt", {"abc"}).chopped(1), -1}),
    [](const auto& info) { return std::string(info.param.name); });

class ReplaceHeaderUnreadable : public ContainerTest, public ::testing::WithParamInterface<QByteArray> {};

TEST_P(ReplaceHeaderUnreadable, LeavesContainerUnchanged)
{
    // Each case is left untouched. With no parts the header is not replaced, and the other cases
    // fail the parse: a truncated head, a count of 3 with only 2 parts, and a negative last
    // length.
    const QString box = write("box.dat", GetParam());
    fvf().FilesInSerialReplaceHeader(box, QStringLiteral("New"));
    EXPECT_EQ(readFile(box), GetParam());
    EXPECT_EQ(QDir(root()).entryList(QDir::Files), QStringList{QStringLiteral("box.dat")});
}

INSTANTIATE_TEST_SUITE_P(Containers, ReplaceHeaderUnreadable,
                         ::testing::Values(serial("QMB01", {}), QByteArray("\x01\x00", 2),
                                           le32(5) + "QMB01" + le32(3) + le32(1) + "a" + le32(2) + "b",
                                           le32(5) + "QMB01" + le32(2) + le32(1) + "a" + le32(-1)),
                         [](const auto& info) { return fvtest::nameFrom(info, "bytes", info.param.size()); });

TEST_F(ContainerTest, RemoveSerial_MiddlePartLeavesTheOthers)
{
    const QString box = write("box.dat", serial("Verlage001", kThreeParts));
    // The result is the number of parts left; removing part 2 of three leaves the first and the
    // third in order.
    EXPECT_EQ(fvf().FileRemoveSerial(box, 2), 2);
    EXPECT_EQ(readFile(box), serial("Verlage001", {kThreeParts[0], kThreeParts[2]}));
    // The number is a double, and 2.0 counts as the whole number 2.
    EXPECT_EQ(fvf().FileRemoveSerial(box, 2.0), 1);
    EXPECT_EQ(readFile(box), serial("Verlage001", {kThreeParts[0]}));
}

TEST_F(ContainerTest, RemoveSerial_OnlyPartDeletesContainer)
{
    const QString box = write("box.dat", serial("QMB01", {"a"}));
    // Removing the only part removes the container file itself and returns 0.
    EXPECT_EQ(fvf().FileRemoveSerial(box, 1), 0);
    EXPECT_FALSE(QFile::exists(box));
}

struct RemoveOutside {
    const char* name;
    int parts;
    // Double, so that fractions, NaN and huge values can be offered and must be rejected.
    double number;
};

void PrintTo(const RemoveOutside& c, std::ostream* os) { *os << c.name; }

class RemoveSerialOutside : public ContainerTest, public ::testing::WithParamInterface<RemoveOutside> {};

TEST_P(RemoveSerialOutside, ReturnsMinusOneAndChangesNothing)
{
    QList<QByteArray> parts;
    // Parts "a", "bb", "ccc" and so on, of distinct lengths, so a wrong removal would change the
    // bytes.
    for (int i = 0; i < GetParam().parts; ++i)
        parts.append(QByteArray(i + 1, char('a' + i)));
    const QByteArray before = serial("QMB01", parts);
    const QString box = write("box.dat", before);
    EXPECT_EQ(fvf().FileRemoveSerial(box, GetParam().number), -1);
    EXPECT_EQ(readFile(box), before);
}

// Every number that is not a whole part index from 1 to the count gives -1. A one-part container
// rejects both 0 and 2 instead of deleting itself.
INSTANTIATE_TEST_SUITE_P(
    Numbers, RemoveSerialOutside,
    ::testing::Values(RemoveOutside{"Zero", 3, 0}, RemoveOutside{"AboveCount", 3, 4},
                      RemoveOutside{"Negative", 3, -1}, RemoveOutside{"Fraction", 3, 1.5},
                      RemoveOutside{"NotANumber", 3, std::nan("")},
                      RemoveOutside{"Huge", 3, 1e12},
                      RemoveOutside{"OnePartContainerOtherNumber", 1, 2},
                      RemoveOutside{"OnePartContainerZero", 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContainerTest, RemoveSerial_MissingOrMalformedIsMinusOne)
{
    EXPECT_EQ(fvf().FileRemoveSerial(file("missing"), 1), -1);
    // The third part claims 7 bytes but has only one, so the whole container is rejected even
    // though part 1 itself is intact.
    const QByteArray broken = le32(5) + "QMB01" + le32(3) + le32(1) + "a" + le32(1) + "b" + le32(7) + "c";
    const QString box = write("box.dat", broken);
    EXPECT_EQ(fvf().FileRemoveSerial(box, 1), -1);
    EXPECT_EQ(readFile(box), broken);
    const QByteArray empty = serial("QMB01", {});
    const QString emptyBox = write("empty.dat", empty);
    // A container with no parts has no part 1 to remove.
    EXPECT_EQ(fvf().FileRemoveSerial(emptyBox, 1), -1);
    EXPECT_EQ(readFile(emptyBox), empty);
}

// --- serial container: copy and move --------------------------------------------

TEST_F(ContainerTest, CopySerial_NewDestinationTakesSourceHeader)
{
    const QByteArray source = serial("Verlage001", kThreeParts);
    const QString box = write("box.dat", source);
    const QString target = file("target.dat");
    // The result is the destination's part count after the copy: 1, and then 2 below.
    EXPECT_EQ(fvf().FileCopySerial(box, 3, target), 1);
    // The destination now exists, so the header argument is ignored and Verlage001 stays.
    EXPECT_EQ(fvf().FileCopySerial(box, 1, target, QStringLiteral("ignored")), 2);
    EXPECT_EQ(readFile(target), serial("Verlage001", {kThreeParts[2], kThreeParts[0]}));
    EXPECT_EQ(readFile(box), source);
    // A copy registers no temp files that outlive the call.
    EXPECT_EQ(fvf().TempFileListCount(), 0);
}

TEST_F(ContainerTest, CopySerial_GivenHeaderNamesNewDestination)
{
    const QString box = write("box.dat", serial("Verlage001", {"x"}));
    EXPECT_EQ(fvf().FileCopySerial(box, 1, file("t.dat"), QStringLiteral("Template001|")), 1);
    EXPECT_EQ(readFile(file("t.dat")), serial("Template001|", {"x"}));
}

TEST_F(ContainerTest, CopySerial_ResultCodes)
{
    const QString box = write("box.dat", serial("QMB01", {"a", "b"}));
    const QString target = file("t.dat");
    EXPECT_EQ(fvf().FileCopySerial(file("missing"), 1, target), -1);
    // The header length is zero, yet the expected result is 0 rather than -1.
    EXPECT_EQ(fvf().FileCopySerial(write("bad.dat", le32(0) + le32(0)), 1, target), 0);
    // Part 3 of two gives -1, and no destination file is made.
    EXPECT_EQ(fvf().FileCopySerial(box, 3, target), -1);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(fvf().TempFileListCount(), 0);
    // The run's temp folder stays empty after all three calls.
    EXPECT_TRUE(QDir(fvf().RunTempFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(ContainerTest, CopySerial_IntoItselfAppendsThePart)
{
    const QString box = write("box.dat", serial("QMB01", {"a", "bc"}));
    // Copying part 1 into its own container appends it as part 3 and returns the new count.
    EXPECT_EQ(fvf().FileCopySerial(box, 1, box), 3);
    EXPECT_EQ(readFile(box), serial("QMB01", {"a", "bc", "a"}));
}

TEST_F(ContainerTest, MoveSerial_PartLeavesSourceAndJoinsDestination)
{
    const QString box = write("box.dat", serial("Verlage001", kThreeParts));
    const QString target = write("t.dat", serial("Other", {"z"}));
    // A successful move returns 0, while copy returns a count. The part is appended to the
    // destination, whose own header stays.
    EXPECT_EQ(fvf().FileMoveSerial(box, 3, target), 0);
    EXPECT_EQ(readFile(box), serial("Verlage001", {kThreeParts[0], kThreeParts[1]}));
    EXPECT_EQ(readFile(target), serial("Other", {"z", kThreeParts[2]}));
    EXPECT_EQ(fvf().TempFileListCount(), 0);
}

TEST_F(ContainerTest, MoveSerial_ResultCodesLeaveSourceUnchanged)
{
    const QByteArray source = serial("QMB01", {"a", "b"});
    const QString box = write("box.dat", source);
    // Neither a missing source nor a part number beyond the count creates the destination.
    EXPECT_EQ(fvf().FileMoveSerial(file("missing"), 1, file("t.dat")), -1);
    EXPECT_EQ(fvf().FileMoveSerial(box, 5, file("t.dat")), -1);
    EXPECT_FALSE(QFile::exists(file("t.dat")));
    EXPECT_EQ(readFile(box), source);
}

TEST_F(ContainerTest, MoveSerial_DestinationRefusingThePartKeepsItInSource)
{
    const QByteArray source = serial("QMB01", {"a", "b"});
    const QString box = write("box.dat", source);
    const QByteArray tooShort("\x01\x02", 2);
    const QString target = write("t.dat", tooShort);
    // The destination's two bytes cannot be read as a container, so the part stays in the source
    // and both files are unchanged.
    EXPECT_EQ(fvf().FileMoveSerial(box, 1, target), -1);
    EXPECT_EQ(readFile(box), source);
    EXPECT_EQ(readFile(target), tooShort);

    QDir(root()).mkpath(QStringLiteral("folder"));
    // A folder as the destination gives PathFileAccess, and the source keeps its part.
    EXPECT_EQ(fvf().FileMoveSerial(box, 1, file("folder")), platform::Err::PathFileAccess);
    EXPECT_EQ(readFile(box), source);
}

// A full disk while the source is rewritten without the part: the move is
// reported as failed and undone, so the part stays in one container only.
struct MoveUndoCase {
    const char* name;
    // When present, the destination file is written with these bytes before the move.
    std::optional<QByteArray> destination; // no destination file when absent
};

void PrintTo(const MoveUndoCase& c, std::ostream* os)
{
    *os << c.name;
}

class MoveSerialSourceRewriteFails : public ContainerTest, public ::testing::WithParamInterface<MoveUndoCase> {};

TEST_P(MoveSerialSourceRewriteFails, ReportsTheFailureAndLeavesBothContainersAsTheyWere)
{
    // The part that moves is small and the part that stays large, so only the
    // source's rewrite runs into the full disk.
    const QByteArray source = serial("Verlage001", {"a", randomBytes(2000, 11)});
    const QString box = write("box.dat", source);
    const QString target = file("t.dat");
    if (GetParam().destination)
        write("t.dat", *GetParam().destination);
    // Taken before the move, so any file created or removed by the failed move shows up in the
    // comparison below.
    const QStringList filesBefore = QDir(root()).entryList(QDir::Files);

    int result = 0;
    {
        // Writes fail from byte 100 while this scope lasts. The 2000-byte part kept in the source
        // passes that point, but the few bytes written to the destination do not.
        platform::ScopedWriteFailure full(100);
        result = fvf().FileMoveSerial(box, 1, target);
    }

    // The disk-full error number is returned, not -1.
    EXPECT_EQ(result, platform::Err::DiskFull);
    // Both containers must match their earlier bytes, so a part already appended to the
    // destination has to be taken out again.
    EXPECT_EQ(readFile(box), source);
    if (GetParam().destination)
        EXPECT_EQ(readFile(target), *GetParam().destination);
    else
        EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(QDir(root()).entryList(QDir::Files), filesBefore);
    EXPECT_EQ(fvf().TempFileListCount(), 0);
    EXPECT_TRUE(QDir(fvf().RunTempFolder()).entryList(QDir::Files).isEmpty());

    // With room again the same move goes through.
    EXPECT_EQ(fvf().FileMoveSerial(box, 1, target), 0);
    EXPECT_EQ(fvf().FilesInSerialCount(box), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveSerialSourceRewriteFails,
                         ::testing::Values(MoveUndoCase{"newDestination", std::nullopt},
                                           MoveUndoCase{"existingDestination", serial("Ziel", {"z", ""})},
                                           MoveUndoCase{"destinationWithBytesBehindItsParts",
                                                        serial("Ziel", {"z"}) + "Rest"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- combined file ----------------------------------------------------------------

TEST_F(ContainerTest, CombineFiles_WritesTwoLengthPrefixedParts)
{
    // 10001 bytes, so the second part takes three chunks.
    const QByteArray big = randomBytes(10001, 3);
    const QString out = file("form.fvf");
    fvf().CombineFiles(write("a", "Kopf"), write("b", big), out);
    EXPECT_EQ(readFile(out), combined("Kopf", big));
    // The four-byte first part is one chunk, and the second part is three.
    EXPECT_EQ(progressCalls, 1 + 3);

    // ExtractFile numbers the parts from 1; part 2 comes back byte for byte, all 10001 bytes.
    EXPECT_EQ(fvf().ExtractFile(out, file("x1"), 1), 0);
    EXPECT_EQ(readFile(file("x1")), QByteArray("Kopf"));
    EXPECT_EQ(fvf().ExtractFile(out, file("x2"), 2), 0);
    EXPECT_EQ(readFile(file("x2")), big);
}

TEST_F(ContainerTest, CombineFiles_UnreadableInputRaisesAndKeepsDestination)
{
    const QString out = write("form.fvf", "previous");
    // A missing first input raises before the destination is touched.
    EXPECT_EQ(fvtest::runtimeErrorOf([&] { fvf().CombineFiles(file("missing"), write("b", "x"), out); }),
              platform::Err::FileNotFound);
    EXPECT_EQ(readFile(out), QByteArray("previous"));
    // A missing second input also raises, and the earlier destination bytes survive.
    EXPECT_EQ(fvtest::runtimeErrorOf([&] { fvf().CombineFiles(write("a", "x"), file("missing"), out); }),
              platform::Err::FileNotFound);
    EXPECT_EQ(readFile(out), QByteArray("previous"));
    // a and b exist from the writes above, so the only fault is the missing output folder, which
    // raises PathNotFound.
    EXPECT_EQ(fvtest::runtimeErrorOf([&] { fvf().CombineFiles(file("a"), file("b"), file("nowhere/out")); }),
              platform::Err::PathNotFound);
}

struct CombinedCase {
    const char* name;
    QByteArray bytes;
    int number;
};

void PrintTo(const CombinedCase& c, std::ostream* os) { *os << c.name; }

class ExtractFileFailure : public ContainerTest, public ::testing::WithParamInterface<CombinedCase> {};

TEST_P(ExtractFileFailure, ReturnsMinusOneAndWritesNothing)
{
    const QString in = write("form.fvf", GetParam().bytes);
    const QString out = write("out.bin", "old");
    // Unlike FileExtractSerial, numbers 0 and below fail here, and so does an empty part.
    EXPECT_EQ(fvf().ExtractFile(in, out, GetParam().number), -1);
    // The output file that existed before the call is gone after a failed extraction, not left
    // with its old bytes.
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(readFile(in), GetParam().bytes);
}

// The cases cover bad part numbers, an empty part, a cut or empty file, and a bad or overlong
// length, either in the part asked for or in one that must be skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractFileFailure,
    ::testing::Values(CombinedCase{"NumberZero", combined("a", "b"), 0},
                      CombinedCase{"NumberNegative", combined("a", "b"), -1},
                      CombinedCase{"BeyondLastPart", combined("a", "b"), 3},
                      CombinedCase{"EmptyPart", combined("a", ""), 2},
                      CombinedCase{"EmptyFile", QByteArray(), 1},
                      CombinedCase{"ThreeBytes", QByteArray("\x01\x00\x00", 3), 1},
                      CombinedCase{"NegativeLength", le32(-1) + "abc", 1},
                      CombinedCase{"LengthBeyondFile", le32(4) + "abc", 1},
                      CombinedCase{"SkippedPartBeyondFile", le32(40) + "abc", 2},
                      CombinedCase{"SkippedPartNegative", le32(-4) + le32(1) + "a", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContainerTest, ExtractFile_MissingSourceRaises53)
{
    EXPECT_EQ(fvtest::runtimeErrorOf([&] { fvf().ExtractFile(file("missing"), file("out"), 1); }), platform::Err::FileNotFound);
}

TEST_F(ContainerTest, ExtractFile_ReadsAnyPartOfALongerChain)
{
    // Three parts in a row: ExtractFile follows the length prefixes through any number of parts,
    // not only two.
    const QByteArray chain = le32(1) + "a" + le32(2) + "bc" + le32(3) + "def";
    const QString in = write("chain", chain);
    EXPECT_EQ(fvf().ExtractFile(in, file("out"), 3), 0);
    EXPECT_EQ(readFile(file("out")), QByteArray("def"));
}

// --- a full disk ------------------------------------------------------------------

// Every container write meets a full disk at a few points: the failure is
// reported, the container keeps every byte, and nothing stray is left. Qt's
// own save file renamed an empty file over a small container and the members
// reported success (FilesCombineSerial 0, FileRemoveSerial the new count).
struct ContainerFullDiskCase {
    const char* name;
    // Runs one write on the container box, using part as the data where one is needed.
    std::function<int(clsFVF&, const QString& box, const QString& part)> run;
    int expected;
};

void PrintTo(const ContainerFullDiskCase& c, std::ostream* os) { *os << c.name; }

// The number of the RuntimeError that run throws, else what it returns.
int resultOrError(const std::function<int()>& run)
{
    // Starts at 0, so a run that throws before returning still leaves result defined.
    int result = 0;
    const int error = fvtest::runtimeErrorOf([&] { result = run(); });
    // A raised error wins over the return value; a run that neither throws nor fails yields its
    // own result.
    return error ? error : result;
}

class ContainerFullDisk : public ContainerTest,
                          public ::testing::WithParamInterface<std::tuple<ContainerFullDiskCase, qint64>> {};

TEST_P(ContainerFullDisk, FailureIsReportedAndTheContainerStaysAsItWas)
{
    // Each container operation is combined with each byte at which writes start to fail.
    const auto& [c, failAt] = GetParam();
    const QByteArray before = serial("QMB01", kThreeParts);
    const QString box = write("box.dat", before);
    const QString part = write("part.bin", randomBytes(7000, 5));
    // Hidden files are included, so a temp or save file left after the failure would show in the
    // comparison.
    const QStringList files = QDir(root()).entryList(QDir::Files | QDir::Hidden);
    int result = 0;
    {
        platform::ScopedWriteFailure full(failAt);
        result = resultOrError([&] { return c.run(fvf(), box, part); });
    }
    // The case's expected result is the disk-full error, either returned or raised, except
    // FileRemoveSerial, which returns -1.
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(readFile(box), before);
    EXPECT_EQ(QDir(root()).entryList(QDir::Files | QDir::Hidden), files);
}

INSTANTIATE_TEST_SUITE_P(
    Members, ContainerFullDisk,
    ::testing::Combine(
        ::testing::Values(
            ContainerFullDiskCase{"FilesCombineSerial",
                                  [](clsFVF& f, const QString& box, const QString& part) {
                                      // Appends the 7000-byte part to the three-part container.
                                      return f.FilesCombineSerial(part, box);
                                  },
                                  platform::Err::DiskFull},
            ContainerFullDiskCase{"FileRemoveSerial",
                                  [](clsFVF& f, const QString& box, const QString&) {
                                      // Removes the empty middle part, which rewrites the
                                      // container.
                                      return f.FileRemoveSerial(box, 2);
                                  },
                                  -1},
            ContainerFullDiskCase{"FilesInSerialReplaceHeader",
                                  [](clsFVF& f, const QString& box, const QString&) {
                                      return f.FilesInSerialReplaceHeader(box, QStringLiteral("Neu"));
                                  },
                                  platform::Err::DiskFull},
            ContainerFullDiskCase{"CombineFilesOverTheContainer",
                                  [](clsFVF& f, const QString& box, const QString& part) {
                                      // Writes the part twice as a combined file over the
                                      // container; it returns nothing, so a failure can only reach
                                      // the check as a raised error.
                                      f.CombineFiles(part, part, box);
                                      return 0;
                                  },
                                  platform::Err::DiskFull}),
        ::testing::Values(qint64(0), qint64(9), qint64(5000))),
    [](const auto& info) {
        // Builds names such as FileRemoveSerial_AtByte9 from the case name and the failing byte.
        return std::string(std::get<0>(info.param).name) + "_AtByte" + std::to_string(std::get<1>(info.param));
    });

TEST_F(ContainerTest, FullDisk_NewContainerIsNotCreated)
{
    const QString box = file("new.dat");
    const QString part = write("part.bin", "abc");
    {
        // Writes fail from byte 4, just after the first length prefix of a new container.
        platform::ScopedWriteFailure full(4);
        EXPECT_EQ(resultOrError([&] { return fvf().FilesCombineSerial(part, box); }), platform::Err::DiskFull);
    }
    // Only the part file remains, so no partial container and no temp file are left behind.
    EXPECT_EQ(QDir(root()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("part.bin")});
}

} // namespace containers_test
