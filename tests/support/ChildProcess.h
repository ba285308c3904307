#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace fvtest {

/// A long sleeping child process that runs a copy of the system's "sleep"
/// program under a name of the test's choosing, so that name lookups in the
/// process list find only the test's own children. Stopped and collected when
/// the object goes.
class SleepingChild {
public:
    /// Copies "sleep" to folder/programName (once per path) and starts it.
    /// With ignoreTerm the child ignores SIGTERM and only a hard stop ends it.
    SleepingChild(const QString& folder, const QString& programName, bool ignoreTerm = false);
    ~SleepingChild();
    SleepingChild(const SleepingChild&) = delete;
    SleepingChild& operator=(const SleepingChild&) = delete;

    bool started() const { return m_started; }
    qint32 id() const { return qint32(m_process.processId()); }
    QString programPath() const { return m_path; }
    /// Waits up to ms for the child to end and collects it; true when it ended.
    bool waitEnded(int ms);

private:
    QString m_path;
    QProcess m_process;
    bool m_started = false;
};

} // namespace fvtest
