/*
 * Reads headers and version numbers out of form files. A standard file starts with a 4-byte length
 * of its plain first part, followed by the header records. A special file starts with a short
 * plain prefix ending in "#" and then an encrypted payload. DecryptFormFile copies that payload
 * into one temporary file, decrypts it with FVF into a second one, and hands the second to the
 * caller. ReadFormHeader and ReadFormVersion go through it when `Decrypt` is set. Every failure
 * goes through raise as platform::RuntimeError.
 */
#include "datastore/modFileOperations.h"

#include "datastore/BinaryRecord.h"
#include "datastore/CipherKeys.h"
#include "datastore/FileErrors.h"
#include "datastore/clsFVF.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <QFile>

#include <memory>
#include <utility>

namespace modFileOperations {

namespace {

const QString kSource = QStringLiteral("modFileOperations");

// Marked noreturn, so each caller may treat the code after a failed check as unreachable.
[[noreturn]] void raise(int number)
{
    throw platform::RuntimeError(number, FileErrors::description(number), kSource);
}

// A form file may lie in a shared folder: a link there is not followed and
// a pipe not waited on.
void openForReading(QFile& file, const QString& path)
{
    if (!platform::SafeFile::open(file, path, QIODevice::ReadOnly))
        raise(FileErrors::openError(path, false));
}

ScopedTempFile newTempFile()
{
    ScopedTempFile file;
    // An empty path means no temporary file could be made, which is reported as a device I/O
    // error.
    if (file.path().isEmpty())
        raise(FileErrors::DeviceIO);
    return file;
}

} // namespace

QString DecryptFormFile(const QString& FileName)
{
    ScopedTempFile payload = newTempFile();
    QFile in;
    openForReading(in, FileName);

    // The plain prefix is at most 12 bytes before the "#".
    bool found = false;
    // Allows 12 prefix bytes plus the "#", and stops right after it, so the copy below starts at
    // the payload. With no "#" in those 13 bytes, the result is "".
    for (int i = 0; i < 13; ++i) {
        char c = 0;
        if (!in.getChar(&c))
            break;
        if (c == '#') {
            found = true;
            break;
        }
    }
    if (!found)
        return {};

    QFile out(payload.path());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        raise(FileErrors::openError(payload.path(), true));
    char buffer[5000];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            raise(FileErrors::ioError(in));
        if (n == 0)
            break;
        if (out.write(buffer, n) != n)
            raise(FileErrors::ioError(out));
        FVF().progress();
    }
    // Closed before Decrypt reads the payload by its path, so every byte written is in the file.
    out.close();
    in.close();

    ScopedTempFile plain = newTempFile();
    // Any nonzero status from Decrypt, whatever its cause, is reported as a malformed file.
    if (FVF().Decrypt(payload.path(), plain.path(), CipherKeys::FileKey()) != 0)
        raise(FileErrors::InvalidFileFormat);
    // Decrypt takes a fresh target off the list; the caller's name must stay on it.
    FVF().TempFileListAdd(plain.path());
    // release passes the name to the caller, who becomes responsible for the file.
    return plain.release();
}

FormFileHeader ReadFormHeader(const QString& FileName, bool Decrypt, FormFileSaveInfo* SaveInfo)
{
    FormFileHeader header;
    if (!Decrypt) {
        QFile file;
        openForReading(file, FileName);
        BinaryRecord::Reader in(file);
        const qint32 partLength = in.readInt32();
        if (!in.ok())
            raise(in.error());
        // The length must fit the rest of the file. For example, a length of 100 with only 60
        // bytes left is malformed.
        if (partLength < 0 || partLength > in.bytesLeft())
            raise(FileErrors::InvalidFileFormat);
        // Counts the 4-byte length field itself: a length of 100 makes the part end at offset 104.
        const qint64 partEnd = 4 + qint64(partLength);
        FormFileRecords::read(in, header);
        FormFileSaveInfo saveInfo;
        const bool withSaveInfo = in.ok() && header.Version < 1;
        if (withSaveInfo)
            FormFileRecords::read(in, saveInfo);
        if (!in.ok())
            raise(in.error());
        // Records that run into the second part are not a header block.
        if (file.pos() > partEnd)
            raise(FileErrors::InvalidFileFormat);
        // Assigned only after every check has passed, so a throw leaves the caller's record
        // untouched.
        if (withSaveInfo && SaveInfo)
            *SaveInfo = saveInfo;
        return header;
    }

    const QString decrypted = DecryptFormFile(FileName);
    if (decrypted.isEmpty())
        return header;
    // adopt ties the decrypted file to this scope, so it goes when the header has been read.
    const ScopedTempFile payload = ScopedTempFile::adopt(decrypted);
    const ScopedTempFile part = newTempFile();
    if (FVF().ExtractFile(payload.path(), part.path(), 1) != 0)
        raise(FileErrors::InvalidFileFormat);
    QFile file(part.path());
    openForReading(file, part.path());
    BinaryRecord::Reader in(file);
    // Read only to move past it; the value is not used.
    in.readInt16(); // the package kind
    const QString text2 = in.readAnsiText16();
    const qint32 value1 = in.readInt32();
    const qint32 value2 = in.readInt32();
    const QString text3 = in.readAnsiText16();
    if (!in.ok())
        raise(in.error());
    header.Extra.ExtraText2 = text2;
    header.Extra.ExtraValue1 = value1;
    header.Extra.ExtraValue2 = value2;
    header.Extra.ExtraText3 = text3;
    return header;
}

qint16 ReadFormVersion(const QString& FileName, bool& Decrypt)
{
    // Holds a file only in the Decrypt case.
    ScopedTempFile decrypted(nullptr);
    QString source = FileName;
    if (Decrypt) {
        source = DecryptFormFile(FileName);
        if (source.isEmpty())
            return 0;
        decrypted = ScopedTempFile::adopt(source);
    }
    QFile file;
    openForReading(file, source);
    BinaryRecord::Reader in(file);
    // Skips the 4-byte part length; the version is the 16-bit number after it.
    in.readInt32();
    const qint16 value = in.readInt16();
    if (!in.ok())
        raise(in.error());
    return value;
}

} // namespace modFileOperations
