/*
 * Checks clsDataCollection against the behaviour its tests expect. Records are added as value
 * first and key second, and keys are found regardless of letter case. Item reads a record by key
 * or by 1-based position, Key names the key at a position, and Remove deletes by key or position.
 * Each misuse raises a platform::RuntimeError, which errorOf turns into its number and text. The
 * file tests write collections with Save and read them with Load or LoadWhole, comparing exact
 * bytes, round trips and error numbers. They also check that a failed save keeps the earlier file
 * and a failed load keeps the records in memory.
 */
#include "datastore/clsDataCollection.h"
#include "datastore/BinaryRecord.h"

#include "platform/AtomicFile.h"
#include "platform/RuntimeError.h"
#include "support/CasePrinter.h"
#include "support/ScopedWriteFailure.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace cls_data_collection_test {

namespace {

// Runs f and returns the number and description of the RuntimeError it throws.
std::pair<int, QString> errorOf(const std::function<void()>& f)
{
    // Only platform::RuntimeError is caught, so any other exception still fails the test; a call
    // that throws nothing yields {0, empty text}, which no expected error pair equals.
    try {
        f();
    } catch (const platform::RuntimeError& e) {
        return {e.number(), e.description()};
    }
    return {0, QString()};
}

// Three text values at positions 1 to 3 under keys A, B and C, so Item(1) is "eins" and Key(1) is
// "A".
clsDataCollection threeRecords()
{
    clsDataCollection c;
    c.Add(QStringLiteral("eins"), QStringLiteral("A"));
    c.Add(QStringLiteral("zwei"), QStringLiteral("B"));
    c.Add(QStringLiteral("drei"), QStringLiteral("C"));
    return c;
}

} // namespace

// Add(5, 12) stores the value 5 under key 12, kept as the text "12", so an int, a text or a 16-bit
// integer all reach the record; the flag true makes Item read its first argument as a key, not a
// position.
TEST(DataCollectionKeys, NumericKeyIsStoredAsDecimalTextAndFoundEitherWay)
{
    clsDataCollection c;
    c.Add(5, 12);
    EXPECT_EQ(c.Item(12, true), QVariant(5));
    EXPECT_EQ(c.Item(QStringLiteral("12"), true), QVariant(5));
    EXPECT_EQ(c.Item(QVariant::fromValue(qint16(12)), true), QVariant(5));
    EXPECT_EQ(c.Key(1), QStringLiteral("12"));
}

// "Abc" and "ABC" differ only in case, so the third Add changes record 1 in place: the value
// becomes "y", the key takes the new spelling, and "other" stays at position 2.
TEST(DataCollectionKeys, AddOfExistingKeyChangesRecordInPlace)
{
    clsDataCollection c;
    c.Add(QStringLiteral("x"), QStringLiteral("Abc"));
    c.Add(1, QStringLiteral("other"));
    c.Add(QStringLiteral("y"), QStringLiteral("ABC"));
    ASSERT_EQ(c.count(), 2);
    EXPECT_EQ(c.Key(1), QStringLiteral("ABC"));
    EXPECT_EQ(c.Item(1), QVariant(QStringLiteral("y")));
    EXPECT_EQ(c.Key(2), QStringLiteral("other"));
}

// One lookup case: the value stored under `stored`, looked up by `lookup`, and whether it should
// be found.
struct KeyMatchCase {
    const char* name;
    QVariant stored;
    QVariant lookup;
    bool matches;
};

// Lets gtest print each case by its name in failure output instead of its raw bytes.
void PrintTo(const KeyMatchCase& c, std::ostream* os) { *os << c.name; }

class DataCollectionKeyMatch : public ::testing::TestWithParam<KeyMatchCase> {};

TEST_P(DataCollectionKeyMatch, FindsRecordOnlyWhenKeysMatch)
{
    clsDataCollection c;
    c.Add(QStringLiteral("value"), GetParam().stored);
    // A miss returns the default "none", so the check tells found from not found without an
    // exception.
    const QVariant found = c.Item(GetParam().lookup, true, QStringLiteral("none"));
    EXPECT_EQ(found.toString(), GetParam().matches ? QStringLiteral("value") : QStringLiteral("none"));
}

