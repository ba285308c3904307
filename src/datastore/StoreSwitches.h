#pragma once

#include "datastore/FileHeartbeat.h"
#include "datastore/ProcessOwner.h"
#include "datastore/SettlementNotes.h"

#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <optional>

/// Where a run of the stores is stopped for a moment in which another program
/// may have acted on a record (see `RecordStore::pauseRun`).
class RunPause {
public:
    virtual ~RunPause() = default;
    /// A moment of a run of |store|'s record |id|.
    virtual void pause(SettlementNotes::Store store, quint64 id) = 0;
};

/// How this program sees a process of its own boot (see `ProcessOwner::Inspection`).
class ProcessInspector {
public:
    virtual ~ProcessInspector() = default;
    virtual ProcessOwner::Inspection inspect(qint32 pid) = 0;
};

/// What a run of the data store may be told in place of what it sees: the
/// stand-ins tests put in (another program's identity, a quicker heartbeat,
/// a file system without locks). The run owns it
/// (`platform::runObject<StoreSwitches>()`); by default it changes nothing.
/// The stores' threads read it, so every field is atomic or under `mutex`.
struct StoreSwitches {
    /// The file system refuses every lock as one without a lock service does (ENOLCK).
    std::atomic<bool> noLocks {false};
    /// The pace of the heartbeats (`FileHeartbeat::paceChanged` takes it).
    std::atomic<int> heartbeatIntervalMs {FileHeartbeat::DefaultIntervalMs};
    /// How long a silent owner of another computer or boot keeps its records.
    std::atomic<qint64> silentOwnerStaleSecs {kSilentOwnerStaleSecs};
    /// Where runs pause; none while null.
    std::atomic<RunPause*> runPause {nullptr};
    /// How processes are inspected; the system's way while null.
    std::atomic<ProcessInspector*> inspector {nullptr};

    std::mutex mutex;
    /// This program run as another (under `mutex`).
    std::optional<ProcessOwner> identity;
};
