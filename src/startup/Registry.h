#pragma once

#include "platform/ProgramSettings.h"
#include "platform/RegistryStore.h"

#include <QString>
#include <QVariant>

/// Typed access to the settings store and the two settings routines of the
/// product key. Roots are the Windows root-key numbers; the program uses
/// HKEY_LOCAL_MACHINE. No routine shows a message; failures give the default,
/// "" or false. Writes never create keys: `CreateKey` does.
namespace Registry {

inline constexpr quint32 HKEY_CURRENT_USER = platform::RegistryStore::HKEY_CURRENT_USER;
inline constexpr quint32 HKEY_LOCAL_MACHINE = platform::RegistryStore::HKEY_LOCAL_MACHINE;

/// The value, typed by what is stored: REG_SZ and REG_EXPAND_SZ as QString
/// (references not expanded), REG_BINARY as QByteArray, REG_DWORD as qint32,
/// REG_MULTI_SZ as one QString with NUL between the strings. `defaultValue`
/// (an invalid QVariant when not given) when the key or value is missing or
/// the type is none of these. Values are read whole, whatever their size.
QVariant GetValue(quint32 root, const QString& keyPath, const QString& valueName,
                  const QVariant& defaultValue = QVariant());

/// REG_SZ as text, REG_DWORD as decimal text ("5"); "" for everything else
/// and when the key or value is missing.
QString GetValueText(quint32 root, const QString& keyPath, const QString& valueName);

/// Writes `value` into an existing key, keeping the type of a value already
/// there (see platform::RegistryStore::setTextKeepingType); false, and
/// nothing written, when it cannot.
bool SetValue(quint32 root, const QString& keyPath, const QString& valueName, const QString& value);

/// Creates the key and every missing key above it.
void CreateKey(quint32 root, const QString& keyPath);
/// Deletes the key with its values and everything below it.
void RegistryDeleteKey(quint32 root, const QString& keyPath);
/// Deletes one value of a key.
void RegistryDeleteValue(quint32 root, const QString& keyPath, const QString& valueName);

/// Writes a setting of the product key. With a non-empty `keyText` the text
/// written is `FVF().EncryptString(value, keyText)`. A failed write is silent.
void SaveSettingValue(const QString& valueName, const QString& value, const QString& keyText);

/// A setting of the product key as text ("" when missing; a REG_DWORD as
/// decimal text). With a non-empty `keyText` the text is decrypted with
/// `FVF().DecryptString`; "" stays "".
QString GetSettingValue(const QString& valueName, const QString& keyText);

} // namespace Registry