// Letters of every plane, accented forms and the final sigma match by case; a number matches only
// its plain decimal text, so "012" misses 12, and the sharp s is not matched by "SS".
INSTANTIATE_TEST_SUITE_P(
    Cases, DataCollectionKeyMatch,
    ::testing::Values(
        KeyMatchCase{"AsciiCase", QStringLiteral("Drucker"), QStringLiteral("DRUCKER"), true},
        KeyMatchCase{"Umlaut", QStringLiteral("Ärger"), QStringLiteral("äRGER"), true},
        KeyMatchCase{"HighRangeLetters", QStringLiteral("ŠŒŽŸ"), QStringLiteral("šœžÿ"), true},
        KeyMatchCase{"AccentedLetters", QStringLiteral("ÉÀÇ"), QStringLiteral("éàç"), true},
        KeyMatchCase{"DifferentLetter", QStringLiteral("Ärger"), QStringLiteral("Arger"), false},
        KeyMatchCase{"SharpSIsNotDoubleS", QStringLiteral("Straße"), QStringLiteral("STRASSE"), false},
        KeyMatchCase{"NumberAgainstLeadingZeroText", QStringLiteral("012"), 12, false},
        KeyMatchCase{"NumberAgainstItsText", QStringLiteral("12"), qint64(12), true},
        KeyMatchCase{"NegativeNumber", -3, QStringLiteral("-3"), true},
        KeyMatchCase{"TextAgainstNumber", QStringLiteral("abc"), 0, false},
        KeyMatchCase{"LettersBeyondTheBasicPlane", QString::fromUcs4(U"\U00010400x"), QString::fromUcs4(U"\U00010428X"), true},
        KeyMatchCase{"FinalSigma", QStringLiteral("ς"), QStringLiteral("Σ"), true}),
    [](const auto& info) { return std::string(info.param.name); });

// The key index must find exactly what the case-insensitive text compare
// finds, for every character and each of its case forms.
TEST(DataCollectionKeys, LookupAgreesWithCaseInsensitiveCompareForEveryCharacter)
{
    // Stops after five mismatches so a broken index reports a few characters, not thousands; every
    // key starts with k and every lookup with K, adding an ASCII case difference to each pair.
    int mismatches = 0;
    for (char32_t code = 1; code < 0x30000 && mismatches < 5; ++code) {
        // A lone surrogate cannot form a character and unprintable code points are left out, so
        // only printable one-character keys are tried.
        if (QChar::isSurrogate(code) || !QChar::isPrint(code))
            continue;
        const QString stored = QStringLiteral("k") + QString::fromUcs4(&code, 1);
        clsDataCollection c;
        c.Add(1, stored);
        for (char32_t variant : {QChar::toUpper(code), QChar::toLower(code), QChar::toTitleCase(code),
                                 QChar::toCaseFolded(code)}) {
            const QString lookup = QStringLiteral("K") + QString::fromUcs4(&variant, 1);
            // Qt's own case-insensitive compare gives the expected answer, so the index may
            // neither miss a match it reports nor find a key it rejects; the default 0 makes a
            // miss read as not found.
            const bool expected = stored.compare(lookup, Qt::CaseInsensitive) == 0;
            const bool found = c.Item(lookup, true, 0).toInt() == 1;
            if (found != expected) {
                ++mismatches;
                ADD_FAILURE() << "U+" << std::hex << uint(code) << " against U+" << uint(variant);
            }
        }
    }
}

// Removing "k2" by key and position 1 moves the later records forward, yet K3 to K5 must still be
// found, so the key index follows the new positions. K1 is then free, and Add appends it at
// position 4 instead of replacing a record.
TEST(DataCollectionKeys, KeysStayFoundAfterRemovalMovesTheRecordsBehind)
{
    clsDataCollection c;
    for (int i = 1; i <= 5; ++i)
        c.Add(i, QStringLiteral("K%1").arg(i));
    c.Remove(QStringLiteral("k2"));
    c.Remove(1);
    for (int i = 3; i <= 5; ++i)
        EXPECT_EQ(c.Item(QStringLiteral("k%1").arg(i), true, 0), QVariant(i));
    EXPECT_EQ(c.Item(QStringLiteral("k1"), true, 0), QVariant(0));
    c.Add(6, QStringLiteral("K1"));
    EXPECT_EQ(c.Key(4), QStringLiteral("K1"));
    EXPECT_EQ(c.Item(QStringLiteral("k1"), true, 0), QVariant(6));
}

