/*
 * Starts a renamed copy of the system sleep program as a child sleeping 30 seconds, optionally
 * deaf to SIGTERM, and kills and collects it on destruction if it still runs.
 */
#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <csignal>

namespace fvtest {

SleepingChild::SleepingChild(const QString& folder, const QString& programName, bool ignoreTerm)
    : m_path(QDir(folder).filePath(programName))
{
    // An existing file at the path is reused; if sleep is missing or cannot be copied, nothing
    // starts and m_started stays false.
    if (!QFile::exists(m_path)) {
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        if (sleep.isEmpty() || !QFile::copy(sleep, m_path))
            return;
        QFile::setPermissions(m_path, QFile::permissions(m_path) | QFileDevice::ExeOwner);
    }
    if (ignoreTerm)
        m_process.setChildProcessModifier([] { ::signal(SIGTERM, SIG_IGN); });
    m_process.start(m_path, {QStringLiteral("30")});
    m_started = m_process.waitForStarted(5000);
}

SleepingChild::~SleepingChild()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool SleepingChild::waitEnded(int ms)
{
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms);
}

} // namespace fvtest
