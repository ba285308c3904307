// Who owns a record in a shared store, and when another program may take it
// over: by the owner's heartbeat on the folder's file system, never by the
// clock of the computer that wrote the record nor by a copied machine id.
#include "DataStoreFixture.h"

#include "datastore/FileErrors.h"
#include "datastore/FileHeartbeat.h"
#include "datastore/OutputRecords.h"
#include "datastore/ProcessOwner.h"
#include "datastore/SettlementNotes.h"
#include "datastore/TransferRecords.h"
#include "platform/FolderSweep.h"
#include "support/CasePrinter.h"
#include "support/FileAge.h"
#include "support/HeldForTests.h"
#include "support/StoreSeams.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace process_owner_test {

namespace {

using fvtest::PrintTo;
namespace F = modFileOperations;

constexpr qint32 kAnna = 41;
constexpr qint32 kForm = 7;
const QByteArray kOtherMachine = "0123456789abcdef0123456789abcdef";
const QByteArray kOtherBoot = "fedcba9876543210fedcba9876543210";

class ProcessOwnerTest : public fvtest::DataStoreTest {};

// --- the owner as the stores keep it -------------------------------------------------------

struct FieldsCase {
    const char* name;
    ProcessOwner (*owner)();
};

const FieldsCase kFields[] = {
    {"ThisRun", [] { return ProcessOwner::self(); }},
    {"HostWithUmlauts",
     [] {
         ProcessOwner o = ProcessOwner::self();
         o.host = QStringLiteral("büro-pc-ä");
         return o;
     }},
    {"BootStartUnknown",
     [] {
         ProcessOwner o = ProcessOwner::self();
         o.bootTime = -1;
         return o;
     }},
};

class OwnerFields : public ::testing::TestWithParam<FieldsCase> {};

TEST_P(OwnerFields, ReadBackAsWritten)
{
    const ProcessOwner owner = GetParam().owner();
    ProcessOwner read;
    read.pid = owner.pid;
    read.started = owner.started;
    EXPECT_TRUE(read.setFields(owner.computerField(), owner.bootField()));
    EXPECT_EQ(read, owner);
    EXPECT_EQ(read.heartbeatFile(), owner.heartbeatFile()) << "another program finds its heartbeat";
}

INSTANTIATE_TEST_SUITE_P(Owners, OwnerFields, ::testing::ValuesIn(kFields), fvtest::CaseName {});

TEST(OwnerFields, OfARunBeforeNamesAndBootStartsWereKept_ReadAsIdsAlone)
{
    ProcessOwner read;
    EXPECT_TRUE(read.setFields(QByteArray(16, 'm'), QByteArray(16, 'b')));
    EXPECT_EQ(read.computer, QByteArray(16, 'm'));
    EXPECT_TRUE(read.host.isEmpty());
    EXPECT_EQ(read.boot, QByteArray(16, 'b'));
    EXPECT_EQ(read.bootTime, 0) << "a run that kept no heartbeat";
    EXPECT_EQ(read.bootField(), QByteArray(16, 'b')) << "written back as it was";
}

// Fields no program writes: read as text they would be written back as other
// bytes, and the owner's heartbeat would be looked for under another name.
struct ForeignFieldsCase {
    const char* name;
    QByteArray host;
    QByteArray boot;
};

QByteArray littleEndian(qsizetype value, int bytes)
{
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b.append(char((quint64(value) >> (8 * i)) & 0xff));
    return b;
}

QByteArray bootWithStart(qint64 start)
{
    QByteArray b(16, 'b');
    for (int i = 7; i >= 0; --i)
        b.append(char((quint64(start) >> (8 * i)) & 0xff));
    return b;
}

const ForeignFieldsCase kForeignFields[] = {
    {"HostNotUtf8", QByteArray("b\xfcro-pc"), bootWithStart(1765000000)},
    {"HostOverlongSlash", QByteArray("pc\xc0\xaf"), bootWithStart(1765000000)},
    {"HostLoneSurrogate", QByteArray("pc\xed\xa0\x80"), bootWithStart(1765000000)},
    {"HostCutInACharacter", QByteArray("b\xc3"), bootWithStart(1765000000)},
    {"HostLongerThanAnyWritten", QByteArray(ProcessOwner::MaxHostBytes + 1, 'h'), bootWithStart(1765000000)},
    {"BootStartZeroBesideItsId", QByteArray("pc"), bootWithStart(0)},
};

class ForeignOwnerFields : public ::testing::TestWithParam<ForeignFieldsCase> {};

TEST_P(ForeignOwnerFields, AreRefused)
{
    ProcessOwner read;
    EXPECT_FALSE(read.setFields(QByteArray(16, 'm') + GetParam().host, GetParam().boot));
}

// A record whose fields are refused refuses its store's file: the damaged
// file is kept beside, as for any other damage, and no owner is misjudged.
TEST_P(ForeignOwnerFields, RefuseTheRecordsOfBothStores)
{
    ProcessOwner owner = ProcessOwner::self();
    owner.computer = QByteArray(16, 'm');
    owner.host = QStringLiteral("H");
    owner.boot = QByteArray(16, 'b');
    owner.bootTime = 1765000000;
    const QByteArray computer = owner.computerField();
    const QByteArray boot = owner.bootField();
    const QByteArray foreignComputer = QByteArray(16, 'm') + GetParam().host;

    OutputRecords::Record output;
    output.Id = 5;
    output.kind = OutputRecords::Kind::Pdf;
    output.UserID = kAnna;
    output.FormID = kForm;
    output.ProcessID = 4711;
    output.Used = 1;
    output.owner = owner;
    QByteArray outputBytes = OutputRecords::encode({1, 1, {output}, {}});
    outputBytes.chop(20);
    for (const auto& [was, now] : {std::pair {computer, foreignComputer}, std::pair {boot, GetParam().boot}}) {
        const qsizetype at = outputBytes.indexOf(was);
        ASSERT_GE(at, 4);
        outputBytes.replace(at - 4, 4 + was.size(), littleEndian(now.size(), 4) + now);
    }
    outputBytes += QCryptographicHash::hash(outputBytes, QCryptographicHash::Sha1);
    OutputRecords::Content outputs;
    EXPECT_NE(OutputRecords::decode(outputBytes, outputs), 0);

    TransferRecords::Record transfer;
    transfer.id = 9;
    transfer.Copies = 1;
    transfer.owner = owner;
    QByteArray transferBytes = TransferRecords::encode({1, 1, {transfer}, {}});
    transferBytes.chop(20);
    for (const auto& [was, now] : {std::pair {computer, foreignComputer}, std::pair {boot, GetParam().boot}}) {
        const qsizetype at = transferBytes.indexOf(was);
        ASSERT_GE(at, 2);
        transferBytes.replace(at - 2, 2 + was.size(), littleEndian(now.size(), 2) + now);
    }
    transferBytes += QCryptographicHash::hash(transferBytes, QCryptographicHash::Sha1);
    TransferRecords::Content transfers;
    EXPECT_NE(TransferRecords::decode(transferBytes, transfers), 0);
}

INSTANTIATE_TEST_SUITE_P(Fields, ForeignOwnerFields, ::testing::ValuesIn(kForeignFields), fvtest::CaseName {});

// --- the judgement ----------------------------------------------------------------------------

enum class Who {
    EarlierBoot,   ///< this computer, a boot that began before this one
    LaterBoot,     ///< this computer's identity, a boot that began after this one
    Copy,          ///< a copy of this installation: same machine id, another name
    OtherComputer, ///< another computer
    WithoutBeats,  ///< another computer's run of a program that kept no heartbeat
};

/// What stands at the owner's heartbeat's name, put there by another member
/// of the folder's group.
enum class Beat { File,
                  LinkToAFreshFile,
                  Folder };

struct JudgeCase {
    const char* name;
    Who who;
    qint64 heartbeatAgeSecs; ///< -1: no heartbeat file
    qint64 recordAgeSecs;    ///< by the writer's clock
    bool gone;
    Beat beat = Beat::File;
    /// How long the store holding the record has not been written, by the
    /// folder's clock.
    qint64 storeSilentSecs = 0;
};

// This run began its boot 300 s ago; silent owners are gone after 600 s.
const JudgeCase kJudgements[] = {
    {"EarlierBoot_SilentSinceThisBootBegan_IsGone", Who::EarlierBoot, 400, 0, true},
    {"EarlierBoot_BeatSinceThisBootBegan_RunsElsewhere", Who::EarlierBoot, 60, 0, false},
    {"LaterBoot_Beating_IsLeftToIt", Who::LaterBoot, 400, 0, false},
    {"LaterBoot_Silent_IsGone", Who::LaterBoot, 700, 0, true},
    {"CopiedInstallation_Beating_IsLeftToIt", Who::Copy, 5, 0, false},
    {"CopiedInstallation_Silent_IsGone", Who::Copy, 700, 0, true},
    {"OtherComputer_JustUnderTheStaleness_IsLeftToIt", Who::OtherComputer, 590, 0, false},
    {"OtherComputer_Silent_IsGone", Who::OtherComputer, 610, 0, true},
    {"OtherComputer_ClockADayBehind_Beating_IsLeftToIt", Who::OtherComputer, 1, 25 * 3600, false},
    {"OtherComputer_ClockADayAhead_Silent_IsGone", Who::OtherComputer, 700, -24 * 3600, true},
    {"OtherComputer_HeartbeatFileGone_IsGone", Who::OtherComputer, -1, 0, true},
    // A run that kept no heartbeat: its record's silence on the folder's
    // clock, never the record's time, which is the writing computer's clock.
    {"RunWithoutHeartbeat_AnHourOld_IsLeftToIt", Who::WithoutBeats, -1, 3600, false, Beat::File, 3600},
    {"RunWithoutHeartbeat_StoreSilentForADay_IsGone", Who::WithoutBeats, -1, 25 * 3600, true, Beat::File, 25 * 3600},
    {"RunWithoutHeartbeat_WritersClockTwoDaysBehind_StoreWrittenAnHourAgo_IsLeftToIt", Who::WithoutBeats, -1,
     49 * 3600, false, Beat::File, 3600},
    {"RunWithoutHeartbeat_WritersClockTwoDaysAhead_StoreSilentForADay_IsGone", Who::WithoutBeats, -1, -23 * 3600,
     true, Beat::File, 25 * 3600},
    // Something else at the heartbeat's name is no sign of death: the silence
    // rule runs from the record, whose store was written that long ago.
    {"OtherComputer_HeartbeatALink_RecordFresh_IsLeftToIt", Who::OtherComputer, 0, 0, false, Beat::LinkToAFreshFile, 5},
    {"OtherComputer_HeartbeatAFolder_RecordFresh_IsLeftToIt", Who::OtherComputer, 0, 0, false, Beat::Folder, 5},
    {"OtherComputer_HeartbeatAFolder_RecordsClockADayAhead_IsLeftToIt", Who::OtherComputer, 0, -24 * 3600, false, Beat::Folder, 590},
    {"OtherComputer_HeartbeatALink_RecordSilent_IsGone", Who::OtherComputer, 0, 0, true, Beat::LinkToAFreshFile, 610},
    {"OtherComputer_HeartbeatAFolder_RecordSilent_IsGone", Who::OtherComputer, 0, 0, true, Beat::Folder, 610},
    {"CopiedInstallation_HeartbeatAFolder_RecordsClockADayBehind_IsLeftToIt", Who::Copy, 0, 25 * 3600, false, Beat::Folder, 5},
};

class OwnerJudged : public ProcessOwnerTest, public ::testing::WithParamInterface<JudgeCase> {};

TEST_P(OwnerJudged, ByItsHeartbeatOnTheFolder)
{
    const JudgeCase& c = GetParam();
    ProcessOwner me = ProcessOwner::self();
    me.bootTime = QDateTime::currentSecsSinceEpoch() - 300;
    const fvtest::ScopedIdentity thisRun(me);

    ProcessOwner owner = me;
    owner.pid = 4711;
    owner.started = 815;
    owner.boot = QByteArray::fromHex(kOtherBoot);
    switch (c.who) {
    case Who::EarlierBoot:
        owner.bootTime = me.bootTime - 3600;
        break;
    case Who::LaterBoot:
        owner.bootTime = me.bootTime + 100;
        break;
    case Who::Copy:
        owner.host = QStringLiteral("buero-pc-kopie");
        break;
    case Who::OtherComputer:
        owner.computer = QByteArray::fromHex(kOtherMachine);
        owner.host = QStringLiteral("buero-pc-2");
        break;
    case Who::WithoutBeats:
        owner.computer = QByteArray::fromHex(kOtherMachine);
        owner.host.clear();
        owner.bootTime = 0;
        break;
    }
    if (c.heartbeatAgeSecs >= 0) {
        QDir().mkpath(QFileInfo(owner.heartbeatFile()).absolutePath());
        switch (c.beat) {
        case Beat::File:
            fvtest::writeBytes(owner.heartbeatFile(), "buero-pc-2 4711\n");
            ASSERT_TRUE(fvtest::setFileAge(owner.heartbeatFile(), c.heartbeatAgeSecs));
            break;
        case Beat::LinkToAFreshFile: {
            const QString target = path(QStringLiteral("oft-benutzt.txt"));
            fvtest::writeBytes(target, "x");
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(owner.heartbeatFile()).constData()), 0);
            break;
        }
        case Beat::Folder:
            ASSERT_TRUE(QDir().mkpath(owner.heartbeatFile()));
            break;
        }
    }
    const QString store = path(QStringLiteral("Fvf.syq"));
    fvtest::writeBytes(store, "records");
    ASSERT_TRUE(fvtest::setFileAge(store, c.storeSilentSecs));

    const QDateTime now = platform::now();
    EXPECT_EQ(ownerIsGone(owner, now.addSecs(-c.recordAgeSecs), now, store), c.gone);
    EXPECT_NE(owner.liveness(), ProcessOwner::Liveness::Alive) << "its process number means nothing here";
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnerJudged, ::testing::ValuesIn(kJudgements), fvtest::CaseName {});

