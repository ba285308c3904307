// The record of paid outputs in flight: written whole or not at all, read
// only whole, and resolved at the next start from the evidence.
#include "DataStoreFixture.h"

#include "datastore/BinaryRecord.h"
#include "datastore/OutputEvidence.h"
#include "datastore/OutputRecords.h"
#include "datastore/StoreLock.h"
#include "datastore/StoreTables.h"
#include "platform/AtomicFile.h"
#include "support/CasePrinter.h"
#include "support/FileAge.h"
#include "support/HeldForTests.h"
#include "support/ScopedWriteFailure.h"
#include "support/StoreSeams.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <unistd.h>

#include <gtest/gtest.h>

namespace output_records_test {

namespace {

using CopyBooking::List;
using fvtest::PrintTo;
using OutputRecords::Kind;
using OutputRecords::Outcome;
using OutputRecords::Record;
namespace F = modFileOperations;

constexpr qint32 kAnna = 41;
constexpr qint32 kBernd = 42;
constexpr qint32 kForm = 7;

// The id of a process that has just ended.
qint32 endedProcessId()
{
    QProcess gone;
    gone.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    if (!gone.waitForFinished(5000))
        return 0;
    return QString::fromLatin1(gone.readAllStandardOutput()).trimmed().toInt();
}

FormCounterList listOf(qint32 copies, double lastPrint = 0.0)
{
    FormCounterRecord r;
    r.FormID = kForm;
    r.FormName = QStringLiteral("Formular 7");
    r.PCCount = copies;
    r.TotalBought = copies;
    r.LastPrintDate = lastPrint;
    FormCounterList list;
    list.Version = FormCounterList::CurrentVersion;
    list.Items = {r};
    return list;
}

qint32 copiesIn(const FormCounterList& list)
{
    for (const FormCounterRecord& r : list.Items) {
        if (r.FormID == kForm)
            return r.PCCount;
    }
    return -1;
}

Record sample()
{
    Record r;
    r.Id = 0x123456789abcdefULL;
    r.kind = Kind::Pdf;
    r.list = List::Own;
    r.UserID = kAnna;
    r.FormID = kForm;
    r.ProcessID = 4711;
    r.Used = 1;
    r.Handing = 2;
    r.Started = 46000.25;
    r.BookingStamp = 46000.5;
    r.Target = QStringLiteral("/home/anna/Ausgaben/Mietvertrag Müller.pdf");
    r.TargetSize = 123456;
    r.TargetModified = 1765000000123456789;
    r.TargetInode = 987654;
    return r;
}

class OutputRecordsTest : public fvtest::DataStoreTest {
protected:
    void SetUp() override
    {
        DataStoreTest::SetUp();
        StoreTables::SetFormsStockForTest(listOf(10));
        ASSERT_TRUE(F::SaveFormsData());
        UserRecord anna = UserRecord::empty();
        anna.UserID = kAnna;
        anna.FormCounters = listOf(10);
        UserRecord bernd = UserRecord::empty();
        bernd.UserID = kBernd;
        bernd.FormCounters = listOf(10);
        StoreTables::SetUsersForTest({anna, bernd});
        ASSERT_TRUE(F::SaveUserData(anna, false));
        StoreTables::SetCurrentUserID(kAnna);
        dead = endedProcessId();
        ASSERT_GT(dead, 0);
    }

    // A record left behind by a run that is gone.
    void leave(QList<Record> records) const
    {
        for (Record& r : records)
            r.ProcessID = r.ProcessID == 0 ? dead : r.ProcessID;
        // A file of a line of its own, as another program left it.
        fvtest::writeBytes(OutputRecords::File(), OutputRecords::encode({RecordStore::newLineage(), 1, records, {}}));
    }

    static qint32 copiesOf(List list, qint32 user = kAnna)
    {
        F::LoadFormsData();
        F::LoadUserData();
        if (list == List::Shared)
            return copiesIn(FormsStock());
        for (const UserRecord& u : Users()) {
            if (u.UserID == user)
                return copiesIn(u.FormCounters);
        }
        return -1;
    }

