// One change of the transfers' store (a record marked unclear: the store read
// again under its lock, encrypted, written and synced) with no settled entries
// and with the most it keeps (SettlementNotes::kMaxSettled, each of another
// computer's run that may still look: every write asks about each owner, none
// is provably gone). The cost of the evidence a settlement leaves is the bytes
// the store grows by: reported per size as "store_kib" (the encrypted file),
// "settled" (the entries on file) and "peak_rss_mib".
#include "datastore/CipherKeys.h"
#include "datastore/FileHeartbeat.h"
#include "datastore/ProcessOwner.h"
#include "datastore/ProgramState.h"
#include "datastore/SettlementNotes.h"
#include "datastore/TransferRecords.h"
#include "datastore/modCryptoSys.h"
#include "support/BenchmarkMain.h"
#include "support/StoreSeams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

TransferRecords::Record load(qint32 form)
{
    TransferRecords::Record r;
    r.kind = TransferRecords::Kind::Load;
    r.UserID = 41;
    r.FormID = form;
    r.FormName = QStringLiteral("A-%1").arg(form);
    r.PurchaseID = 9;
    r.Copies = 2;
    r.QuotaBefore = 5;
    return r;
}

void BM_TransferStoreChange(benchmark::State& state)
{
    QTemporaryDir dir;
    DataPath = dir.filePath(QStringLiteral("daten"));
    QDir().mkpath(DataPath + QStringLiteral("/Fvs"));
    CipherKeys::setKeys(QStringLiteral("Bench-Datei-Schluessel"), QStringLiteral("Bench-Passwort-Schluessel"));
    TransferRecords::Reset();
    // Runs of other computers, settled here by the user: each leaves its
    // entry, and none is provably gone from here.
    for (qint64 i = 0; i < state.range(0); ++i) {
        ProcessOwner laptop = ProcessOwner::self();
        laptop.computer = QByteArray(ProcessOwner::IdBytes, 'l');
        laptop.computer.replace(0, 8, QByteArray::number(i, 16).rightJustified(8, '0'));
        laptop.host = QStringLiteral("laptop-%1").arg(i);
        TransferRecords::Record theirs = load(100);
        {
            const fvtest::ScopedIdentity there(laptop);
            if (!TransferRecords::Add(theirs)) {
                state.SkipWithError("their record not written");
                return;
            }
        }
        // The laptop beats on its own computer, not in this program.
        FileHeartbeat::stop(QFile::encodeName(laptop.heartbeatFile()));
        // As the server's list left it: unclear, for the user to settle.
        if (!TransferRecords::MarkUnclear(theirs.id)) {
            state.SkipWithError("their record not marked");
            return;
        }
        bool closed = false;
        TransferRecords::WhileOnFile(theirs.id, [&closed](const TransferRecords::Held& held) {
            closed = TransferRecords::Close(held, {SettlementNotes::Decision::NotBooked, SettlementNotes::By::User});
        });
        if (!closed) {
            state.SkipWithError("their record not settled");
            return;
        }
    }
    TransferRecords::Record mine = load(7);
    if (!TransferRecords::Add(mine)) {
        state.SkipWithError("record not written");
        return;
    }
    for (auto _ : state) {
        if (!TransferRecords::MarkUnclear(mine.id))
            state.SkipWithError("store not written");
    }
    state.counters["store_kib"] = double(QFileInfo(TransferRecords::File()).size()) / 1024.0;
    {
        const QString plain = dir.filePath(QStringLiteral("plain"));
        TransferRecords::Content onFile;
        if (modCryptoSys::DecryptFile(TransferRecords::File(), plain, CipherKeys::FileKey()) == modCryptoSys::Ok) {
            QFile f(plain);
            f.open(QIODevice::ReadOnly);
            TransferRecords::decode(f.readAll(), onFile);
        }
        state.counters["settled"] = double(onFile.settled.size());
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mib"] = double(usage.ru_maxrss) / 1024.0;
}

} // namespace

BENCHMARK(BM_TransferStoreChange)->Arg(0)->Arg(SettlementNotes::kMaxSettled)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return fvtest::runBenchmarks(argc, argv);
}
