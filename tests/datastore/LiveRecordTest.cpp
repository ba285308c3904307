// A run's record of work in flight outlives another program's rewrite of its
// store: once the file is damaged or gone, the other program writes a new
// one with the records it knows, which need not hold this run's. Nobody
// settled the record, so the run goes on and gives back what it owes.
#include "DataStoreFixture.h"

#include "datastore/OutputRecords.h"
#include "datastore/ProcessOwner.h"
#include "datastore/SettlementNotes.h"
#include "datastore/TransferRecords.h"
#include "support/CasePrinter.h"

#include <QProcess>

#include <gtest/gtest.h>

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
        EXPECT_EQ(OutputRecords::Confirm(output), OutputRecords::Standing::Stands)
            << "nobody settled it: the run goes on";
        // Nothing came out: both paid prints come back.
        EXPECT_EQ(OutputRecords::GiveBack(output, 2), OutputRecords::GiveBackResult::Done);
        EXPECT_EQ(stock(), 5 - 1) << "only the other program's copy stays booked";
        QList<quint64> onFile;
        for (const OutputRecords::Record& r : OutputRecords::Load())
            onFile.append(r.Id);
        EXPECT_EQ(onFile, QList<quint64> {quint64(theirs)});
    } else {
        EXPECT_EQ(TransferRecords::Confirm(transfer.id), TransferRecords::Standing::Stands)
            << "nobody settled it: the run goes on";
        QList<qint64> onFile;
        for (const TransferRecords::Record& r : TransferRecords::Read())
            onFile.append(r.id);
        std::sort(onFile.begin(), onFile.end());
        QList<qint64> expected {transfer.id, theirs};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(onFile, expected) << "the live record is on file again, beside the other program's";
    }
    other.kill();
    other.waitForFinished(5000);
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveRecord, ::testing::ValuesIn(kCases), fvtest::CaseName {});

// --- the settler's note comes first -------------------------------------------------------

struct NoteCase {
    const char* name;
    Store store;
};

const NoteCase kNoteCases[] = {
    {"Outputs", Store::Outputs},
    {"Transfers", Store::Transfers},
};

class SettlementNote : public fvtest::DataStoreTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(SettlementNote, ComesBeforeAnotherRunsRecordLeavesItsStore)
{
    const NoteCase& c = GetParam();
    ProcessOwner other = ProcessOwner::self();
    other.host = QStringLiteral("buero-pc-2");
    other.pid += 1;
    const SettlementNotes::Store store
        = c.store == Store::Outputs ? SettlementNotes::Store::Outputs : SettlementNotes::Store::Transfers;
    quint64 id = 0;
    {
        const ProcessOwner::ScopedIdentity elsewhere(other);
        if (c.store == Store::Outputs) {
            OutputRecords::Record r;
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
    const QByteArray before = fvtest::readBytes(file);
    const auto remove = [&] {
        if (c.store == Store::Outputs)
            return OutputRecords::Remove(id, SettlementNotes::Decision::Booked);
        TransferRecords::Remove(qint64(id), SettlementNotes::Decision::Booked);
        return true;
    };
    // The notes' folder cannot be made (a file holds its name): the note
    // alone fails, the store could be written.
    const QString notes = fvs(QStringLiteral("Abgeschlossen"));
    fvtest::writeBytes(notes, "kein Ordner");
    if (c.store == Store::Outputs) {
        EXPECT_FALSE(remove());
    } else {
        remove();
    }
    EXPECT_EQ(fvtest::readBytes(file), before) << "without its note the record stays, the file as it was";
    ASSERT_TRUE(QFile::remove(notes));
    EXPECT_FALSE(SettlementNotes::Find(other, store, id));

    EXPECT_TRUE(remove());
    EXPECT_EQ(SettlementNotes::Find(other, store, id), SettlementNotes::Decision::Booked);
    const bool onFile = c.store == Store::Outputs
        ? !OutputRecords::Load().isEmpty()
        : !TransferRecords::Read().isEmpty();
    EXPECT_FALSE(onFile);
    EXPECT_FALSE(SettlementNotes::Find(ProcessOwner::self(), store, id)) << "the note is its own run's alone";
}

INSTANTIATE_TEST_SUITE_P(Cases, SettlementNote, ::testing::ValuesIn(kNoteCases), fvtest::CaseName {});

} // namespace

} // namespace live_record_test
