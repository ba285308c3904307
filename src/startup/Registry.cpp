/*
 * Thin wrappers over platform::RegistryStore that turn stored values into a QVariant or text by
 * their registry type, plus two settings routines bound to ProgramSettings::ProductKey under
 * HKEY_LOCAL_MACHINE. SaveSettingValue encrypts through FVF when a key text is given.
 * GetSettingValue reads through GetValue, turns a binary value into text two bytes per character,
 * and decrypts only non-empty text.
 */
#include "startup/Registry.h"

#include "datastore/clsFVF.h"
#include "platform/ProgramSettings.h"

namespace Registry {
namespace Store = platform::RegistryStore;

namespace {

// A byte array turned into text the way the system converts one: two bytes
// per character, low byte first.
QString bytesAsText(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size() / 2 + 1);
    // Pairs are taken while both bytes exist; for five bytes the loop takes bytes 0 to 3, and the
    // odd last byte becomes a character of its own below with a zero high byte.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(quint8(bytes.at(i)) | (quint8(bytes.at(i + 1)) << 8))));
    if (bytes.size() % 2)
        text.append(QChar(char16_t(quint8(bytes.back()))));
    return text;
}

} // namespace

QVariant GetValue(quint32 root, const QString& keyPath, const QString& valueName,
                  const QVariant& defaultValue)
{
    const std::optional<Store::Value> v = Store::value(root, keyPath, valueName);
    if (!v)
        return defaultValue;
    switch (v->type) {
    case Store::REG_SZ:
    case Store::REG_EXPAND_SZ:
    case Store::REG_MULTI_SZ:
        return v->text();
    case Store::REG_BINARY:
        return v->data;
    case Store::REG_DWORD:
        // The DWORD is reinterpreted as signed, so values above 0x7FFFFFFF come back negative.
        return qint32(v->dword());
    default:
        return defaultValue;
    }
}

QString GetValueText(quint32 root, const QString& keyPath, const QString& valueName)
{
    const std::optional<Store::Value> v = Store::value(root, keyPath, valueName);
    if (!v)
        return QString();
    // REG_EXPAND_SZ and REG_MULTI_SZ give "" here, although GetValue returns them as text.
    if (v->type == Store::REG_SZ)
        return v->text();
    if (v->type == Store::REG_DWORD)
        return QString::number(qint32(v->dword()));
    return QString();
}

bool SetValue(quint32 root, const QString& keyPath, const QString& valueName, const QString& value)
{
    return Store::setTextKeepingType(root, keyPath, valueName, value);
}

void CreateKey(quint32 root, const QString& keyPath)
{
    Store::createKey(root, keyPath);
}

void RegistryDeleteKey(quint32 root, const QString& keyPath)
{
    Store::deleteKey(root, keyPath);
}

void RegistryDeleteValue(quint32 root, const QString& keyPath, const QString& valueName)
{
    Store::deleteValue(root, keyPath, valueName);
}

void SaveSettingValue(const QString& valueName, const QString& value, const QString& keyText)
{
    const QString text = keyText.isEmpty() ? value : FVF().EncryptString(value, keyText);
    SetValue(HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey, valueName, text);
}

QString GetSettingValue(const QString& valueName, const QString& keyText)
{
    const QVariant v = GetValue(HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey, valueName);
    QString text;
    // A REG_BINARY value comes back as a QByteArray and is decoded here as two-byte characters
    // rather than through QVariant::toString.
    if (v.typeId() == QMetaType::QByteArray)
        text = bytesAsText(v.toByteArray());
    else if (v.isValid())
        text = v.toString();
    if (keyText.isEmpty() || text.isEmpty())
        return text;
    return FVF().DecryptString(text, keyText);
}

} // namespace Registry
