/*
 * Tests the registry layer: typed reads of stored values, text writes converted to the type a
 * value already has, deletion of keys and values, and the product's settings, stored plain or
 * encrypted with a key text. Every test creates the product key first. It then writes raw values
 * through the low-level store and checks them through Registry, or writes through Registry and
 * checks the raw store. store fails the test when a raw write does not succeed. stored gives an
 * empty value when nothing is stored.
 */
#include "datastore/clsFVF.h"
#include "platform/RegistryStore.h"
#include "platform/ProgramSettings.h"
#include "startup/Registry.h"
#include "support/TestEnvironment.h"
#include "support/CasePrinter.h"

#include <gtest/gtest.h>

#include <ostream>

namespace registry_test {

namespace Store = platform::RegistryStore;

namespace {

using fvtest::PrintTo;

const quint32 HKLM = Registry::HKEY_LOCAL_MACHINE;
const QString kProduct = ProgramSettings::ProductKey;
// The key text for the encrypted settings. A test compares the stored text with what FVF encrypts
// under this same key.
const QString kFileKey = QStringLiteral("Tst0file0key0abcdefghi");

class RegistryTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        // Every test starts with the product key present. SetValue does not create a missing key,
        // as the missing-key test shows.
        Registry::CreateKey(HKLM, kProduct);
    }
    static void store(const QString& name, const Store::Value& v)
    {
        ASSERT_TRUE(Store::setValue(HKLM, kProduct, name, v));
    }
    static Store::Value stored(const QString& name)
    {
        // An empty Value stands for "nothing stored", so tests compare results without unwrapping
        // the optional.
        return Store::value(HKLM, kProduct, name).value_or(Store::Value{});
    }
};

// A stored DWORD reads as a QVariant of type Int and as its decimal text, so 261 reads as "261".
TEST_F(RegistryTest, Dword_ReadsAsNumberAndAsDecimalText)
{
    store(QStringLiteral("A"), Store::Value::fromDword(5));
    store(QStringLiteral("B"), Store::Value::fromDword(261));
    const QVariant a = Registry::GetValue(HKLM, kProduct, QStringLiteral("A"));
    EXPECT_EQ(a.typeId(), QMetaType::Int);
    EXPECT_EQ(a.toInt(), 5);
    EXPECT_EQ(Registry::GetValueText(HKLM, kProduct, QStringLiteral("A")), QStringLiteral("5"));
    EXPECT_EQ(Registry::GetValueText(HKLM, kProduct, QStringLiteral("B")), QStringLiteral("261"));
}

// A text written over an existing DWORD, and the number expected to be stored.
struct DwordWrite {
    const char* text;
    quint32 stored;
};

class RegistryDwordWrite : public RegistryTest, public ::testing::WithParamInterface<DwordWrite> {};

TEST_P(RegistryDwordWrite, KeepsTheTypeAndStoresTheRoundedNumber)
{
    store(QStringLiteral("N"), Store::Value::fromDword(5));
    // The write uses "n" but lands on the stored "N", so value names match without regard to case.
    // The existing REG_DWORD type is kept instead of becoming text.
    EXPECT_TRUE(Registry::SetValue(HKLM, kProduct, QStringLiteral("n"), QString::fromUtf8(GetParam().text)));
    const Store::Value v = stored(QStringLiteral("N"));
    EXPECT_EQ(v.type, Store::REG_DWORD);
    EXPECT_EQ(v.dword(), GetParam().stored);
}

// The text is trimmed, so " 42 " stores 42. Halves round to even: "7.5" stores 8 and "6.5" stores
// 6. Text that is not a number, including empty text, stores 0. 2147483647 is the largest number
// accepted.
INSTANTIATE_TEST_SUITE_P(Cases, RegistryDwordWrite, ::testing::Values(
    DwordWrite{"261", 261}, DwordWrite{" 42 ", 42}, DwordWrite{"7.5", 8}, DwordWrite{"6.5", 6},
    DwordWrite{"abc", 0}, DwordWrite{"", 0}, DwordWrite{"2147483647", 2147483647u}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.text); });

