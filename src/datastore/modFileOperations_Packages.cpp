#include "datastore/modFileOperations.h"

#include "datastore/BinaryRecord.h"
#include "datastore/CipherErrors.h"
#include "datastore/CipherKeys.h"
#include "datastore/Downloader.h"
#include "datastore/EncryptedDataFile.h"
#include "datastore/FileErrors.h"
#include "datastore/ProgramState.h"
#include "datastore/SystemDataFile.h"
#include "datastore/TransferSign.h"
#include "datastore/clsFVF.h"
#include "datastore/modCryptoSys.h"
#include "platform/AtomicFile.h"
#include "platform/EventPump.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/ProductFolders.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <limits>

namespace modFileOperations {

namespace {

const QString kUnpackSource = QStringLiteral("UnpackFormDownload");
// A form package is a PDF with a small header; anything beyond this is no package.
constexpr qint64 kMaxPackageBytes = 256LL * 1024 * 1024;

enum PackageKind : qint16 { FullExtra = 2, ShortExtra = 3 };

[[noreturn]] void raiseUnpackError(int number)
{
    throw platform::RuntimeError(number, FileErrors::description(number), kUnpackSource);
}

// The transfer sign goes away on every way out once it was shown.
class TransferShown {
public:
    TransferShown()
    {
        TransferSign::show(true);
        m_run.letEventsRun();
    }
    ~TransferShown() { TransferSign::show(false); }
    TransferShown(const TransferShown&) = delete;
    TransferShown& operator=(const TransferShown&) = delete;

private:
    const platform::RunGuard m_run;
};

// The two parts of a combined file that must consist of exactly them: part 1
// in memory, part 2 written to pdfFile. Throws 321 when the file is anything else.
QByteArray splitPackage(const QString& combined, const QString& pdfFile)
{
    QFile in;
    if (!platform::SafeFile::open(in, combined, QIODevice::ReadOnly))
        raiseUnpackError(FileErrors::openError(combined, false));
    BinaryRecord::Reader reader(in);
    const qint32 infoLength = reader.readInt32();
    if (!reader.ok() || infoLength <= 0 || infoLength > reader.bytesLeft())
        raiseUnpackError(FileErrors::InvalidFileFormat);
    const QByteArray info = reader.readBytes(infoLength);
    const qint32 pdfLength = reader.readInt32();
    if (!reader.ok() || pdfLength <= 0 || pdfLength != reader.bytesLeft())
        raiseUnpackError(FileErrors::InvalidFileFormat);
    in.close();
    if (FVF().ExtractFile(combined, pdfFile, 2) != 0)
        raiseUnpackError(FileErrors::InvalidFileFormat);
    return info;
}

QByteArray headerBytes(const FormFileHeader& header)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    BinaryRecord::Writer writer(buffer);
    FormFileRecords::write(writer, header);
    if (!writer.ok())
        raiseUnpackError(writer.error());
    return bytes;
}

void writeWorkFile(const QString& path, const QByteArray& bytes)
{
    int error = 0;
    if (!platform::AtomicFile::writeAll(path, bytes, platform::AtomicFile::Sync::No, &error))
        raiseUnpackError(error);
}

// The form file in the standard layout: the plain header block, then the
// encrypted inner file; it replaces the target only when complete.
void writeFormFile(const QString& target, const QByteArray& header, const QString& encryptedInner)
{
    QFile inner;
    if (!platform::SafeFile::open(inner, encryptedInner, QIODevice::ReadOnly))
        raiseUnpackError(FileErrors::openError(encryptedInner, false));
    if (inner.size() > std::numeric_limits<qint32>::max())
        raiseUnpackError(platform::Err::Overflow);
    platform::AtomicFile out(target);
    if (!out.open())
        raiseUnpackError(out.error());
    BinaryRecord::Writer writer(out);
    writer.writeInt32(static_cast<qint32>(header.size()));
    writer.writeBytes(header);
    writer.writeInt32(static_cast<qint32>(inner.size()));
    if (!writer.ok())
        raiseUnpackError(out.error() ? out.error() : writer.error());
    QByteArray chunk;
    while (!(chunk = inner.read(256 * 1024)).isEmpty()) {
        if (out.write(chunk) != chunk.size())
            raiseUnpackError(out.error() ? out.error() : FileErrors::DeviceIO);
        FVF().progress();
    }
    if (inner.error() != QFileDevice::NoError)
        raiseUnpackError(FileErrors::ioError(inner));
    if (!out.commit())
        raiseUnpackError(out.error());
}

} // namespace

