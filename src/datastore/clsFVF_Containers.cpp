// The container members of clsFVF: the combined file (two length-prefixed
// parts) and the serial container (header, count, parts). The byte work lies
// in ContainerIO; here are the system's result codes, its message box and the
// temporary files of copies and moves.
#include "datastore/clsFVF.h"

#include "datastore/BinaryRecord.h"
#include "datastore/ContainerIO.h"
#include "datastore/FileErrors.h"
#include "platform/AtomicFile.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace {

const QString kFvfSource = QStringLiteral("clsFVF");

[[noreturn]] void raiseFvfError(int number)
{
    throw platform::RuntimeError(number, FileErrors::description(number), kFvfSource);
}

// Appends one file's bytes behind its 32-bit length.
void appendPart(const QString& path, platform::AtomicFile& out, const ContainerIO::Progress& progress)
{
    QFile in;
    if (!QFileInfo(path).isFile() || !platform::SafeFile::open(in, path, QIODevice::ReadOnly))
        raiseFvfError(FileErrors::openError(path, false));
    const qint64 size = in.size();
    if (size > std::numeric_limits<qint32>::max())
        raiseFvfError(platform::Err::Overflow);
    BinaryRecord::Writer writer(out);
    writer.writeInt32(static_cast<qint32>(size));
    if (!writer.ok())
        raiseFvfError(writer.error());
    if (const int r = ContainerIO::copyChunks(in, out, size, progress))
        raiseFvfError(r);
}

} // namespace

void clsFVF::CombineFiles(const QString& File1, const QString& File2, const QString& destination)
{
    const auto step = [this] { progress(); };
    // File1 must be readable before anything happens to destination.
    QFile first;
    if (!QFileInfo(File1).isFile() || !platform::SafeFile::open(first, File1, QIODevice::ReadOnly))
        raiseFvfError(FileErrors::openError(File1, false));
    first.close();

    platform::AtomicFile out(destination);
    if (!out.open())
        raiseFvfError(FileErrors::openError(destination, true));
    appendPart(File1, out, step);
    appendPart(File2, out, step);
    if (!out.commit())
        raiseFvfError(out.error());
}

int clsFVF::ExtractFile(const QString& FileName, const QString& destination, int FileNumber)
{
    QFile in;
    if (!QFileInfo(FileName).isFile() || !platform::SafeFile::open(in, FileName, QIODevice::ReadOnly))
        raiseFvfError(FileErrors::openError(FileName, false));
    TempFileListRemoveFile(destination);
    platform::SafeFile::removeFile(destination);
    return ContainerIO::extractCombined(in, destination, FileNumber, [this] { progress(); });
}

int clsFVF::FilesCombineSerial(const QString& FileToAdd, const QString& FileDestination, const QString& Header)
{
    const ContainerIO::AppendResult appended = ContainerIO::appendSerial(
        FileToAdd, FileDestination, BinaryRecord::toAnsi(Header), [this] { progress(); });
    if (appended.destinationInaccessible) {
        platform::MsgBox(QStringLiteral("Auf Pfad/Datei ") + FileDestination
                             + QStringLiteral(" kann nicht zugegriffen werden"),
                         platform::vbOKOnly | platform::vbExclamation, QStringLiteral("Fehler"));
    }
    return appended.result;
}

int clsFVF::FileExtractSerial(const QString& Sourcefile, int FileNumber, const QString& DestinationFile)
{
    return ContainerIO::extractSerial(Sourcefile, FileNumber, DestinationFile, [this] { progress(); });
}

QString clsFVF::FilesInSerialGetHeader(const QString& Sourcefile)
{
    return BinaryRecord::fromAnsi(ContainerIO::serialHeader(Sourcefile));
}

int clsFVF::FilesInSerialCount(const QString& Sourcefile)
{
    return ContainerIO::serialCount(Sourcefile);
}

