#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace platform {

/// The stand-in for the Windows registry: a tree of keys holding typed values,
/// one file per root under the config folder.
///
/// Both roots the system uses, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, are
/// per-user files here: a Linux user cannot write machine-wide settings, and the
/// program runs as that user. Key paths use "\" between keys; key and value
/// names compare without regard to case, as on Windows, and keep the case they
/// were created with. Writes never create keys; `createKey` does. Every change
/// is saved at once through a temp file and a rename, so a crash never leaves
/// half a file. Reading never needs write access.
namespace RegistryStore {

/// Root keys by their Windows numbers.
enum Root : quint32 {
    HKEY_CLASSES_ROOT = 0x80000000u,
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
    HKEY_USERS = 0x80000003u,
};

/// Value types by their Windows numbers.
enum Type : int {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
};

/// A stored value: its type and its raw data (texts as UTF-8, numbers as 4
/// bytes little-endian, binary as is).
struct Value {
    Type type = REG_NONE;
    QByteArray data;

    QString text() const { return QString::fromUtf8(data); }
    quint32 dword() const;
    static Value fromText(const QString& text, Type type = REG_SZ);
    static Value fromDword(quint32 number);
    static Value fromBinary(const QByteArray& bytes);
};

/// True when the key exists.
bool keyExists(quint32 root, const QString& keyPath);
/// Creates the key and every missing key above it; false when it could not be saved.
bool createKey(quint32 root, const QString& keyPath);
/// Deletes the key with everything below it; false when it was missing or could not be saved.
bool deleteKey(quint32 root, const QString& keyPath);
/// The value, or nothing when the key or the value is missing.
std::optional<Value> value(quint32 root, const QString& keyPath, const QString& valueName);
/// Writes a value into an existing key; false when the key is missing or the save failed.
/// A value that reads the same already (type and data) leaves the file alone.
bool setValue(quint32 root, const QString& keyPath, const QString& valueName, const Value& value);
/// Writes a setting given as text into an existing key, keeping the type of a
/// value already there: REG_SZ (also for a new value) and REG_EXPAND_SZ take
/// the text, REG_DWORD takes the number the text begins with, rounded half to
/// even. False, and nothing written, when the key is missing (it is never
/// created), the existing type is another one, the number is negative or
/// beyond 32 bits, or the save fails.
bool setTextKeepingType(quint32 root, const QString& keyPath, const QString& valueName, const QString& text);
/// Deletes a value; false when the key or value was missing or the save failed.
bool deleteValue(quint32 root, const QString& keyPath, const QString& valueName);
/// Names of the subkeys of a key, in creation order.
QStringList subKeys(quint32 root, const QString& keyPath);
/// Names of the values of a key, in creation order.
QStringList valueNames(quint32 root, const QString& keyPath);

/// The file that holds a root (for diagnostics and tests).
QString fileOf(quint32 root);

} // namespace RegistryStore

} // namespace platform