TEST(DataCollectionKeys, ClearForgetsEveryKey)
{
    // After Clear the old key is not found, and the next Add lands at position 1.
    clsDataCollection c = threeRecords();
    c.Clear();
    EXPECT_EQ(c.Item(QStringLiteral("a"), true, QStringLiteral("none")), QVariant(QStringLiteral("none")));
    c.Add(QStringLiteral("neu"), QStringLiteral("A"));
    EXPECT_EQ(c.Item(1), QVariant(QStringLiteral("neu")));
}

// A default is returned for a missing key, but an empty QVariant as default counts as none given,
// so Item raises instead, with the missing key in its text.
TEST(DataCollectionItem, MissingKeyGivesDefaultOrRaisesForEmptyDefault)
{
    clsDataCollection c;
    c.Add(1, QStringLiteral("a"));
    EXPECT_EQ(c.Item(99, true, 150), QVariant(150));
    EXPECT_EQ(errorOf([&] { c.Item(99, true, QVariant()); }),
              std::make_pair(-70001, QStringLiteral("Key unknown 99")));
    EXPECT_EQ(errorOf([&] { c.Item(QStringLiteral("zz"), true, QVariant()); }),
              std::make_pair(-70001, QStringLiteral("Key unknown zz")));
}

// With no default at all a missing key yields a valid marker value that IsMissing recognises;
// neither an empty QVariant nor 0 is taken for that marker.
TEST(DataCollectionItem, MissingKeyWithoutDefaultGivesAbsentValue)
{
    clsDataCollection c;
    const QVariant v = c.Item(99, true);
    EXPECT_TRUE(clsDataCollection::IsMissing(v));
    EXPECT_TRUE(v.isValid());
    EXPECT_FALSE(clsDataCollection::IsMissing(QVariant()));
    EXPECT_FALSE(clsDataCollection::IsMissing(QVariant(0)));
}

class DataCollectionWrongPosition : public ::testing::TestWithParam<QVariant> {};

// Without the key flag Item reads its argument as a 1-based position: 0, 4 and -1 lie outside
// three records, a 64-bit value beyond int range is refused rather than cut down, and text or a
// double are refused even when they read as 1.
TEST_P(DataCollectionWrongPosition, ItemRaisesWrongIndex)
{
    const clsDataCollection c = threeRecords();
    EXPECT_EQ(errorOf([&] { c.Item(GetParam()); }), std::make_pair(-70000, QStringLiteral("Wrong Index")));
}

INSTANTIATE_TEST_SUITE_P(Positions, DataCollectionWrongPosition,
                         ::testing::Values(QVariant(0), QVariant(4), QVariant(-1), QVariant(qint64(1) << 40),
                                           QVariant(quint64(~0ULL)), QVariant(QStringLiteral("1")),
                                           QVariant(1.0)),
                         [](const auto& info) { return fvtest::nameFrom(info, info.param); });

// A position may come as a 16-, 32- or 64-bit integer.
TEST(DataCollectionItem, PositionAcceptsEveryIntegerWidth)
{
    const clsDataCollection c = threeRecords();
    EXPECT_EQ(c.Item(QVariant::fromValue(qint16(1))).toString(), QStringLiteral("eins"));
    EXPECT_EQ(c.Item(qint32(2)).toString(), QStringLiteral("zwei"));
    EXPECT_EQ(c.Item(qint64(3)).toString(), QStringLiteral("drei"));
}