TEST_F(ProcessOwnerTest, ARecordWrittenMakesItsOwnersHeartbeatFirstAndKeepsItBeating)
{
    const FileHeartbeat::ScopedInterval often(100);
    OutputRecords::Record r;
    r.FormID = kForm;
    ASSERT_TRUE(OutputRecords::Add(r));
    const QString heartbeat = ProcessOwner::self().heartbeatFile();
    ASSERT_TRUE(QFileInfo::exists(heartbeat));
    ASSERT_TRUE(fvtest::setFileAge(heartbeat, 3600));
    QElapsedTimer waited;
    waited.start();
    while (FileHeartbeat::ageOf(heartbeat).ms.value_or(0) > 10000 && waited.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_LT(FileHeartbeat::ageOf(heartbeat).ms.value_or(-1), 10000);
    EXPECT_GE(FileHeartbeat::ageOf(heartbeat).ms.value_or(-1), 0);
    EXPECT_FALSE(ownerIsGone(ProcessOwner::self(), {}, {}, path(QStringLiteral("Fvf.syq"))));
}

// Nothing may name a run that others could not judge: its record would look
// like one of a run that is gone.
TEST_F(ProcessOwnerTest, WithoutAHeartbeat_NoRecordIsWritten)
{
    fvtest::writeBytes(fvs(QStringLiteral("Programme")), "kein Ordner");
    OutputRecords::Record output;
    output.FormID = kForm;
    EXPECT_FALSE(OutputRecords::Add(output));
    EXPECT_FALSE(QFileInfo::exists(OutputRecords::File()));

    TransferRecords::Record transfer;
    transfer.FormID = kForm;
    transfer.Copies = 1;
    int error = 0;
    EXPECT_FALSE(TransferRecords::Add(transfer, &error));
    EXPECT_EQ(error, FileErrors::PathFileAccess) << "its folder cannot be made";
    EXPECT_FALSE(QFileInfo::exists(TransferRecords::File()));
}

// --- the start's sweeps of folders that anyone of the folder's group may fill ---------------

struct SweptCase {
    const char* name;
    const char* folder; ///< below the stores' folder
    qint64 keepSecs;    ///< how long a file is kept, by the folder's clock
    int (*sweep)();
};

const SweptCase kSwept[] = {
    {"SettlementNotes", "Abgeschlossen", SettlementNotes::kKeepSecs, &SettlementNotes::RemoveOld},
    {"Heartbeats", "Programme", kOtherComputerStaleSecs, &ProcessOwner::removeSilentHeartbeats},
};

class StartSweep : public ProcessOwnerTest, public ::testing::WithParamInterface<SweptCase> {
protected:
    void SetUp() override
    {
        ProcessOwnerTest::SetUp();
        m_folder = fvs(QString::fromLatin1(GetParam().folder));
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }
    QString m_folder;
};

TEST_P(StartSweep, RemovesOnlyFilesOlderThanTheyAreKept)
{
    const SweptCase& c = GetParam();
    const QString old = m_folder + QStringLiteral("/alt");
    const QString young = m_folder + QStringLiteral("/jung");
    const QString oldFolder = m_folder + QStringLiteral("/ordner");
    const QString oldLink = m_folder + QStringLiteral("/verweis");
    fvtest::writeBytes(old, "x");
    fvtest::writeBytes(young, "x");
    ASSERT_TRUE(QDir().mkpath(oldFolder));
    ASSERT_EQ(::symlink("alt", QFile::encodeName(oldLink).constData()), 0);
    ASSERT_TRUE(fvtest::setFileAge(old, c.keepSecs + 3600));
    ASSERT_TRUE(fvtest::setFileAge(young, c.keepSecs - 3600));
    ASSERT_TRUE(fvtest::setFileAge(oldFolder, c.keepSecs + 3600));

    EXPECT_EQ(c.sweep(), 1);
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(young));
    EXPECT_TRUE(QFileInfo(oldFolder).isDir());
    EXPECT_TRUE(QFileInfo(oldLink).isSymLink());
    EXPECT_EQ(QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 3)
        << "no probe of the folder's time is left";
}

