// Another program in the tests' data folder, as a second running Ferrovant
// would be: it loads the stores and books copies through CopyBooking, or
// takes a store's lock and holds it until it is killed.
//
//   fv_store_child book <data folder> <user> <form> <bookings>
//       books one copy of the form <bookings> times, by turns in the user's
//       own list and in the shared stock; exit 0 when every booking was saved
//       and no box was shown (the boxes' texts go to stderr)
//   fv_store_child hold <file>
//       takes the lock of <file>, prints "gesperrt" and waits
//   fv_store_child unsaved <data folder> <user> <form>
//       books one copy in the user's list and one in the stock while the disk
//       refuses every write, prints "bereit" and runs its event loop with the
//       program's answer to SIGTERM, SIGINT and SIGHUP; a box shown after
//       that ends it with exit code 5 (nobody would be there to answer it)
//   fv_store_child load <data folder> <user> <form> <copies>
//       books <copies> delivered copies of the form into the user's own list
//       (another program's load); exit 0 when the booking was saved
//   fv_store_child transfer <data folder> <user> <form> [<purchase> <copies> <quota before>]
//       starts as the program does (stock, users, transfer store), writes the
//       record of a load of 2 copies of the form from purchase 9 (quota 5
//       before; or as given) in flight, prints "bereit" and its id, and waits
//       until it is killed
//   fv_store_child start <data folder> <user>
//       starts as the program does (stock, users, transfer store, whose look
//       decides the records of runs it takes for gone) and ends; exit 0
//   fv_store_child settle <data folder> <user> <transfer id> <1|0>
//       starts as the program does and settles the transfer record as the
//       user would in the reconciliation window (1: booked); exit 0 when done
//   fv_store_child resolve <data folder>
//       starts as the program does (stock, users) and resolves the outputs
//       of runs it takes for gone; prints "aufgeloest <n>"; exit 0
//   fv_store_child output <data folder> <form>
//       starts a paid print of the form from the shared stock as the program
//       does: the output's record, then one copy booked ahead naming it;
//       prints "bereit" and the record's id, and waits until it is killed
//   fv_store_child resume <data folder> <user> <form> print|giveback|move
//       takes 2 copies off the PC ahead of an output of the form from the
//       stock (print, giveback) or of a move of the user's own copies to the
//       quota (move), prints "bereit" and the record's id and stops itself
//       (SIGSTOP). Once continued it takes its next step only while its record
//       stands: prints both ("gedruckt 2"), gives both back ("zurueck <n>",
//       the give-back's result), or sends the move ("gesendet"); otherwise it
//       prints "abgeschlossen"
//   fv_store_child resume <data folder> <user> <form> pdf <target>
//       a paid PDF output of the form from the stock into <target>: its
//       record, one copy booked ahead naming it; prints "bereit" and the
//       record's id and stops itself (SIGSTOP). Once continued it writes a
//       complete PDF of one page into <target> and ends the output as the
//       program does (the record goes), printing "ausgegeben"; "abgeschlossen"
//       when its record no longer stands
//   fv_store_child resume <data folder> <user> <form> load|moverefused
//       the program's load of 2 copies from the quota (the server accepts) or
//       its move of 2 copies to the quota (the server refuses) into the user's
//       own list; prints "bereit" and the record's id and stops itself with
//       the request out. Once continued it reads the answer and books what
//       the run books; see TransferRuns.h for what it prints
// The cipher keys come from FV_STORE_FILE_KEY and FV_STORE_PASSWORD_KEY.
// Where FV_OWNER_MACHINE is set, the child takes itself for that computer:
// FV_OWNER_MACHINE and FV_OWNER_BOOT (32 hex digits each), FV_OWNER_HOST,
// FV_OWNER_BOOT_SECS_BEFORE (its boot began that long before this
// computer's); FV_CLOCK_SHIFT_SECS sets its clock that far from now; its
// heartbeat beats every FV_HEARTBEAT_MS where that is set.
#include "datastore/BinaryRecord.h"
#include "datastore/CipherKeys.h"
#include "datastore/CopyBooking.h"
#include "datastore/FileHeartbeat.h"
#include "datastore/OutputRecords.h"
#include "datastore/ProcessOwner.h"
#include "datastore/ProgramState.h"
#include "datastore/StoreLock.h"
#include "datastore/StoreTables.h"
#include "datastore/TransferRecords.h"
#include "datastore/UserRecord.h"
#include "datastore/modFileOperations.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "platform/RunObjects.h"
#include "platform/RunThreads.h"
#include "platform/Termination.h"
#include "startup/modMain.h"
#include "support/RunEndOnSignal.h"
#include "support/ScopedWriteFailure.h"
#include "support/ScriptedSeams.h"
#include "support/StoreSeams.h"

