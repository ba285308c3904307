#pragma once

#include <QString>
#include <QStringList>

namespace platform {

/// What a file or folder picker is asked for.
struct FilePickRequest {
    enum class Kind { OpenFile, OpenFiles, SaveFile, Folder };
    Kind kind = Kind::OpenFile;
    QString title;
    /// Folder the picker starts in.
    QString folder;
    /// File name proposed (save) or preselected (open).
    QString fileName;
    /// Filters in Qt's form, e.g. "Formulare (*.fvf *.pdf)".
    QStringList filters;
    /// Index of the filter selected at the start, 0-based.
    int filterIndex = 0;
    /// Extension appended to a saved name without one, without the dot.
    QString defaultSuffix;
    /// Ask before overwriting an existing file (save).
    bool confirmOverwrite = true;
    /// The chosen file must exist (open).
    bool mustExist = true;
};

/// What the user chose; `accepted` is false when the picker was cancelled.
struct FilePickResult {
    bool accepted = false;
    QStringList paths;
    int filterIndex = 0;

    QString path() const { return paths.isEmpty() ? QString() : paths.first(); }
};

/// Seam for every file and folder picker. Production installs Qt's dialogs;
/// tests install a scripted double that answers and records the requests.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    virtual FilePickResult pick(const FilePickRequest& request) = 0;
};

/// The installed picker; without one, a headless default that cancels.
FilePicker& filePicker();

/// Installs a picker (nullptr restores the headless default). The caller keeps ownership.
void setFilePicker(FilePicker* picker);

} // namespace platform