// Files another user of the group makes, one inotify event each.
class Creations {
public:
    explicit Creations(const QString& folder)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE);
    }
    ~Creations() { ::close(m_fd); }
    Creations(const Creations&) = delete;
    Creations& operator=(const Creations&) = delete;
    bool watching() const { return m_fd >= 0; }
    /// The files made since the last call; INT_MAX when more than the queue holds.
    int made()
    {
        int count = 0;
        alignas(struct inotify_event) char buffer[64 * 1024];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(at);
                if (event->mask & IN_Q_OVERFLOW)
                    return std::numeric_limits<int>::max();
                ++count;
                at += sizeof(struct inotify_event) + event->len;
            }
        }
        return count;
    }

private:
    int m_fd;
};

constexpr int kFilled = 200000;

// Another user of the group fills the folder with 200,000 empty files, all
// old enough to go. Each start looks at a bounded number of entries, judged
// against one time of the folder's clock (one probe file for the sweep, not
// one per entry), and the next start goes on with the rest.
TEST_P(StartSweep, OfAFolderFilledByAnotherUser_LooksAtABoundedNumberAgainstOneProbe)
{
    const SweptCase& c = GetParam();
    {
        const int folder = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        const std::optional<qint64> now = FileHeartbeat::fileSystemNowMs(m_folder + QStringLiteral("/x"));
        ASSERT_TRUE(now);
        const time_t old = time_t(*now / 1000 - c.keepSecs - 3600);
        const struct timespec times[2] = {{old, 0}, {old, 0}};
        for (int i = 0; i < kFilled; ++i) {
            const int fd = ::openat(folder, QByteArray::number(i, 16).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::futimens(fd, times), 0);
            ::close(fd);
        }
        ::close(folder);
    }
    Creations creations(m_folder);
    ASSERT_TRUE(creations.watching());
    const int most = platform::FolderSweep::MostEntries;

    EXPECT_EQ(c.sweep(), most);
    EXPECT_LE(creations.made(), 1) << "a probe file made for each entry";
    EXPECT_EQ(c.sweep(), most) << "the next start goes on with the rest";
    EXPECT_LE(creations.made(), 1);
}