// The last two arguments replace one text with another in text results: in a value found by key,
// one read by position, and a default for a missing key. The number 7 comes back unchanged
// although its digits hold "7", and the final lookup shows the stored value still has its
// separators.
TEST(DataCollectionItem, ReplacementChangesTextResultButNotStoredValue)
{
    clsDataCollection c;
    c.Add(QStringLiteral("a|b|c"), QStringLiteral("k"));
    c.Add(7, QStringLiteral("n"));
    EXPECT_EQ(c.Item(QStringLiteral("k"), true, QVariant(), QStringLiteral("|"), QStringLiteral(";")),
              QVariant(QStringLiteral("a;b;c")));
    EXPECT_EQ(c.Item(1, false, QVariant(), QStringLiteral("|"), QStringLiteral("")),
              QVariant(QStringLiteral("abc")));
    EXPECT_EQ(c.Item(QStringLiteral("absent"), true, QStringLiteral("x|y"), QStringLiteral("|"), QStringLiteral("/")),
              QVariant(QStringLiteral("x/y")));
    EXPECT_EQ(c.Item(QStringLiteral("n"), true, QVariant(), QStringLiteral("7"), QStringLiteral("8")), QVariant(7));
    EXPECT_EQ(c.Item(QStringLiteral("k"), true), QVariant(QStringLiteral("a|b|c")));
}

// Remove by key ignores case as Item does; an unknown key, including a number with the key flag
// set, raises -70001 with no key in the text.
TEST(DataCollectionRemove, ByKeyIgnoresCaseAndUnknownKeyRaises)
{
    clsDataCollection c;
    c.Add(1, QStringLiteral("ABC"));
    c.Add(2, QStringLiteral("def"));
    c.Remove(QStringLiteral("abc"));
    ASSERT_EQ(c.count(), 1);
    EXPECT_EQ(c.Key(1), QStringLiteral("def"));
    EXPECT_EQ(errorOf([&] { c.Remove(QStringLiteral("abc")); }), std::make_pair(-70001, QStringLiteral("Key unknown")));
    EXPECT_EQ(errorOf([&] { c.Remove(5, true); }), std::make_pair(-70001, QStringLiteral("Key unknown")));
}

// Removing position 2 moves C up to it; Remove also takes the double 2.0 as a position, which Item
// refuses.
TEST(DataCollectionRemove, ByPositionKeepsOrderOfTheRest)
{
    clsDataCollection c = threeRecords();
    c.Remove(2);
    ASSERT_EQ(c.count(), 2);
    EXPECT_EQ(c.Key(1), QStringLiteral("A"));
    EXPECT_EQ(c.Key(2), QStringLiteral("C"));
    c.Remove(2.0);
    EXPECT_EQ(c.count(), 1);
}

// With the flag true the number 1 is a key: the record under key "1" at position 2 goes, and the
// one under key "7" at position 1 stays.
TEST(DataCollectionRemove, NumberAsKeyWithByKey)
{
    clsDataCollection c;
    c.Add(QStringLiteral("x"), 7);
    c.Add(QStringLiteral("y"), 1);
    c.Remove(1, true);
    ASSERT_EQ(c.count(), 1);
    EXPECT_EQ(c.Key(1), QStringLiteral("7"));
}

// Position 0, position 4 and the fraction 1.5 all raise -70000 and leave all three records in
// place.
TEST(DataCollectionRemove, PositionOutsideRangeRaisesAndChangesNothing)
{
    clsDataCollection c = threeRecords();
    for (const QVariant& index : {QVariant(0), QVariant(4), QVariant(1.5)})
        EXPECT_EQ(errorOf([&] { c.Remove(index); }), std::make_pair(-70000, QStringLiteral("Wrong index")));
    EXPECT_EQ(c.count(), 3);
}

TEST(DataCollectionRemove, LastRecordLeavesCollectionEmpty)
{
    clsDataCollection c;
    c.Add(1, QStringLiteral("only"));
    c.Remove(1);
    EXPECT_EQ(c.count(), 0);
}

// Key raises with a positive number for any position outside 1 to 3.
TEST(DataCollectionKey, OutsideRangeRaisesPositiveNumber)
{
    const clsDataCollection c = threeRecords();
    for (qint32 i : {0, 4, -1})
        EXPECT_EQ(errorOf([&] { c.Key(i); }), std::make_pair(70000, QStringLiteral("Index unknown")));
}