#include "TransferRuns.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

class NobodyAnswers final : public platform::Prompt {
public:
    int ask(const platform::PromptRequest&) override
    {
        std::fflush(stdout);
        std::_Exit(5);
    }
};

void loadStores(const QString& dataPath, qint32 user)
{
    DataPath = dataPath;
    modFileOperations::LoadFormsData();
    modFileOperations::LoadUserData();
    StoreTables::SetCurrentUserID(user);
}

// The computer, boot and clock the environment names.
void takeIdentity(std::optional<fvtest::ScopedIdentity>& identity, std::optional<fvtest::ScopedClock>& clock)
{
    if (qEnvironmentVariableIsSet("FV_OWNER_MACHINE")) {
        ProcessOwner o = ProcessOwner::self();
        o.computer = QByteArray::fromHex(qgetenv("FV_OWNER_MACHINE"));
        o.host = qEnvironmentVariable("FV_OWNER_HOST");
        o.boot = QByteArray::fromHex(qgetenv("FV_OWNER_BOOT"));
        o.bootTime -= qEnvironmentVariableIntValue("FV_OWNER_BOOT_SECS_BEFORE");
        identity.emplace(o);
    }
    if (qEnvironmentVariableIsSet("FV_CLOCK_SHIFT_SECS"))
        clock.emplace(QDateTime::currentDateTime().addSecs(qEnvironmentVariableIntValue("FV_CLOCK_SHIFT_SECS")));
}

// An output's copies booked ahead as the program books them: in the hold that
// found its record standing, named by it. Whether that booking was saved.
bool bookAhead(const OutputRecords::Record& r, qint32 copies)
{
    bool saved = false;
    OutputRecords::WhileStanding(r, [&](const OutputRecords::Held& held) {
        saved = CopyBooking::Book(r.list, r.FormID, [copies, &held](FormCounterRecord& x) {
                    x.PCCount -= copies;
                    OutputRecords::NameInBooking(x, held);
                }).saved;
    });
    return saved;
}

// A PDF file of one empty page, as an output writes one.
QByteArray onePagePdf()
{
    QByteArray pdf("%PDF-1.4\n");
    QList<qsizetype> offsets;
    const QList<QByteArray> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
    };
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

void waitForTheKill()
{
    for (;;)
        QThread::sleep(1);
}

} // namespace

