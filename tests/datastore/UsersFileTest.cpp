/*
 * Tests the users file and the customer key file as handled by modFileOperations: loading and
 * saving the encrypted user list, trimming, lookups, form counter sums, status texts, password
 * hashing with keyring storage, refusal of damaged or replaced files, and the customer key. Files
 * are seeded with writeEncrypted over bytes from plainOf, so each test starts from exact record
 * bytes. onDisk decrypts the users file and parses it with UserFile::readList, and tests compare
 * that list with the in-memory Users() table. Damaged or replaced files must be reported once in a
 * prompt and never overwritten.
 */
#include "DataStoreFixture.h"

#include "datastore/BinaryRecord.h"
#include "datastore/PasswordHash.h"
#include "datastore/StoreTables.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "support/PlantedEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "support/CasePrinter.h"
#include "support/ScopedWriteFailure.h"
#include <gtest/gtest.h>

#include <optional>

namespace users_file_test {

namespace {

using fvtest::DataStoreTest;
namespace F = modFileOperations;

// Starts from UserRecord::empty() and adds the id, the name and a last name made of non-ASCII text
// plus the id, so text encoding is exercised and records of different ids differ beyond the id.
UserRecord user(qint32 id, const QString& name = QString())
{
    UserRecord r = UserRecord::empty();
    r.UserID = id;
    r.UserName = name;
    r.LastName = QStringLiteral("Müller-") + QString::number(id);
    return r;
}

// Serializes the list with UserFile::writeList into plain, unencrypted bytes; a nonzero result
// fails the calling test. It serves both to seed files and as the expected content after a save.
QByteArray plainOf(const QList<UserRecord>& users)
{
    return fvtest::bytesOf([&users](QIODevice& d) { EXPECT_EQ(UserFile::writeList(d, users), 0); });
}

QList<qint32> idsOf(const QList<UserRecord>& users)
{
    QList<qint32> ids;
    for (const UserRecord& u : users)
        ids.append(u.UserID);
    return ids;
}

class UsersFileTest : public DataStoreTest {
protected:
    static QString file() { return F::UsersFile(); }
    // Requires readList to succeed and to consume the whole decrypted buffer, so stray trailing
    // bytes from a save also fail the test.
    QList<UserRecord> onDisk() const
    {
        QByteArray plain = decrypted(file());
        QBuffer buffer(&plain);
        buffer.open(QIODevice::ReadOnly);
        QList<UserRecord> users;
        EXPECT_EQ(UserFile::readList(buffer, users), 0);
        EXPECT_TRUE(buffer.atEnd());
        return users;
    }
};

// With no users file, loading creates a list of one empty record, which counts as zero users, and
// leaves nobody logged in.
TEST_F(UsersFileTest, FirstStart_WritesOneRecordWithoutUser)
{
    F::LoadUserData();
    EXPECT_EQ(onDisk(), QList<UserRecord>{UserRecord::empty()});
    EXPECT_EQ(Users(), QList<UserRecord> {UserRecord::empty()});
    EXPECT_EQ(F::CountUsers(), 0);
    EXPECT_EQ(CurrentUserID(), 0);
}

// The first saved user fills the empty record at index 0 instead of being appended after it, the
// next new id is appended, and the file matches the table.
TEST_F(UsersFileTest, FirstUserTakesTheFreeRecordSecondIsAppended)
{
    F::LoadUserData();
    UserRecord first = user(17);
    F::SaveUserData(first, false);
    EXPECT_EQ(idsOf(Users()), (QList<qint32> {17}));
    UserRecord second = user(23);
    F::SaveUserData(second, false);
    EXPECT_EQ(idsOf(Users()), (QList<qint32> {17, 23}));
    EXPECT_EQ(onDisk(), Users());
}

// Sets many kinds of field, including negative values, a fractional date and a second form
// counter, so that the round trip covers each of them.
TEST_F(UsersFileTest, RoundTrip_PlainBytesAreTheRecordsAsWritten)
{
    UserRecord a = user(17, QStringLiteral("anna"));
    a.Company = QStringLiteral("Größe & Co");
    a.AccountStatus = 100;
    a.StatusValue1 = -3;
    a.StatusValue2 = 9;
    a.ReservedChar1 = 'x';
    a.ReservedChar2 = 'y';
    a.Date1 = 45000.5;
    a.LoginFlag = -1;
    a.BankText4 = QStringLiteral("DE00 1234");
    a.FormCounters.Items = {FormCounterRecord(), FormCounterRecord()};
    a.FormCounters.Items[1].FormID = 5;
    a.FormCounters.Items[1].PCCount = 4;
    const QList<UserRecord> users = {a, user(23, QStringLiteral("bernd"))};
    writeEncrypted(file(), plainOf(users));

    F::LoadUserData();
    EXPECT_EQ(Users(), users);
    UserRecord again = Users().at(0);
    // Saving record 0 unchanged must rewrite the file with exactly the seeded plain bytes.
    F::SaveUserData(again, false);
    EXPECT_EQ(decrypted(file()), plainOf(users));
}

// Ids before and after trimming; id 0 marks a record without a user.
struct TrimCase {
    const char* name;
    QList<qint32> before;
    QList<qint32> after;
};

// The fixture starts with an empty table, as the EmptyStaysEmpty case shows, so each id in before
// is appended in order.
class TrimUserListTest : public DataStoreTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(TrimUserListTest, DropsOnlyTrailingRecordsWithoutUser)
{
    for (qint32 id : GetParam().before)
        StoreTables::SetUsersForTest(Users() + QList<UserRecord> {user(id)});
    F::TrimUserList();
    EXPECT_EQ(idsOf(Users()), GetParam().after);
}

// Only free records at the end are removed; a free record between users stays, and the first
// record stays even when free, so {0, 0} becomes {0}.
INSTANTIATE_TEST_SUITE_P(Table, TrimUserListTest,
                         ::testing::Values(TrimCase{"GapInTheMiddleStays", {17, 0, 23}, {17, 0, 23}},
                                           TrimCase{"TrailingFreeRecordsGo", {17, 23, 0, 0}, {17, 23}},
                                           TrimCase{"IndexZeroStays", {0, 0}, {0}},
                                           TrimCase{"EmptyStaysEmpty", {}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the last argument true, the save takes the other fields from the passed record but keeps
// the stored form counters, and it also copies them into the caller's record: the PCCount of 1000
// becomes the stored 6.
TEST_F(UsersFileTest, KeepStoredForms_ReplacesThePassedCountersWithTheStoredOnes)
{
    F::LoadUserData();
    UserRecord stored = user(17);
    stored.FormCounters.Items[0].FormID = 8;
    stored.FormCounters.Items[0].PCCount = 6;
    F::SaveUserData(stored, false);

    UserRecord changed = user(17);
    changed.City = QStringLiteral("Köln");
    changed.FormCounters.Items[0].PCCount = 1000;
    F::SaveUserData(changed, true);

    EXPECT_EQ(changed.FormCounters, stored.FormCounters) << "the caller's record receives the stored counters";
    EXPECT_EQ(Users().at(0).City, QStringLiteral("Köln"));
    EXPECT_EQ(Users().at(0).FormCounters.Items.at(0).PCCount, 6);
    EXPECT_EQ(onDisk(), Users());
}

// Only an exact case match counts: "anna" is found at index 1, while "ANNA" matches no record and
// gives -1.
TEST_F(UsersFileTest, FindUserByName_IsCaseSensitive)
{
    StoreTables::SetUsersForTest({user(17, QStringLiteral("Anna")), user(23, QStringLiteral("anna"))});
    EXPECT_EQ(F::FindUserByName(Users(), QStringLiteral("anna")), 1);
    EXPECT_EQ(F::FindUserByName(Users(), QStringLiteral("ANNA")), -1);
}

// On an empty table the call adds a record and returns 0. Once the test gives that record id 17,
// the same id is found at 0, and the new id 23 is appended at 1 with one form counter already
// present.
TEST_F(UsersFileTest, FindOrAddUser_ReusesTheOneFreeRecordAndAppendsOtherwise)
{
    QList<UserRecord> table;
    EXPECT_EQ(F::FindOrAddUser(table, 17), 0);
    ASSERT_EQ(table.size(), 1);
    table[0].UserID = 17;
    EXPECT_EQ(F::FindOrAddUser(table, 17), 0);
    EXPECT_EQ(F::FindOrAddUser(table, 23), 1);
    EXPECT_EQ(table.at(1).FormCounters.Items.size(), 1);
}

// source 1 sums the forms stock and source 0 the counters of userId; formId 0 means all forms, as
// the table below shows.
struct SumCase {
    const char* name;
    qint32 source;
    qint32 userId;
    qint32 formId;
    qint32 sum;
};

class SumFormCounterTest : public DataStoreTest, public ::testing::WithParamInterface<SumCase> {};

TEST_P(SumFormCounterTest, SumsPCCountOverTheChosenList)
{
    // The stock is copied from the store so its other fields stay, and only its items are
    // replaced.
    FormCounterList stock = FormsStock();
    stock.Items = {FormCounterRecord(), FormCounterRecord(), FormCounterRecord()};
    // Pairs of form id and count: forms 1, 2 and 3 hold 3, 0 and 5, so the whole stock sums to 8
    // and form 3 alone to 5.
    const qint32 stockCounts[][2] = {{1, 3}, {2, 0}, {3, 5}};
    for (int i = 0; i < 3; ++i) {
        stock.Items[i].FormID = stockCounts[i][0];
        stock.Items[i].PCCount = stockCounts[i][1];
    }
    StoreTables::SetFormsStockForTest(stock);
    UserRecord a = user(17);
    a.FormCounters.Items[0].FormID = 3;
    a.FormCounters.Items[0].PCCount = 2;
    // The second counter starts as a copy of the first and becomes form 4 with count 7, so user 17
    // sums to 2 + 7 = 9, while user 23 from user() sums to 0.
    a.FormCounters.Items.append(a.FormCounters.Items[0]);
    a.FormCounters.Items[1].FormID = 4;
    a.FormCounters.Items[1].PCCount = 7;
    StoreTables::SetUsersForTest({a, user(23)});
    const SumCase& c = GetParam();
    const QVariant sum = F::SumFormCounter(c.source, c.userId, c.formId);
    // The sum must come back as an int QVariant even when nothing matches, as in the missing-form
    // and unknown-user cases.
    EXPECT_EQ(sum.typeId(), QMetaType::Int);
    EXPECT_EQ(sum.toInt(), c.sum);
}

INSTANTIATE_TEST_SUITE_P(Table, SumFormCounterTest,
                         ::testing::Values(SumCase{"StockAllForms", 1, 0, 0, 8}, SumCase{"StockOneForm", 1, 0, 3, 5},
                                           SumCase{"StockMissingForm", 1, 0, 9, 0},
                                           SumCase{"UserAllForms", 0, 17, 0, 9}, SumCase{"UserOneForm", 0, 17, 4, 7},
                                           SumCase{"OtherUser", 0, 23, 0, 0}, SumCase{"UnknownUser", 0, 99, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StatusCase {
    qint32 code;
    const char* text;
};

class UserStatusTextTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(UserStatusTextTest, GivesTheTextOfTheCode)
{
    EXPECT_EQ(F::UserStatusText(GetParam().code), QString::fromUtf8(GetParam().text));
}

// Each code maps to a fixed German text; -1, which is absent from the table, gives the same text
// as 60.
INSTANTIATE_TEST_SUITE_P(
    Table, UserStatusTextTest,
    ::testing::Values(
        StatusCase{10, "Gelöscht."}, StatusCase{20, "Gesperrt.  Programmnutzung nicht gestattet."},
        StatusCase{50, "Angemeldet, noch nicht frei geschaltet."},
        StatusCase{60, "Unbekannt."},
        StatusCase{70, "Bezug aus Kontingent gestattet.  Einkauf nicht gestattet."},
        StatusCase{100, "Daten bestätigt. Einkauf von Formularen möglich.  Bezug aus Kontingent gestattet."},
        StatusCase{150, "Einkauf von Formularen möglich.  Anmeldung bei Verlagen als Zentraleinkäufer möglich."},
        StatusCase{190, "Einkauf von Formularen möglich.  Anmeldung bei Verlagen als Zentraleinkäufer möglich.  "
                        "Verwaltung von Formularnutzern aus Kontingenten möglich."},
        StatusCase{200, "Administrator"}, StatusCase{-1, "Unbekannt."}),
    [](const auto& info) { return fvtest::nameFrom(info, "code", info.param.code); });

// A file with exactly one user makes that user the current one at load.
TEST_F(UsersFileTest, ExactlyOneUser_IsPresetAsLoggedIn)
{
    writeEncrypted(file(), plainOf({user(17)}));
    F::LoadUserData();
    EXPECT_EQ(CurrentUserID(), 17);
}

// A first record without form counters gets one at load, and the repaired list is written back at
// once; with two users nobody is preset as logged in.
TEST_F(UsersFileTest, FirstRecordWithoutCounters_GetsOneAndIsWritten)
{
    UserRecord bare = user(17);
    bare.FormCounters.Items.clear();
    writeEncrypted(file(), plainOf({bare, user(23)}));
    F::LoadUserData();
    EXPECT_EQ(Users().at(0).FormCounters.Items.size(), 1);
    EXPECT_EQ(onDisk().at(0).FormCounters.Items.size(), 1);
    EXPECT_EQ(CurrentUserID(), 0);
}

// --- passwords ----------------------------------------------------------------------

TEST(PasswordHashTest, AcceptsTheRightPasswordAndRefusesOthers)
{
    // The stored form names the scheme and the 600000 iteration count before the salt and the
    // digest. Hashing the same password again gives a different string, because each hash draws
    // its own salt.
    const QString stored = PasswordHash::hash(QStringLiteral("Geheim-1ä"));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("pbkdf2-sha256$600000$")));
    EXPECT_TRUE(PasswordHash::isHash(stored));
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("Geheim-1ä"), stored));
    EXPECT_FALSE(PasswordHash::verify(QStringLiteral("geheim-1ä"), stored));
    EXPECT_FALSE(PasswordHash::verify(QString(), stored));
    EXPECT_NE(PasswordHash::hash(QStringLiteral("Geheim-1ä")), stored) << "every hash has its own salt";
}

TEST(PasswordHashTest, KnownAnswer)
{
    // PBKDF2-HMAC-SHA256("password", "salt", 1) from RFC 7914's test vectors.
    const QString stored = QStringLiteral("pbkdf2-sha256$1$") + QString::fromLatin1(QByteArray("salt").toBase64())
                           + QLatin1Char('$')
                           + QString::fromLatin1(QByteArray::fromHex("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b")
                                                     .toBase64());
    // The stored string follows the same '$' layout as the hash: scheme, count 1, base64 salt and
    // base64 digest.
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("password"), stored));
}

// Each string is either no hash at all or a malformed one: missing digest, count 0, a count too
// high, a short digest, a salt that is not base64, or another scheme. verify must then refuse even
// the string itself as its password.
class NotAHashTest : public ::testing::TestWithParam<const char*> {};

TEST_P(NotAHashTest, IsAClearPasswordAndVerifiesNothing)
{
    const QString text = QString::fromLatin1(GetParam());
    EXPECT_FALSE(PasswordHash::isHash(text));
    EXPECT_FALSE(PasswordHash::verify(text, text));
}

INSTANTIATE_TEST_SUITE_P(Table, NotAHashTest,
                         ::testing::Values("", "geheim", "pbkdf2-sha256$1$c2FsdA==",
                                           "pbkdf2-sha256$0$c2FsdA==$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
                                           "pbkdf2-sha256$99999999$c2FsdA==$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
                                           "pbkdf2-sha256$1$c2FsdA==$AAAA",
                                           "pbkdf2-sha256$1$!!$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
                                           "pbkdf2-sha1$1$c2FsdA==$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="),
    fvtest::CaseName{});

// A clear password given to a save goes into the keyring under an entry named by the user id,
// while the record and the file keep only its hash.
TEST_F(UsersFileTest, SavedPassword_LivesInTheKeyringAndOnlyItsHashInTheFile)
{
    F::LoadUserData();
    UserRecord anna = user(17, QStringLiteral("anna"));
    anna.Password = QStringLiteral("Sehr-Geheim-42");
    F::SaveUserData(anna, false);

    EXPECT_EQ(keyring().entries.value(QStringLiteral("Ferrovant/17")), QStringLiteral("Sehr-Geheim-42"));
    EXPECT_EQ(F::StoredLoginPassword(17), QStringLiteral("Sehr-Geheim-42"));
    const QByteArray plain = decrypted(file());
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_FALSE(plain.contains("Sehr-Geheim-42"));
    const QString clear = QStringLiteral("Sehr-Geheim-42");
    // Also searches for the clear text as UTF-16 bytes: utf16() with size() * 2 bytes covers the
    // whole string in native byte order.
    EXPECT_FALSE(plain.contains(QByteArray(reinterpret_cast<const char*>(clear.utf16()), clear.size() * 2)));
    EXPECT_TRUE(PasswordHash::isHash(Users().at(0).Password));
    EXPECT_TRUE(F::CheckLoginPassword(Users().at(0), QStringLiteral("Sehr-Geheim-42")));
    EXPECT_FALSE(F::CheckLoginPassword(Users().at(0), QStringLiteral("sehr-geheim-42")));
}

// PBKDF2-HMAC-SHA256("password", "salt", 4096): a hash of an older, lower count.
QString hashOfCount4096()
{
    // Same '$' layout as in KnownAnswer, with a count of 4096.
    return QStringLiteral("pbkdf2-sha256$4096$") + QString::fromLatin1(QByteArray("salt").toBase64()) + QLatin1Char('$')
           + QString::fromLatin1(
               QByteArray::fromHex("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a").toBase64());
}

// A hash with count 4096 loads as it is. A wrong password leaves the file untouched, while the
// right one rewrites only that record's password as a 600000-count hash, keeps the other record
// and fields, and adds nothing to the keyring.
TEST_F(UsersFileTest, HashOfALowerCount_StaysReadableAndIsRenewedAtTheNextSuccessfulCheck)
{
    UserRecord anna = user(17, QStringLiteral("anna"));
    anna.Password = hashOfCount4096();
    writeEncrypted(file(), plainOf({user(5), anna}));
    F::LoadUserData();
    const QByteArray before = readFile(file());
    ASSERT_EQ(Users().at(1).Password, hashOfCount4096());

    EXPECT_FALSE(F::CheckLoginPassword(Users().at(1), QStringLiteral("Password")));
    EXPECT_EQ(readFile(file()), before) << "a wrong password changes nothing";

    EXPECT_TRUE(F::CheckLoginPassword(Users().at(1), QStringLiteral("password")));
    const QList<UserRecord> saved = onDisk();
    ASSERT_EQ(idsOf(saved), (QList<qint32>{5, 17}));
    EXPECT_TRUE(saved.at(1).Password.startsWith(QStringLiteral("pbkdf2-sha256$600000$")));
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("password"), saved.at(1).Password));
    EXPECT_EQ(Users().at(1).Password, saved.at(1).Password);
    EXPECT_EQ(saved.at(1).LastName, anna.LastName);
    EXPECT_TRUE(keyring().entries.isEmpty()) << "a check puts nothing into the keyring";

