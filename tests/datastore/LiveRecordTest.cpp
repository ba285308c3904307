// A run's record of work in flight outlives another program's rewrite of its
// store: once the file is damaged or gone, the other program writes a new
// one with the records it knows, which need not hold this run's. Whether
// anybody settled the record went with the old file, so the run puts it back
// undecided and takes no step that cannot be undone; the record is then
// settled by other means (outputs: the start after the run, from the names
// in the lists; transfers: the server's list or the user), and ends right.
#include "DataStoreFixture.h"

#include "datastore/FileHeartbeat.h"
#include "datastore/OutputRecords.h"
#include "datastore/ProcessOwner.h"
#include "datastore/SettlementNotes.h"
#include "datastore/TransferRecords.h"
#include "platform/AtomicFile.h"
#include "support/CasePrinter.h"
#include "support/FileAge.h"
#include "support/ScopedWriteFailure.h"
#include "support/StoreSeams.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <unistd.h>

namespace live_record_test {

namespace {

using fvtest::PrintTo;

constexpr qint32 kAnna = 41;
constexpr qint32 kForm = 7;

enum class Store { Outputs,
                   Transfers };
enum class Damage { ByteFlipped,
                    Truncated,
                    Emptied,
                    Removed };

struct LiveCase {
    const char* name;
    Store store;
    Damage damage;
};

const LiveCase kCases[] = {
    {"Outputs_ByteFlipped", Store::Outputs, Damage::ByteFlipped},
    {"Outputs_Truncated", Store::Outputs, Damage::Truncated},
    {"Outputs_Emptied", Store::Outputs, Damage::Emptied},
    {"Outputs_Removed", Store::Outputs, Damage::Removed},
    {"Transfers_ByteFlipped", Store::Transfers, Damage::ByteFlipped},
    {"Transfers_Truncated", Store::Transfers, Damage::Truncated},
    {"Transfers_Emptied", Store::Transfers, Damage::Emptied},
    {"Transfers_Removed", Store::Transfers, Damage::Removed},
};

void damage(const QString& file, Damage how)
{
    QByteArray bytes = fvtest::readBytes(file);
    ASSERT_GT(bytes.size(), 8);
    switch (how) {
    case Damage::ByteFlipped:
        bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x5a);
        break;
    case Damage::Truncated:
        bytes.truncate(bytes.size() / 2);
        break;
    case Damage::Emptied:
        bytes.clear();
        break;
    case Damage::Removed:
        ASSERT_TRUE(QFile::remove(file));
        return;
    }
    fvtest::writeBytes(file, bytes);
}

class LiveRecord : public fvtest::DataStoreTest, public ::testing::WithParamInterface<LiveCase> {
protected:
    static qint32 stock()
    {
        CopyBooking::Reset();
        modFileOperations::LoadFormsData();
        return CopyBooking::Find(CopyBooking::List::Shared, kForm).value_or(FormCounterRecord {}).PCCount;
    }
};

TEST_P(LiveRecord, SurvivesAnotherProgramsRewriteOfItsDamagedStore)
{
    const LiveCase& c = GetParam();
    logInUserWithCopies(kAnna, kForm, 5);
    OutputRecords::Record output;
    TransferRecords::Record transfer;
    QString file;
    if (c.store == Store::Outputs) {
        // A print of 2 paid prints, booked ahead.
        output.kind = OutputRecords::Kind::Print;
        output.list = CopyBooking::List::Shared;
        output.FormID = kForm;
        ASSERT_TRUE(OutputRecords::Add(output));
        output.BookedAhead = 2;
        ASSERT_TRUE(OutputRecords::Update(output));
        bool booked = false;
        OutputRecords::WhileStanding(output, [&](const OutputRecords::Held& held) {
            booked = CopyBooking::Book(output.list, kForm, [&held](FormCounterRecord& r) {
                         r.PCCount -= 2;
                         OutputRecords::NameInBooking(r, held);
                     }).saved;
        });
        ASSERT_TRUE(booked);
        file = OutputRecords::File();
    } else {
        transfer.kind = TransferRecords::Kind::Load;
        transfer.UserID = kAnna;
        transfer.FormID = kForm;
        transfer.PurchaseID = 3;
        transfer.Copies = 2;
        transfer.QuotaBefore = 4;
        ASSERT_TRUE(TransferRecords::Add(transfer));
        file = TransferRecords::File();
    }
    damage(file, c.damage);

    // The other program writes first: its own record in flight, over what it
    // found (nothing it could read).
    QProcess other;
    const QStringList args = c.store == Store::Outputs
        ? QStringList {QStringLiteral("output"), DataPath, QString::number(kForm)}
        : QStringList {QStringLiteral("transfer"), DataPath, QString::number(kAnna), QString::number(kForm)};
    const qint64 theirs = startStoreChild(other, args);
    ASSERT_GT(theirs, 0);

    if (c.store == Store::Outputs) {
        EXPECT_EQ(OutputRecords::Confirm(output), OutputRecords::Standing::Undecided)
            << "nothing tells whether another program settled it";
        EXPECT_EQ(OutputRecords::GiveBack(output, 2), OutputRecords::GiveBackResult::Undecided);
        EXPECT_EQ(stock(), 5 - 2 - 1) << "nothing given back on a record whose evidence went";
        QList<quint64> onFile;
        for (const OutputRecords::Record& r : OutputRecords::Load()) {
            onFile.append(r.Id);
            EXPECT_EQ(r.lost, r.Id == output.Id);
        }
        std::sort(onFile.begin(), onFile.end());
        QList<quint64> expected {output.Id, quint64(theirs)};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(onFile, expected) << "the live record is on file again, beside the other program's";

        // Once this run has ended, the next start gives back from the names
        // in the list what did not come out: the copies end where they belong.
        ProcessOwner later = ProcessOwner::self();
        later.pid += 1;
        const fvtest::ScopedIdentity nextStart(later);
        const fvtest::ScopedInspection ended([](qint32 pid) {
            // The other program still runs: it is judged by its heartbeat.
            ProcessOwner::Inspection seen;
            seen.signal = pid == qint32(::getpid()) ? ProcessOwner::Inspection::Signal::NoSuchProcess
                                                    : ProcessOwner::Inspection::Signal::Exists;
            return seen;
        });
        OutputRecords::ResolveLeftOver({});
        EXPECT_EQ(stock(), 5 - 1) << "only the other program's copy stays booked";
    } else {
        EXPECT_EQ(TransferRecords::Confirm(transfer.id), TransferRecords::Standing::Undecided)
            << "nothing tells whether another program settled it";
        QList<qint64> onFile;
        for (const TransferRecords::Record& r : TransferRecords::Read()) {
            onFile.append(r.id);
            EXPECT_EQ(r.here == TransferRecords::Record::Here::Lost, r.id == transfer.id);
        }
        std::sort(onFile.begin(), onFile.end());
        QList<qint64> expected {transfer.id, theirs};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(onFile, expected) << "the live record is on file again, beside the other program's";
        // Listed for the user, who settles it: its request never went out.
        const QList<TransferRecords::Record> unclear = TransferRecords::Unclear(kAnna);
        ASSERT_EQ(unclear.size(), 1);
        EXPECT_EQ(unclear.at(0).id, transfer.id);
        QString error;
        EXPECT_TRUE(TransferRecords::SettleByUser(transfer.id, false, &error)) << error.toStdString();
        EXPECT_EQ(TransferRecords::Read().size(), 1);
        EXPECT_EQ(CopyBooking::Find(CopyBooking::List::Own, kForm)->PCCount, 5) << "nothing booked";
    }
    other.kill();
    other.waitForFinished(5000);
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveRecord, ::testing::ValuesIn(kCases), fvtest::CaseName {});

// --- the settlement's evidence leaves with the record -------------------------------------

struct EntryCase {
    const char* name;
    Store store;
    /// The disk refuses the store's write.
    bool diskFull;
};

const EntryCase kEntryCases[] = {
    {"Outputs", Store::Outputs, false},
    {"Outputs_DiskFull", Store::Outputs, true},
    {"Transfers", Store::Transfers, false},
    {"Transfers_DiskFull", Store::Transfers, true},
};

class SettledEntry : public fvtest::DataStoreTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(SettledEntry, LeavesTheStoreInTheWriteThatTakesAnotherRunsRecordOut)
{
    const EntryCase& c = GetParam();
    logInUserWithCopies(kAnna, kForm, 5);
    // A run of another computer, which may be a suspended laptop: its entry
    // stays for it.
    ProcessOwner other = ProcessOwner::self();
    other.host = QStringLiteral("buero-pc-2");
    other.pid += 1;
    quint64 id = 0;
    {
        const fvtest::ScopedIdentity itsRun(other);
        if (c.store == Store::Outputs) {
            OutputRecords::Record r;
            r.list = CopyBooking::List::Shared;
            r.FormID = kForm;
            ASSERT_TRUE(OutputRecords::Add(r));
            id = r.Id;
        } else {
            TransferRecords::Record r;
            r.UserID = kAnna;
            r.FormID = kForm;
            r.Copies = 1;
            ASSERT_TRUE(TransferRecords::Add(r));
            id = quint64(r.id);
        }
    }
    const QString file = c.store == Store::Outputs ? OutputRecords::File() : TransferRecords::File();
    // Old notes' folder: no part of the settlement any more.
    fvtest::writeBytes(fvs(QStringLiteral("Abgeschlossen")), "kein Ordner");
    // Its heartbeat fell silent: this program settles its record.
    FileHeartbeat::stop(QFile::encodeName(other.heartbeatFile()));
    ASSERT_TRUE(fvtest::setFileAge(other.heartbeatFile(), 11 * 60));
    if (c.store == Store::Transfers) {
        // The server's list could not decide it: the user settles it.
        ASSERT_TRUE(TransferRecords::MarkUnclear(qint64(id)));
    }
    const QByteArray before = fvtest::readBytes(file);
    bool closed = false;
    {
        std::optional<platform::ScopedWriteFailure> full;
        if (c.diskFull)
            full.emplace(0);
        if (c.store == Store::Outputs) {
            const auto done = OutputRecords::ResolveLeftOver({});
            ASSERT_EQ(done.size(), 1);
            closed = done.at(0).second != OutputRecords::Outcome::NotBookedYet;
        } else {
            TransferRecords::WhileOnFile(qint64(id), [&](const TransferRecords::Held& held) {
                closed = TransferRecords::Close(held, {SettlementNotes::Decision::NotBooked, SettlementNotes::By::User});
            });
        }
    }
    EXPECT_EQ(closed, !c.diskFull) << "a settlement that could not be written is not done";
    if (c.diskFull) {
        EXPECT_EQ(fvtest::readBytes(file), before) << "the record stays, the file as it was";
        return;
    }
    // What the store holds now: the record gone, its run's entry there.
    QList<SettlementNotes::Settled> settled;
    bool onFile = true;
    if (c.store == Store::Outputs) {
        OutputRecords::Content content;
        ASSERT_EQ(OutputRecords::decode(fvtest::readBytes(file), content), 0);
        onFile = !content.records.isEmpty();
        settled = content.settled;
    } else {
        TransferRecords::Content content;
        ASSERT_EQ(TransferRecords::decode(decrypted(file), content), 0);
        onFile = !content.records.isEmpty();
        settled = content.settled;
    }
    EXPECT_FALSE(onFile);
    ASSERT_EQ(settled.size(), 1);
    EXPECT_EQ(settled.at(0).id, id);
    EXPECT_EQ(settled.at(0).owner, other) << "the entry is its own run's alone";
    EXPECT_EQ(settled.at(0).what.by,
              c.store == Store::Outputs ? SettlementNotes::By::Start : SettlementNotes::By::User);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettledEntry, ::testing::ValuesIn(kEntryCases), fvtest::CaseName {});

} // namespace

} // namespace live_record_test