INSTANTIATE_TEST_SUITE_P(Folders, StartSweep, ::testing::ValuesIn(kSwept), fvtest::CaseName {});

// --- a process of this boot that cannot be looked at ------------------------------------------

using Signal = ProcessOwner::Inspection::Signal;

struct UnseenCase {
    const char* name;
    Signal signal;
    /// The start /proc shows: -1 none readable, 0 the owner's, 1 another.
    int start;
    /// The PID namespace its heartbeat names: empty for this one's.
    const char* pidNamespace;
    qint64 heartbeatAgeSecs;
    ProcessOwner::Liveness liveness;
    bool gone;
};

const UnseenCase kUnseen[] = {
    {"Running_IsAlive", Signal::Exists, 0, "", 5, ProcessOwner::Liveness::Alive, false},
    {"NoSuchProcess_IsGone", Signal::NoSuchProcess, -1, "", 5, ProcessOwner::Liveness::Gone, true},
    {"NumberGivenToAnotherProcess_IsGone", Signal::Exists, 1, "", 5, ProcessOwner::Liveness::Gone, true},
    {"NotPermittedButItsStartShows_IsAlive", Signal::NotPermitted, 0, "", 5, ProcessOwner::Liveness::Alive, false},
    {"NotPermittedNumberGivenToAnother_IsGone", Signal::NotPermitted, 1, "", 5, ProcessOwner::Liveness::Gone, true},
    {"NotPermittedProcHidden_Beating_IsLeftToIt", Signal::NotPermitted, -1, "", 5, ProcessOwner::Liveness::Unseen,
     false},
    {"NotPermittedProcHidden_Silent_IsGone", Signal::NotPermitted, -1, "", 700, ProcessOwner::Liveness::Unseen, true},
    {"ProcHidden_Beating_IsLeftToIt", Signal::Exists, -1, "", 5, ProcessOwner::Liveness::Unseen, false},
    {"OtherPidNamespace_Beating_IsLeftToIt", Signal::NoSuchProcess, -1, "pid:[1]", 5,
     ProcessOwner::Liveness::Unseen, false},
    {"OtherPidNamespaceNumberTakenHere_Beating_IsLeftToIt", Signal::Exists, 1, "pid:[1]", 5,
     ProcessOwner::Liveness::Unseen, false},
    {"OtherPidNamespace_Silent_IsGone", Signal::NoSuchProcess, -1, "pid:[1]", 700, ProcessOwner::Liveness::Unseen,
     true},
};

