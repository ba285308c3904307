/*
 * Converts data of an older format: the old configuration record into `SystemData`, the old
 * publishers array into the encrypted publishers container, and old form counters into the forms
 * stock table. The old configuration is read field by field following `kOldSystemFields`, which
 * gives each field's type and its `SystemData` item number. When the program name is missing,
 * built-in defaults are filled in. The old publishers file is decrypted with the password key into
 * a scoped temp file, parsed as a one-dimensional array, written out as the new file, and renamed
 * with an "_o" suffix. Read failures throw before any rename, so the old file stays.
 */
#include "datastore/modKonvertierungen.h"

#include "datastore/BinaryRecord.h"
#include "datastore/CipherErrors.h"
#include "datastore/CipherKeys.h"
#include "datastore/EncryptedDataFile.h"
#include "datastore/FileErrors.h"
#include "datastore/FormCounterList.h"
#include "datastore/ProgramState.h"
#include "datastore/StoreTables.h"
#include "datastore/SystemDataFile.h"
#include "datastore/VerlagRecord.h"
#include "datastore/clsDataCollection.h"
#include "datastore/clsFVF.h"
#include "datastore/modCryptoSys.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/ProductFolders.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <QFile>

#include <array>

#include <sys/stat.h>

namespace modKonvertierungen {
namespace {

const QString kConversionModule = QStringLiteral("modKonvertierungen");

[[noreturn]] void raiseConversionError(int number)
{
    // Every conversion error carries this module's name as its source.
    throw platform::RuntimeError(number, FileErrors::description(number), kConversionModule);
}

// --- the old configuration record ------------------------------------------

enum class FieldType { Text, Int32, Boolean };

struct OldSystemField {
    FieldType type;
    qint32 item; // 0: not taken over
};

// In file order.
constexpr std::array<OldSystemField, OldSystemRecord::FieldCount> kOldSystemFields = {{
    {FieldType::Text, 27},    {FieldType::Int32, 7},    {FieldType::Int32, 26},   {FieldType::Int32, 31},
    {FieldType::Text, 5},     {FieldType::Int32, 1},    {FieldType::Int32, 2},    {FieldType::Int32, 3},
    {FieldType::Int32, 4},    {FieldType::Int32, 0},    {FieldType::Int32, 0},    {FieldType::Boolean, 28},
    {FieldType::Boolean, 6},  {FieldType::Text, 12},    {FieldType::Text, 20},    {FieldType::Text, 18},
    {FieldType::Text, 19},    {FieldType::Text, 24},    {FieldType::Text, 21},    {FieldType::Text, 22},
    {FieldType::Text, 16},    {FieldType::Text, 17},    {FieldType::Text, 25},    {FieldType::Text, 23},
    {FieldType::Text, 15},    {FieldType::Text, 14},    {FieldType::Text, 13},    {FieldType::Int32, 10},
    {FieldType::Int32, 11},   {FieldType::Int32, 9},    {FieldType::Int32, 8},
}};

// Field numbers that ReadOldSystemFile fills with defaults.
enum OldSystemFieldNumber {
    // These are 1-based positions in `kOldSystemFields`. For example, `ProgramNameField` 16 is
    // entry 16, `{Text, 18}`, so the program name lands in `SystemData` item 18.
    ConfigAddressField = 14,
    ServerAddressField = 15,
    ProgramNameField = 16,
    ProgramNameLowField = 17,
    SupportPhoneField = 18,
    SupportFaxField = 19,
    SupportMailField = 20,
    HomePageField = 21,
    NewsPageField = 22,
    SupportPageField = 24,
    DownloadPageField = 26,
    ProgramDownloadField = 27,
};

// Text is a 16-bit length followed by ANSI bytes, `Int32` is 4 bytes, and `Boolean` is a 2-byte
// integer where any nonzero value is true.
QVariant readField(BinaryRecord::Reader& reader, FieldType type)
{
    switch (type) {
    case FieldType::Text: return reader.readAnsiText16();
    case FieldType::Int32: return reader.readInt32();
    case FieldType::Boolean: return reader.readInt16() != 0;
    }
    return {};
}

// A registered temporary file of the run, removed when the scope ends.
// A temp file for one step of a conversion; none can be made: 75.
ScopedTempFile newWorkFile()
{
    // An empty path means no temp file could be made, and that is raised as a path/file access
    // error.
    ScopedTempFile file;
    if (file.path().isEmpty())
        raiseConversionError(platform::Err::PathFileAccess);
    return file;
}

// The collection that a file holds; throws what Load throws.
clsDataCollection loadCollection(const QString& file)
{
    clsDataCollection collection;
    collection.Load(file);
    return collection;
}

// Whether the configuration file holds what SystemData holds.
bool configurationReadsBack()
{
    try {
        const ScopedTempFile plain = newWorkFile();
        if (modCryptoSys::DecryptToWorkFile(modFileOperationsPart2::SystemDataFile(), plain.path(),
                                            CipherKeys::FileKey())
            != modCryptoSys::Ok)
            return false;
        return EncryptedDataFile::sameRecords(loadCollection(plain.path()), SystemData);
    } catch (const platform::RuntimeError&) {
        return false;
    }
}

// Moves a converted old file out of the way under a new name (writes
// nothing); an older file of that name is replaced.
bool moveAside(const QString& from, const QString& to)
{
    // Success is reported only when the rename reports a regular file.
    return platform::SafeFile::renameFile(from, to) == platform::SafeFile::Found::File;
}

// --- the old publishers file ---------------------------------------------------

// VerlagID, 14 empty texts, Extra1, ExtraText2, ExtraFlag, Extra2, ExtraDate, Extra3.
constexpr qint64 kOldVerlagMinimumSize = 4 + 14 * 2 + 4 + 2 + 2 + 4 + 8 + 4;

// Fields are read in file order: the ID, 14 texts, then `Extra1`, `ExtraText2`, `ExtraFlag`,
// `Extra2`, an 8-byte OLE date and `Extra3`.
VerlagRecord readOldVerlag(BinaryRecord::Reader& reader)
{
    VerlagRecord r;
    r.VerlagID = reader.readInt32();
    for (QString* text : {&r.Name1, &r.Name2, &r.Name3, &r.Address1, &r.Address2, &r.Address3, &r.Address4,
                          &r.EMail, &r.ExtraText, &r.PhoneMain, &r.PhoneSales, &r.FaxMain, &r.FaxSales,
                          &r.WebAddress})
        *text = reader.readAnsiText16();
    r.Extra1 = reader.readInt32();
    r.ExtraText2 = reader.readAnsiText16();
    r.ExtraFlag = reader.readInt16() != 0;
    r.Extra2 = reader.readInt32();
    r.ExtraDate = reader.readOleDate();
    r.Extra3 = reader.readInt32();
    return r;
}

QList<VerlagRecord> readOldVerlageFile(const QString& oldFile)
{
    const ScopedTempFile plain = newWorkFile();
    CipherErrors::check(modCryptoSys::DecryptToWorkFile(oldFile, plain.path(), CipherKeys::PasswordKey()), oldFile,
                        kConversionModule);
    QFile file;
    if (!platform::SafeFile::open(file, plain.path(), QIODevice::ReadOnly))
        raiseConversionError(FileErrors::openError(plain.path(), false));
    BinaryRecord::Reader reader(file);
    // Header: int16 dimension count, int32 element count, int32 lower bound. Only one-dimensional
    // arrays with a non-negative count pass.
    const qint16 dimensions = reader.readInt16();
    const qint32 count = reader.readInt32();
    reader.readInt32(); // the lower bound
    if (!reader.ok())
        raiseConversionError(reader.error());
    if (dimensions != 1 || count < 0)
        raiseConversionError(FileErrors::InvalidFileFormat);
    // Each record needs at least 4+28+4+2+2+4+8+4 = 56 bytes. For example, 560 bytes left allow at
    // most 10 records, and a larger count fails before anything is reserved.
    if (count > reader.bytesLeft() / kOldVerlagMinimumSize)
        raiseConversionError(platform::Err::InputPastEnd);
    QList<VerlagRecord> records;
    records.reserve(count);
    // The loop stops at the first failed read, and that error is raised below.
    for (qint32 i = 0; i < count && reader.ok(); ++i)
        records.append(readOldVerlag(reader));
    if (!reader.ok())
        raiseConversionError(reader.error());
    return records;
}

} // namespace

QString OldSystemFile()
{
    return platform::joinPath(DataPath, ProductFolders::System, QStringLiteral("sys.dat"));
}

QString OldVerlageFile()
{
    return platform::joinPath(DataPath, ProductFolders::System, QStringLiteral("Fvf.svf"));
}

// When opening fails, the reader is marked failed, so every field reads empty and the defaults
// below are filled in.
void ReadOldSystemFile(OldSystemRecord& record)
{
    QFile file;
    const bool opened = platform::SafeFile::open(file, OldSystemFile(), QIODevice::ReadOnly);
    BinaryRecord::Reader reader(file);
    if (!opened)
        reader.fail(FileErrors::openError(file.fileName(), false));
    // After the first failure the reader gives empty values, so the fields
    // that were not read stay empty.
    for (int n = 1; n <= OldSystemRecord::FieldCount; ++n)
        record.field(n) = readField(reader, kOldSystemFields.at(std::size_t(n - 1)).type);

    // An empty program name is taken as a sign that no usable old record exists; the defaults are
    // built from the fixed web site, server host and support contacts.
    if (record.field(ProgramNameField).toString().isEmpty()) {
        const modFileOperationsPart2::FixedValues& fixed = modFileOperationsPart2::Fixed();
        const QString& web = fixed.webSite;
        const QString name = QStringLiteral("Ferrovant");
        const QString low = name.toLower();
        QString fax = fixed.supportPhone;
        // The fax number is the support phone with its last two characters replaced by "20". For
        // example, a phone ending in "10" gives a fax ending in "20".
        fax.chop(2);
        record.field(ProgramNameField) = name;
        record.field(ProgramNameLowField) = low;
        record.field(ConfigAddressField) = web + QLatin1Char('/') + low + QStringLiteral("/FerCon/fvconfig.dat");
        record.field(ServerAddressField) = QStringLiteral("https://") + fixed.serverHost;
        record.field(SupportPhoneField) = fixed.supportPhone;
        record.field(SupportFaxField) = fax + QStringLiteral("20");
        record.field(SupportMailField) = fixed.supportMail;
        record.field(HomePageField) = web;
        record.field(NewsPageField) = web + QStringLiteral("/news");
        record.field(SupportPageField) = web + QStringLiteral("/support");
        record.field(DownloadPageField) = web + QStringLiteral("/download");
        record.field(ProgramDownloadField) =
            web + QLatin1Char('/') + low + QStringLiteral("/download/FerrovantSetup.exe");
        modFileOperationsPart2::SaveSystemData();
    }
    // `ProgramName` is set in every case, from either the file or the default.
    ProgramName = record.field(ProgramNameField).toString();
}

// `SystemData` is cleared and filled in item order, 1 to 28 and then 31. Each of these items
// appears exactly once in the table, so 29 entries are added, and fields mapped to 0 are dropped.
void ConvertOldSystemFile()
{
    OldSystemRecord record;
    ReadOldSystemFile(record);

    SystemData.Clear();
    const auto addItem = [&record](qint32 item) {
        for (std::size_t i = 0; i < kOldSystemFields.size(); ++i) {
            if (kOldSystemFields[i].item == item)
                SystemData.Add(record.Fields[i], item);
        }
    };
    for (qint32 item = 1; item <= 28; ++item)
        addItem(item);
    addItem(31);

    // The configuration store reports its own failures; the read-back below
    // tells whether the old file may go.
    modFileOperationsPart2::SaveSystemData();
    // The old file is removed only when the saved configuration decrypts and matches `SystemData`.
    if (configurationReadsBack())
        platform::SafeFile::removeFile(OldSystemFile());
}

// An empty array writes no new file, but the old one is still renamed. A failed rename throws and
// leaves it in place.
void ConvertOldVerlageFile()
{
    const QString oldFile = OldVerlageFile();
    // A link another user put at the name is no old file of this program's.
    struct stat st {};
    if (!platform::SafeFile::statEntry(oldFile, &st) || !S_ISREG(st.st_mode))
        return;

    const QList<VerlagRecord> records = readOldVerlageFile(oldFile);
    if (!records.isEmpty())
        EncryptedDataFile::writeVerlageFile(records, false);
    if (!moveAside(oldFile, oldFile + QStringLiteral("_o")))
        raiseConversionError(platform::Err::PathFileAccess);
}

// Replaces every stock item with the converted counters and sets the current version. `Unnamed1`
// and `Unnamed2` go into `Reserved1` and `Reserved2`.
void ConvertOldFormsData(const QList<OldFormCounterRecord>& oldList)
{
    StoreTables::formsStock().Version = FormCounterList::CurrentVersion;
    StoreTables::formsStock().Items.clear();
    StoreTables::formsStock().Items.reserve(oldList.size());
    for (const OldFormCounterRecord& old : oldList) {
        FormCounterRecord record;
        record.FormID = old.FormID;
        record.FormName = old.FormName;
        record.PCCount = old.PCCount;
        record.LastPurchaseCount = old.LastPurchaseCount;
        record.TotalBought = old.TotalBought;
        record.LastPrintDate = old.LastPrintDate;
        record.LastPurchaseDate = old.LastPurchaseDate;
        record.Reserved1 = old.Unnamed1;
        record.Reserved2 = old.Unnamed2;
        record.ServerStatus = old.ServerStatus;
        StoreTables::formsStock().Items.append(record);
    }
}

} // namespace modKonvertierungen