    qint32 dead = 0;
};

TEST_F(OutputRecordsTest, WhatIsWrittenReadsBackTheSame)
{
    OutputRecords::Content read;
    Record second = sample();
    second.kind = Kind::Print;
    second.list = List::Shared;
    second.Target.clear();
    second.owner = ProcessOwner::self();
    second.owner.pid = second.ProcessID;
    second.namedInBooking = true;
    second.BookedAhead = 2;
    second.lost = true;
    ProcessOwner other = second.owner;
    other.host = QStringLiteral("büro-pc-2");
    const OutputRecords::Content written {0x1234567890abcdefULL,
                                          42,
                                          {sample(), second},
                                          {{0x77, other, {SettlementNotes::Decision::GivenBack, SettlementNotes::By::Start}, 1700000000000}}};
    ASSERT_EQ(OutputRecords::decode(OutputRecords::encode(written), read), 0);
    EXPECT_EQ(read, written);
    ASSERT_EQ(OutputRecords::decode(OutputRecords::encode({1, 1, {}, {}}), read), 0);
    EXPECT_TRUE(read.records.isEmpty());
    EXPECT_TRUE(read.settled.isEmpty());
}

TEST_F(OutputRecordsTest, FilesOfTheFormerVersions_Read)
{
    // Version 4: no line of writes after the version, no mark of a record put
    // back after the record, no settled entries at the end; version 3 also no
    // copies booked ahead at the end; version 2 also no owner's computer, boot
    // and start, no named booking after the target; version 1 also no count of
    // paid prints being handed over.
    constexpr int kLineBytes = 8 + 8;
    constexpr int kLostAndSettledBytes = 4 + 2;
    constexpr int kBookedAheadBytes = 4;
    constexpr int kOwnerTailBytes = 4 + 4 + 8 + 4;
    constexpr int kVersionAt = 6;
    constexpr int kLineAt = 6 + 4;
    constexpr int kHandingAt = 6 + 4 + 4 + 8 + 6 * 4;
    for (const qint32 version : {1, 2, 3, 4}) {
        Record old = sample();
        if (version == 1)
            old.Handing = 0;
        if (version < 4)
            old.BookedAhead = 0;
        QByteArray bytes = OutputRecords::encode({1, 1, {old}, {}});
        bytes.chop(20 + kLostAndSettledBytes + (version < 4 ? kBookedAheadBytes : 0) + (version < 3 ? kOwnerTailBytes : 0));
        bytes.remove(kLineAt, kLineBytes);
        bytes[kVersionAt] = char(version);
        if (version == 1)
            bytes.remove(kHandingAt, 4);
        bytes += QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);

        OutputRecords::Content read;
        ASSERT_EQ(OutputRecords::decode(bytes, read), 0) << version;
        EXPECT_EQ(read.records, QList<Record> {old}) << version;
        EXPECT_EQ(read.lineage, 0u) << "no line of writes: a store made anew from it";
        EXPECT_TRUE(read.settled.isEmpty());
        if (version < 4) {
            EXPECT_EQ(read.records.value(0).BookedAhead, 0) << "booked once it was out, as its run booked it";
        }
        if (version < 3) {
            EXPECT_FALSE(read.records.value(0).namedInBooking) << "judged by the dates, as its run booked it";
        }
    }
}

struct DamageCase {
    const char* name;
    std::function<void(QByteArray&)> damage;
};

const DamageCase kDamages[] = {
    {"OneByteChanged", [](QByteArray& b) { b[12] = char(b.at(12) ^ 0x01); }},
    {"CutShort", [](QByteArray& b) { b.chop(5); }},
    {"ByteAppended", [](QByteArray& b) { b.append('\0'); }},
    {"Empty", [](QByteArray& b) { b.clear(); }},
    {"OtherFormat", [](QByteArray& b) { b.replace(0, 6, "FVXXXX"); }},
};

class DamagedRecords : public OutputRecordsTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedRecords, AreKeptBesideReportedAndNeverUsedNorWrittenOver)
{
    QByteArray bytes = OutputRecords::encode({1, 1, {sample()}, {}});
    GetParam().damage(bytes);
    fvtest::writeBytes(OutputRecords::File(), bytes);

    EXPECT_TRUE(OutputRecords::Load().isEmpty());
    EXPECT_EQ(fvtest::readBytes(OutputRecords::File() + fvtest::kKeptSuffix), bytes);
    EXPECT_FALSE(QFileInfo::exists(OutputRecords::File()));
    ASSERT_EQ(prompt().shown().size(), 1);
    EXPECT_TRUE(prompt().texts().at(0).contains(QStringLiteral("laufenden Ausgaben")));
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedRecords, ::testing::ValuesIn(kDamages), fvtest::CaseName {});

TEST_F(OutputRecordsTest, ADamagedFileKeepsTheRecordsThisProgramKnowsOfRunsStillGoing)
{
    // Another program's print in flight (its process runs), as this program
    // read the file.
    Record theirs = sample();
    theirs.Id = 0x7171;
    theirs.ProcessID = qint32(::getppid());
    fvtest::writeBytes(OutputRecords::File(), OutputRecords::encode({1, 1, {theirs}, {}}));
    ASSERT_EQ(OutputRecords::Load().size(), 1);
    // The file is damaged meanwhile; this program's next output keeps both.
    fvtest::writeBytes(OutputRecords::File(), "kaputt");
    Record mine;
    ASSERT_TRUE(OutputRecords::Add(mine));
    QList<quint64> ids;
    for (const Record& r : OutputRecords::Load())
        ids.append(r.Id);
    EXPECT_EQ(ids, (QList<quint64> {theirs.Id, mine.Id}));
    EXPECT_EQ(fvtest::readBytes(OutputRecords::File() + fvtest::kKeptSuffix), QByteArray("kaputt"));
}

TEST_F(OutputRecordsTest, AddUpdateRemove_KeepTheOtherProgramsRecords)
{
    Record other = sample();
    other.ProcessID = 0;
    leave({other});
    Record mine;
    mine.FormID = kForm;
    ASSERT_TRUE(OutputRecords::Add(mine));
    EXPECT_NE(mine.Id, 0u);
    mine.Used = 2;
    ASSERT_TRUE(OutputRecords::Update(mine));
    QList<Record> stored = OutputRecords::Load();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(1), mine);
    ASSERT_TRUE(OutputRecords::Remove(mine.Id));
    stored = OutputRecords::Load();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.at(0).Id, other.Id);
}

TEST_F(OutputRecordsTest, AFullDisk_RefusesTheRecordAndKeepsTheFile)
{
    leave({sample()});
    const QByteArray before = fvtest::readBytes(OutputRecords::File());
    Record mine;
    {
        platform::ScopedWriteFailure full(0);
        EXPECT_FALSE(OutputRecords::Add(mine));
    }
    EXPECT_EQ(fvtest::readBytes(OutputRecords::File()), before);
}

// --- the resolution at the next start ----------------------------------------------------

struct ResolveCase {
    const char* name;
    Kind kind;
    List list;
    qint32 user;
    qint32 used;
    /// The form's last print date in its list against the output's start:
    /// -1 before it, 0 none, 1 the booking's own date.
    int lastPrint;
    enum Target { None, Unchanged, CompletePdf, BrokenPdf } target;
    Outcome outcome;
    qint32 copiesAfter;
    /// Paid prints noted as being handed over to the print system.
    qint32 handing = 0;
};