class ProcessUnseen : public ProcessOwnerTest, public ::testing::WithParamInterface<UnseenCase> {};

TEST_P(ProcessUnseen, IsJudgedByItsHeartbeatNeverGoneForWantOfEvidence)
{
    const UnseenCase& c = GetParam();
    ProcessOwner owner = ProcessOwner::self();
    owner.pid = 4711;
    owner.started = 815;
    const fvtest::ScopedInspection seen([&c, &owner](qint32 pid) {
        EXPECT_EQ(pid, owner.pid);
        ProcessOwner::Inspection i;
        i.signal = c.signal;
        if (c.start >= 0)
            i.started = c.start == 0 ? owner.started : owner.started + 1;
        return i;
    });
    QDir().mkpath(QFileInfo(owner.heartbeatFile()).absolutePath());
    QByteArray who = "buero-pc 4711";
    if (*c.pidNamespace)
        who += QByteArray(" ") + c.pidNamespace;
    fvtest::writeBytes(owner.heartbeatFile(), who + '\n');
    ASSERT_TRUE(fvtest::setFileAge(owner.heartbeatFile(), c.heartbeatAgeSecs));

    EXPECT_EQ(owner.liveness(), c.liveness);
    const QDateTime now = platform::now();
    EXPECT_EQ(ownerIsGone(owner, now, now, path(QStringLiteral("Fvf.syq"))), c.gone);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessUnseen, ::testing::ValuesIn(kUnseen), fvtest::CaseName {});

// The heartbeat of this run names its PID namespace, so that a program of
// another namespace on this computer judges it by its heartbeat.
TEST_F(ProcessOwnerTest, TheHeartbeatNamesThisRunsPidNamespace)
{
    ASSERT_TRUE(ProcessOwner::beatHere());
    const QByteArray who = fvtest::readBytes(ProcessOwner::self().heartbeatFile()).trimmed();
    char link[64] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
    if (n <= 0)
        GTEST_SKIP() << "no PID namespace to name here";
    EXPECT_TRUE(who.endsWith(' ' + QByteArray(link, int(n)))) << who.toStdString();
}

// A real program in a PID namespace of its own (a sandbox or container) on
// this computer: its process number names nothing here.
TEST_F(ProcessOwnerTest, AProgramInItsOwnPidNamespace_IsLeftToItWhileItBeats)
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--mount-proc"), QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "no PID namespace can be made here";
    logInUserWithCopies(kAnna, kForm, 5);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FV_STORE_FILE_KEY"), fvtest::kStoreFileKey);
    env.insert(QStringLiteral("FV_STORE_PASSWORD_KEY"), fvtest::kStorePasswordKey);
    env.insert(QStringLiteral("FV_HEARTBEAT_MS"), QStringLiteral("100"));
    QProcess other;
    other.setProcessEnvironment(env);
    other.start(QStringLiteral("unshare"),
                {QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--mount-proc"),
                 QStringLiteral("--kill-child"), QStringLiteral(FV_STORE_CHILD), QStringLiteral("output"), DataPath,
                 QString::number(kForm)});
    QByteArray said;
    while (!said.contains('\n') && other.waitForReadyRead(20000))
        said += other.readAllStandardOutput();
    ASSERT_TRUE(said.startsWith("bereit ")) << said.toStdString() << other.readAllStandardError().toStdString();
    const QList<OutputRecords::Record> theirs = OutputRecords::Load();
    ASSERT_EQ(theirs.size(), 1);
    EXPECT_EQ(theirs.at(0).owner.liveness(), ProcessOwner::Liveness::Unseen);

    const fvtest::ScopedStaleness soon(3);
    EXPECT_TRUE(OutputRecords::ResolveLeftOver({}).isEmpty()) << "its live print is left to it";
    F::LoadFormsData();
    EXPECT_EQ(CopyBooking::Find(CopyBooking::List::Shared, kForm).value_or(FormCounterRecord {}).PCCount, 4)
        << "nothing given back of a print still running";

    ::kill(pid_t(other.processId()), SIGKILL);
    ASSERT_TRUE(other.waitForFinished(10000));
    QElapsedTimer waited;
    waited.start();
    bool taken = false;
    while (!(taken = !OutputRecords::ResolveLeftOver({}).isEmpty()) && waited.elapsed() < 15000)
        QThread::msleep(250);
    EXPECT_TRUE(taken) << "once it fell silent, its record is this program's to resolve";
    F::LoadFormsData();
    EXPECT_EQ(CopyBooking::Find(CopyBooking::List::Shared, kForm).value_or(FormCounterRecord {}).PCCount, 5);
}

