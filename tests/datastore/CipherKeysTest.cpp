/*
 * Tests how CipherKeys obtains its file key and password key. On first use it reads them from
 * program/cipher-keys.ini and stores them under a registry key in HKEY_LOCAL_MACHINE; from then on
 * the stored setting is used, even after the file changes or is removed. Keys of the wrong shape
 * are not taken, setKeys overrides both keys in memory only, and reset drops the cached keys so
 * the next call looks them up again. The fixture resets before and after each test, so cached keys
 * never carry over between tests.
 */
#include "datastore/CipherKeys.h"
#include "platform/RegistryStore.h"
#include "support/TestEnvironment.h"
#include "support/CasePrinter.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ostream>

namespace cipher_keys_test {

using namespace platform::RegistryStore;

namespace {

using fvtest::PrintTo;

const QString kKeyPath = QStringLiteral("Software\\Quembrik\\Ferrovant Formular Manager\\Cipher");
// The tests treat these shapes as valid: a 22-character file key of letters and digits, and a
// 39-character password key containing blanks and punctuation.
const QString kFileKey = QStringLiteral("Tst0file0key0abcdefghi");            // 22
const QString kPasswordKey = QStringLiteral("test password key with blanks ~!#$%^&*("); // 39

class CipherKeysTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        CipherKeys::reset();
    }
    void TearDown() override
    {
        CipherKeys::reset();
        EnvironmentTest::TearDown();
    }
    void writeDefaults(const QString& fileKey, const QString& passwordKey)
    {
        // Values are inserted exactly as given, with no checks, so tests can plant malformed keys.
        // The text is written with CRLF line ends as Latin-1 bytes.
        writeFile(QStringLiteral("program/cipher-keys.ini"),
                  (QStringLiteral("[CipherKeys]\r\nFileKey=") + fileKey
                   + QStringLiteral("\r\nPasswordKey=") + passwordKey + QStringLiteral("\r\n"))
                      .toLatin1());
    }
    static QString storedKey(const char* name)
    {
        // Reads the stored value straight from the registry, without going through the CipherKeys
        // cache; a missing value gives an empty string.
        const auto v = value(HKEY_LOCAL_MACHINE, kKeyPath, QLatin1String(name));
        return v ? v->text() : QString();
    }
};

TEST_F(CipherKeysTest, FirstUse_SeedsTheSettingFromTheDefaultsFile)
{
    ASSERT_EQ(kFileKey.size(), 22);
    ASSERT_EQ(kPasswordKey.size(), 39);
    writeDefaults(kFileKey, kPasswordKey);
    EXPECT_EQ(CipherKeys::FileKey(), kFileKey);
    EXPECT_EQ(CipherKeys::PasswordKey(), kPasswordKey);
    EXPECT_EQ(storedKey("FileKey"), kFileKey);
    EXPECT_EQ(storedKey("PasswordKey"), kPasswordKey);
}

TEST_F(CipherKeysTest, Setting_WinsOverTheDefaultsFileAndOutlivesIt)
{
    writeDefaults(kFileKey, kPasswordKey);
    ASSERT_EQ(CipherKeys::FileKey(), kFileKey);
    // With the defaults file removed and the cache reset, the keys can only come from the stored
    // setting.
    QFile::remove(path(QStringLiteral("program/cipher-keys.ini")));
    CipherKeys::reset();
    EXPECT_EQ(CipherKeys::FileKey(), kFileKey);
    EXPECT_EQ(CipherKeys::PasswordKey(), kPasswordKey);

    // Once a setting exists, a changed defaults file does not replace it.
    writeDefaults(QStringLiteral("Other0file0key0abcdefg"), kPasswordKey);
    CipherKeys::reset();
    EXPECT_EQ(CipherKeys::FileKey(), kFileKey);
}

TEST_F(CipherKeysTest, NoSettingAndNoDefaultsFile_KeysAreEmpty)
{
    EXPECT_TRUE(CipherKeys::FileKey().isEmpty());
    EXPECT_TRUE(CipherKeys::PasswordKey().isEmpty());
    // With nothing to seed, no registry key is created at all.
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kKeyPath));
}

struct BadDefaults {
    const char* name;
    QString fileKey;
    QString passwordKey;
    bool fileKeyTaken;
    bool passwordKeyTaken;
};

class CipherKeysBadDefaults : public CipherKeysTest, public ::testing::WithParamInterface<BadDefaults> {};

// A defaults file of the wrong shape must not seed a setting that every
// later file would depend on.
TEST_P(CipherKeysBadDefaults, KeyOfTheWrongShapeIsNotTaken)
{
    const BadDefaults& c = GetParam();
    writeDefaults(c.fileKey, c.passwordKey);
    EXPECT_EQ(CipherKeys::FileKey(), c.fileKeyTaken ? c.fileKey : QString());
    EXPECT_EQ(CipherKeys::PasswordKey(), c.passwordKeyTaken ? c.passwordKey : QString());
    EXPECT_EQ(storedKey("FileKey"), c.fileKeyTaken ? c.fileKey : QString());
}

// A file key that is shorter, contains a blank, or contains a non-ASCII letter is refused, while
// the valid password key beside it is still taken. A password key one character over 39, or an
// empty one, is refused in the same way. Only the stored FileKey is checked in the registry.
INSTANTIATE_TEST_SUITE_P(Cases, CipherKeysBadDefaults, ::testing::Values(
    BadDefaults{"FileKeyTooShort", QStringLiteral("short"), kPasswordKey, false, true},
    BadDefaults{"FileKeyWithBlank", QStringLiteral("Tst0file0key abcdefghi"), kPasswordKey, false, true},
    BadDefaults{"FileKeyUmlaut", QStringLiteral("Tst0file0key0abcdefghä"), kPasswordKey, false, true},
    BadDefaults{"PasswordKeyTooLong", kFileKey, kPasswordKey + QLatin1Char('x'), true, false},
    BadDefaults{"PasswordKeyEmpty", kFileKey, QString(), true, false}),
    [](const ::testing::TestParamInfo<BadDefaults>& info) { return std::string(info.param.name); });

TEST_F(CipherKeysTest, SetKeys_ReplacesBothUntilReset)
{
    writeDefaults(kFileKey, kPasswordKey);
    CipherKeys::setKeys(QStringLiteral("A"), QStringLiteral("B"));
    EXPECT_EQ(CipherKeys::FileKey(), QStringLiteral("A"));
    EXPECT_EQ(CipherKeys::PasswordKey(), QStringLiteral("B"));
    // setKeys came before any lookup, so the defaults file was never read and nothing was stored.
    // After reset, the keys come from the defaults file again.
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kKeyPath));
    CipherKeys::reset();
    EXPECT_EQ(CipherKeys::FileKey(), kFileKey);
}

TEST_F(CipherKeysTest, InstalledDefaults_HaveTheShapeEveryFileDependsOn)
{
    // The file the build copies beside the program.
    QFile installed(QStringLiteral(FV_SOURCE_DIR "/data/cipher-keys.ini"));
    // Reads the data file from the source tree, so this test fails if that file is missing or
    // cannot be read.
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    writeFile(QStringLiteral("program/cipher-keys.ini"), installed.readAll());
    // The installed keys must match the lengths of kFileKey and kPasswordKey, and the password key
    // must contain a blank.
    EXPECT_EQ(CipherKeys::FileKey().size(), 22);
    EXPECT_EQ(CipherKeys::PasswordKey().size(), 39);
    EXPECT_TRUE(CipherKeys::PasswordKey().contains(QLatin1Char(' ')));
}

} // namespace

} // namespace cipher_keys_test
