/*
 * Turns failed file operations into run-time error numbers and into words for them. openError
 * judges a failed open from the path alone, ioError from the device's own error state, and
 * folderWriteError by actually writing a byte into the folder. description gives a number's
 * English wording, and notWrittenCause gives the German sentence shown to the user.
 */
#include "datastore/FileErrors.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

#include <unistd.h>

namespace FileErrors {

int openError(const QString& path, bool forWriting)
{
    using namespace platform::Err;
    // The checks run in this order: an empty name, a missing folder, then a missing file (only
    // when reading). Anything else, including a failed write into an existing folder, falls to
    // PathFileAccess.
    if (path.isEmpty())
        return BadFileName;
    const QFileInfo info(path);
    const bool folderExists = info.absoluteDir().exists();
    if (!folderExists)
        return PathNotFound;
    if (!forWriting && !info.exists())
        return FileNotFound;
    return PathFileAccess;
}

int ioError(const QIODevice& device)
{
    // An AtomicFile keeps its own error number. A zero there still stands for a failed operation,
    // so DeviceIO is reported instead.
    if (const auto* atomic = dynamic_cast<const platform::AtomicFile*>(&device))
        return atomic->error() ? atomic->error() : DeviceIO;
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    if (!file)
        return DeviceIO;
    // Only a full disk and a refused open, permission, rename or remove are told apart; every
    // other Qt file error becomes DeviceIO.
    switch (file->error()) {
    case QFileDevice::ResourceError: return platform::Err::DiskFull;
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError:
    case QFileDevice::RenameError:
    case QFileDevice::RemoveError: return platform::Err::PathFileAccess;
    default: return DeviceIO;
    }
}

QString description(int number)
{
    using namespace platform::Err;
    switch (number) {
    case Overflow: return QStringLiteral("Overflow");
    case TypeMismatch: return QStringLiteral("Type mismatch");
    case BadFileName: return QStringLiteral("Bad file name or number");
    case FileNotFound: return QStringLiteral("File not found");
    case DeviceIO: return QStringLiteral("Device I/O error");
    case DiskFull: return QStringLiteral("Disk full");
    case InputPastEnd: return QStringLiteral("Input past end of file");
    case PermissionDenied: return QStringLiteral("Permission denied");
    case PathFileAccess: return QStringLiteral("Path/File access error");
    case PathNotFound: return QStringLiteral("Path not found");
    case InvalidFileFormat: return QStringLiteral("Invalid file format");
    default: return QStringLiteral("Application-defined or object-defined error");
    }
}

int folderWriteError(const QString& folder)
{
    // An empty file still fits on a full disk: only a written byte tells.
    const QString probe = platform::joinPath(folder, QStringLiteral(".schreibprobe-%1").arg(::getpid()));
    int error = 0;
    // The probe name carries the process id, so two processes probing the same folder write
    // separate files. A refused write that reports no number still counts as DeviceIO.
    if (!platform::AtomicFile::writeAll(probe, QByteArrayLiteral("0"), platform::AtomicFile::Sync::No, &error))
        return error != 0 ? error : DeviceIO;
    // Whether the probe is removed does not change the answer, since the byte was written.
    platform::SafeFile::removeFile(probe);
    return 0;
}

QString notWrittenCause(int number)
{
    using namespace platform::Err;
    switch (number) {
    case DiskFull: return QStringLiteral("Der Datenträger ist voll.");
    case PermissionDenied:
    case PathFileAccess:
        return QStringLiteral("Der Ordner ist schreibgeschützt, oder Sie haben dort keine Schreibrechte.");
    case PathNotFound: return QStringLiteral("Der Ordner ist nicht (mehr) vorhanden.");
    case FileNotFound: return QStringLiteral("Die Datei ist nicht (mehr) vorhanden.");
    case BadFileName: return QStringLiteral("Der Dateiname ist ungültig.");
    default:
        return QStringLiteral("Die Datei konnte nicht vollständig geschrieben werden (Fehler %1).").arg(number);
    }
}

} // namespace FileErrors