    const QByteArray renewed = readFile(file());
    // A second check against the renewed hash must write nothing.
    EXPECT_TRUE(F::CheckLoginPassword(Users().at(1), QStringLiteral("password")));
    EXPECT_EQ(readFile(file()), renewed) << "a hash of the current count stays";
}

// While the write failure is in scope the renewal cannot be saved, yet the check still succeeds
// and the file keeps the count-4096 hash.
TEST_F(UsersFileTest, RenewalThatCannotBeSaved_KeepsTheOldFileAndTheLoginWorks)
{
    UserRecord anna = user(17, QStringLiteral("anna"));
    anna.Password = hashOfCount4096();
    writeEncrypted(file(), plainOf({anna}));
    F::LoadUserData();
    const QByteArray before = readFile(file());
    {
        const platform::ScopedWriteFailure full(0);
        EXPECT_TRUE(F::CheckLoginPassword(Users().at(0), QStringLiteral("password")));
    }
    EXPECT_EQ(readFile(file()), before);
    EXPECT_EQ(onDisk().at(0).Password, hashOfCount4096());
}

// A record saved with an empty password removes any keyring entry left for its id, so the fill-in
// then gives an empty string.
TEST_F(UsersFileTest, RecordSavedWithoutPassword_RemovesItsKeyringEntry)
{
    keyring().entries.insert(QStringLiteral("Ferrovant/17"), QStringLiteral("alt"));
    F::LoadUserData();
    UserRecord anna = user(17);
    F::SaveUserData(anna, false);
    EXPECT_FALSE(keyring().entries.contains(QStringLiteral("Ferrovant/17")));
    EXPECT_EQ(F::StoredLoginPassword(17), QString());
}