// File tests take path, writeFile and readFile from fvtest::EnvironmentTest.
class DataCollectionFileTest : public fvtest::EnvironmentTest {};

// A file from elsewhere may repeat a key: as before, the first such record is
// the one found and changed, in file order.
TEST_F(DataCollectionFileTest, LoadedRepeatedKeyFindsTheFirstRecord)
{
    QFile file(path(QStringLiteral("repeated.dat")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Keys "A" and "a" differ only in case; writing them with DataCollectionFile::write puts a
    // repetition in the file that Add itself would merge.
    const QList<DataCollectionFile::Record> records {
        {QStringLiteral("b"), qint32(1)}, {QStringLiteral("A"), qint32(2)}, {QStringLiteral("a"), qint32(3)}};
    ASSERT_EQ(DataCollectionFile::write(file, records), 0);
    file.close();

    clsDataCollection c;
    c.Add(9, QStringLiteral("old"));
    // Load drops the record under "old" and takes the three from the file.
    c.Load(file.fileName());
    EXPECT_EQ(c.Item(QStringLiteral("a"), true), QVariant(2));
    EXPECT_EQ(c.Item(QStringLiteral("old"), true, 0), QVariant(0));
    // Adding under "a" changes record 2, the first match, and leaves record 3; once record 2 is
    // removed, record 3 with key "a" is the one found.
    c.Add(4, QStringLiteral("a"));
    EXPECT_EQ(c.Item(2), QVariant(4));
    EXPECT_EQ(c.Item(3), QVariant(3));
    c.Remove(QStringLiteral("A"));
    EXPECT_EQ(c.Item(QStringLiteral("a"), true), QVariant(3));
}

TEST_F(DataCollectionFileTest, SaveWritesTaggedValuesByteForByte)
{
    // One record for each kind of value the file holds: 16- and 32-bit integers, true, text
    // outside Latin-1, a date with a time, and false under a numeric key; the expected bytes
    // follow the order of the Add calls.
    clsDataCollection c;
    c.Add(QVariant::fromValue(qint16(-2)), QStringLiteral("a"));
    c.Add(qint32(70000), QStringLiteral("Bé"));
    c.Add(true, QStringLiteral("c"));
    c.Add(QStringLiteral("€x"), QStringLiteral("d"));
    c.Add(QDateTime(QDate(1900, 1, 1), QTime(12, 0)), QStringLiteral("e"));
    c.Add(false, 3);
    const QString file = path(QStringLiteral("c.dat"));
    ASSERT_EQ(c.Save(file), 0);
    const QByteArray expected = QByteArray::fromHex("06000000"
                                                    "0100" "61" "0200" "feff"
                                                    "0200" "42e9" "0300" "70110100"
                                                    "0100" "63" "0b00" "ffff"
                                                    "0100" "64" "0800" "0200" "8078"
                                                    "0100" "65" "0700" "0000000000000440"
                                                    "0100" "33" "0b00" "0000");
    EXPECT_EQ(readFile(file).toHex(), expected.toHex());
    // Length must equal the number of bytes Save wrote.
    EXPECT_EQ(c.Length(), expected.size());
}

TEST_F(DataCollectionFileTest, SavedAndReloadedCollectionIsTheSame)
{
    // Integers at the limits of their widths, dates on both sides of 1900, text outside Latin-1,
    // empty text, both booleans and text at BinaryRecord::MaxText16, the longest allowed.
    clsDataCollection c;
    c.Add(QVariant::fromValue(qint16(-32768)), QStringLiteral("min16"));
    c.Add(QVariant::fromValue(qint16(32767)), QStringLiteral("max16"));
    c.Add(qint32(-2147483647 - 1), QStringLiteral("min32"));
    c.Add(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 250)), QStringLiteral("Datum"));
    c.Add(QDateTime(QDate(1899, 12, 29), QTime(6, 0)), QStringLiteral("vorher"));
    c.Add(QStringLiteral("Grüße, „Zitat“ – 5 €"), QStringLiteral("Text"));
    c.Add(QString(), QStringLiteral("leer"));
    c.Add(true, QStringLiteral("ja"));
    c.Add(false, QStringLiteral("nein"));
    c.Add(QString(BinaryRecord::MaxText16, QLatin1Char('z')), QStringLiteral("lang"));
    const QString file = path(QStringLiteral("c.dat"));
    ASSERT_EQ(c.Save(file), 0);

    clsDataCollection back;
    // This record must vanish, so equal counts show Load replaces the records rather than
    // appending to them.
    back.Add(1, QStringLiteral("replaced"));
    EXPECT_EQ(back.Load(file), 0);
    ASSERT_EQ(back.count(), c.count());
    for (qint32 i = 1; i <= c.count(); ++i) {
        EXPECT_EQ(back.Key(i), c.Key(i));
        // The type id is compared as well as the value, so a 16-bit integer must come back as
        // 16-bit, not only as an equal number.
        EXPECT_EQ(back.Item(i).typeId(), c.Item(i).typeId()) << i;
        EXPECT_EQ(back.Item(i), c.Item(i)) << i;
    }
}

