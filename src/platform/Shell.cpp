#include "platform/Shell.h"
#include "platform/Roles.h"
#include "platform/RunObjects.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrlQuery>

namespace platform {
namespace {

// Set on a hand-off whose missing answer was told.
constexpr const char* kToldProperty = "fvHelperTold";

// Whether someone tells the user of a helper's late failure.
bool lateFailureTold()
{
    return hasRole<LateHelperFailure>();
}

class DesktopShell final : public Shell {
public:
    // Qt's own opener starts xdg-open detached and reports success whatever
    // the helper finds, so a desktop without a browser would fail unseen.
    bool openUrl(const QUrl& url) override
    {
        return handOver(QStringLiteral("xdg-open"), {handedOverUrl(url).toString(QUrl::FullyEncoded)});
    }
    bool openDocument(const QString& path) override { return handOver(QStringLiteral("xdg-open"), {path}); }
    bool startProgram(const QString& program, const QStringList& arguments, qint64* processId) override
    {
        qint64 id = 0;
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        const bool started = process.startDetached(&id);
        if (processId)
            *processId = started ? id : 0;
        m_lastError = started ? QString() : startFailureText(program, process);
        return started;
    }
    QString findProgram(const QString& name) override
    {
        return QStandardPaths::findExecutable(name);
    }
    bool moveToTrash(const QString& path) override { return QFile::moveToTrash(path); }

    bool handOver(const QString& helper, const QStringList& arguments) override
    {
        m_lastError.clear();
        auto* process = new QProcess;
        process->setProgram(helper);
        process->setArguments(arguments);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start();
        if (!process->waitForStarted()) {
            m_lastError = startFailureText(helper, *process);
            delete process;
            return false;
        }
        // A helper without a desktop tries a list of programs, which takes
        // seconds, and one that runs the user's program in front of it ends
        // with that program: the window goes on at once, and what the helper
        // answers reaches the user when it comes. Deleting the process object
        // would end the user's program: it goes once the helper ends, and is
        // simply left at the program's end.
        QObject::connect(process, &QProcess::finished, process,
                         [process, helper, arguments](int exitCode, QProcess::ExitStatus status) {
                             process->deleteLater();
                             // Said once: a mail hand-off that did not answer has told the user already.
                             if (process->property(kToldProperty).toBool())
                                 return;
                             if ((status != QProcess::NormalExit || exitCode != 0) && lateFailureTold())
                                 role<LateHelperFailure>().failed(helper, arguments,
                                                                  helperExitText(helper, status == QProcess::NormalExit ? exitCode : -1));
                         });
        // A mail program that takes the message comes back at once, or stays
        // in front with its window: a mail hand-off still running after a
        // moment may have reached nobody (a helper waiting on a program that
        // shows nothing), so the user learns the address while it is still
        // of use. A browser's hand-off often stays with the browser: it is
        // told only when it ends without one.
        if (isMailHandOff(helper, arguments)) {
            // Precise: a coarse timer of seconds may fire a twentieth early,
            // before the moment the user is promised to wait.
            QTimer::singleShot(HelperAnswerMs, Qt::PreciseTimer, process, [process, helper, arguments] {
                if (process->state() == QProcess::NotRunning || !lateFailureTold())
                    return;
                process->setProperty(kToldProperty, true);
                role<LateHelperFailure>().failed(helper, arguments, helperExitText(helper, HelperNoAnswer));
            });
        }
        return true;
    }
    QString lastError() const override { return m_lastError; }

private:
    static QString startFailureText(const QString& program, const QProcess& process)
    {
        if (process.error() == QProcess::FailedToStart && QStandardPaths::findExecutable(program).isEmpty()
            && !QFile::exists(program))
            return QStringLiteral("Das Programm „%1“ wurde nicht gefunden.").arg(program);
        return QStringLiteral("Das Programm „%1“ konnte nicht gestartet werden: %2").arg(program, process.errorString());
    }

    QString m_lastError;
};

// The run's shell: the one installed, else the desktop's.
struct ShellSeam {
    DesktopShell desktop;
    Shell* installed = nullptr;
};

} // namespace

bool isMailHandOff(const QString& helper, const QStringList& arguments)
{
    if (helper.contains(QLatin1String("email")))
        return true;
    return arguments.size() == 1 && arguments.first().startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
}

QUrl handedOverUrl(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0)
        return url;
    QUrl rebuilt;
    rebuilt.setScheme(QStringLiteral("mailto"));
    rebuilt.setPath(url.path(QUrl::FullyEncoded), QUrl::StrictMode);
    const QList<std::pair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyEncoded);
    QStringList kept;
    for (const char* name : {"subject", "body"}) {
        for (const auto& [key, value] : items) {
            if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                kept.append(QLatin1String(name) + QLatin1Char('=') + value);
                break;
            }
        }
    }
    if (!kept.isEmpty())
        rebuilt.setQuery(kept.join(QLatin1Char('&')), QUrl::StrictMode);
    return rebuilt;
}

QString helperExitText(const QString& helper, int exitCode)
{
    const bool mail = helper.contains(QLatin1String("email"));
    switch (exitCode) {
    case 2:
        return QStringLiteral("Die Datei wurde nicht gefunden.");
    case 3:
        return mail ? QStringLiteral("Auf diesem Rechner ist kein E-Mail-Programm eingerichtet.")
                    : QStringLiteral("Auf diesem Rechner ist kein Programm eingerichtet, das diese Adresse öffnet "
                                     "(kein Browser oder E-Mail-Programm).");
    case 4:
        return mail ? QStringLiteral("Das E-Mail-Programm meldet einen Fehler.")
                    : QStringLiteral("Das zuständige Programm meldet einen Fehler.");
    case 5:
        return QStringLiteral("Für die Datei fehlt die Berechtigung.");
    case -1:
        return QStringLiteral("Das Programm „%1“ wurde unerwartet beendet.").arg(helper);
    case HelperNoAnswer:
        return mail ? QStringLiteral("Das E-Mail-Programm hat sich bisher nicht gemeldet.")
                    : QStringLiteral("Das zuständige Programm hat sich bisher nicht gemeldet.");
    default:
        return QStringLiteral("Das Programm „%1“ endete mit dem Fehlercode %2.").arg(helper).arg(exitCode);
    }
}

Shell& shell()
{
    ShellSeam& seam = runObject<ShellSeam>();
    return seam.installed ? *seam.installed : seam.desktop;
}

void setShell(Shell* s)
{
    runObject<ShellSeam>().installed = s;
}

} // namespace platform