bool UnpackFormDownload(Downloader& Loader, qint32 FormNumber, qint32 Index, QList<FormFileHeader>& Table)
{
    if (Index < 0 || Index >= Table.size())
        raiseUnpackError(platform::Err::SubscriptOutOfRange);
    if (FormNumber == std::numeric_limits<qint32>::min())
        raiseUnpackError(platform::Err::Overflow);

    const EncryptedDataFile::WorkFile package;
    const QString address = Loader.formDownloadAddress(qAbs(FormNumber));
    const TransferShown shown;
    // A server that stops sending is given up after the user's wait, as every
    // request is; the wait counts from the last bytes received, so a large
    // package still arrives.
    if (address.isEmpty()
        || !Loader.download(address, package.path(), kMaxPackageBytes, modFileOperationsPart2::webTimeoutMs()))
        return false;

    const EncryptedDataFile::WorkFile combined;
    CipherErrors::check(modCryptoSys::DecryptToWorkFile(package.path(), combined.path(), CipherKeys::FileKey()),
                        package.path(), kUnpackSource);
    const EncryptedDataFile::WorkFile pdf;
    QByteArray info = splitPackage(combined.path(), pdf.path());

    FormFileHeader header = Table.at(Index);
    QBuffer infoBuffer(&info);
    infoBuffer.open(QIODevice::ReadOnly);
    BinaryRecord::Reader reader(infoBuffer);
    const qint16 kind = reader.readInt16();
    if (!reader.ok())
        raiseUnpackError(FileErrors::InvalidFileFormat);
    if (kind == FullExtra) {
        FormFileRecords::read(reader, header.Extra);
    } else if (kind == ShortExtra) {
        header.Extra.ExtraText2 = reader.readAnsiText16();
        header.Extra.ExtraValue1 = reader.readInt32();
        header.Extra.ExtraValue2 = reader.readInt32();
        header.Extra.ExtraText3 = reader.readAnsiText16();
    } else {
        // A package of a kind this program does not know is not turned into a
        // form file: an existing one stays as it was.
        platform::MsgBox(QStringLiteral("Fehler im Datenformat (SendFormdata/DownloadSingeFile)"), platform::vbOKOnly);
        return false;
    }
    if (!reader.ok() || !infoBuffer.atEnd())
        raiseUnpackError(FileErrors::InvalidFileFormat);
    if (header.FormId == std::numeric_limits<qint32>::min())
        raiseUnpackError(platform::Err::Overflow);

    // The inner file carries the header as the server gave it.
    const EncryptedDataFile::WorkFile headerFile;
    writeWorkFile(headerFile.path(), headerBytes(header));
    const EncryptedDataFile::WorkFile inner;
    FVF().CombineFiles(headerFile.path(), pdf.path(), inner.path());
    const EncryptedDataFile::WorkFile encryptedInner;
    CipherErrors::check(modCryptoSys::EncryptFile(inner.path(), encryptedInner.path(), CipherKeys::FileKey()),
                        inner.path(), kUnpackSource);

    // Without an issuer the plain header names the publisher negatively.
    if (IssuerNumber < 1)
        header.PublisherId = -qAbs(header.PublisherId);

    const QString folder = platform::joinPath(DataPath, ProductFolders::Forms);
    platform::Folders::ensureFolder(folder);
    const QString target =
        platform::joinPath(folder, QString::number(qAbs(header.FormId)) + QStringLiteral(".fvf"));
    writeFormFile(target, headerBytes(header), encryptedInner.path());
    Table[Index] = header;
    return true;
}

} // namespace modFileOperations
