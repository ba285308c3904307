#pragma once

#include <QString>

/// The file steps of the group tree's commands. Each returns 0 on success or
/// the run-time error number of the failure, and leaves the disk as it was
/// when it fails: nothing is replaced unless the caller says so. Entries are
/// reached through their folders' descriptors (`platform::SafeFile`): in a
/// shared data folder a link on the way counts as a missing folder (76), and
/// a link, a pipe or a device where a form or group belongs is left alone (75).
namespace GroupTreeFiles {

/// Copies source to target through the atomic writer, so a failed copy
/// leaves an existing target byte for byte as it was. The caller has asked
/// before a target that exists is replaced.
int copyFile(const QString& source, const QString& target);

/// Renames a file or folder. Never replaces: a target that exists (even an
/// empty folder, which the system's rename would silently replace) fails
/// with 58.
int renamePath(const QString& from, const QString& to);

/// Moves a file to target. With replace, an existing target file (a regular
/// file only) is replaced in one step; without, an existing target fails with 58. Across
/// file systems the file is copied, then the source removed.
int moveFile(const QString& source, const QString& target, bool replace);

/// Creates one folder; an existing name fails with 58.
int makeFolder(const QString& path);

} // namespace GroupTreeFiles
