/*
 * Keeps the two cipher key texts for the run. The first call to FileKey or PasswordKey reads both
 * keys from the settings store and fills any that is missing from the defaults file beside the
 * program. It then caches the pair. setKeys replaces the cached pair, and reset drops it so the
 * next call reads again.
 */
#include "datastore/CipherKeys.h"

#include "datastore/Logging.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/ProgramSettings.h"
#include "platform/RegistryStore.h"
#include "platform/RunObjects.h"

#include <QDebug>

#include <algorithm>

namespace CipherKeys {
namespace {
namespace Store = platform::RegistryStore;

const QString& kKeyPath = ProgramSettings::CipherKey;
const QString kFileKeyValue = QStringLiteral("FileKey");
const QString kPasswordKeyValue = QStringLiteral("PasswordKey");
const QString kDefaultsFile = QStringLiteral("cipher-keys.ini");
const QString kDefaultsSection = QStringLiteral("CipherKeys");
// The lengths isFileKey and isPasswordKey demand. A text of any other length from the defaults
// file is rejected and leaves the key empty.
constexpr int kFileKeyLength = 22;
constexpr int kPasswordKeyLength = 39;

struct Keys {
    bool loaded = false;
    QString file;
    QString password;
};

// The run owns them.
Keys& keys()
{
    return platform::runObject<Keys>();
}

bool isFileKey(const QString& k)
{
    if (k.size() != kFileKeyLength)
        return false;
    // Accepts only 22 ASCII letters or digits. A text containing "ä", a space or a dash fails.
    return std::all_of(k.begin(), k.end(), [](QChar c) {
        return c.unicode() < 128 && c.isLetterOrNumber();
    });
}

bool isPasswordKey(const QString& k)
{
    if (k.size() != kPasswordKeyLength)
        return false;
    return std::all_of(k.begin(), k.end(), [](QChar c) {
        // Accepts any 39 printable ASCII characters, the space included and 0x7f excluded.
        return c.unicode() >= 0x20 && c.unicode() < 0x7f;
    });
}

QString stored(const QString& valueName)
{
    const std::optional<Store::Value> v = Store::value(Store::HKEY_LOCAL_MACHINE, kKeyPath, valueName);
    // Only a string-typed value counts. A missing value or a value of another type gives an empty
    // text, which seed then tries to fill.
    return v && v->type == Store::REG_SZ ? v->text() : QString();
}

// Takes a key missing from the settings store out of the defaults file and
// keeps it there; the defaults file is read only until then.
void seed(QString& key, const QString& valueName, bool (*valid)(const QString&))
{
    if (!key.isEmpty())
        return;
    const QString file = platform::joinPath(platform::Folders::programFolder(), kDefaultsFile);
    const QString fromFile = platform::IniFile::readString(file, kDefaultsSection, valueName,
                                                           QString(), 256);
    if (!valid(fromFile)) {
        qCWarning(lcDatastore).noquote() << "Schlüssel" << valueName << "fehlt in" << file
                             << "- verschlüsselte Dateien sind nicht lesbar.";
        return;
    }
    // The key serves this run even when storing it fails. In that case the next run reads the
    // defaults file again.
    key = fromFile;
    if (!Store::createKey(Store::HKEY_LOCAL_MACHINE, kKeyPath)
        || !Store::setValue(Store::HKEY_LOCAL_MACHINE, kKeyPath, valueName,
                            Store::Value::fromText(key)))
        qCWarning(lcDatastore).noquote() << "Schlüssel" << valueName << "nicht in den Einstellungen gespeichert.";
}

const Keys& loaded()
{
    Keys& k = keys();
    if (!k.loaded) {
        k.file = stored(kFileKeyValue);
        k.password = stored(kPasswordKeyValue);
        seed(k.file, kFileKeyValue, isFileKey);
        seed(k.password, kPasswordKeyValue, isPasswordKey);
        // Set even when a key stayed empty, so a failed seed is not retried before reset.
        k.loaded = true;
    }
    return k;
}

} // namespace

QString FileKey()
{
    return loaded().file;
}

QString PasswordKey()
{
    return loaded().password;
}

void setKeys(const QString& fileKey, const QString& passwordKey)
{
    // Marked as loaded, so neither the settings store nor the defaults file is read afterwards.
    keys() = Keys{true, fileKey, passwordKey};
}

void reset()
{
    keys() = Keys{};
}

} // namespace CipherKeys
