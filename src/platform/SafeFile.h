#pragma once

#include "platform/FolderWatch.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <sys/stat.h>

namespace platform {

/// The one way the program opens a file in a folder other users may share
/// (a data folder is 2770 in one group: any member may put a link, a pipe or
/// a folder where the program expects its file). It never follows a link:
/// below one of the program's folders (`Folders::sharingOf`) every part of
/// the path from that folder down is entered by descriptor without
/// following one, and the file itself is never a link. It never waits on
/// anything but a regular file: the open does not block (a pipe's open waits
/// for its other end, and a program stuck there ignores even SIGTERM), and
/// what is not a regular file is closed at once. It changes mode and group
/// only of a file it has just created, by its descriptor (and tightens the
/// user's own old file in the user's own folders). What is not what it
/// should be is left as it is: the caller logs it and goes on.
namespace SafeFile {

/// What stood where the file was to be opened.
enum class Found {
    File,     ///< a regular file: opened
    Missing,  ///< nothing there, or a folder on the way is missing
    NotAFile, ///< a link (dangling or not), a pipe, a folder, a device: left alone
    NotOwn,   ///< a regular file of another user where only an own one may be
    Failed,   ///< the system refused (rights, full disk); `error` holds errno
};

/// An open descriptor, closed when it goes out of scope unless released.
class Handle {
public:
    Handle() = default;
    Handle(int fd, Found found, int error = 0)
        : m_fd(fd)
        , m_found(found)
        , m_error(error)
    {
    }
    ~Handle();
    Handle(Handle&& other) noexcept;
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    int fd() const { return m_fd; }
    Found found() const { return m_found; }
    /// errno of a refusal of the system, else 0.
    int error() const { return m_error; }
    explicit operator bool() const { return m_fd >= 0; }
    /// Hands the descriptor over; the caller closes it.
    int release();

private:
    int m_fd = -1;
    Found m_found = Found::Missing;
    int m_error = 0;
};

/// The folder that holds `path`, opened as a descriptor (O_DIRECTORY); below
/// one of the program's folders each part under it is entered without
/// following a link. `leaf` gets the file's own name. A failed Handle says
/// why (a link on the way is `NotAFile`).
Handle openFolderOf(const QString& path, QByteArray* leaf);

/// The folder `folder` itself, opened as `openFolderOf` opens a file's folder.
Handle openFolder(const QString& folder);

/// An entry of a folder as it is (a link is reported, not followed).
struct Entry {
    QString name;
    struct stat st {};
};

/// The entries of a folder `openFolder` opened, "." and ".." left out.
QList<Entry> entriesIn(const Handle& folder);

/// The names of the regular files in a folder `openFolder` opened; links,
/// pipes, folders and devices are left out.
QStringList filesIn(const Handle& folder);

/// The names of the regular files in a folder `openFolder` opened that end in
/// one of `endings` (ASCII, in any case) and do not begin with ".", in the
/// folder's order; at most `most` of them, among the first `mostEntries`
/// entries of any name (all where negative). A folder others may fill holds
/// any number of entries: an entry is judged by its name first, so one of
/// another name costs no look of its own, and a search for one file stops at
/// the first.
QStringList filesEndingIn(const Handle& folder, const QList<QByteArray>& endings, int most = -1, int mostEntries = -1);

/// Whether a folder `openFolder` opened holds a regular file as
/// `filesEndingIn` finds them, looking at no more than `mostEntries` entries
/// of any name: nothing where none was among the first `mostEntries`.
std::optional<bool> holdsFileEndingIn(const Handle& folder, const QList<QByteArray>& endings, int mostEntries);

/// The names of the regular files in a folder `openFolder` opened for which
/// `wanted` holds, asked before anything else is looked at.
QStringList filesNamed(const Handle& folder, const std::function<bool(const QString& name)>& wanted);

/// Removes the regular files of this user in `folder`, reached as
/// `openFolder` reaches it; links, pipes, folders and other users' files
/// stay. How many went; -1 when the folder could not be reached (a link or
/// a file in its place is refused, see `Folders::refuseNotAFolder`).
int removeOwnFiles(const QString& folder);

/// Removes the regular file at `path` through its folder's descriptor (the
/// folders on the way entered as `openFolderOf` enters them). What another
/// user put at its name instead (a link, a pipe, a folder) stays. `File`
/// when the file went; `Missing` when nothing was there; `NotAFile` when
/// something else stands there; `Failed` (errno in *error) when the system
/// refused.
Found removeFile(const QString& path, int* error = nullptr);

/// Gives the entry `leaf` of the folder `from` the name `toLeaf` in the
/// folder `to` (descriptors from `openFolder` or `openFolderOf`), never
/// replacing what stands at the new name, whatever its kind; where the file
/// system cannot promise that, a name seen free just before is taken. 0 when
/// renamed, else errno (EEXIST: something stands there; EXDEV: another file
/// system).
int renameNoReplace(const Handle& from, const QByteArray& leaf, const Handle& to, const QByteArray& toLeaf);

/// Renames the regular file at `from` to `to` through the descriptors of
/// their folders (each entered as `openFolderOf` enters it); an entry at `to`
/// is replaced, never followed. Results as `removeFile`'s: what another user
/// put at `from` instead stays (`NotAFile`).
Found renameFile(const QString& from, const QString& to, int* error = nullptr);

/// Opens an existing regular file: `mode` ReadOnly, WriteOnly, ReadWrite,
/// each optionally with Append (never Truncate). Anything else at the name
/// is left as it was.
Handle openExisting(const QString& path, QIODevice::OpenMode mode);

/// Creates a new file at `path` for writing (O_CREAT|O_EXCL: an entry of
/// any kind already there, a dangling link included, refuses with
/// `NotAFile`, a regular file with `File` and no descriptor) and gives it its
/// place's mode and group by its descriptor before anything is written.
Handle createNew(const QString& path);

/// The regular file `leaf` of `folder` (a descriptor from `openFolderOf`)
/// opened for reading and writing, made first when nothing stands there
/// (`O_CREAT|O_EXCL`, its place's mode and group as `createNew` gives them,
/// `path` naming the place). What `openExisting` refuses is refused here too:
/// a link, a pipe, a folder, a file with a second name (`NotAFile`). Never
/// waits on what stands at the name.
Handle openOrMakeIn(const Handle& folder, const QByteArray& leaf, const QString& path);

/// Makes a new empty file under a unique name beside `path`, gives it its
/// place's mode and group and renames it over whatever entry `path` names
/// (a link or a pipe there is replaced, never followed). Open for writing.
Handle makeAnew(const QString& path);

/// The entry at `path` itself (a link is reported, not followed), found
/// through the same folders as the openers; false when there is none or it
/// cannot be reached.
bool statEntry(const QString& path, struct stat* st);

/// Opens `file` on a descriptor from the openers, keeping `path` as its name:
/// ReadOnly (or ReadWrite) an existing file; WriteOnly|Append an existing
/// file, else a new one (`createNew`). Found in *found when given.
bool open(QFile& file, const QString& path, QIODevice::OpenMode mode, Found* found = nullptr);

/// The run's watch of each folder the openers reach, told right after it is
/// held open (where another user may swap it for a link while the program
/// works in it; a test's `ScopedAfterOpeningFolder`).
struct Opening final : FolderWatchSlot {};

/// Words for a log line: what stood there instead of a file ("eine
/// Verknüpfung, eine Pipe oder ein Ordner", ...).
QString describe(Found found);

/// What an entry of this mode (`struct stat::st_mode`, the entry itself, a
/// link not followed) is in the words of a message, where it is no regular
/// file: "eine Verknüpfung", "eine Pipe", "ein Ordner" or "eine Geräte- oder
/// Verbindungsdatei"; "" for a regular file.
QString kindInWords(mode_t mode);

/// A unique name beside `path` for a file being made, named as the atomic
/// writer names its temporary files (so a start removes one a kill left).
QString temporaryNameBeside(const QString& path);

/// The time the file system holding `folder` (from `openFolder` or
/// `openFolderOf`) gives a file written there now, in ms since the epoch:
/// the clock every computer sharing the folder compares a file's time with,
/// whatever its own clock says. One probe file, named as `temporaryNameBeside`
/// names them, made and removed in that folder. Nothing when it could not be
/// written there.
std::optional<qint64> fileSystemNowMs(const Handle& folder);

/// The modification time of an entry, in ms since the epoch.
qint64 modifiedMs(const struct stat& st);

/// Mode bits of Qt's permissions (owner, group, other; the "user" bits are
/// the owner's here).
mode_t modeOf(QFileDevice::Permissions permissions);

} // namespace SafeFile

} // namespace platform