// --- another program, running as another computer or boot ------------------------------------

enum class Store {
    Output,
    Transfer,
};

struct ElsewhereCase {
    const char* name;
    Store store;
    bool sameMachineId;
    bool sameHost;
    int bootSecsBefore; ///< the child's boot began this long before this one's
    int clockShiftSecs; ///< the child's clock against this one's
};

const ElsewhereCase kElsewhere[] = {
    {"CopiedInstallation_Output", Store::Output, true, false, 3600, 0},
    {"CopiedInstallation_Transfer", Store::Transfer, true, false, 3600, 0},
    {"CopiedInstallationOfTheSameName_Output", Store::Output, true, true, 3600, 0},
    {"CopiedInstallationOfTheSameName_Transfer", Store::Transfer, true, true, 3600, 0},
    {"OtherComputerWithAClockADayBehind_Output", Store::Output, false, false, 0, -25 * 3600},
    {"OtherComputerWithAClockADayBehind_Transfer", Store::Transfer, false, false, 0, -25 * 3600},
};

class OwnerElsewhere : public ProcessOwnerTest, public ::testing::WithParamInterface<ElsewhereCase> {
protected:
    void SetUp() override
    {
        ProcessOwnerTest::SetUp();
        // The child's clock is set against the real time: so is this one.
        m_now.emplace(QDateTime::currentDateTime());
        logInUserWithCopies(kAnna, kForm, 5);
    }

    static qint32 stock()
    {
        F::LoadFormsData();
        for (const FormCounterRecord& r : FormsStock().Items) {
            if (r.FormID == kForm)
                return r.PCCount;
        }
        return -1;
    }
    /// A new run: memory from the files alone, left-over transfers judged.
    static void nextRun()
    {
        CopyBooking::Reset();
        TransferRecords::Reset();
        F::LoadUserData();
        F::LoadFormsData();
        TransferRecords::Load();
    }
    /// Whether this program took the other one's record over.
    static bool resolvedHere(Store store, qint64 id)
    {
        if (store == Store::Output)
            return !OutputRecords::ResolveLeftOver({}).isEmpty();
        nextRun();
        for (const TransferRecords::Entry& e : TransferRecords::Unresolved(kAnna)) {
            if (e.record.id == id)
                return true;
        }
        return false;
    }

private:
    std::optional<fvtest::ScopedClock> m_now;
};

