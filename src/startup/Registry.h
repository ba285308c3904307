#pragma once

#include "platform/ProgramSettings.h"
#include "platform/RegistryStore.h"

#include <QString>
#include <QVariant>

#include <memory>

class colFiles;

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

// --- PDF viewer installations ---------------------------------------------------
//
// Installers of other PDF viewers register their folder under three product
// keys of HKEY_LOCAL_MACHINE, one subkey per version "5.0" ... "7.1" with an
// "InstallPath" key whose unnamed value is the folder. Our own viewer is built
// in and writes none of them, so on an ordinary machine these find nothing.

/// The viewer program files the last FindAcrobatInstallations found (one
/// process-wide list, empty before the first search).
colFiles& FoundViewerFiles();

/// Empties FoundViewerFiles and fills it from every version key of the three
/// product keys whose folder is set: the files matching "Acror*.exe",
/// "Reader.exe" and "Acrobat.exe" in the folder and its subfolders (links are
/// not followed). A folder named by several keys is listed once per key.
colFiles& FindAcrobatInstallations();

/// Searches `mask` (with `prefix` in front of it when not empty) recursively,
/// adds every found file whose name ends with ".exe" to FoundViewerFiles and
/// returns the search's own list.
std::unique_ptr<colFiles> SearchExeFiles(const QString& mask, const QString& prefix);

/// Shows the list of FoundViewerFiles when `ShowList` is true or the command
/// line holds "readerlist" (as a Yes/No question ending in "Fortsetzen?" when
/// `AskToContinue`), then the notice about several installed viewers when the
/// list holds more than one distinct program file, unless the command line
/// holds "/nomultireaderbreak" or Shift is held. False only when the question
/// was asked and not answered Yes. Never ends the program itself.
bool CheckAcrobatInstallations(bool AskToContinue, bool ShowList);

/// The folder of an old viewer: the unnamed value of
/// "SOFTWARE\Adobe\Acrobat Reader\5.0\InstallPath", else that of
/// "SOFTWARE\Adobe\Reader\5.1\InstallPath"; "" when neither is set.
QString GetAcrobatReaderPath();

/// The version text under "SOFTWARE\Microsoft\Internet Explorer" ("Version",
/// or "IE" of its "Version Vector" when "Version" begins with a number below
/// 5 and "IE" does not); "" when none is set.
QString GetIEVersion();

/// The version subkeys searched, "5.0" to "7.1", always with a point.
QStringList ViewerVersionKeys();

} // namespace Registry