// A QDate alone is saved as a date with time and loads back at midnight of that day.
TEST_F(DataCollectionFileTest, DateAloneIsSavedAsMidnight)
{
    clsDataCollection c;
    c.Add(QDate(2020, 5, 17), QStringLiteral("d"));
    const QString file = path(QStringLiteral("c.dat"));
    ASSERT_EQ(c.Save(file), 0);
    ASSERT_EQ(c.Load(file), 0);
    EXPECT_EQ(c.Item(1).toDateTime(), QDateTime(QDate(2020, 5, 17), QTime(0, 0)));
}

TEST_F(DataCollectionFileTest, EmptyCollectionSavesNothing)
{
    // With no records Save returns -1, leaves an existing file as it was and creates no new one.
    const QString file = writeFile(QStringLiteral("c.dat"), QByteArray("previous"));
    clsDataCollection c;
    EXPECT_EQ(c.Save(file), -1);
    EXPECT_EQ(readFile(file), QByteArray("previous"));
    EXPECT_EQ(c.Save(path(QStringLiteral("new.dat"))), -1);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("new.dat"))));
}

// One save case: the value and key added after a good record, and the number Save must return.
struct SaveFailure {
    const char* name;
    QVariant value;
    QString key;
    int result;
};

void PrintTo(const SaveFailure& c, std::ostream* os) { *os << c.name; }

class DataCollectionSaveFailure : public fvtest::EnvironmentTest,
                                  public ::testing::WithParamInterface<SaveFailure> {};

// The good record comes first, so Save must refuse the bad one without touching the file: it
// returns the number, keeps the old content and leaves no other file beside it.
TEST_P(DataCollectionSaveFailure, ReturnsNumberAndKeepsPreviousFile)
{
    const QString file = writeFile(QStringLiteral("c.dat"), QByteArray("previous"));
    clsDataCollection c;
    c.Add(1, QStringLiteral("fine"));
    c.Add(GetParam().value, GetParam().key);
    EXPECT_EQ(c.Save(file), GetParam().result);
    EXPECT_EQ(readFile(file), QByteArray("previous"));
    EXPECT_EQ(QDir(path(QString())).entryList(QDir::Files), QStringList{QStringLiteral("c.dat")});
}

// 64-bit integers, doubles, empty values and dates after year 9999 are types Save refuses; text or
// key one character past BinaryRecord::MaxText16 overflows.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataCollectionSaveFailure,
    ::testing::Values(
        SaveFailure{"Int64Value", QVariant(qint64(1)), QStringLiteral("k"), platform::Err::TypeMismatch},
        SaveFailure{"DoubleValue", QVariant(1.5), QStringLiteral("k"), platform::Err::TypeMismatch},
        SaveFailure{"EmptyValue", QVariant(), QStringLiteral("k"), platform::Err::TypeMismatch},
        SaveFailure{"DateBeyondYear9999", QVariant(QDateTime(QDate(10000, 1, 1), QTime(0, 0))), QStringLiteral("k"),
                    platform::Err::TypeMismatch},
        SaveFailure{"TextTooLong", QVariant(QString(BinaryRecord::MaxText16 + 1, QLatin1Char('x'))),
                    QStringLiteral("k"), platform::Err::Overflow},
        SaveFailure{"KeyTooLong", QVariant(1), QString(BinaryRecord::MaxText16 + 1, QLatin1Char('k')),
                    platform::Err::Overflow}),
    [](const auto& info) { return std::string(info.param.name); });

