#include "grouptree/GroupTreeFiles.h"

#include "grouptree/GroupTreePaths.h"
#include "platform/AtomicFile.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace GroupTreeFiles {

namespace {

constexpr int kFileNotFound = 53;
constexpr int kAlreadyExists = 58;
constexpr int kAccess = 75;
constexpr int kPathNotFound = 76;

bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool folderOf(const QString& path)
{
    return QFileInfo(GroupTreePaths::leadingPart(path)).isDir();
}

} // namespace

int copyFile(const QString& source, const QString& target)
{
    QFile in;
    if (!QFileInfo(source).isFile())
        return kFileNotFound;
    if (!platform::SafeFile::open(in, source, QIODevice::ReadOnly))
        return kAccess;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return kAccess;
    in.close();
    int error = 0;
    if (!platform::AtomicFile::writeAll(target, bytes, platform::AtomicFile::Sync::Yes, &error))
        return error ? error : kAccess;
    return 0;
}

int renamePath(const QString& from, const QString& to)
{
    if (!present(from))
        return kFileNotFound;
    if (present(to))
        return kAlreadyExists;
    if (!folderOf(to))
        return kPathNotFound;
    const bool ok = QFileInfo(from).isDir() ? QDir().rename(from, to) : QFile::rename(from, to);
    return ok ? 0 : kAccess;
}

int moveFile(const QString& source, const QString& target, bool replace)
{
    if (!QFileInfo(source).isFile())
        return kFileNotFound;
    if (!folderOf(target))
        return kPathNotFound;
    if (!replace) {
        if (present(target))
            return kAlreadyExists;
        return QFile::rename(source, target) ? 0 : kAccess;
    }
    // One system rename replaces the old file in a single step on one file system.
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return 0;
    if (errno != EXDEV)
        return kAccess;
    // The copy lands whole or not at all; only then does the source go.
    if (const int error = copyFile(source, target))
        return error;
    QFile::remove(source);
    return 0;
}

int makeFolder(const QString& path)
{
    if (present(path))
        return kAlreadyExists;
    if (!folderOf(path))
        return kPathNotFound;
    return QDir().mkdir(path) ? 0 : kAccess;
}

} // namespace GroupTreeFiles