// With the keyring unavailable the clear password is stored nowhere, yet the hash in the record
// still verifies it.
TEST_F(UsersFileTest, WithoutKeyring_TheFillInGivesNothingAndTheHashStillChecks)
{
    keyring().available = false;
    F::LoadUserData();
    UserRecord anna = user(17);
    anna.Password = QStringLiteral("Sehr-Geheim-42");
    F::SaveUserData(anna, false);
    EXPECT_EQ(F::StoredLoginPassword(17), QString());
    EXPECT_TRUE(F::CheckLoginPassword(Users().at(0), QStringLiteral("Sehr-Geheim-42")));
    EXPECT_FALSE(decrypted(file()).contains("Sehr-Geheim-42"));
}

// A clear password in an older file is moved into the keyring and replaced by its hash during
// load, and the file is rewritten at once.
TEST_F(UsersFileTest, ClearPasswordOfAnOlderFile_IsConvertedAndSavedAtOnce)
{
    UserRecord old = user(17);
    old.Password = QStringLiteral("alt-und-klar");
    writeEncrypted(file(), plainOf({old, user(23)}));

    F::LoadUserData();

    EXPECT_EQ(keyring().entries.value(QStringLiteral("Ferrovant/17")), QStringLiteral("alt-und-klar"));
    EXPECT_TRUE(F::CheckLoginPassword(Users().at(0), QStringLiteral("alt-und-klar")));
    const QByteArray plain = decrypted(file());
    EXPECT_FALSE(plain.contains("alt-und-klar"));
    EXPECT_EQ(onDisk(), Users());
}

