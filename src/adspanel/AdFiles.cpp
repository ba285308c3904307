#include "adspanel/AdFiles.h"

#include "adspanel/AdPack.h"
#include "datastore/clsFVF.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AdFiles {
namespace {

// Opens without waiting (a pipe's open blocks for a writer otherwise) and
// reads only what a regular file of the allowed size holds.
std::optional<QByteArray> readRegular(const QString& file, bool followLinks)
{
    const QByteArray name = QFile::encodeName(file);
    if (name.isEmpty())
        return std::nullopt;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= AdPack::MaxPackBytes) {
        // The size is read once more while reading: a file that grows meanwhile
        // is cut off at the limit and refused.
        QByteArray buffer(qsizetype(st.st_size) + 1, Qt::Uninitialized);
        qsizetype got = 0;
        bool failed = false;
        while (got < buffer.size()) {
            const ssize_t n = ::read(fd, buffer.data() + got, std::size_t(buffer.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0)
                break;
            got += n;
        }
        if (!failed && got <= st.st_size) {
            buffer.truncate(got);
            bytes = std::move(buffer);
        }
    }
    ::close(fd);
    return bytes;
}

} // namespace

std::optional<QByteArray> readShown(const QString& file)
{
    if (file.isEmpty())
        return std::nullopt;
    const QString folder = FVF().RunTempFolder();
    if (folder.isEmpty())
        return std::nullopt;
    // The folder is the run's own (0700); the file must lie in it itself.
    const QFileInfo info(file);
    if (QFileInfo(info.absolutePath()).canonicalFilePath() != QFileInfo(folder).canonicalFilePath())
        return std::nullopt;
    return readRegular(info.absoluteFilePath(), false);
}

QString copyForDisplay(const QString& file)
{
    const std::optional<QByteArray> bytes = readRegular(file, true);
    if (!bytes)
        return {};
    const QString copy = FVF().CreateTempFileAuto();
    if (copy.isEmpty())
        return {};
    if (!platform::AtomicFile::writeAll(copy, *bytes, platform::AtomicFile::Sync::No)) {
        FVF().TempFileListRemoveFile(copy);
        return {};
    }
    return copy;
}

} // namespace AdFiles