const ResolveCase kResolveCases[] = {
    {"PrintOfTwoPaidPrintsHanded_BooksTwo", Kind::Print, List::Shared, 0, 2, -1, ResolveCase::None, Outcome::Booked, 8},
    // A printout counts once the print system took it whole: one whose
    // hand-off the run's end cut never came out.
    {"PrintEndedInTheHandOffOfItsFirstPaidPrint_BooksNothing", Kind::Print, List::Own, kAnna, 0, 0,
     ResolveCase::None, Outcome::NothingUsed, 10, 1},
    {"PrintEndedInTheHandOffOfItsSecondPaidPrint_BooksTheFirst", Kind::Print, List::Shared, 0, 1, -1,
     ResolveCase::None, Outcome::Booked, 9, 2},
    {"PrintIntoAFileTakenWholeBeforeItsNote_BooksIt", Kind::Print, List::Own, kAnna, 0, 0, ResolveCase::CompletePdf,
     Outcome::Booked, 9, 1},
    {"PrintIntoAFileCutInTheHandOff_BooksNothing", Kind::Print, List::Own, kAnna, 0, 0, ResolveCase::BrokenPdf,
     Outcome::NothingUsed, 10, 1},
    {"PrintKilledBeforeAnyPrintout_BooksNothing", Kind::Print, List::Shared, 0, 0, 0, ResolveCase::None,
     Outcome::NothingUsed, 10},
    {"PrintWhoseBookingReachedTheList_IsNotBookedTwice", Kind::Print, List::Own, kAnna, 1, 1, ResolveCase::None,
     Outcome::AlreadyBooked, 10},
    {"PrintOfAnotherUsersList_BooksThere", Kind::Print, List::Own, kBernd, 1, 0, ResolveCase::None, Outcome::Booked,
     9},
    {"PdfWrittenWhole_BooksOne", Kind::Pdf, List::Own, kAnna, 1, 0, ResolveCase::CompletePdf, Outcome::Booked, 9},
    {"PdfNotWritten_BooksNothing", Kind::Pdf, List::Own, kAnna, 1, 0, ResolveCase::None, Outcome::NothingUsed, 10},
    {"PdfTargetIsTheOldFile_BooksNothing", Kind::Pdf, List::Shared, 0, 1, 0, ResolveCase::Unchanged,
     Outcome::NothingUsed, 10},
    {"PdfTargetNotACompletePdf_BooksNothing", Kind::Pdf, List::Shared, 0, 1, 0, ResolveCase::BrokenPdf,
     Outcome::NothingUsed, 10},
    {"PdfWhoseBookingReachedTheList_IsNotBookedTwice", Kind::Pdf, List::Shared, 0, 1, 1, ResolveCase::CompletePdf,
     Outcome::AlreadyBooked, 10},
};

class ResolveLeftOver : public OutputRecordsTest, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveLeftOver, BooksWhatTheEvidenceShowsOnceAndDropsTheRecord)
{
    const ResolveCase& c = GetParam();
    const double started = BinaryRecord::toOleDate(fvtest::kStoreNow) - 1.0;
    if (c.lastPrint != 0) {
        const double date = c.lastPrint < 0 ? started - 1.0 : started + 0.5;
        StoreTables::SetCurrentUserID(c.user == 0 ? kAnna : c.user);
        CopyBooking::Book(c.list, kForm, [date](FormCounterRecord& r) { r.LastPrintDate = date; });
        StoreTables::SetCurrentUserID(kAnna);
    }
    Record r;
    r.kind = c.kind;
    r.list = c.list;
    r.UserID = c.user;
    r.FormID = kForm;
    r.Used = c.used;
    r.Handing = c.handing;
    r.Started = started;
    r.BookingStamp = c.lastPrint > 0 ? started + 0.5 : 0.0;
    r.Target = path(QStringLiteral("ausgabe.pdf"));
    if (c.target == ResolveCase::Unchanged)
        fvtest::writeBytes(r.Target, "%PDF alt");
    OutputRecords::NoteTargetBefore(r);
    if (c.target == ResolveCase::CompletePdf || c.target == ResolveCase::BrokenPdf)
        fvtest::writeBytes(r.Target, c.target == ResolveCase::CompletePdf ? "%PDF ganz" : "%PDF halb");
    leave({r});

    QStringList checked;
    const auto done = OutputRecords::ResolveLeftOver([&checked](const QString& file) {
        checked << file;
        return fvtest::readBytes(file) == "%PDF ganz";
    });

    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.at(0).second, c.outcome);
    EXPECT_EQ(copiesOf(c.list, c.user == 0 ? kAnna : c.user), c.copiesAfter);
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
    EXPECT_EQ(CurrentUserID(), kAnna) << "the logged-in user stays";
    EXPECT_FALSE(CopyBooking::HasUnsaved());
}

INSTANTIATE_TEST_SUITE_P(Cases, ResolveLeftOver, ::testing::ValuesIn(kResolveCases), fvtest::CaseName {});

TEST_F(OutputRecordsTest, RecordOfAProgramStillRunning_IsLeftAlone)
{
    QProcess living;
    living.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(living.waitForStarted(5000));
    Record r = sample();
    r.kind = Kind::Print;
    r.list = List::Shared;
    r.ProcessID = qint32(living.processId());
    r.BookingStamp = 0;
    leave({r});

    EXPECT_TRUE(OutputRecords::ResolveLeftOver({}).isEmpty());
    EXPECT_EQ(OutputRecords::Load().size(), 1);
    EXPECT_EQ(copiesOf(List::Shared), 10);
    living.kill();
    living.waitForFinished(5000);
}

// --- the output's own evidence --------------------------------------------------------------

struct OwnEvidenceCase {
    const char* name;
    bool bookingReachedTheList;
    Outcome outcome;
    qint32 copiesAfter; ///< 10 before, 2 paid prints, 1 printed later by another program
};