// --- files that must not be taken over ----------------------------------------------

struct BadUsers {
    const char* name;
    // When raw is set its bytes are written as they are and plain is ignored; otherwise plain is
    // encrypted with key.
    std::function<QByteArray()> plain;
    std::function<QByteArray()> raw = {};
    QString key = fvtest::kStoreFileKey;
};

// The fixed seed gives the same bytes on every run, so a failing case can be repeated.
QByteArray randomBytes(qsizetype size)
{
    QRandomGenerator random(7);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random.bounded(256));
    return bytes;
}

// Overwrites bytes 2 to 5 with count, lowest byte first; CountBeyondBytes uses this to claim 3
// records where only 2 were written.
QByteArray withCount(QByteArray plain, qint32 count)
{
    for (int i = 0; i < 4; ++i)
        plain[2 + i] = static_cast<char>((count >> (8 * i)) & 0xff);
    return plain;
}

const QList<UserRecord> kTwoUsers = {user(17, QStringLiteral("anna")), user(23, QStringLiteral("bernd"))};
// The head and the 18 texts of the first record before LastName (4 empty ones).
constexpr qsizetype kBeforeLastName = 10 + 4 * 2;

// Each row yields a users file that must be refused: empty, truncated, with extra bytes, with a
// count beyond its data, with 32768 records, under the wrong key, with a changed first head byte,
// or not encrypted data at all.
const BadUsers kBadUsers[] = {
    {"Empty", {}, [] { return QByteArray(); }},
    {"EmptyPlain", [] { return QByteArray(); }},
    {"TruncatedInHead", [] { return plainOf(kTwoUsers).left(5); }},
    {"TruncatedInText", [] { return plainOf(kTwoUsers).left(kBeforeLastName + 2 + 3); }},
    {"TruncatedInRecord", [] { return plainOf(kTwoUsers).left(plainOf(kTwoUsers).size() - 30); }},
    {"TrailingBytes", [] { return plainOf(kTwoUsers) + QByteArray(8, '\0'); }},
    {"CountBeyondBytes", [] { return withCount(plainOf(kTwoUsers), 3); }},
    {"Records32768", [] { return plainOf(QList<UserRecord>(32768, UserRecord())); }},
    {"WrongKey", [] { return plainOf(kTwoUsers); }, {}, QStringLiteral("AnotherKey-0123456789x")},
    {"TwoDimensions", [] { QByteArray p = plainOf(kTwoUsers); p[0] = 2; return p; }},
    {"RandomBytes", {}, [] { return randomBytes(8 * 50); }},
};