TEST_P(OwnerElsewhere, ItsLiveRecordIsLeftToItAndTakenOverOnceItFallsSilent)
{
    const ElsewhereCase& c = GetParam();
    const ProcessOwner me = ProcessOwner::self();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FV_OWNER_MACHINE"),
               c.sameMachineId ? QString::fromLatin1(me.computer.toHex()) : QString::fromLatin1(kOtherMachine));
    env.insert(QStringLiteral("FV_OWNER_HOST"), c.sameHost ? me.host : QStringLiteral("buero-pc-2"));
    env.insert(QStringLiteral("FV_OWNER_BOOT"), QString::fromLatin1(kOtherBoot));
    env.insert(QStringLiteral("FV_OWNER_BOOT_SECS_BEFORE"), QString::number(c.bootSecsBefore));
    env.insert(QStringLiteral("FV_CLOCK_SHIFT_SECS"), QString::number(c.clockShiftSecs));
    env.insert(QStringLiteral("FV_HEARTBEAT_MS"), QStringLiteral("100"));
    QProcess other;
    const qint64 theirs = startStoreChild(
        other,
        c.store == Store::Output
            ? QStringList {QStringLiteral("output"), DataPath, QString::number(kForm)}
            : QStringList {QStringLiteral("transfer"), DataPath, QString::number(kAnna), QString::number(kForm)},
        env);
    ASSERT_GT(theirs, 0);
    const qint32 stockWhileItPrints = stock();

    // Silent for 3 s is gone here: far above the child's beats.
    const fvtest::ScopedStaleness soon(3);
    EXPECT_FALSE(resolvedHere(c.store, theirs)) << "a live program's record";
    EXPECT_EQ(stock(), stockWhileItPrints) << "nothing given back of a print still running";
    if (c.store == Store::Output) {
        EXPECT_EQ(OutputRecords::Load().size(), 1);
        EXPECT_EQ(stockWhileItPrints, 4) << "its copy was booked before anything went out";
    } else {
        const QList<TransferRecords::Record> onDisk = TransferRecords::Read();
        ASSERT_EQ(onDisk.size(), 1);
        EXPECT_EQ(onDisk.at(0).here, TransferRecords::Record::Here::Undecided) << "not this program's to decide";
    }

    ::kill(pid_t(other.processId()), SIGKILL);
    ASSERT_TRUE(other.waitForFinished(10000));
    QElapsedTimer waited;
    waited.start();
    bool taken = false;
    while (!(taken = resolvedHere(c.store, theirs)) && waited.elapsed() < 15000)
        QThread::msleep(250);
    EXPECT_TRUE(taken) << "once it fell silent, its record is this program's to resolve";
    EXPECT_GE(waited.elapsed(), 2500) << "not before its heartbeat was stale";
    if (c.store == Store::Output) {
        EXPECT_EQ(stock(), 5) << "nothing of the killed print came out: its copy is back";
        EXPECT_TRUE(OutputRecords::Load().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnerElsewhere, ::testing::ValuesIn(kElsewhere), fvtest::CaseName {});

// --- a stopped program of another computer, resumed after its record was settled ----------

struct ResumeCase {
    const char* name;
    const char* step; ///< the child's step once continued
    CopyBooking::List list;
    qint32 whileStopped; ///< the list's copies while the child is stopped
    /// How this program settles the child's record meanwhile.
    enum class Settles { Outputs,
                         MoveNotBooked,
                         LoadBooked } settles;
    qint32 settled; ///< the list's copies once this program settled it
    /// A booking of the form that names something else: the settled id is
    /// no longer on file, so it drops out of the form's names.
    bool bookingBetween;
    /// A live program holds the transfers' lock while the child goes on.
    bool lockHeldAtWake;
    const char* said; ///< what the child says at its end; nullptr: not looked at
    /// What became of the settlement's note files before the child goes on.
    enum class Notes { Kept,
                       Removed,
                       BehindLinks } notes
        = Notes::Kept;
    /// The transfers' store damaged after the settlement and kept beside by
    /// this program's next start: its evidence went with it.
    bool storeMadeAnew = false;
};

using Settles = ResumeCase::Settles;

const ResumeCase kResumed[] = {
    {"PrintBookedAhead_PrintsNothing", "print", CopyBooking::List::Shared, 3, Settles::Outputs, 5, false, false,
     "abgeschlossen"},
    {"PrintThatFailed_GivesNothingBackTwice", "giveback", CopyBooking::List::Shared, 3, Settles::Outputs, 5, false,
     false, "abgeschlossen"},
    {"MoveBookedOffThePc_IsNotSent", "move", CopyBooking::List::Own, 3, Settles::MoveNotBooked, 5, false, false,
     "abgeschlossen"},
    {"LoadAcceptedAfterItWasSettledAndUnnamed_BooksNothing", "load", CopyBooking::List::Own, 5, Settles::LoadBooked,
     7, true, false, "abgeschlossen"},
    {"MoveRefusedAfterItWasSettledAndUnnamed_GivesNothingBackWithoutItsRecord", "moverefused",
     CopyBooking::List::Own, 3, Settles::MoveNotBooked, 5, true, true, nullptr},
    // Notes another program's clean-up removed, or that cannot be opened (a
    // link at their names): whether the load was settled is never read from
    // their absence.
    {"LoadAcceptedAfterItWasSettled_NotesRemoved_BooksNothing", "load", CopyBooking::List::Own, 5,
     Settles::LoadBooked, 7, true, false, "abgeschlossen", ResumeCase::Notes::Removed},
    {"LoadAcceptedAfterItWasSettled_NotesBehindLinks_BooksNothing", "load", CopyBooking::List::Own, 5,
     Settles::LoadBooked, 7, true, false, "abgeschlossen", ResumeCase::Notes::BehindLinks},
    // Nothing tells any more whether it was settled: nothing booked, the
    // record back on file, listed as unclear for the server's list or the user.
    {"LoadAcceptedAfterItWasSettled_StoreMadeAnewSince_StaysUndecided", "load", CopyBooking::List::Own, 5,
     Settles::LoadBooked, 7, true, false, "ungeklaert", ResumeCase::Notes::Removed, true},
    {"MoveRefusedAfterItWasSettled_StoreMadeAnewSince_GivesNothingBack", "moverefused", CopyBooking::List::Own, 3,
     Settles::MoveNotBooked, 5, true, false, "ungeklaert", ResumeCase::Notes::Removed, true},
};

class ResumedElsewhere : public ProcessOwnerTest, public ::testing::WithParamInterface<ResumeCase> {
protected:
    static qint32 copies(CopyBooking::List list)
    {
        CopyBooking::Reset();
        F::LoadUserData();
        F::LoadFormsData();
        return CopyBooking::Find(list, kForm).value_or(FormCounterRecord {}).PCCount;
    }
    // Whether the process is stopped now.
    static bool stopped(qint64 pid)
    {
        const QByteArray stat = fvtest::readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        return close > 0 && stat.mid(close + 2, 1) == "T";
    }
};

TEST_P(ResumedElsewhere, ActsOnlyWhileItsRecordStands)
{
    const ResumeCase& c = GetParam();
    logInUserWithCopies(kAnna, kForm, 5);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FV_OWNER_MACHINE"), QString::fromLatin1(kOtherMachine));
    env.insert(QStringLiteral("FV_OWNER_HOST"), QStringLiteral("buero-pc-2"));
    env.insert(QStringLiteral("FV_OWNER_BOOT"), QString::fromLatin1(kOtherBoot));
    env.insert(QStringLiteral("FV_HEARTBEAT_MS"), QStringLiteral("100"));
    QProcess other;
    const qint64 theirs = startStoreChild(other,
                                          {QStringLiteral("resume"), DataPath, QString::number(kAnna),
                                           QString::number(kForm), QString::fromLatin1(c.step)},
                                          env);
    ASSERT_GT(theirs, 0);
    QElapsedTimer waited;
    waited.start();
    while (!stopped(other.processId()) && waited.elapsed() < 10000)
        QThread::msleep(20);
    ASSERT_TRUE(stopped(other.processId())) << "the other program stopped";
    EXPECT_EQ(copies(c.list), c.whileStopped);

    // Stopped like a suspended laptop: its heartbeat 11 minutes silent.
    const QDir beats(fvs(QStringLiteral("Programme")));
    for (const QString& name : beats.entryList({QStringLiteral("*.lebt")}, QDir::Files))
        ASSERT_TRUE(fvtest::setFileAge(beats.filePath(name), 11 * 60));
    // This program's start takes it for gone and settles its record.
    if (c.settles == Settles::Outputs) {
        const auto done = OutputRecords::ResolveLeftOver({});
        ASSERT_EQ(done.size(), 1);
        EXPECT_EQ(done.at(0).second, OutputRecords::Outcome::GivenBack);
    } else {
        CopyBooking::Reset();
        TransferRecords::Reset();
        F::LoadUserData();
        F::LoadFormsData();
        TransferRecords::Load();
        ASSERT_TRUE(TransferRecords::SettleByUser(theirs, c.settles == Settles::LoadBooked));
    }
    qint32 expected = c.settled;
    EXPECT_EQ(copies(c.list), expected);
    if (c.bookingBetween) {
        ASSERT_TRUE(CopyBooking::Book(c.list, kForm, [](FormCounterRecord& r) {
                        r.PCCount -= 1;
                        fvtest::withHeldOutput(0x5151, [&](const OutputRecords::Held& held) { OutputRecords::NameInBooking(r, held); });
                    }).saved);
        expected -= 1;
    }
    if (c.storeMadeAnew) {
        fvtest::writeBytes(TransferRecords::File(), "kaputt");
        TransferRecords::Reset();
        TransferRecords::Load();
        ASSERT_FALSE(QFileInfo::exists(TransferRecords::File()));
    }
    const QString notes = fvs(QStringLiteral("Abgeschlossen"));
    if (c.notes == ResumeCase::Notes::Removed) {
        ASSERT_TRUE(QDir(notes).removeRecursively());
    }
    if (c.notes == ResumeCase::Notes::BehindLinks) {
        // Each note as it was, but reached only through a link.
        const QString away = QDir(DataPath).filePath(QStringLiteral("weggelegt"));
        ASSERT_TRUE(QDir().mkpath(away));
        for (const QString& name : QDir(notes).entryList(QDir::Files)) {
            const QString note = QDir(notes).filePath(name);
            ASSERT_TRUE(QFile::rename(note, QDir(away).filePath(name)));
            ASSERT_EQ(::symlink(QFile::encodeName(QDir(away).filePath(name)).constData(), QFile::encodeName(note).constData()), 0);
        }
    }
    QProcess holder;
    if (c.lockHeldAtWake) {
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start(QStringLiteral(FV_STORE_CHILD), {QStringLiteral("hold"), TransferRecords::File()});
        ASSERT_TRUE(holder.waitForReadyRead(10000));
        ASSERT_EQ(holder.readAllStandardOutput().trimmed(), QByteArray("gesperrt"));
    }

    ::kill(pid_t(other.processId()), SIGCONT);
    ASSERT_TRUE(other.waitForFinished(30000));
    if (c.lockHeldAtWake) {
        holder.kill();
        holder.waitForFinished(5000);
    }
    if (c.said) {
        EXPECT_EQ(other.readAllStandardOutput().trimmed(), QByteArray(c.said))
            << "nothing goes out, in or back once another program settled it";
    }
    EXPECT_EQ(copies(c.list), expected) << "no copy booked or given back twice, none used without being paid";
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
    const QList<TransferRecords::Record> left = TransferRecords::Read();
    if (c.storeMadeAnew) {
        ASSERT_EQ(left.size(), 1);
        EXPECT_EQ(left.at(0).id, theirs);
        EXPECT_EQ(left.at(0).here, TransferRecords::Record::Here::Lost) << "listed as unclear";
    } else {
        EXPECT_TRUE(left.isEmpty());
    }
    if (c.settles != Settles::Outputs && !c.storeMadeAnew && !c.lockHeldAtWake) {
        TransferRecords::Content onFile;
        ASSERT_EQ(TransferRecords::decode(decrypted(TransferRecords::File()), onFile), 0);
        EXPECT_TRUE(onFile.settled.isEmpty()) << "its settled entry was read by the only run it was for";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ResumedElsewhere, ::testing::ValuesIn(kResumed), fvtest::CaseName {});

} // namespace

} // namespace process_owner_test