const OwnEvidenceCase kOwnEvidence[] = {
    {"BookingCut_BooksItDespiteTheLaterPrint", false, Outcome::Booked, 7},
    {"BookingReachedTheList_IsNotBookedTwice", true, Outcome::AlreadyBooked, 7},
};

class OwnEvidence : public OutputRecordsTest, public ::testing::WithParamInterface<OwnEvidenceCase> {};

TEST_P(OwnEvidence, ALaterPrintOfTheFormByAnotherProgramProvesNothing)
{
    const OwnEvidenceCase& c = GetParam();
    Record r;
    r.Id = 0x5150;
    r.kind = Kind::Print;
    r.list = List::Shared;
    r.FormID = kForm;
    r.Used = 2;
    r.Handing = 2;
    r.Started = BinaryRecord::toOleDate(fvtest::kStoreNow) - 0.5;
    r.BookingStamp = r.Started + 0.01;
    r.namedInBooking = true;
    r.owner = ProcessOwner::self();
    r.owner.pid = r.ProcessID = dead;
    if (c.bookingReachedTheList) {
        CopyBooking::Book(List::Shared, kForm, [&r](FormCounterRecord& x) {
            x.PCCount -= 2;
            x.LastPrintDate = r.BookingStamp;
            fvtest::withHeldOutput(r.Id, [&](const OutputRecords::Held& held) { OutputRecords::NameInBooking(x, held); });
        });
    }
    leave({r});
    // Another program prints the same form afterwards and books it.
    CopyBooking::Book(List::Shared, kForm, [&r](FormCounterRecord& x) {
        x.PCCount -= 1;
        x.LastPrintDate = r.BookingStamp + 0.1;
        fvtest::withHeldOutput(0x7777, [&](const OutputRecords::Held& held) { OutputRecords::NameInBooking(x, held); });
    });

    const auto done = OutputRecords::ResolveLeftOver({});
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.at(0).second, c.outcome);
    EXPECT_EQ(copiesOf(List::Shared), c.copiesAfter);
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnEvidence, ::testing::ValuesIn(kOwnEvidence), fvtest::CaseName {});

TEST_F(OutputRecordsTest, ARecordKeptThroughManyLaterOutputsIsStillFoundBooked)
{
    // A print whose booking reached the list; its record could not be removed.
    Record kept;
    kept.Id = 0x5152;
    kept.kind = Kind::Print;
    kept.list = List::Shared;
    kept.FormID = kForm;
    kept.Used = 1;
    kept.Started = BinaryRecord::toOleDate(fvtest::kStoreNow) - 0.5;
    kept.namedInBooking = true;
    kept.owner = ProcessOwner::self();
    kept.owner.pid = kept.ProcessID = dead;
    leave({kept});
    CopyBooking::Book(List::Shared, kForm, [&kept](FormCounterRecord& x) {
        x.PCCount -= 1;
        fvtest::withHeldOutput(kept.Id, [&](const OutputRecords::Held& held) { OutputRecords::NameInBooking(x, held); });
    });
    // Forty more outputs of the form, each booked and its record gone.
    for (quint64 id = 0x6000; id < 0x6000 + 40; ++id) {
        CopyBooking::Book(List::Shared, kForm, [id](FormCounterRecord& x) {
            x.PCCount += 0;
            fvtest::withHeldOutput(id, [&](const OutputRecords::Held& held) { OutputRecords::NameInBooking(x, held); });
        });
    }
    ASSERT_FALSE(CopyBooking::HasUnsaved());
    const auto done = OutputRecords::ResolveLeftOver({});
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.at(0).second, Outcome::AlreadyBooked);
    EXPECT_EQ(copiesOf(List::Shared), 9) << "booked once";
    // A booking is remembered where it was made, whether or not a record
    // still names it: an older copy of the store may bring one back.
    for (const FormCounterRecord& r : std::as_const(FormsStock().Items)) {
        if (r.FormID == kForm) {
            EXPECT_TRUE(OutputEvidence::names(r.ReservedText3, 0x6000));
            EXPECT_TRUE(OutputEvidence::names(r.ReservedText3, 0x6000 + 39));
        }
    }
}

// --- the names a form's record keeps --------------------------------------------------------

/// An output's id made at |ms| (ms since 1970).
quint64 outputMadeAt(qint64 ms)
{
    return quint64(ms) << 16 | 0x77;
}

struct NamesCase {
    const char* name;
    /// Outputs named one after another, each made a second after the one before.
    int named;
    /// The one asked about, counted from the first (0); past `named`: one made
    /// later and never named.
    int asked;
    bool stillNamed;
    /// Whether its absence proves it was never named.
    bool absenceProves;
};

class KeptNames : public ::testing::TestWithParam<NamesCase> {};