int main(int argc, char** argv)
{
    platform::RunObjects objects;
    platform::Termination::install();
    QCoreApplication app(argc, argv);
    fvtest::MemoryCredentials keyring;
    fvtest::ScriptedPrompt prompt;
    const QStringList args = QCoreApplication::arguments();
    CipherKeys::setKeys(qEnvironmentVariable("FV_STORE_FILE_KEY"), qEnvironmentVariable("FV_STORE_PASSWORD_KEY"));
    std::optional<fvtest::ScopedIdentity> identity;
    std::optional<fvtest::ScopedClock> clock;
    takeIdentity(identity, clock);
    std::optional<FileHeartbeat::ScopedInterval> heartbeat;
    if (qEnvironmentVariableIsSet("FV_HEARTBEAT_MS"))
        heartbeat.emplace(qEnvironmentVariableIntValue("FV_HEARTBEAT_MS"));

    if (args.size() == 3 && args.at(1) == QLatin1String("hold")) {
        const StoreLock lock(args.at(2));
        if (!lock.held())
            return 3;
        std::puts("gesperrt");
        std::fflush(stdout);
        waitForTheKill();
    }
    if (args.size() == 5 && args.at(1) == QLatin1String("unsaved")) {
        loadStores(args.at(2), args.at(3).toInt());
        const auto use = [](FormCounterRecord& r) { r.PCCount -= 1; };
        {
            const platform::ScopedWriteFailure full(0);
            if (CopyBooking::Book(CopyBooking::List::Own, args.at(4).toInt(), use).saved
                || CopyBooking::Book(CopyBooking::List::Shared, args.at(4).toInt(), use).saved)
                return 4;
        }
        NobodyAnswers nobody;
        platform::setPrompt(&nobody);
        // What the run began beside it ends at the signal's end, as in the program.
        platform::RunThreads run;
        const fvtest::RunEndOnSignal ending(run);
        std::puts("bereit");
        std::fflush(stdout);
        return app.exec();
    }
    if ((args.size() == 5 || args.size() == 8) && args.at(1) == QLatin1String("transfer")) {
        loadStores(args.at(2), args.at(3).toInt());
        TransferRecords::Load();
        TransferRecords::Record r;
        r.kind = TransferRecords::Kind::Load;
        r.UserID = CurrentUserID();
        r.FormID = args.at(4).toInt();
        r.FormName = QStringLiteral("vom zweiten Programm");
        r.PurchaseID = args.size() == 8 ? args.at(5).toInt() : 9;
        r.Copies = args.size() == 8 ? args.at(6).toInt() : 2;
        r.QuotaBefore = args.size() == 8 ? args.at(7).toInt() : 5;
        r.PCBefore = CopyBooking::Find(CopyBooking::List::Own, r.FormID).value_or(FormCounterRecord {}).PCCount;
        if (!TransferRecords::Add(r))
            return 4;
        std::printf("bereit %lld\n", static_cast<long long>(r.id));
        std::fflush(stdout);
        waitForTheKill();
    }
    if (args.size() == 4 && args.at(1) == QLatin1String("start")) {
        loadStores(args.at(2), args.at(3).toInt());
        TransferRecords::Load();
        return 0;
    }
    if (args.size() == 3 && args.at(1) == QLatin1String("resolve")) {
        DataPath = args.at(2);
        modFileOperations::LoadFormsData();
        modFileOperations::LoadUserData();
        const auto done = OutputRecords::ResolveLeftOver([](const QString&) { return false; });
        std::printf("aufgeloest %lld\n", static_cast<long long>(done.size()));
        std::fflush(stdout);
        return 0;
    }
    if (args.size() == 6 && args.at(1) == QLatin1String("settle")) {
        loadStores(args.at(2), args.at(3).toInt());
        TransferRecords::Load();
        return TransferRecords::SettleByUser(args.at(4).toLongLong(), args.at(5) == QLatin1String("1")) ? 0 : 1;
    }
    if (args.size() == 4 && args.at(1) == QLatin1String("output")) {
        DataPath = args.at(2);
        modFileOperations::LoadFormsData();
        OutputRecords::Record r;
        r.kind = OutputRecords::Kind::Print;
        r.list = CopyBooking::List::Shared;
        r.FormID = args.at(3).toInt();
        if (!OutputRecords::Add(r))
            return 4;
        r.BookedAhead = 1;
        r.BookingStamp = BinaryRecord::toOleDate(platform::now());
        if (!OutputRecords::Update(r) || !bookAhead(r, 1))
            return 4;
        std::printf("bereit %llu\n", static_cast<unsigned long long>(r.Id));
        std::fflush(stdout);
        waitForTheKill();
    }
    if (args.size() == 7 && args.at(1) == QLatin1String("resume") && args.at(5) == QLatin1String("pdf")) {
        loadStores(args.at(2), args.at(3).toInt());
        OutputRecords::Record r;
        r.kind = OutputRecords::Kind::Pdf;
        r.list = CopyBooking::List::Shared;
        r.FormID = args.at(4).toInt();
        r.Target = args.at(6);
        OutputRecords::NoteTargetBefore(r);
        if (!OutputRecords::Add(r))
            return 4;
        r.BookedAhead = 1;
        r.BookingStamp = BinaryRecord::toOleDate(platform::now());
        if (!OutputRecords::Update(r) || !bookAhead(r, 1))
            return 4;
        std::printf("bereit %llu\n", static_cast<unsigned long long>(r.Id));
        std::fflush(stdout);
        std::raise(SIGSTOP);
        if (OutputRecords::Confirm(r) != OutputRecords::Standing::Stands) {
            std::puts("abgeschlossen");
            return 0;
        }
        if (!platform::AtomicFile::writeAll(r.Target, onePagePdf(), platform::AtomicFile::Sync::No))
            return 4;
        r.Used = 1;
        OutputRecords::Update(r);
        if (!OutputRecords::Remove(r.Id))
            return 4;
        std::puts("ausgegeben");
        return 0;
    }
    if (args.size() == 6 && args.at(1) == QLatin1String("resume")) {
        loadStores(args.at(2), args.at(3).toInt());
        TransferRecords::Load();
        const qint32 form = args.at(4).toInt();
        const QString step = args.at(5);
        if (step == QLatin1String("load"))
            return storechild::loadFromQuota(CurrentUserID(), form);
        if (step == QLatin1String("moverefused"))
            return storechild::moveRefused(CurrentUserID(), form);
        if (step == QLatin1String("move")) {
            TransferRecords::Record r;
            r.kind = TransferRecords::Kind::MoveToQuota;
            r.UserID = CurrentUserID();
            r.FormID = form;
            r.FormName = QStringLiteral("vom zweiten Programm");
            r.PurchaseID = 9;
            r.Copies = 2;
            r.PCBefore = CopyBooking::Find(CopyBooking::List::Own, form).value_or(FormCounterRecord {}).PCCount;
            r.bookedAhead = true;
            if (!TransferRecords::Add(r))
                return 4;
            bool aside = false;
            TransferRecords::WhileStanding(r.id, [&](const TransferRecords::Held& held) {
                aside = CopyBooking::Book(CopyBooking::List::Own, form, [&held](FormCounterRecord& x) {
                            x.PCCount -= 2;
                            x.QuotaCount += 2;
                            TransferRecords::NameInBooking(x, held);
                        }).saved;
            });
            if (!aside)
                return 4;
            std::printf("bereit %lld\n", static_cast<long long>(r.id));
            std::fflush(stdout);
            std::raise(SIGSTOP);
            std::puts(TransferRecords::Confirm(r.id) == TransferRecords::Standing::Stands ? "gesendet"
                                                                                          : "abgeschlossen");
            return 0;
        }
        OutputRecords::Record r;
        r.kind = OutputRecords::Kind::Print;
        r.list = CopyBooking::List::Shared;
        r.FormID = form;
        if (!OutputRecords::Add(r))
            return 4;
        r.BookedAhead = 2;
        r.BookingStamp = BinaryRecord::toOleDate(platform::now());
        if (!OutputRecords::Update(r) || !bookAhead(r, 2))
            return 4;
        std::printf("bereit %llu\n", static_cast<unsigned long long>(r.Id));
        std::fflush(stdout);
        std::raise(SIGSTOP);
        if (step == QLatin1String("giveback")) {
            // The printer failed: nothing came out.
            const OutputRecords::GiveBackResult back = OutputRecords::GiveBack(r, 2);
            if (back == OutputRecords::GiveBackResult::SettledElsewhere)
                std::puts("abgeschlossen");
            else
                std::printf("zurueck %d\n", int(back));
            return 0;
        }
        if (OutputRecords::Confirm(r) != OutputRecords::Standing::Stands) {
            std::puts("abgeschlossen");
            return 0;
        }
        r.Used = 2;
        OutputRecords::Update(r);
        OutputRecords::Remove(r.Id);
        std::puts("gedruckt 2");
        return 0;
    }
    if (args.size() == 6 && args.at(1) == QLatin1String("load")) {
        loadStores(args.at(2), args.at(3).toInt());
        const qint32 copies = args.at(5).toInt();
        return CopyBooking::Book(CopyBooking::List::Own, args.at(4).toInt(),
                                 [copies](FormCounterRecord& r) { r.PCCount += copies; })
                   .saved
            ? 0
            : 1;
    }
    if (args.size() != 6 || args.at(1) != QLatin1String("book"))
        return 64;

    loadStores(args.at(2), args.at(3).toInt());
    const qint32 form = args.at(4).toInt();
    const int bookings = args.at(5).toInt();
    int unsaved = 0;
    for (int i = 0; i < bookings; ++i) {
        const CopyBooking::List list = i % 2 == 0 ? CopyBooking::List::Own : CopyBooking::List::Shared;
        if (!CopyBooking::Book(list, form, [](FormCounterRecord& r) { r.PCCount -= 1; }).saved)
            ++unsaved;
    }
    std::printf("%d\n", unsaved);
    for (const QString& text : prompt.texts())
        std::fprintf(stderr, "%s\n", qPrintable(text));
    return unsaved == 0 && prompt.shown().isEmpty() ? 0 : 1;
}