class BadUsersTest : public UsersFileTest, public ::testing::WithParamInterface<BadUsers> {};

// Whatever the damage, the table loaded before stays, the original bytes are copied beside the
// file under the kept suffix, and a single prompt names both paths.
TEST_P(BadUsersTest, IsKeptBesideAndNeverTakenOver)
{
    const BadUsers& row = GetParam();
    if (row.raw)
        fvtest::writeBytes(file(), row.raw());
    else
        writeEncrypted(file(), row.plain(), row.key);
    const QByteArray original = readFile(file());
    // Setting a table before the load shows that the refused file does not replace it.
    const QList<UserRecord> before = {user(5, QStringLiteral("vorher"))};
    StoreTables::SetUsersForTest(before);

    F::LoadUserData();

    EXPECT_EQ(Users(), before);
    const QString kept = file() + fvtest::kKeptSuffix;
    EXPECT_EQ(readFile(kept), original);
    ASSERT_EQ(prompt().shown().size(), 1);
    EXPECT_TRUE(prompt().shown().at(0).text.contains(file()));
    EXPECT_TRUE(prompt().shown().at(0).text.contains(kept));

    UserRecord next = user(6);
    // The next save writes a new file from the old table plus the new user, while the kept copy
    // stays intact.
    F::SaveUserData(next, false);
    EXPECT_EQ(readFile(kept), original) << "a following save loses nothing of the kept file";
    EXPECT_EQ(idsOf(onDisk()), (QList<qint32>{5, 6}));
}

