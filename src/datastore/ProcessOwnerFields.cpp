// The owner's fields as the stores keep them, apart from the owner's
// judgement so that the fuzz build takes them alone.
#include "datastore/ProcessOwner.h"

#include <QtEndian>

namespace {

constexpr int kOwnerBootTimeBytes = 8;

} // namespace

QByteArray ProcessOwner::computerField() const
{
    if (host.isEmpty() || computer.size() != IdBytes)
        return computer;
    return computer + host.toUtf8();
}

QByteArray ProcessOwner::bootField() const
{
    if (bootTime == 0 || boot.size() != IdBytes)
        return boot;
    QByteArray time(kOwnerBootTimeBytes, '\0');
    qToBigEndian<qint64>(bootTime, time.data());
    return boot + time;
}

bool ProcessOwner::setFields(const QByteArray& computerField, const QByteArray& bootField)
{
    computer = computerField.left(IdBytes);
    const QByteArray hostBytes = computerField.size() > IdBytes ? computerField.mid(IdBytes) : QByteArray();
    host = QString::fromUtf8(hostBytes);
    if (bootField.size() == IdBytes + kOwnerBootTimeBytes) {
        boot = bootField.left(IdBytes);
        bootTime = qFromBigEndian<qint64>(bootField.constData() + IdBytes);
    } else {
        boot = bootField;
        bootTime = 0;
    }
    // The owner's heartbeat is named by these fields as written back: bytes
    // that decode to another text would name another one, and the owner would
    // count as gone while it runs.
    return hostBytes.size() <= MaxHostBytes && host.toUtf8() == hostBytes && this->computerField() == computerField
        && this->bootField() == bootField;
}

bool ProcessOwner::sameComputer(const ProcessOwner& other) const
{
    return computer == other.computer && (host.isEmpty() || other.host.isEmpty() || host == other.host);
}