// Bounded by count, newest kept: a name goes only when later names of the
// form push it out, and then no absence made before it proves anything.
TEST_P(KeptNames, StayUntilLaterNamesPushThemOut)
{
    const NamesCase& c = GetParam();
    constexpr qint64 kFirstMs = 1'767'225'600'000;
    QString text;
    for (int i = 0; i < c.named; ++i)
        text = OutputEvidence::withOutput(text, outputMadeAt(kFirstMs + i * 1000));
    const quint64 asked = outputMadeAt(kFirstMs + c.asked * 1000);
    EXPECT_EQ(OutputEvidence::names(text, asked), c.stillNamed);
    EXPECT_EQ(OutputEvidence::absenceProves(text, asked), c.absenceProves);
    // A naming by another program of the data folder keeps the bound and
    // what the pushing out said.
    const QString other = OutputEvidence::withOutput(text, outputMadeAt(kFirstMs + 500'000));
    const QString mine = OutputEvidence::withOutput(text, outputMadeAt(kFirstMs + 600'000));
    const QString both = OutputEvidence::merged(text, mine, other);
    EXPECT_TRUE(OutputEvidence::names(both, outputMadeAt(kFirstMs + 500'000)));
    EXPECT_TRUE(OutputEvidence::names(both, outputMadeAt(kFirstMs + 600'000)));
    if (!c.stillNamed && !c.absenceProves) {
        EXPECT_FALSE(OutputEvidence::absenceProves(both, asked));
    }
}

const NamesCase kNamesCases[] = {
    {"OneNamed_IsNamed", 1, 0, true, false},
    {"ManyLaterNamesWithinTheBound_KeepTheFirst", OutputEvidence::kMostNamed, 0, true, false},
    {"OneMoreThanTheBound_PushesTheFirstOut", OutputEvidence::kMostNamed + 1, 0, false, false},
    {"PushedOut_TheOneAfterItStays", OutputEvidence::kMostNamed + 1, 1, true, false},
    {"NeverNamedAndMadeAfterAllPushedOut_AbsenceProves", OutputEvidence::kMostNamed + 1,
     OutputEvidence::kMostNamed + 5, false, true},
    {"NeverNamedInAShortList_AbsenceProves", 3, 7, false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeptNames, ::testing::ValuesIn(kNamesCases), fvtest::CaseName {});

// A program before the bound reads the text's ids and no more: the mark of
// what went is no id to it.
TEST(KeptNamesText, ReadsForAProgramBeforeTheBoundAsItsIdsAlone)
{
    QString text;
    for (int i = 0; i <= OutputEvidence::kMostNamed; ++i)
        text = OutputEvidence::withOutput(text, outputMadeAt(1'767'225'600'000 + i));
    ASSERT_TRUE(text.startsWith(QStringLiteral("FVA:")));
    const QStringList parts = text.mid(4).split(QLatin1Char(','));
    qsizetype ids = 0;
    for (const QString& part : parts) {
        bool ok = false;
        part.toULongLong(&ok, 16);
        ids += ok ? 1 : 0;
    }
    EXPECT_EQ(ids, OutputEvidence::kMostNamed);
    EXPECT_EQ(parts.size(), OutputEvidence::kMostNamed + 1);
}

// --- outputs booked before they went out --------------------------------------------------

struct AheadCase {
    const char* name;
    Kind kind;
    qint32 bookedAhead;
    /// What reached the list: nothing, the booking ahead, or also its settlement.
    enum Reached {
        Nothing,
        BookingAhead,
        Settlement,
    } reached;
    qint32 used;
    qint32 handing;
    bool pdfWritten;
    Outcome outcome;
    qint32 copiesAfter; ///< 10 before the output
};

const AheadCase kAheadCases[] = {
    {"PrintOfTwoBothOut_KeepsTheBooking", Kind::Print, 2, AheadCase::BookingAhead, 2, 2, false, Outcome::AlreadyBooked, 8},
    {"PrintOfTwoOneOut_GivesOneBack", Kind::Print, 2, AheadCase::BookingAhead, 1, 1, false, Outcome::GivenBack, 9},
    {"PrintOfTwoNoneOut_GivesBothBack", Kind::Print, 2, AheadCase::BookingAhead, 0, 0, false, Outcome::GivenBack, 10},
    {"PrintIntoAFileTakenWholeBeforeItsNote_KeepsIt", Kind::Print, 1, AheadCase::BookingAhead, 0, 1, true,
     Outcome::AlreadyBooked, 9},
    {"PdfWritten_KeepsTheBooking", Kind::Pdf, 1, AheadCase::BookingAhead, 0, 0, true, Outcome::AlreadyBooked, 9},
    {"PdfNotWritten_GivesItBack", Kind::Pdf, 1, AheadCase::BookingAhead, 0, 0, false, Outcome::GivenBack, 10},
    // The booking back reached the list before the run ended: never twice.
    {"SettlementReachedTheList_GivesNothingMore", Kind::Print, 2, AheadCase::Settlement, 1, 1, false,
     Outcome::AlreadyBooked, 9},
    // Ended before its booking ahead reached the list: nothing went out.
    {"BookingAheadNeverReachedTheList_BooksNothing", Kind::Pdf, 1, AheadCase::Nothing, 0, 0, false,
     Outcome::NothingUsed, 10},
};

class OutputBookedAhead : public OutputRecordsTest, public ::testing::WithParamInterface<AheadCase> {};

TEST_P(OutputBookedAhead, TheNextStartGivesBackWhatDidNotComeOutOnce)
{
    const AheadCase& c = GetParam();
    Record r;
    r.Id = 0x5151;
    r.kind = c.kind;
    r.list = List::Shared;
    r.FormID = kForm;
    r.BookedAhead = c.bookedAhead;
    r.Used = c.used;
    r.Handing = c.handing;
    r.Started = BinaryRecord::toOleDate(fvtest::kStoreNow) - 0.5;
    r.BookingStamp = r.Started;
    r.namedInBooking = true;
    r.owner = ProcessOwner::self();
    r.owner.pid = r.ProcessID = dead;
    r.Target = path(QStringLiteral("ausgabe.pdf"));
    OutputRecords::NoteTargetBefore(r);
    if (c.pdfWritten)
        fvtest::writeBytes(r.Target, "%PDF ganz");
    if (c.reached != AheadCase::Nothing) {
        CopyBooking::Book(List::Shared, kForm, [&r](FormCounterRecord& x) {
            x.PCCount -= r.BookedAhead;
            fvtest::withHeldOutput(r.Id, [&](const OutputRecords::Held& held) { OutputRecords::NameInBooking(x, held); });
        });
    }
    if (c.reached == AheadCase::Settlement) {
        CopyBooking::Book(List::Shared, kForm, [&r](FormCounterRecord& x) {
            x.PCCount += r.BookedAhead - r.Used;
            fvtest::withHeldOutput(r.Id, [&](const OutputRecords::Held& held) { OutputRecords::NameSettled(x, held); });
        });
    }
    leave({r});

    const auto pdfComplete = [](const QString& file) { return fvtest::readBytes(file) == "%PDF ganz"; };
    auto done = OutputRecords::ResolveLeftOver(pdfComplete);
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.at(0).second, c.outcome);
    EXPECT_EQ(copiesOf(List::Shared), c.copiesAfter);
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
    // The same record once more (a second program that read it before it
    // went): the list names the settlement now, nothing is given twice.
    leave({r});
    done = OutputRecords::ResolveLeftOver(pdfComplete);
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(copiesOf(List::Shared), c.copiesAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputBookedAhead, ::testing::ValuesIn(kAheadCases), fvtest::CaseName {});

// --- a run acts only while its record stands -------------------------------------------

// This run's print of 2 paid prints, booked ahead in the stock (10 → 8).
Record printBookedAhead()
{
    Record mine;
    mine.kind = Kind::Print;
    mine.list = List::Shared;
    mine.FormID = kForm;
    EXPECT_TRUE(OutputRecords::Add(mine));
    mine.BookedAhead = 2;
    mine.BookingStamp = mine.Started;
    EXPECT_TRUE(OutputRecords::Update(mine));
    EXPECT_TRUE(CopyBooking::Book(List::Shared, kForm, [id = mine.Id](FormCounterRecord& x) {
                    x.PCCount -= 2;
                    fvtest::withHeldOutput(id, [&](const OutputRecords::Held& held) { OutputRecords::NameInBooking(x, held); });
                }).saved);
    return mine;
}

// Another computer's start that took this run for gone (stopped, its
// heartbeat silent) resolves its record: nothing came out, both go back.
void resolvedByAnotherComputer()
{
    ProcessOwner there = ProcessOwner::self();
    there.computer = QByteArray(ProcessOwner::IdBytes, 'x');
    there.host = QStringLiteral("buero-pc-2");
    const fvtest::ScopedIdentity otherStart(there);
    const fvtest::ScopedStaleness silent(0);
    const auto done = OutputRecords::ResolveLeftOver({});
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.at(0).second, Outcome::GivenBack);
}

bool onFile(quint64 id)
{
    for (const Record& r : OutputRecords::Load()) {
        if (r.Id == id)
            return true;
    }
    return false;
}

struct StandCase {
    const char* name;
    enum Meanwhile {
        Nothing,
        ResolvedElsewhere,     ///< another computer's start gave both back and dropped the record
        Damaged,               ///< the file damaged: this run's next note finds it so
        KeptBeside,            ///< damaged and moved aside by another start
        ResolvedThenKeptBeside ///< resolved first, then the file moved aside
    } meanwhile;
    bool noted; ///< Update (the note before the next printout) reports it written
    OutputRecords::Standing standing;
    bool onFileAfter;
    qint32 stockAfter; ///< 8 with the booking ahead, 10 given back
};

const StandCase kStandCases[] = {
    {"NothingHappened_Stands", StandCase::Nothing, true, OutputRecords::Standing::Stands, true, 8},
    {"ResolvedByAnotherComputer_IsNotWrittenAndStopsTheRun", StandCase::ResolvedElsewhere, false,
     OutputRecords::Standing::SettledElsewhere, false, 10},
    // Whether another program settled it went with the file: back on file,
    // undecided, as the run knows it now; nothing more goes out or back.
    {"FileDamaged_TheLiveRecordIsPutBackUndecided", StandCase::Damaged, false, OutputRecords::Standing::Undecided,
     true, 8},
    {"FileKeptBesideByAnotherStart_TheLiveRecordIsPutBackUndecided", StandCase::KeptBeside, false,
     OutputRecords::Standing::Undecided, true, 8},
    {"ResolvedThenFileKeptBeside_ItsSettlementKeepsItOff", StandCase::ResolvedThenKeptBeside, false,
     OutputRecords::Standing::SettledElsewhere, false, 10},
};

class OwnRecord : public OutputRecordsTest, public ::testing::WithParamInterface<StandCase> {};

TEST_P(OwnRecord, IsWrittenAndConfirmedOnlyWhileItStands)
{
    const StandCase& c = GetParam();
    Record mine = printBookedAhead();
    if (c.meanwhile == StandCase::ResolvedElsewhere || c.meanwhile == StandCase::ResolvedThenKeptBeside)
        resolvedByAnotherComputer();
    if (c.meanwhile == StandCase::Damaged || c.meanwhile == StandCase::KeptBeside)
        fvtest::writeBytes(OutputRecords::File(), "kaputt");
    if (c.meanwhile == StandCase::KeptBeside || c.meanwhile == StandCase::ResolvedThenKeptBeside) {
        ASSERT_TRUE(QFile::rename(OutputRecords::File(), OutputRecords::File() + fvtest::kKeptSuffix));
    }

    // The note before the next printout.
    mine.Used = 1;
    OutputRecords::Standing standing = OutputRecords::Standing::Unknown;
    EXPECT_EQ(OutputRecords::Update(mine, &standing), c.noted);
    EXPECT_EQ(standing, c.standing);
    EXPECT_EQ(onFile(mine.Id), c.onFileAfter) << "a live record never leaves the file by a note";
    EXPECT_EQ(OutputRecords::Confirm(mine), c.standing);
    EXPECT_EQ(copiesOf(List::Shared), c.stockAfter);
    for (const Record& r : OutputRecords::Load()) {
        if (r.Id == mine.Id) {
            EXPECT_EQ(r.lost, c.standing == OutputRecords::Standing::Undecided);
            EXPECT_EQ(r.Used, 1) << "as the run knows it now";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnRecord, ::testing::ValuesIn(kStandCases), fvtest::CaseName {});

struct GiveBackCase {
    const char* name;
    enum Before {
        Nothing,
        ResolvedElsewhere, ///< another computer's start gave both back first
        SettlementOnly,    ///< the settlement reached the list, the record's removal did not
    } before;
    OutputRecords::GiveBackResult result;
    bool onFileAfter;
};

const GiveBackCase kGiveBackCases[] = {
    {"NothingBefore_GivesBothBack", GiveBackCase::Nothing, OutputRecords::GiveBackResult::Done, false},
    {"ResolvedElsewhereFirst_GivesNothingMore", GiveBackCase::ResolvedElsewhere,
     OutputRecords::GiveBackResult::SettledElsewhere, false},
    {"SettlementAlreadyInTheList_GivesNothingMoreAndDropsTheRecord", GiveBackCase::SettlementOnly,
     OutputRecords::GiveBackResult::Done, false},
};

class GiveBack : public OutputRecordsTest, public ::testing::WithParamInterface<GiveBackCase> {};

TEST_P(GiveBack, HappensOnceWhoeverGivesBackFirst)
{
    const GiveBackCase& c = GetParam();
    const Record mine = printBookedAhead();
    if (c.before == GiveBackCase::ResolvedElsewhere)
        resolvedByAnotherComputer();
    if (c.before == GiveBackCase::SettlementOnly) {
        ASSERT_TRUE(CopyBooking::Book(List::Shared, kForm, [id = mine.Id](FormCounterRecord& x) {
                        x.PCCount += 2;
                        fvtest::withHeldOutput(id, [&](const OutputRecords::Held& held) { OutputRecords::NameSettled(x, held); });
                    }).saved);
    }
    EXPECT_EQ(OutputRecords::GiveBack(mine, 2), c.result);
    EXPECT_EQ(copiesOf(List::Shared), 10) << "both back, once";
    EXPECT_EQ(onFile(mine.Id), c.onFileAfter);
    EXPECT_TRUE(OutputRecords::ResolveLeftOver({}).isEmpty()) << "nothing left for the next start";
    EXPECT_EQ(copiesOf(List::Shared), 10);
}

INSTANTIATE_TEST_SUITE_P(Cases, GiveBack, ::testing::ValuesIn(kGiveBackCases), fvtest::CaseName {});

// What did not come out of an output goes back to the list of the user who
// made it, whoever is logged in by now; the logged-in user stays who they are
// all the way through, also while the give-back waits for another program's
// lock (where the window is told of the wait and reads the current user).
TEST_F(OutputRecordsTest, AGiveBackAfterAnotherUserLoggedIn_ReachesTheMakersList)
{
    // Bernd's print booked two ahead; one came out, then Anna logged in.
    Record r;
    r.kind = Kind::Print;
    r.list = List::Own;
    r.UserID = kBernd;
    r.FormID = kForm;
    ASSERT_TRUE(OutputRecords::Add(r));
    r.BookedAhead = 2;
    r.BookingStamp = r.Started;
    ASSERT_TRUE(OutputRecords::Update(r));
    StoreTables::SetCurrentUserID(kBernd);
    ASSERT_TRUE(CopyBooking::Book(List::Own, kForm, [id = r.Id](FormCounterRecord& x) {
                    x.PCCount -= 2;
                    fvtest::withHeldOutput(id, [&](const OutputRecords::Held& held) { OutputRecords::NameInBooking(x, held); });
                }).saved);
    StoreTables::SetCurrentUserID(kAnna);

    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FV_STORE_FILE_KEY"), fvtest::kStoreFileKey);
    env.insert(QStringLiteral("FV_STORE_PASSWORD_KEY"), fvtest::kStorePasswordKey);
    holder.setProcessEnvironment(env);
    holder.start(QStringLiteral(FV_STORE_CHILD), {QStringLiteral("hold"), F::UsersFile()});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_TRUE(holder.readAllStandardOutput().contains("gesperrt"));
    // The holder ends as the wait begins; who is logged in is looked at as
    // the wait begins and ends.
    struct EndsTheHolder final : StoreLock::Waiting {
        QProcess& holder;
        QList<qint32> seen;
        explicit EndsTheHolder(QProcess& p)
            : holder(p)
        {
        }
        void begins(const QString&, int) override
        {
            seen << CurrentUserID();
            holder.kill();
            holder.waitForFinished(5000);
        }
        bool pass(int ms) override
        {
            QThread::msleep(ulong(ms));
            return true;
        }
        void ends() override { seen << CurrentUserID(); }
    } waiting(holder);
    StoreLock::setWaiting(&waiting);
    const OutputRecords::GiveBackResult result = OutputRecords::GiveBack(r, 1);
    StoreLock::setWaiting(nullptr);
    const QList<qint32> seen = waiting.seen;
    holder.kill();
    holder.waitForFinished(5000);

    EXPECT_EQ(result, OutputRecords::GiveBackResult::Done);
    EXPECT_EQ(seen, QList<qint32>({kAnna, kAnna})) << "the logged-in user changed during the give-back";
    EXPECT_EQ(CurrentUserID(), kAnna);
    EXPECT_EQ(copiesOf(List::Own, kBernd), 9) << "the printout not made goes back to Bernd";
    EXPECT_EQ(copiesOf(List::Own, kAnna), 10) << "nothing given to Anna";
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
}

TEST_F(OutputRecordsTest, ARewriteOverALostFileNeverBringsBackARecordSettledSince)
{
    // A print of a run that is gone, as this program read the file ...
    Record theirs = sample();
    theirs.Id = 0x6161;
    theirs.ProcessID = 0;
    theirs.list = List::Shared;
    theirs.kind = Kind::Print;
    theirs.namedInBooking = true;
    theirs.BookedAhead = 2;
    theirs.Used = 0;
    theirs.Target.clear();
    leave({theirs});
    ASSERT_EQ(OutputRecords::Load().size(), 1);
    // ... settled by another start (the file written without it), then the
    // file damaged before this program read it again.
    fvtest::writeBytes(OutputRecords::File(), OutputRecords::encode({1, 1, {}, {}}));
    fvtest::writeBytes(OutputRecords::File(), "kaputt");
    Record mine;
    mine.FormID = kForm;
    ASSERT_TRUE(OutputRecords::Add(mine));
    QList<quint64> ids;
    for (const Record& r : OutputRecords::Load())
        ids.append(r.Id);
    EXPECT_EQ(ids, QList<quint64> {mine.Id}) << "the settled record stays settled";
}

struct OtherComputerCase {
    const char* name;
    double daysAgo;         ///< when the output began, by the other computer's clock
    qint64 storeSilentSecs; ///< how long the outputs' file has not been written, by the folder's clock
    bool resolved;
};

// A run of a program that kept no heartbeat: judged by its record's silence
// on the folder's clock, never by the other computer's clock.
const OtherComputerCase kOtherComputer[] = {
    {"PrintRunningThere_IsLeftToIt", 1.0 / 24, 3600, false},
    {"StoreSilentForADay_IsResolvedHere", 25.0 / 24, 25 * 3600, true},
    {"ItsClockADayBehind_StoreWrittenAnHourAgo_IsLeftToIt", 25.0 / 24, 3600, false},
};

class OtherComputer : public OutputRecordsTest, public ::testing::WithParamInterface<OtherComputerCase> {};

// Its process number means nothing on this computer.
TEST_P(OtherComputer, ItsRecordIsLeftToItUntilItIsStale)
{
    Record r;
    r.Id = 0x6160;
    r.kind = Kind::Print;
    r.list = List::Shared;
    r.FormID = kForm;
    r.Used = 1;
    r.Started = BinaryRecord::toOleDate(fvtest::kStoreNow) - GetParam().daysAgo;
    r.namedInBooking = true;
    r.owner.computer = QByteArrayLiteral("ein-anderer-rechner");
    r.owner.boot = "0f0e0d0c";
    r.owner.pid = r.ProcessID = dead;
    leave({r});
    ASSERT_TRUE(fvtest::setFileAge(OutputRecords::File(), GetParam().storeSilentSecs));

    const auto done = OutputRecords::ResolveLeftOver({});
    EXPECT_EQ(done.size(), GetParam().resolved ? 1 : 0);
    EXPECT_EQ(copiesOf(List::Shared), GetParam().resolved ? 9 : 10);
    EXPECT_EQ(OutputRecords::Load().size(), GetParam().resolved ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, OtherComputer, ::testing::ValuesIn(kOtherComputer), fvtest::CaseName {});

// The list a left-over output books into does not read at the start (another
// user's file on a shared folder, a key that does not fit): judged against
// the empty table it would go, and its copy would be free once the file
// reads again.
class UnreadListAtTheStart : public OutputRecordsTest, public ::testing::WithParamInterface<List> {};

TEST_P(UnreadListAtTheStart, KeepsTheRecordUntilTheListReads)
{
    Record r;
    r.Id = 0x7170;
    r.kind = Kind::Print;
    r.list = GetParam();
    r.UserID = kAnna;
    r.FormID = kForm;
    r.Used = 1;
    r.Started = BinaryRecord::toOleDate(fvtest::kStoreNow) - 1.0;
    leave({r});
    const QByteArray records = fvtest::readBytes(OutputRecords::File());

    CopyBooking::Reset();
    StoreTables::SetFormsStockForTest({});
    StoreTables::SetUsersForTest({});
    CipherKeys::setKeys(QStringLiteral("kurz"), fvtest::kStorePasswordKey);
    if (GetParam() == List::Shared)
        EXPECT_FALSE(F::LoadFormsData());
    else
        F::LoadUserData();
    ASSERT_FALSE(CopyBooking::KnownFromFile(GetParam()));
    const auto left = OutputRecords::ResolveLeftOver({});
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.at(0).second, Outcome::NotBookedYet);
    EXPECT_EQ(fvtest::readBytes(OutputRecords::File()), records) << "the record went with its list unread";

    // The list reads again: the printout is booked, once.
    CipherKeys::setKeys(fvtest::kStoreFileKey, fvtest::kStorePasswordKey);
    F::LoadUserData();
    ASSERT_TRUE(F::LoadFormsData());
    const auto done = OutputRecords::ResolveLeftOver({});
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.at(0).second, Outcome::Booked);
    EXPECT_EQ(copiesOf(GetParam()), 9);
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Lists, UnreadListAtTheStart, ::testing::Values(List::Shared, List::Own),
                         [](const ::testing::TestParamInfo<List>& i) {
                             return std::string(i.param == List::Shared ? "Stock" : "Own");
                         });

TEST_F(OutputRecordsTest, ABookingTheDiskRefusesAtTheStart_KeepsTheRecordAndIsNeverBookedTwice)
{
    Record r;
    r.kind = Kind::Print;
    r.list = List::Shared;
    r.FormID = kForm;
    r.Used = 1;
    r.Started = BinaryRecord::toOleDate(fvtest::kStoreNow) - 1.0;
    leave({r});
    {
        platform::ScopedWriteFailure full(0);
        const auto done = OutputRecords::ResolveLeftOver({});
        ASSERT_EQ(done.size(), 1);
        EXPECT_EQ(done.at(0).second, Outcome::NotBookedYet);
    }
    EXPECT_EQ(OutputRecords::Load().size(), 1) << "kept for the next start";

    // Space again: the unsaved booking reaches the file at the closing...
    ASSERT_TRUE(CopyBooking::SaveUnsaved());
    // ...so the next start finds it booked.
    CopyBooking::Reset();
    const auto done = OutputRecords::ResolveLeftOver({});
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.at(0).second, Outcome::AlreadyBooked);
    EXPECT_EQ(copiesOf(List::Shared), 9);
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
}

} // namespace

} // namespace output_records_test
