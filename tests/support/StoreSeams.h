#pragma once

#include "datastore/FileHeartbeat.h"
#include "datastore/ProcessOwner.h"
#include "datastore/SettlementNotes.h"
#include "datastore/StoreSwitches.h"
#include "platform/RunObjects.h"

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

// Stand-ins a test puts into the data store's run (`StoreSwitches`) for as
// long as it lives; each puts back what was there before.

namespace RecordStore {

/// While an instance lives, |pause| runs with the id of a record of |store|
/// at every moment `RecordStore::pauseRun` names. One at a time.
class ScopedRunPause final : public RunPause {
public:
    ScopedRunPause(SettlementNotes::Store store, std::function<void(quint64 id)> pause)
        : m_store(store)
        , m_pause(std::move(pause))
        , m_before(platform::runObject<StoreSwitches>().runPause.exchange(this))
    {
    }
    ~ScopedRunPause() override { platform::runObject<StoreSwitches>().runPause.store(m_before); }
    ScopedRunPause(const ScopedRunPause&) = delete;
    ScopedRunPause& operator=(const ScopedRunPause&) = delete;

    void pause(SettlementNotes::Store store, quint64 id) override
    {
        if (store == m_store)
            m_pause(id);
    }

private:
    SettlementNotes::Store m_store;
    std::function<void(quint64)> m_pause;
    RunPause* m_before;
};

} // namespace RecordStore

namespace FileHeartbeat {

/// While the object lives, the beats come every |ms|.
class ScopedInterval {
public:
    explicit ScopedInterval(int ms)
        : m_before(platform::runObject<StoreSwitches>().heartbeatIntervalMs.exchange(ms))
    {
        paceChanged();
    }
    ~ScopedInterval()
    {
        platform::runObject<StoreSwitches>().heartbeatIntervalMs.store(m_before);
        paceChanged();
    }
    ScopedInterval(const ScopedInterval&) = delete;
    ScopedInterval& operator=(const ScopedInterval&) = delete;

private:
    int m_before;
};

} // namespace FileHeartbeat

namespace fvtest {

/// While the object lives, the file system refuses every lock of the stores
/// as one without a lock service does (ENOLCK).
class ScopedNoLocks {
public:
    ScopedNoLocks()
        : m_before(platform::runObject<StoreSwitches>().noLocks.exchange(true))
    {
    }
    ~ScopedNoLocks() { platform::runObject<StoreSwitches>().noLocks.store(m_before); }
    ScopedNoLocks(const ScopedNoLocks&) = delete;
    ScopedNoLocks& operator=(const ScopedNoLocks&) = delete;

private:
    bool m_before;
};

/// While the object lives, this program run is |identity|.
class ScopedIdentity {
public:
    explicit ScopedIdentity(const ProcessOwner& identity)
    {
        StoreSwitches& switches = platform::runObject<StoreSwitches>();
        const std::lock_guard guard(switches.mutex);
        m_before = std::exchange(switches.identity, identity);
    }
    ~ScopedIdentity()
    {
        StoreSwitches& switches = platform::runObject<StoreSwitches>();
        const std::lock_guard guard(switches.mutex);
        switches.identity = m_before;
    }
    ScopedIdentity(const ScopedIdentity&) = delete;
    ScopedIdentity& operator=(const ScopedIdentity&) = delete;

private:
    std::optional<ProcessOwner> m_before;
};

/// While the object lives, processes are inspected by |inspect|.
class ScopedInspection final : public ProcessInspector {
public:
    explicit ScopedInspection(std::function<ProcessOwner::Inspection(qint32 pid)> inspect)
        : m_inspect(std::move(inspect))
        , m_before(platform::runObject<StoreSwitches>().inspector.exchange(this))
    {
    }
    ~ScopedInspection() override { platform::runObject<StoreSwitches>().inspector.store(m_before); }
    ScopedInspection(const ScopedInspection&) = delete;
    ScopedInspection& operator=(const ScopedInspection&) = delete;

    ProcessOwner::Inspection inspect(qint32 pid) override { return m_inspect(pid); }

private:
    std::function<ProcessOwner::Inspection(qint32)> m_inspect;
    ProcessInspector* m_before;
};

/// While the object lives, a silent owner is gone after |secs|.
class ScopedStaleness {
public:
    explicit ScopedStaleness(qint64 secs)
        : m_before(platform::runObject<StoreSwitches>().silentOwnerStaleSecs.exchange(secs))
    {
    }
    ~ScopedStaleness() { platform::runObject<StoreSwitches>().silentOwnerStaleSecs.store(m_before); }
    ScopedStaleness(const ScopedStaleness&) = delete;
    ScopedStaleness& operator=(const ScopedStaleness&) = delete;

private:
    qint64 m_before;
};

} // namespace fvtest
