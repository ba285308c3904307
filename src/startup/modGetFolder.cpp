/*
 * Lets the user pick a folder through the platform's file-picker request and returns its path, or
 * "" when the choice is not accepted.
 */
#include "startup/modGetFolder.h"

#include "platform/FilePicker.h"
#include "platform/Folders.h"

namespace modGetFolder {

QString BrowseForFolder(QWidget* /*owner*/, const QString& startFolder, const QString& title,
                        bool /*includeFiles*/, bool /*newStyle*/)
{
    platform::FilePickRequest request;
    request.kind = platform::FilePickRequest::Kind::Folder;
    request.title = title;
    // An empty start folder opens the desktop instead.
    request.folder = startFolder.isEmpty()
        ? platform::Folders::specialFolder(platform::Folders::CSIDL_DESKTOP)
        : startFolder;
    const platform::FilePickResult result = platform::filePicker().pick(request);
    return result.accepted ? result.path() : QString();
}

} // namespace modGetFolder
