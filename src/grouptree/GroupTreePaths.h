#pragma once

#include <QString>

/// Small text rules of the group tree that need no widget: splitting paths,
/// entry texts, which typed names may reach the disk, and the German error
/// descriptions its messages show.
namespace GroupTreePaths {

/// The text after the last "/" (the file or folder name); the whole text when
/// it holds no "/".
QString lastPart(const QString& path);

/// The text up to and including the last "/"; "" when it holds no "/".
/// lastPart and leadingPart joined give the path again.
QString leadingPart(const QString& path);

/// The text a file shows in the tree: its name without as many trailing
/// characters as the file type has. A name shorter than the file type shows
/// whole, so no entry is ever cut below nothing.
QString entryText(const QString& fileName, const QString& fileType);

/// A typed name that may become a file or folder name in the base folder:
/// not empty after trimming, not "." or "..", no "/", "\" or control
/// character. Anything else could leave the group's folder or name nothing.
bool isUsableName(const QString& trimmedName);

/// The German description of a run-time error number, as the messages show it.
QString errorDescription(int number);

/// The description shown when a typed name is refused.
QString invalidNameDescription();

} // namespace GroupTreePaths
