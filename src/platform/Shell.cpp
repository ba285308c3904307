#include "platform/Shell.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace platform {
namespace {

class DesktopShell final : public Shell {
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    bool openDocument(const QString& path) override
    {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    bool startProgram(const QString& program, const QStringList& arguments, qint64* processId) override
    {
        qint64 id = 0;
        const bool started = QProcess::startDetached(program, arguments, QString(), &id);
        if (processId)
            *processId = started ? id : 0;
        return started;
    }
    QString findProgram(const QString& name) override
    {
        return QStandardPaths::findExecutable(name);
    }
    bool moveToTrash(const QString& path) override { return QFile::moveToTrash(path); }
};

DesktopShell desktop;
Shell* installed = nullptr;

} // namespace

Shell& shell()
{
    return installed ? *installed : desktop;
}

void setShell(Shell* s)
{
    installed = s;
}

} // namespace platform
