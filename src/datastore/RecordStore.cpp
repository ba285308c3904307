#include "datastore/RecordStore.h"

#include "datastore/FileHeartbeat.h"
#include "datastore/StoreSwitches.h"
#include "platform/Clock.h"
#include "platform/RunObjects.h"
#include "platform/SafeFile.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace RecordStore {

quint64 newLineage()
{
    // Whatever stood at the file's name before (a damaged file, one removed or
    // kept beside, one an older program made over a file it could not read)
    // may have held records whose runs still look: the start says which.
    return (quint64(std::max<qint64>(platform::now().toMSecsSinceEpoch(), 1)) << 16)
        | QRandomGenerator::system()->bounded(0x10000u);
}

bool provablyGone(const ProcessOwner& owner)
{
    switch (owner.liveness()) {
    case ProcessOwner::Liveness::Gone:
        return true;
    case ProcessOwner::Liveness::Self:
    case ProcessOwner::Liveness::Alive:
    case ProcessOwner::Liveness::Unseen:
        return false;
    case ProcessOwner::Liveness::OtherComputer:
        break;
    }
    // Another computer's run may be a suspended laptop; only an earlier boot
    // of this one is over for good, unless it beat since this boot began
    // (then it runs elsewhere, as a copied installation does).
    const ProcessOwner me = ProcessOwner::self();
    if (!owner.sameComputer(me) || owner.boot == me.boot || owner.bootTime <= 0 || me.bootTime <= 0
        || owner.bootTime >= me.bootTime)
        return false;
    const FileHeartbeat::Age age = FileHeartbeat::ageOf(owner.heartbeatFile());
    if (age.missing)
        return true;
    // This boot's time since it began, which no clock's setting moves.
    return !age.notAFile && age.ms && *age.ms > ProcessOwner::sinceThisBootBeganMs();
}

void prune(QList<SettlementNotes::Settled>& settled)
{
    settled.removeIf([](const SettlementNotes::Settled& s) { return provablyGone(s.owner); });
    if (settled.size() <= SettlementNotes::kMaxSettled)
        return;
    // Past the bound the oldest go: the line of writes still says that their
    // records were settled, only no longer how.
    std::stable_sort(settled.begin(), settled.end(),
                     [](const SettlementNotes::Settled& a, const SettlementNotes::Settled& b) { return a.notedMs < b.notedMs; });
    settled.remove(0, settled.size() - SettlementNotes::kMaxSettled);
}

AtName atName(const QString& path)
{
    struct stat st {};
    errno = 0;
    if (!platform::SafeFile::statEntry(path, &st))
        return errno == ENOENT ? AtName::Nothing : AtName::Other;
    return S_ISREG(st.st_mode) ? AtName::File : AtName::Other;
}

void pauseRun(SettlementNotes::Store store, quint64 id)
{
    if (RunPause* pause = platform::runObject<StoreSwitches>().runPause.load())
        pause->pause(store, id);
}

} // namespace RecordStore
