#pragma once

#include <QString>

class QWidget;

/// The folder picker of the settings windows.
namespace modGetFolder {

/// Lets the user choose a folder and returns its path; "" when the user
/// cancelled or the choice has no path. The picker opens at startFolder, or
/// at the desktop when it is empty, with title as its caption. It goes through
/// the file-picker seam, whose dialog is always owned by the active window and
/// always shows folders only, so owner, includeFiles and newStyle change
/// nothing here.
QString BrowseForFolder(QWidget* owner, const QString& startFolder, const QString& title,
                        bool includeFiles, bool newStyle);

} // namespace modGetFolder