int clsFVF::FilesInSerialReplaceHeader(const QString& Sourcefile, const QString& NewHeader)
{
    // Without parts there is nothing to carry over, and the container stays
    // as it is.
    const int count = FilesInSerialCount(Sourcefile);
    if (count == 0)
        return 0;
    if (count < 0)
        return count == -1 ? -1 : -count;
    std::optional<QByteArray> header;
    if (!NewHeader.isEmpty())
        header = BinaryRecord::toAnsi(NewHeader);
    return ContainerIO::rewriteSerial(Sourcefile, header, 0, [this] { progress(); });
}

int clsFVF::FileCopySerial(const QString& Sourcefile, int FileNumber, const QString& DestinationFile,
                           const QString& Header)
{
    if (!QFileInfo(Sourcefile).isFile())
        return -1;
    const QString sourceHeader = FilesInSerialGetHeader(Sourcefile);
    if (sourceHeader.isEmpty())
        return 0;
    const ScopedTempFile part(*this);
    const int extracted = FileExtractSerial(Sourcefile, FileNumber, part.path());
    if (extracted != 0)
        return extracted;
    FilesCombineSerial(part.path(), DestinationFile, Header.isEmpty() ? sourceHeader : Header);
    return FilesInSerialCount(DestinationFile);
}

int clsFVF::FileMoveSerial(const QString& Sourcefile, int FileNumber, const QString& DestinationFile,
                           const QString& Header)
{
    const QString sourceHeader = FilesInSerialGetHeader(Sourcefile);
    if (sourceHeader.isEmpty())
        return -1;
    // A number the removal would not take would leave the part in both.
    if (FileNumber < 1 || FileNumber > FilesInSerialCount(Sourcefile))
        return -1;
    const ScopedTempFile part(*this);
    const int extracted = FileExtractSerial(Sourcefile, FileNumber, part.path());
    if (extracted != 0)
        return extracted;

    // The destination as it was, so that the move can be undone when the
    // part cannot leave the source.
    const QFileInfo destination(DestinationFile);
    const bool existed = destination.exists() || destination.isSymLink();
    const ScopedTempFile before(*this);
    if (existed && destination.isFile()) {
        int error = 0;
        if (!platform::AtomicFile::copyFile(DestinationFile, before.path(), platform::AtomicFile::Sync::No, &error))
            return error ? error : platform::Err::PathFileAccess;
    }
    const int appended = FilesCombineSerial(part.path(), DestinationFile, Header.isEmpty() ? sourceHeader : Header);
    if (appended != 0)
        return appended;

    const int removed = removeSerialPart(Sourcefile, FileNumber);
    if (removed == 0)
        return 0;
    // Undone, the part is in the source only. Should the undo fail as well,
    // the part is in both containers: the caller still learns of the failure.
    if (existed)
        platform::AtomicFile::copyFile(before.path(), DestinationFile, platform::AtomicFile::Sync::Yes);
    else
        platform::SafeFile::removeFile(DestinationFile);
    return removed;
}

int clsFVF::removeSerialPart(const QString& Sourcefile, qint32 FileNumber)
{
    const int count = FilesInSerialCount(Sourcefile);
    if (count < 1 || FileNumber < 1 || FileNumber > count)
        return -1;
    if (count == 1)
        return platform::SafeFile::removeFile(Sourcefile) == platform::SafeFile::Found::File
            ? 0
            : platform::Err::PathFileAccess;
    return ContainerIO::rewriteSerial(Sourcefile, std::nullopt, FileNumber, [this] { progress(); });
}

int clsFVF::FileRemoveSerial(const QString& Sourcefile, double FileNumber)
{
    const int count = FilesInSerialCount(Sourcefile);
    if (count < 1)
        return -1;
    // Only a whole number naming an existing part removes anything.
    if (!std::isfinite(FileNumber) || FileNumber != std::trunc(FileNumber) || FileNumber < 1 || FileNumber > count)
        return -1;
    return removeSerialPart(Sourcefile, static_cast<qint32>(FileNumber)) == 0 ? count - 1 : -1;
}
