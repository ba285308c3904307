#include "datastore/ProcessOwner.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

QByteArray processOwnerBootId()
{
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QByteArray::fromHex(f.readAll().trimmed().replace('-', QByteArray()));
}

// Field 22 of /proc/<pid>/stat; the command's name before it may hold spaces
// and parentheses, so the fields are counted after its last ')'.
qint64 processOwnerStartOf(qint32 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // After the name: state is field 3, so start time (22) is index 19.
    return fields.size() > 19 ? fields.at(19).toLongLong() : 0;
}

} // namespace

ProcessOwner ProcessOwner::self()
{
    static const ProcessOwner me = [] {
        ProcessOwner o;
        const QByteArray id = QSysInfo::machineUniqueId();
        o.computer = id.size() == 32 ? QByteArray::fromHex(id)
                                     : QCryptographicHash::hash(id.isEmpty() ? QSysInfo::machineHostName().toUtf8() : id,
                                                                QCryptographicHash::Md5);
        o.boot = processOwnerBootId();
        o.pid = qint32(::getpid());
        o.started = processOwnerStartOf(o.pid);
        return o;
    }();
    return me;
}

ProcessOwner::Liveness ProcessOwner::liveness() const
{
    const ProcessOwner me = self();
    if (pid <= 0 || computer.isEmpty())
        return Liveness::Gone;
    if (computer != me.computer)
        return Liveness::OtherComputer;
    if (boot != me.boot)
        return Liveness::Gone;
    if (pid == me.pid && started == me.started)
        return Liveness::Self;
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return Liveness::Gone;
    // The number may have been given to another process since.
    return processOwnerStartOf(pid) == started ? Liveness::Alive : Liveness::Gone;
}

bool ownerIsGone(const ProcessOwner& owner, const QDateTime& changed, const QDateTime& now)
{
    switch (owner.liveness()) {
    case ProcessOwner::Liveness::Self:
    case ProcessOwner::Liveness::Alive:
        return false;
    case ProcessOwner::Liveness::Gone:
        return true;
    case ProcessOwner::Liveness::OtherComputer:
        // A clock set back makes the record younger, never older: it waits.
        return changed.isValid() && now.isValid() && changed.secsTo(now) >= kOtherComputerStaleSecs;
    }
    return false;
}