INSTANTIATE_TEST_SUITE_P(Table, BadUsersTest, ::testing::ValuesIn(kBadUsers),
                         [](const auto& info) { return std::string(info.param.name); });

// A save that fails while writing, or one made after the file key is set to a short one, leaves
// the file byte for byte as before. Once the proper key is restored the save succeeds, and the
// store's file list holds only the users file.
TEST_F(UsersFileTest, FailedWrite_LeavesThePreviousFileByteIdentical)
{
    writeEncrypted(file(), plainOf(kTwoUsers));
    const QByteArray previous = readFile(file());
    F::LoadUserData();
    UserRecord changed = user(17);
    changed.City = QStringLiteral("Bonn");
    {
        const platform::ScopedWriteFailure failure(20);
        F::SaveUserData(changed, false);
    }
    EXPECT_EQ(readFile(file()), previous);
    CipherKeys::setKeys(QStringLiteral("kurz"), fvtest::kStorePasswordKey);
    F::SaveUserData(changed, false);
    EXPECT_EQ(readFile(file()), previous);
    CipherKeys::setKeys(fvtest::kStoreFileKey, fvtest::kStorePasswordKey);
    F::SaveUserData(changed, false);
    EXPECT_EQ(onDisk().at(0).City, QStringLiteral("Bonn"));
    EXPECT_EQ(fvsFiles(), QStringList{QStringLiteral("Fvf.syt")});
}

