#pragma once

#include <QString>
#include <QUrl>

namespace platform {

/// Seam for what the desktop shell does for the program: open an address or a
/// document with the user's program, find a program, move a file to the trash.
class Shell {
public:
    virtual ~Shell() = default;
    /// Opens an address (http, https, mailto) in the user's program.
    virtual bool openUrl(const QUrl& url) = 0;
    /// Opens a local document with the program the desktop associates with it.
    virtual bool openDocument(const QString& path) = 0;
    /// Starts a program with arguments, without a shell in between; the new
    /// process's ID goes to `processId` when given (0 when the start failed).
    virtual bool startProgram(const QString& program, const QStringList& arguments, qint64* processId = nullptr) = 0;
    /// Full path of a program found on the search path; empty when none.
    virtual QString findProgram(const QString& name) = 0;
    /// Moves a file to the trash; false when it could not.
    virtual bool moveToTrash(const QString& path) = 0;
};

/// The installed shell; the desktop's one when none is installed.
Shell& shell();

/// Installs a shell (nullptr restores the desktop's). The caller keeps ownership.
void setShell(Shell* shell);

} // namespace platform
