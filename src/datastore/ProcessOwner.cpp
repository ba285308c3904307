#include "datastore/ProcessOwner.h"

#include "datastore/ComputerMemory.h"
#include "datastore/FileErrors.h"
#include "datastore/FileHeartbeat.h"
#include "datastore/Logging.h"
#include "datastore/ProgramState.h"
#include "datastore/StoreSwitches.h"
#include "platform/AtomicFile.h"
#include "platform/FolderSweep.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/RunObjects.h"
#include "platform/SafeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray processOwnerBootId()
{
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QByteArray::fromHex(f.readAll().trimmed().replace('-', QByteArray()));
}

// "btime" of /proc/stat; -1 when it cannot be read.
qint64 processOwnerBootTime()
{
    QFile f(QStringLiteral("/proc/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = f.readLine(); !line.isEmpty(); line = f.readLine()) {
        if (line.startsWith("btime ")) {
            bool ok = false;
            const qint64 t = line.mid(6).trimmed().toLongLong(&ok);
            return ok && t > 0 ? t : -1;
        }
    }
    return -1;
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

ProcessOwner::Inspection inspectProcess(qint32 pid)
{
    if (ProcessInspector* inspector = platform::runObject<StoreSwitches>().inspector.load())
        return inspector->inspect(pid);
    ProcessOwner::Inspection seen;
    if (::kill(pid, 0) == 0)
        seen.signal = ProcessOwner::Inspection::Signal::Exists;
    else
        seen.signal = errno == EPERM ? ProcessOwner::Inspection::Signal::NotPermitted
                                     : ProcessOwner::Inspection::Signal::NoSuchProcess;
    if (QFile::exists(QStringLiteral("/proc/%1/stat").arg(pid))) {
        const qint64 start = processOwnerStartOf(pid);
        if (start > 0)
            seen.started = start;
    }
    return seen;
}

// The PID namespace of this process, as /proc names it ("pid:[4026531836]");
// empty where it cannot be read.
QByteArray ownPidNamespace()
{
    static const QByteArray ns = [] {
        char link[64] = {};
        const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
        return n > 0 ? QByteArray(link, int(n)) : QByteArray();
    }();
    return ns;
}

// The PID namespace the owner's heartbeat file names (its last word, from
// programs that note it); empty when it names none or cannot be read.
QByteArray pidNamespaceOf(const ProcessOwner& owner)
{
    // Another user of a shared folder may have put a pipe or a link there.
    QFile f;
    if (!platform::SafeFile::open(f, owner.heartbeatFile(), QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> words = f.read(512).trimmed().split(' ');
    return words.size() >= 3 && words.last().startsWith("pid:[") ? words.last() : QByteArray();
}

QString heartbeatFolder()
{
    return platform::joinPath(DataPath, QStringLiteral("Fvs"), QStringLiteral("Programme"));
}

bool syncFolder(const QString& folder)
{
    const platform::SafeFile::Handle opened = platform::SafeFile::openFolder(folder);
    return opened && (::fsync(opened.fd()) == 0 || errno == EINVAL);
}

} // namespace

namespace {

// This program run as the system names it.
const ProcessOwner& realSelf()
{
    static const ProcessOwner me = [] {
        ProcessOwner o;
        const QByteArray id = QSysInfo::machineUniqueId();
        // Cut whole characters only: the name must read back as it was written.
        o.host = QSysInfo::machineHostName();
        while (o.host.toUtf8().size() > ProcessOwner::MaxHostBytes)
            o.host.chop(o.host.size() > 1 && o.host.back().isLowSurrogate() ? 2 : 1);
        o.computer = id.size() == 2 * ProcessOwner::IdBytes
            ? QByteArray::fromHex(id)
            : QCryptographicHash::hash(id.isEmpty() ? o.host.toUtf8() : id, QCryptographicHash::Md5);
        o.boot = processOwnerBootId();
        // The fields' layout needs 16 bytes; /proc always gives them.
        if (o.boot.size() != ProcessOwner::IdBytes)
            o.boot = QByteArray(ProcessOwner::IdBytes, '\0');
        o.bootTime = processOwnerBootTime();
        o.pid = qint32(::getpid());
        o.started = processOwnerStartOf(o.pid);
        return o;
    }();
    return me;
}

} // namespace

ProcessOwner ProcessOwner::self()
{
    StoreSwitches& switches = platform::runObject<StoreSwitches>();
    {
        const std::lock_guard guard(switches.mutex);
        if (switches.identity)
            return *switches.identity;
    }
    return realSelf();
}

qint64 ProcessOwner::sinceThisBootBeganMs()
{
    // The boot's own clock, which no setting of a clock moves; a run that
    // takes itself for another boot (tests) shifts it by as much.
    const ProcessOwner me = self();
    const qint64 shift = me.bootTime > 0 && realSelf().bootTime > 0 ? me.bootTime - realSelf().bootTime : 0;
    return ComputerMemory::sinceBootMs() - shift * 1000;
}

ProcessOwner::Liveness ProcessOwner::liveness() const
{
    const ProcessOwner me = self();
    if (pid <= 0 || computer.isEmpty())
        return Liveness::Gone;
    if (!sameComputer(me))
        return Liveness::OtherComputer;
    if (boot != me.boot) {
        // A run that kept no heartbeat, on this computer: an earlier boot's.
        // Any other boot is judged by its heartbeat: the same computer's
        // identity may run twice (a copied installation).
        return bootTime == 0 ? Liveness::Gone : Liveness::OtherComputer;
    }
    if (pid == me.pid && started == me.started)
        return Liveness::Self;
    // A process number means something here only in this PID namespace: one
    // of a program in a sandbox or container names another process, or none.
    const QByteArray theirNamespace = pidNamespaceOf(*this);
    if (!theirNamespace.isEmpty() && !ownPidNamespace().isEmpty() && theirNamespace != ownPidNamespace())
        return Liveness::Unseen;
    const Inspection seen = inspectProcess(pid);
    if (seen.signal == Inspection::Signal::NoSuchProcess)
        return Liveness::Gone;
    // Its /proc entry hidden or unreadable: nothing shows that it ended, so
    // its heartbeat decides.
    if (!seen.started)
        return Liveness::Unseen;
    // The number may have been given to another process since (one this
    // program may not signal, too).
    return *seen.started == started ? Liveness::Alive : Liveness::Gone;
}

QString ProcessOwner::heartbeatFile() const
{
    QCryptographicHash digest(QCryptographicHash::Sha1);
    digest.addData(computerField());
    digest.addData(QByteArrayView("\0", 1));
    digest.addData(bootField());
    digest.addData(QByteArray::number(pid) + '/' + QByteArray::number(started));
    return platform::joinPath(heartbeatFolder(), QString::fromLatin1(digest.result().toHex().left(32)) + QStringLiteral(".lebt"));
}

namespace {

// The heartbeat files this run made. The run owns them.
struct Beaten {
    std::set<QString> files;
};

bool makeHeartbeat(int& error)
{
    std::set<QString>& beaten = platform::runObject<Beaten>().files;
    const QString file = ProcessOwner::self().heartbeatFile();
    const QByteArray name = QFile::encodeName(file);
    struct stat st {};
    if (beaten.count(file) > 0 && platform::SafeFile::statEntry(file, &st) && S_ISREG(st.st_mode))
        return true;
    // In a shared data folder, with the modes the other users need to judge
    // and, once silent for a day, remove it.
    if (!platform::Folders::ensureFolder(heartbeatFolder())) {
        qCWarning(lcDatastore) << "Ordner der Lebenszeichen nicht angelegt:" << heartbeatFolder();
        error = FileErrors::PathFileAccess;
        return false;
    }
    // Who beats, for a reader of the folder; the time alone is judged.
    // Its PID namespace tells another program of this boot whether the
    // process number is one it can look at.
    QByteArray who = ProcessOwner::self().host.toUtf8() + ' ' + QByteArray::number(ProcessOwner::self().pid);
    if (!ownPidNamespace().isEmpty())
        who += ' ' + ownPidNamespace();
    who += '\n';
    if (!platform::AtomicFile::writeAll(file, who, platform::AtomicFile::Sync::Yes, &error)) {
        qCWarning(lcDatastore) << "Lebenszeichen nicht angelegt:" << file << "Fehler" << error;
        return false;
    }
    // Before any record names this run, every program of the folder must
    // find the file: else the record would look like one of a silent run.
    if (!syncFolder(heartbeatFolder())) {
        error = FileErrors::DeviceIO;
        return false;
    }
    FileHeartbeat::beat(name);
    beaten.insert(file);
    return true;
}

} // namespace

bool ProcessOwner::beatHere(int* error)
{
    int written = 0;
    const bool made = makeHeartbeat(written);
    if (error)
        *error = made ? 0 : written;
    return made;
}

int ProcessOwner::removeSilentHeartbeats()
{
    // Listed and removed through the folder's descriptor (its name may be
    // another user's link to a folder of this user's), a bounded number of
    // entries a start, each judged against one time of the folder's clock.
    int removed = 0;
    // A step forward of the folder's clock since a program of this boot first
    // looked at it is no silence: nothing is removed for it.
    std::optional<qint64> step;
    platform::FolderSweep sweep(heartbeatFolder());
    sweep.run([&](const platform::SafeFile::Handle& folder, const platform::SafeFile::Entry& entry) {
        if (!S_ISREG(entry.st.st_mode))
            return;
        const std::optional<qint64> age = sweep.ageMsOf(entry);
        // The sweep's one probe gave the folder's clock: the entry's time and
        // its age add up to it.
        if (age && !step)
            step = ComputerMemory::folderClockStepMs(*age + platform::SafeFile::modifiedMs(entry.st));
        if (age && *age - *step >= kOtherComputerStaleSecs * 1000
            && ::unlinkat(folder.fd(), QFile::encodeName(entry.name).constData(), 0) == 0)
            ++removed;
    });
    if (removed > 0)
        qCInfo(lcDatastore) << "Lebenszeichen beendeter Programme entfernt:" << removed;
    return removed;
}

bool ownerIsGone(const ProcessOwner& owner, const QString& storeFile)
{
    switch (owner.liveness()) {
    case ProcessOwner::Liveness::Self:
    case ProcessOwner::Liveness::Alive:
        return false;
    case ProcessOwner::Liveness::Gone:
        return true;
    case ProcessOwner::Liveness::OtherComputer:
    case ProcessOwner::Liveness::Unseen:
        break;
    }
    // The record's own silence on the folder's clock: it is no younger than
    // the store's last write. Never the record's time, which is the writing
    // computer's clock, nor this computer's.
    const auto recordSilentFor = [&storeFile](qint64 secs) {
        const FileHeartbeat::Age record = FileHeartbeat::ageOf(storeFile);
        return record.ms && *record.ms >= secs * 1000;
    };
    // A run that kept no heartbeat.
    if (owner.bootTime == 0)
        return recordSilentFor(kOtherComputerStaleSecs);
    const FileHeartbeat::Age age = FileHeartbeat::ageOf(owner.heartbeatFile());
    // Put there by anyone who can write the folder, not by a run that ended:
    // the run is judged by its record's silence, on the folder's clock.
    if (age.notAFile)
        return recordSilentFor(platform::runObject<StoreSwitches>().silentOwnerStaleSecs.load());
    // Made before its first record, kept while it may be named: a run whose
    // file is not there has been silent for a day, or it was removed by hand.
    if (age.missing)
        return true;
    // The folder's time could not be asked: nothing is known, it waits.
    if (!age.ms)
        return false;
    if (*age.ms >= platform::runObject<StoreSwitches>().silentOwnerStaleSecs.load() * 1000)
        return true;
    // An earlier boot of this computer that has not beaten since this boot
    // began: that boot is over. One that beat since runs elsewhere, as a
    // copied installation does.
    const ProcessOwner me = ProcessOwner::self();
    if (owner.sameComputer(me) && owner.bootTime > 0 && me.bootTime > 0 && owner.bootTime < me.bootTime)
        return *age.ms > ProcessOwner::sinceThisBootBeganMs();
    return false;
}
