#pragma once

#include "datastore/OutputRecords.h"
#include "datastore/RecordStore.h"
#include "datastore/TransferRecords.h"

#include <QByteArray>
#include <QString>

#include <functional>

// A record handed out by a store's hold, for the tests that play a booking
// some run made earlier (its record written by a run that has ended, or held
// by a fake store): a store of the stores' own shared code, kept in memory,
// holds one record of the id and hands it out for the act.

namespace fvtest {

namespace held_for_tests {

struct NoLock {
    explicit NoLock(const QString&) {}
    bool held() const { return true; }
};

template <class R>
struct MemoryKeeping {
    using Record = R;
    using Lock = NoLock;
    static constexpr SettlementNotes::Store noteStore = SettlementNotes::Store::Transfers;

    static RecordStore::Content<R>& content()
    {
        static RecordStore::Content<R> held;
        return held;
    }
    static QString file() { return QStringLiteral("im Speicher"); }
    static RecordStore::AtName atName(const QString&) { return RecordStore::AtName::File; }
    // Nothing of it is remembered: it lives in this process's memory alone.
    static ComputerMemory::Age ageOf(const ComputerMemory::Line&) { return ComputerMemory::Age::Unknown; }
    static void noteLine(const ComputerMemory::Line&) {}
    static void noteGone() {}
    // Never the bytes read before: every hold reads the content anew.
    static QByteArray bytesOf(const QString&)
    {
        static qint64 reads = 0;
        return QByteArray::number(++reads);
    }
    static int read(const QString&, RecordStore::Content<R>& out)
    {
        out = content();
        return 0;
    }
    static bool isDamaged(int) { return false; }
    static void keepDamaged(const QString&) {}
    static int write(const QString&, const RecordStore::Content<R>& written)
    {
        content() = written;
        return 0;
    }
    static void freshlyRead(const RecordStore::Content<R>&, const QString&) {}
    static const ProcessOwner& ownerOf(const R& r) { return r.owner; }
    static bool goneNow(const R&) { return false; }
    static bool isLost(const R&) { return false; }
    static void markLost(R&) {}
    static bool standsForOwner(const R&) { return true; }
    static bool settledByEvidence(const R&) { return false; }
};

template <class R, class Id>
void withHeld(R record, Id id, const std::function<void(const RecordStore::Held<R>&)>& act)
{
    static RecordStore::Store<MemoryKeeping<R>> keeper;
    MemoryKeeping<R>::content() = RecordStore::Content<R> {1, 1, {record}, {}};
    keeper.whileOnFile(id, {}, act);
}

} // namespace held_for_tests

/// Runs |act| with a transfer's record of id |id| as a store's hold hands it out.
inline void withHeldTransfer(qint64 id, const std::function<void(const TransferRecords::Held&)>& act)
{
    TransferRecords::Record record;
    record.id = id;
    held_for_tests::withHeld(record, id, act);
}

/// Runs |act| with an output's record of id |id| as a store's hold hands it out.
inline void withHeldOutput(quint64 id, const std::function<void(const OutputRecords::Held&)>& act)
{
    OutputRecords::Record record;
    record.Id = id;
    held_for_tests::withHeld(record, id, act);
}

} // namespace fvtest