// A full disk anywhere in the file, the last byte included: 61, and the
// previous file keeps every byte (Qt's own save file left 0 bytes and said 0).
class DataCollectionSaveFullDisk : public fvtest::EnvironmentTest, public ::testing::WithParamInterface<qint64> {};

// ScopedWriteFailure fails writes at the byte given by the parameter while it lives. The listing
// includes hidden files, so a leftover temporary file would show. Once it ends the same Save
// succeeds and loads back both records, so the failure left nothing in the way.
TEST_P(DataCollectionSaveFullDisk, ReturnsDiskFullAndKeepsPreviousFile)
{
    const QString file = writeFile(QStringLiteral("c.dat"), QByteArray("previous"));
    clsDataCollection c;
    c.Add(1, QStringLiteral("eins"));
    c.Add(QStringLiteral("ein Text von einiger L\u00e4nge"), QStringLiteral("zwei"));
    {
        platform::ScopedWriteFailure full(GetParam());
        EXPECT_EQ(c.Save(file), platform::Err::DiskFull);
    }
    EXPECT_EQ(readFile(file), QByteArray("previous"));
    EXPECT_EQ(QDir(path(QString())).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("c.dat")});
    ASSERT_EQ(c.Save(file), 0);
    clsDataCollection back;
    ASSERT_EQ(back.Load(file), 0);
    EXPECT_EQ(back.count(), 2);
}

INSTANTIATE_TEST_SUITE_P(AtByte, DataCollectionSaveFullDisk, ::testing::Values(0, 4, 30), fvtest::CaseName{});

TEST_F(DataCollectionFileTest, SaveIntoMissingFolderReturnsPathNotFound)
{
    clsDataCollection c;
    c.Add(1, QStringLiteral("k"));
    // A missing folder gives PathNotFound as a return value; Save reports problems by return, not
    // by raising.
    EXPECT_EQ(c.Save(path(QStringLiteral("nowhere/c.dat"))), platform::Err::PathNotFound);
}

TEST_F(DataCollectionFileTest, LoadOfMissingFileRaises53AndKeepsRecords)
{
    clsDataCollection c = threeRecords();
    // Load, unlike Save, raises on a missing file, and the records in memory stay as they were.
    EXPECT_EQ(errorOf([&] { c.Load(path(QStringLiteral("missing.dat"))); }).first, platform::Err::FileNotFound);
    EXPECT_EQ(c.count(), 3);
}

TEST_F(DataCollectionFileTest, CountBelowOneOrEmptyFileKeepsRecords)
{
    // A count of zero, a negative count or no bytes at all loads nothing, returns 0 and leaves the
    // earlier records, rather than emptying the collection.
    for (const QByteArray& bytes : {QByteArray::fromHex("00000000"), QByteArray::fromHex("ffffffff"), QByteArray()}) {
        clsDataCollection c = threeRecords();
        EXPECT_EQ(c.Load(writeFile(QStringLiteral("c.dat"), bytes)), 0);
        EXPECT_EQ(c.count(), 3);
    }
}

TEST_F(DataCollectionFileTest, BooleanOtherThanMinusOneReadsAsTrue)
{
    // A boolean stored with a value other than minus one still loads, and reads as true.
    clsDataCollection c;
    c.Load(writeFile(QStringLiteral("c.dat"), QByteArray::fromHex("01000000" "0100" "62" "0b00" "0100")));
    EXPECT_EQ(c.Item(1), QVariant(true));
}

// One malformed file as hex, with the error number Load must raise for it.
struct LoadFailure {
    const char* name;
    QByteArray hex;
    int number;
};

void PrintTo(const LoadFailure& c, std::ostream* os) { *os << c.name; }

