#pragma once

#include "datastore/OldFormCounterRecord.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <array>

/// The configuration record of earlier versions (DataPath + "/Fvs/sys.dat",
/// not encrypted): 31 fields one after another, texts with a 2-byte length,
/// 32-bit integers, Booleans in 2 bytes.
struct OldSystemRecord {
    static constexpr int FieldCount = 31;

    /// The fields in file order: field n is Fields[n - 1], a QString, qint32
    /// or bool by the field's type. A field that was not read holds its empty
    /// value ("", 0, false).
    std::array<QVariant, FieldCount> Fields;

    /// Field number (1..FieldCount).
    QVariant& field(int number) { return Fields.at(std::size_t(number - 1)); }
    const QVariant& field(int number) const { return Fields.at(std::size_t(number - 1)); }
};

/// Converts the data files of earlier versions into the current ones. Each
/// conversion runs once: the old configuration file is deleted afterwards, the
/// old publishers file gets the suffix "_o", and a converted forms stock is
/// saved by its loader.
///
/// An old file is deleted or renamed only after its replacement has been
/// written and read back unchanged; until then the conversion runs again at
/// the next start.
namespace modKonvertierungen {

/// Path of the old configuration file: DataPath + "/Fvs/sys.dat".
QString OldSystemFile();
/// Path of the old publishers file: DataPath + "/Fvs/Fvf.svf".
QString OldVerlageFile();

/// Reads the old configuration file into record. Never fails: a missing,
/// short or damaged file leaves the fields that were not read empty. When the
/// program name (field 16) is empty, the fields of the program name, the
/// addresses and the support contacts get the built-in defaults, and the
/// configuration is saved. Sets ProgramName (field 16) and ServerAddress
/// (field 15).
void ReadOldSystemFile(OldSystemRecord& record);

/// Replaces SystemData by the items of the old configuration file (items 1 to
/// 28, then 31, each with its field's type; fields 10 and 11 are not taken
/// over), saves the configuration and deletes the old file once the saved
/// configuration file reads back the same. Failures are not passed on.
void ConvertOldSystemFile();

/// When the old publishers file exists: decrypts it with the password key and
/// writes its publishers to the publishers file (VerlageFile()), one part per
/// publisher with the keys "0" to "20", encrypted with the file key; then
/// renames the old file to its name with "_o" appended (an earlier "_o" file
/// is replaced). An old file without publishers leaves the publishers file
/// alone.
///
/// An old file that cannot be decrypted or read, and any failure to write or
/// verify the new file, throws platform::RuntimeError; the old file then keeps
/// its name and the publishers file is as it was.
void ConvertOldVerlageFile();

/// FormsStock = the old stock in the current format: Version 1, one record per
/// old record at the same index, the unnamed integers as Reserved1 and
/// Reserved2, QuotaCount and the fields after ServerStatus zero or empty.
void ConvertOldFormsData(const QList<OldFormCounterRecord>& oldList);

} // namespace modKonvertierungen