// Another user of a shared data folder puts a link, a pipe or a folder at the
// users file's name: it is refused, named to the user and never written, not
// by the registration of a user either (a pipe there was replaced by a new
// list of this program's users).
class RefusedUsersFileTest : public UsersFileTest, public ::testing::WithParamInterface<fvtest::Planted> {};

TEST_P(RefusedUsersFileTest, IsNamedKeptAndNeverWritten)
{
    // The victim is a separate users file outside the data folder. Planting puts the chosen kind
    // of entry at the users file path, and the entry kind recorded here later proves that nothing
    // replaced it.
    const fvtest::Victim victim = fvtest::Victim::make(path(QStringLiteral("home/Fvf.syt")), plainOf(kTwoUsers));
    ASSERT_TRUE(fvtest::plant(GetParam(), file(), victim.path, path(QStringLiteral("home/neu"))));
    const char kind = fvtest::entryKind(file());

    F::LoadUserData();
    ASSERT_EQ(prompt().shown().size(), 1);
    EXPECT_TRUE(prompt().shown().at(0).text.contains(file())) << prompt().shown().at(0).text.toStdString();
    EXPECT_TRUE(prompt().shown().at(0).text.contains(QStringLiteral("An ihrer Stelle steht nicht die Datei")))
        << prompt().shown().at(0).text.toStdString();
    // After the refusal the program must not treat any users as known from the file.
    EXPECT_FALSE(F::UsersKnownFromFile());

    UserRecord registered = user(6, QStringLiteral("neu"));
    // Registering a user must fail without changing the planted entry or the victim's bytes.
    EXPECT_FALSE(F::SaveUserData(registered, false));
    EXPECT_EQ(fvtest::entryKind(file()), kind);
    EXPECT_EQ(victim.changes(), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, RefusedUsersFileTest,
                         ::testing::Values(fvtest::Planted::LinkToVictim, fvtest::Planted::DanglingLink,
                                           fvtest::Planted::Pipe, fvtest::Planted::Folder),
                         [](const auto& info) { return std::string(fvtest::plantedName(info.param)); });

// --- customer key ------------------------------------------------------------------------

const QString kAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456879");

// The key has 60 characters, all from kAlphabet, and a second call gives a different key.
TEST(CreateRandomKeyTest, SixtyCharactersOfTheAlphabet)
{
    const QString key = F::CreateRandomKey();
    ASSERT_EQ(key.size(), 60);
    for (const QChar c : key)
        EXPECT_TRUE(kAlphabet.contains(c)) << int(c.unicode());
    EXPECT_NE(F::CreateRandomKey(), key);
}

// The first load creates the key file and puts the key into the current user, and later loads
// return the same key. The file holds exactly one record, with the key and a creation date taken
// from the store's fixed clock.
TEST_F(UsersFileTest, NoKeyFile_MakesOneKeyAndKeepsIt)
{
    const QString key = F::LoadKundenKey();
    EXPECT_EQ(key.size(), 60);
    EXPECT_EQ(CurrentUser().CustomerKey, key);
    ASSERT_TRUE(QFileInfo::exists(F::CustomerKeyFile()));
    EXPECT_EQ(F::LoadKundenKey(), key);
    EXPECT_EQ(F::LoadKundenKey(), key);
    QByteArray plain = decrypted(F::CustomerKeyFile());
    QBuffer buffer(&plain);
    buffer.open(QIODevice::ReadOnly);
    CustomerKeyRecord record;
    ASSERT_EQ(record.read(buffer), 0);
    EXPECT_TRUE(buffer.atEnd());
    EXPECT_EQ(record.Key, key);
    EXPECT_EQ(record.Created, BinaryRecord::toOleDate(fvtest::kStoreNow));
}

struct BadKey {
    const char* name;
    std::function<QByteArray()> raw;
};

class BadKeyFileTest : public UsersFileTest, public ::testing::WithParamInterface<BadKey> {};

// An unreadable key file gives an empty key and one prompt naming it, and a later save refuses to
// replace it.
TEST_P(BadKeyFileTest, GivesNothingTellsTheUserAndIsNeverReplaced)
{
    fvtest::writeBytes(F::CustomerKeyFile(), GetParam().raw());
    const QByteArray original = readFile(F::CustomerKeyFile());
    EXPECT_EQ(F::LoadKundenKey(), QString());
    ASSERT_EQ(prompt().shown().size(), 1);
    EXPECT_TRUE(prompt().shown().at(0).text.contains(F::CustomerKeyFile()));
    EXPECT_FALSE(F::SaveKundenKey(QStringLiteral("NEU")));
    EXPECT_EQ(readFile(F::CustomerKeyFile()), original);
}

INSTANTIATE_TEST_SUITE_P(Table, BadKeyFileTest,
                         ::testing::Values(BadKey{"Empty", [] { return QByteArray(); }},
                                           BadKey{"RandomBytes", [] { return randomBytes(24); }},
                                           BadKey{"NotWholeBlocks", [] { return randomBytes(13); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A valid key record followed by one extra byte must be unreadable too.
TEST_F(UsersFileTest, KeyFileTrailingBytes_IsUnreadable)
{
    CustomerKeyRecord record;
    record.Key = QStringLiteral("ABC");
    writeEncrypted(F::CustomerKeyFile(), fvtest::bytesOf([&record](QIODevice& d) { record.write(d); }) + "x");
    EXPECT_EQ(F::LoadKundenKey(), QString());
}

struct KeyTempCase {
    const char* name;
    bool full; ///< else a file stands where the temp folder should be
};

using fvtest::PrintTo;

class KeyThroughTempFolderTest : public UsersFileTest, public ::testing::WithParamInterface<KeyTempCase> {};

// Whether the temp folder is full or a file stands in its place, each of the three loads gives an
// empty key but only one prompt is shown. That prompt carries the program's title and names the
// temp folder, and once the folder works the same key loads without a new prompt.
TEST_P(KeyThroughTempFolderTest, ATempFolderThatTakesNoFileIsNamedOnceAndTheKeyStays)
{
    CustomerKeyRecord record;
    record.Key = QStringLiteral("ABC");
    writeEncrypted(F::CustomerKeyFile(), fvtest::bytesOf([&record](QIODevice& d) { record.write(d); }));
    const QByteArray original = readFile(F::CustomerKeyFile());
    const QString temp = platform::Folders::tempFolder();
    {
        std::optional<platform::ScopedWriteFailure> full;
        if (GetParam().full) {
            full.emplace(0);
        } else {
            // Replacing the folder by a plain file makes any temp file there impossible to create.
            ASSERT_TRUE(QDir(temp).removeRecursively());
            fvtest::writeBytes(temp, QByteArray("kein Ordner"));
        }
        // The list, the move and the list again each ask for the key.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(F::LoadKundenKey(), QString());
    }
    ASSERT_EQ(prompt().shown().size(), 1) << prompt().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(prompt().shown().at(0).text,
              QStringLiteral("Der Ordner für temporäre Dateien ist voll oder nicht beschreibbar:\r\n\r\n") + temp
                  + QStringLiteral("\r\n\r\nBitte schaffen Sie dort Platz oder lassen Sie die Schreibrechte des "
                                   "Ordners prüfen."));
    // The program's box, as wherever the temp folder fills: the key is not to blame.
    EXPECT_EQ(prompt().shown().at(0).title, ProgramName);
    EXPECT_EQ(readFile(F::CustomerKeyFile()), original);

    if (!GetParam().full) {
        // Restores the folder so that the key can be read again.
        QFile::remove(temp);
        ASSERT_TRUE(QDir().mkpath(temp));
    }
    EXPECT_EQ(F::LoadKundenKey(), QStringLiteral("ABC"));
    EXPECT_EQ(prompt().shown().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Folders, KeyThroughTempFolderTest,
                         ::testing::Values(KeyTempCase {"Full", true}, KeyTempCase {"FileInItsPlace", false}),
                         fvtest::CaseName {});

// The key file is created first; a save made impossible by the write failure returns false and
// leaves both the file bytes and the loaded key unchanged.
TEST_F(UsersFileTest, FailedKeyRewrite_KeepsTheOldFileAndKey)
{
    const QString key = F::LoadKundenKey();
    const QByteArray previous = readFile(F::CustomerKeyFile());
    {
        const platform::ScopedWriteFailure failure(0);
        EXPECT_FALSE(F::SaveKundenKey(QStringLiteral("ANDERER")));
    }
    EXPECT_EQ(readFile(F::CustomerKeyFile()), previous);
    EXPECT_EQ(F::LoadKundenKey(), key);
}

} // namespace

} // namespace users_file_test
