#include "grouptree/GroupTreeFiles.h"

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace GroupTreeFiles {

namespace {

namespace SafeFile = platform::SafeFile;

constexpr int kFileNotFound = 53;
constexpr int kAlreadyExists = 58;
constexpr int kAccess = 75;
constexpr int kPathNotFound = 76;

// An entry as it stands, seen from its folder's descriptor: the forms folder
// may lie in a shared data folder, where another user of its group can put a
// link or a pipe at any name, so a link on the way or at the entry itself is
// never followed.
struct Entry {
    SafeFile::Handle folder;
    QByteArray leaf;
    struct stat st {};
    bool present = false;
};

Entry entryAt(const QString& path)
{
    Entry entry;
    entry.folder = SafeFile::openFolderOf(path, &entry.leaf);
    entry.present = entry.folder
        && ::fstatat(entry.folder.fd(), entry.leaf.constData(), &entry.st, AT_SYMLINK_NOFOLLOW) == 0;
    return entry;
}

// A form is a regular file and a group a folder; a link, a pipe or a device
// at their names is left where it stands.
bool isFormOrGroup(const Entry& entry)
{
    return S_ISREG(entry.st.st_mode) || S_ISDIR(entry.st.st_mode);
}

// Renames without ever replacing what stands at the target; 0 or an error number.
int renameNoReplace(const Entry& from, const Entry& to)
{
    switch (SafeFile::renameNoReplace(from.folder, from.leaf, to.folder, to.leaf)) {
    case 0: return 0;
    case EEXIST: return kAlreadyExists;
    default: return kAccess;
    }
}

} // namespace

int copyFile(const QString& source, const QString& target)
{
    QFile in;
    if (!QFileInfo(source).isFile())
        return kFileNotFound;
    if (!SafeFile::open(in, source, QIODevice::ReadOnly))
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
    const Entry source = entryAt(from);
    if (!source.present)
        return kFileNotFound;
    if (!isFormOrGroup(source))
        return kAccess;
    const Entry target = entryAt(to);
    if (target.present)
        return kAlreadyExists;
    if (!target.folder)
        return kPathNotFound;
    return renameNoReplace(source, target);
}

int moveFile(const QString& source, const QString& target, bool replace)
{
    const Entry from = entryAt(source);
    if (!from.present || S_ISDIR(from.st.st_mode))
        return kFileNotFound;
    if (!S_ISREG(from.st.st_mode))
        return kAccess;
    const Entry to = entryAt(target);
    if (!to.folder)
        return kPathNotFound;
    if (!replace)
        return to.present ? kAlreadyExists : renameNoReplace(from, to);
    // Only a form is replaced: a link or a pipe another user put there stays.
    if (to.present && !S_ISREG(to.st.st_mode))
        return kAccess;
    // One system rename replaces the old file in a single step on one file system.
    if (::renameat(from.folder.fd(), from.leaf.constData(), to.folder.fd(), to.leaf.constData()) == 0)
        return 0;
    if (errno != EXDEV)
        return kAccess;
    // The copy lands whole or not at all; only then does the source go.
    if (const int error = copyFile(source, target))
        return error;
    SafeFile::removeFile(source);
    return 0;
}

int makeFolder(const QString& path)
{
    const Entry made = entryAt(path);
    if (made.present)
        return kAlreadyExists;
    if (!made.folder)
        return kPathNotFound;
    // Made by descriptor and given its place's mode and group, so a group of
    // a shared forms folder is its colleagues' too.
    return platform::Folders::ensureFolder(path) ? 0 : kAccess;
}

} // namespace GroupTreeFiles