// Texts refused for a DWORD: negatives, including "-0.6", which would round to zero, and numbers
// above 2147483647.
class RegistryDwordRefused : public RegistryTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RegistryDwordRefused, WritesNothing)
{
    store(QStringLiteral("N"), Store::Value::fromDword(5));
    EXPECT_FALSE(Registry::SetValue(HKLM, kProduct, QStringLiteral("N"), QString::fromUtf8(GetParam())));
    // A refused write returns false and leaves the old value 5 in place.
    EXPECT_EQ(stored(QStringLiteral("N")).dword(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryDwordRefused,
                         ::testing::Values("-1", "-0.6", "2147483648", "99999999999999999999"), fvtest::CaseName{});

// A value that does not exist yet is created as REG_SZ, even when its text is a number. An
// existing REG_EXPAND_SZ keeps its type and stores the new text unexpanded.
TEST_F(RegistryTest, SetValue_NewOrTextValue_IsWrittenAsText)
{
    EXPECT_TRUE(Registry::SetValue(HKLM, kProduct, QStringLiteral("T"), QStringLiteral("261")));
    EXPECT_EQ(stored(QStringLiteral("T")).type, Store::REG_SZ);
    EXPECT_EQ(Registry::GetValue(HKLM, kProduct, QStringLiteral("T")), QVariant(QStringLiteral("261")));

    store(QStringLiteral("E"), Store::Value::fromText(QStringLiteral("%X%"), Store::REG_EXPAND_SZ));
    EXPECT_TRUE(Registry::SetValue(HKLM, kProduct, QStringLiteral("E"), QStringLiteral("%Y%")));
    EXPECT_EQ(stored(QStringLiteral("E")).type, Store::REG_EXPAND_SZ);
    EXPECT_EQ(stored(QStringLiteral("E")).text(), QStringLiteral("%Y%"));
}

// A binary value is neither converted nor overwritten: SetValue returns false and the two bytes
// stay as they were.
TEST_F(RegistryTest, SetValue_OtherExistingType_IsRefused)
{
    store(QStringLiteral("Bin"), Store::Value::fromBinary(QByteArray("\x01\x02", 2)));
    EXPECT_FALSE(Registry::SetValue(HKLM, kProduct, QStringLiteral("Bin"), QStringLiteral("x")));
    EXPECT_EQ(stored(QStringLiteral("Bin")).data, QByteArray("\x01\x02", 2));
}

TEST_F(RegistryTest, SetValue_MissingKey_FailsWithoutCreatingIt)
{
    const QString sub = kProduct + QStringLiteral("12");
    // The sub key does not exist, so the write fails, and the failed write does not create the
    // key. After CreateKey, the same write succeeds and reads back as text.
    EXPECT_FALSE(Registry::SetValue(HKLM, sub, ProgramSettings::NewsCode, QStringLiteral("3")));
    EXPECT_FALSE(Store::keyExists(HKLM, sub));
    Registry::CreateKey(HKLM, sub);
    EXPECT_TRUE(Registry::SetValue(HKLM, sub, ProgramSettings::NewsCode, QStringLiteral("3")));
    EXPECT_EQ(Registry::GetValueText(HKLM, sub, ProgramSettings::NewsCode), QStringLiteral("3"));
}

// One case: a raw stored value, what GetValue should give, and what GetValueText should give.
struct TypedRead {
    const char* name;
    Store::Value value;
    QVariant asValue;
    QString asText;
};

class RegistryTypedRead : public RegistryTest, public ::testing::WithParamInterface<TypedRead> {};

TEST_P(RegistryTypedRead, GivesTheTypeOfTheStoredValue)
{
    const TypedRead& c = GetParam();
    store(QStringLiteral("V"), c.value);
    // "def" is returned only when the stored type has no reading, as the REG_NONE case shows.
    const QVariant v = Registry::GetValue(HKLM, kProduct, QStringLiteral("V"), QStringLiteral("def"));
    EXPECT_EQ(v.typeId(), c.asValue.typeId());
    EXPECT_EQ(v, c.asValue);
    EXPECT_EQ(Registry::GetValueText(HKLM, kProduct, QStringLiteral("V")), c.asText);
}

// GetValueText gives text only for REG_SZ and DWORD values. Expand strings, binary data,
// multi-strings and REG_NONE give empty text. A DWORD with its high bit set reads as a signed
// 32-bit number, so 0xFFFFFFFE gives -2.
INSTANTIATE_TEST_SUITE_P(Types, RegistryTypedRead, ::testing::Values(
    TypedRead{"Text", Store::Value::fromText(QStringLiteral("abc")), QStringLiteral("abc"), QStringLiteral("abc")},
    TypedRead{"ExpandNotExpanded", Store::Value::fromText(QStringLiteral("%TEMP%"), Store::REG_EXPAND_SZ),
              QStringLiteral("%TEMP%"), QString()},
    TypedRead{"Binary", Store::Value::fromBinary(QByteArray("\x00\x7f", 2)), QByteArray("\x00\x7f", 2), QString()},
    TypedRead{"DwordHighBitIsNegative", Store::Value::fromDword(0xFFFFFFFEu), qint32(-2), QStringLiteral("-2")},
    TypedRead{"Multi", Store::Value::fromText(QStringLiteral("a") + QChar(0) + QStringLiteral("b"), Store::REG_MULTI_SZ),
              QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")), QString()},
    TypedRead{"NoneGivesDefault", Store::Value{Store::REG_NONE, QByteArray("x")}, QStringLiteral("def"), QString()}),
    [](const ::testing::TestParamInfo<TypedRead>& info) { return std::string(info.param.name); });

TEST_F(RegistryTest, GetValue_MissingKeyOrValue_GivesTheDefaultOrNothing)
{
    // A missing key or a missing value gives the passed default, with the default's type. Without
    // a default the result is an invalid QVariant, and GetValueText gives empty text.
    EXPECT_EQ(Registry::GetValue(HKLM, QStringLiteral("Fehlt"), QStringLiteral("V"), 1500), QVariant(1500));
    EXPECT_EQ(Registry::GetValue(HKLM, kProduct, QStringLiteral("Fehlt"), QStringLiteral("0")),
              QVariant(QStringLiteral("0")));
    EXPECT_FALSE(Registry::GetValue(HKLM, kProduct, QStringLiteral("Fehlt")).isValid());
    EXPECT_EQ(Registry::GetValueText(HKLM, QStringLiteral("Fehlt"), QStringLiteral("V")), QString());
}

// The 2000 characters cycle through a to z, so a read cut short at any length would differ from
// the stored text.
TEST_F(RegistryTest, GetValue_2000ByteValue_ReadWhole)
{
    QString big;
    for (int i = 0; i < 2000; ++i)
        big.append(QChar(u'a' + i % 26));
    store(QStringLiteral("Big"), Store::Value::fromText(big));
    EXPECT_EQ(Registry::GetValue(HKLM, kProduct, QStringLiteral("Big")).toString(), big);
}

TEST_F(RegistryTest, Names_AnySpellingOfKeyAndValue)
{
    // The setting is saved under the product key and then read back through a key path written out
    // in full and an all-lowercase value name. So both key and value names match without regard to
    // case.
    Registry::SaveSettingValue(ProgramSettings::LastIssuer, QStringLiteral("6"), QString());
    EXPECT_EQ(Registry::GetValueText(HKLM, QStringLiteral("SOFTWARE\\Quembrik\\Ferrovant Formular Manager"),
                                     QStringLiteral("lastissuer")),
              QStringLiteral("6"));
}

TEST_F(RegistryTest, DeleteKeyAndValue)
{
    // The key "1\x" sits under a sibling key whose name is the product key with "1" added.
    // Deleting that sibling removes its sub key too, but the product key stays.
    Registry::CreateKey(HKLM, kProduct + QStringLiteral("1\\x"));
    Registry::SaveSettingValue(ProgramSettings::GEV, QStringLiteral("1"), QString());
    // The value is deleted by the lower-case spelling of its name.
    Registry::RegistryDeleteValue(HKLM, kProduct, QStringLiteral("gev"));
    EXPECT_FALSE(Registry::GetValue(HKLM, kProduct, ProgramSettings::GEV).isValid());
    Registry::RegistryDeleteKey(HKLM, kProduct + QStringLiteral("1"));
    EXPECT_FALSE(Store::keyExists(HKLM, kProduct + QStringLiteral("1\\x")));
    EXPECT_TRUE(Store::keyExists(HKLM, kProduct));
}

TEST_F(RegistryTest, Settings_PlainRoundTripAndDwordAsText)
{
    // A plain setting is stored as REG_SZ text and read back unchanged. A setting stored as DWORD
    // 2400 reads back as the text "2400". A setting never written reads as empty text.
    Registry::SaveSettingValue(ProgramSettings::AutoFormInterval, QStringLiteral("7"), QString());
    EXPECT_EQ(stored(ProgramSettings::AutoFormInterval).text(), QStringLiteral("7"));
    EXPECT_EQ(Registry::GetSettingValue(ProgramSettings::AutoFormInterval, QString()), QStringLiteral("7"));

    store(ProgramSettings::FilesList, Store::Value::fromDword(2400));
    EXPECT_EQ(Registry::GetSettingValue(ProgramSettings::FilesList, QString()), QStringLiteral("2400"));
    EXPECT_EQ(Registry::GetSettingValue(QStringLiteral("Fehlt"), QString()), QString());
}

TEST_F(RegistryTest, Settings_EncryptedWithAKeyText)
{
    // With a key text, the setting is stored exactly as FVF::EncryptString produces it, and
    // GetSettingValue with the same key decrypts it. A setting never written reads as empty text.
    Registry::SaveSettingValue(ProgramSettings::PlParameter, QStringLiteral("10115"), kFileKey);
    const QString onDisk = stored(ProgramSettings::PlParameter).text();
    EXPECT_NE(onDisk, QStringLiteral("10115"));
    EXPECT_EQ(onDisk, FVF().EncryptString(QStringLiteral("10115"), kFileKey));
    EXPECT_EQ(Registry::GetSettingValue(ProgramSettings::PlParameter, kFileKey), QStringLiteral("10115"));
    EXPECT_EQ(Registry::GetSettingValue(ProgramSettings::puCode, kFileKey), QString());
}

TEST_F(RegistryTest, Settings_MissingProductKey_WriteIsSilentAndCreatesNothing)
{
    // Without the product key, the settings write fails without an error, creates no key, and the
    // read that follows gives empty text.
    Registry::RegistryDeleteKey(HKLM, kProduct);
    Registry::SaveSettingValue(ProgramSettings::GEV, QStringLiteral("1"), QString());
    EXPECT_FALSE(Store::keyExists(HKLM, kProduct));
    EXPECT_EQ(Registry::GetSettingValue(ProgramSettings::GEV, QString()), QString());
}

} // namespace

} // namespace registry_test