class DataCollectionLoadFailure : public fvtest::EnvironmentTest,
                                  public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(DataCollectionLoadFailure, RaisesAndKeepsRecords)
{
    // Each malformed file raises and the three records remain in order, so Load reads the whole
    // file before replacing anything.
    clsDataCollection c = threeRecords();
    const QString file = writeFile(QStringLiteral("c.dat"), QByteArray::fromHex(GetParam().hex));
    EXPECT_EQ(errorOf([&] { c.Load(file); }).first, GetParam().number);
    ASSERT_EQ(c.count(), 3);
    EXPECT_EQ(c.Key(3), QStringLiteral("C"));
}

// Short or cut-off data raises InputPastEnd, also when the count promises more records than the
// bytes hold; an unknown or empty type code, a date that is not a number, or damage in the second
// record raises 321.
INSTANTIATE_TEST_SUITE_P(
    Malformed, DataCollectionLoadFailure,
    ::testing::Values(
        LoadFailure{"OneByte", "01", platform::Err::InputPastEnd},
        LoadFailure{"ThreeBytes", "010000", platform::Err::InputPastEnd},
        LoadFailure{"CountBeyondBytes", "02000000" "0100" "61" "0200" "0100", platform::Err::InputPastEnd},
        LoadFailure{"HugeCount", "ffffff7f" "0100" "61" "0200" "0100", platform::Err::InputPastEnd},
        LoadFailure{"KeyLengthBeyondEnd", "01000000" "0900" "61" "0200" "0100", platform::Err::InputPastEnd},
        LoadFailure{"TruncatedValue", "01000000" "0100" "61" "0300" "0100", platform::Err::InputPastEnd},
        LoadFailure{"TextLengthBeyondEnd", "01000000" "0100" "61" "0800" "0500" "6162", platform::Err::InputPastEnd},
        LoadFailure{"UnknownTypeCode", "01000000" "0100" "61" "0500" "0000000000000000", 321},
        LoadFailure{"EmptyTypeCode", "01000000" "0100" "61" "0000" "0000", 321},
        LoadFailure{"DateNaN", "01000000" "0100" "61" "0700" "000000000000f87f", 321},
        LoadFailure{"SecondRecordBroken", "02000000" "0100" "61" "0200" "0100" "0100" "62" "0900" "0000", 321}),
    [](const auto& info) { return std::string(info.param.name); });

// Loading a file whole: what Load takes, except bytes that no record owns.
struct WholeCase {
    const char* name;
    QByteArray hex;
    int number;       // 0: loads
    qint32 countAfter; // the three records kept, or those of the file
};

void PrintTo(const WholeCase& c, std::ostream* os) { *os << c.name; }

class DataCollectionLoadWhole : public fvtest::EnvironmentTest, public ::testing::WithParamInterface<WholeCase> {};

TEST_P(DataCollectionLoadWhole, TakesOnlyAFileThatReadsToItsEnd)
{
    // LoadWhole takes what Load takes but raises 321 for any byte after the last record or after a
    // count below one, keeping the three records; a count alone of zero or less still loads
    // nothing and keeps them.
    clsDataCollection c = threeRecords();
    const QString file = writeFile(QStringLiteral("c.dat"), QByteArray::fromHex(GetParam().hex));
    EXPECT_EQ(errorOf([&] { c.LoadWhole(file); }).first, GetParam().number);
    EXPECT_EQ(c.count(), GetParam().countAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DataCollectionLoadWhole,
    ::testing::Values(WholeCase{"NoBytes", "", 0, 3},
                      WholeCase{"CountZeroAlone", "00000000", 0, 3},
                      WholeCase{"NegativeCountAlone", "ffffffff", 0, 3},
                      WholeCase{"OneRecord", "01000000" "0100" "61" "0200" "0100", 0, 1},
                      WholeCase{"CountZeroThenARecord", "00000000" "0100" "61" "0200" "0100", 321, 3},
                      WholeCase{"NegativeCountThenAByte", "ffffffff" "00", 321, 3},
                      WholeCase{"ByteAfterTheLastRecord", "01000000" "0100" "61" "0200" "0100" "00", 321, 3},
                      WholeCase{"TruncatedRecord", "01000000" "0100" "61" "0200" "01", platform::Err::InputPastEnd, 3}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace cls_data_collection_test
