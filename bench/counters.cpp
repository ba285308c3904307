// The copy counter and the booking of printed copies on the stores of the
// data-file benchmark's size: a forms stock of 5,000 records and 100 users
// with 200 counters each. The counter's refresh after a list click reads the
// stock again, so it should cost little more than loading it (goal at most
// 1.3 times LoadFormsData); a booking, from the print run's finished event to
// the saved file, little more than saving that file (goal at most 1.2 times
// SaveFormsData, or SaveUserData for the user's own list). Both sides of each
// comparison are timed in one run, interleaved. Every save takes the file's
// lock and re-reads it when another program may have written it, so the
// booking is also held against a plain write of the same file without lock
// or re-read (what a save was before programs could share a data folder).
#include "datastore/CipherKeys.h"
#include "datastore/CopyBooking.h"
#include "datastore/EncryptedDataFile.h"
#include "datastore/FormCounterList.h"
#include "datastore/PasswordHash.h"
#include "datastore/ProgramState.h"
#include "datastore/StoreTables.h"
#include "datastore/UserRecord.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "formscounter/FormsCounterControl.h"
#include "mainwindow/mdfMain.h"
#include "platform/AtomicFile.h"
#include "platform/Credentials.h"
#include "platform/Folders.h"
#include "platform/RunObjects.h"
#include "startup/modGen.h"
#include "startup/modMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

// Nothing is kept: the users of the benchmark carry hashed passwords already.
class NoCredentials final : public platform::Credentials {
public:
    std::optional<QString> read(const QString&, const QString&) override { return std::nullopt; }
    bool write(const QString&, const QString&, const QString&) override { return false; }
    bool remove(const QString&, const QString&) override { return true; }
};

constexpr qint32 kShownForm = 2500;
constexpr qint32 kUser = 50;

FormCounterRecord counter(qint32 id)
{
    FormCounterRecord r;
    r.FormID = id;
    r.FormName = QStringLiteral("Formular Nummer %1 ").arg(id, 6, 10, QLatin1Char('0')).leftJustified(30, QLatin1Char('x'));
    // Enough copies for every booking of the run.
    r.PCCount = 1000;
    r.TotalBought = 1000;
    return r;
}

double cpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Data {
    QTemporaryDir dir;
    NoCredentials credentials;
    mdfMain* window = nullptr;

    Data()
    {
        for (const char* sub : {"config", "data", "tmp", "program"})
            QDir().mkpath(dir.filePath(QString::fromLatin1(sub)));
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("TMPDIR", dir.filePath(QStringLiteral("tmp")).toLocal8Bit());
        platform::Folders::setProgramFolder(dir.filePath(QStringLiteral("program")));
        platform::setCredentials(&credentials);
        CipherKeys::setKeys(QStringLiteral("Bench-Datei-Schluessel"),
                            QStringLiteral("Bench-Passwort-Schluessel-0123456789abc"));
        modMain::InitSettingDefaults();
        modGen::InitDataFolders();
        IssuerNumber = 1;

        FormCounterList stock {FormCounterList::CurrentVersion, {}};
        for (qint32 i = 1; i <= 5000; ++i)
            stock.Items.append(counter(i));
        StoreTables::SetFormsStockForTest(stock);
        const QString hash = PasswordHash::hash(QStringLiteral("Bench-Passwort"));
        QList<UserRecord> users;
        for (qint32 u = 1; u <= 100; ++u) {
            UserRecord user;
            user.UserID = u;
            user.LastName = QStringLiteral("Nachname %1").arg(u);
            user.UserName = QStringLiteral("benutzer%1").arg(u);
            user.Password = hash;
            user.FormCounters.Version = 1;
            for (qint32 i = 1; i <= 200; ++i)
                user.FormCounters.Items.append(counter(kShownForm - 100 + i));
            users.append(user);
        }
        StoreTables::SetUsersForTest(users);
        if (!modFileOperations::SaveFormsData())
            std::abort();
        UserRecord first = Users().at(0);
        if (!modFileOperations::SaveUserData(first, false))
            std::abort();
        StoreTables::SetCurrentUserID(kUser);
        LocalForms.clear();
        LocalFormEntry shown;
        shown.Header.FormId = kShownForm;
        shown.Header.Price = 25000;
        shown.Header.MaxCount = 2;
        LocalForms.append(shown);

        window = new mdfMain();
        window->show();
        QCoreApplication::processEvents();
    }
};

Data& data()
{
    static Data instance;
    return instance;
}

template <typename Measured, typename Reference>
void ratio(benchmark::State& state, Measured measured, Reference reference)
{
    data();
    using Clock = std::chrono::steady_clock;
    double measuredSeconds = 0;
    double referenceSeconds = 0;
    double measuredCpu = 0;
    double referenceCpu = 0;
    for (auto _ : state) {
        const double c0 = cpuSeconds();
        const auto t0 = Clock::now();
        measured();
        const auto t1 = Clock::now();
        const double c1 = cpuSeconds();
        reference();
        const auto t2 = Clock::now();
        const double c2 = cpuSeconds();
        measuredSeconds += std::chrono::duration<double>(t1 - t0).count();
        referenceSeconds += std::chrono::duration<double>(t2 - t1).count();
        measuredCpu += c1 - c0;
        referenceCpu += c2 - c1;
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    state.counters["ratio"] = measuredSeconds / referenceSeconds;
    state.counters["cpu_ratio"] = measuredCpu / referenceCpu;
    state.counters["measured_ms"] = 1000.0 * measuredSeconds / static_cast<double>(state.iterations());
    state.counters["reference_ms"] = 1000.0 * referenceSeconds / static_cast<double>(state.iterations());
}

// What the main window does with a run's finished event: keep its paid prints,
// book them and save the list.
void bookOnePrint(CopyBooking::List list)
{
    qint32 originals = 1;
    qint32 printouts = 1;
    mdfMain& w = *data().window;
    w.PDFqmb_AcroPrintingFinished(originals, printouts);
    const qint32 printed = w.PrintedOriginals();
    const CopyBooking::Outcome outcome =
        CopyBooking::Book(list, kShownForm, [printed](FormCounterRecord& r) { r.PCCount -= printed; });
    if (!outcome.saved)
        std::abort();
}

// A save as it was without the lock and the re-read: the stock's backup copy,
// the encrypted file, the backup removed.
void plainStockWrite()
{
    const QString path = modFileOperations::FormsStockFile();
    QFile stock(path);
    if (!stock.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray bytes = stock.readAll();
    if (!platform::AtomicFile::writeAll(path + QStringLiteral("Save"), bytes, platform::AtomicFile::Sync::Yes))
        std::abort();
    if (EncryptedDataFile::write(
            path, [](QIODevice& plain) { return FormsStock().write(plain); }, CipherKeys::FileKey())
        != 0)
        std::abort();
    QFile::remove(path + QStringLiteral("Save"));
}

void plainUsersWrite()
{
    if (EncryptedDataFile::write(
            modFileOperations::UsersFile(), [](QIODevice& plain) { return UserFile::writeList(plain, Users()); },
            CipherKeys::FileKey())
        != 0)
        std::abort();
}

void BM_RefreshSharedVsLoadFormsData(benchmark::State& state)
{
    data().window->QMB_FormsCounter1()->PrivatePublic(false);
    ratio(state, [] { data().window->RefreshCounterValues(kShownForm); },
          [] { benchmark::DoNotOptimize(modFileOperations::LoadFormsData()); });
}

void BM_RefreshOwnVsLoadFormsData(benchmark::State& state)
{
    data().window->QMB_FormsCounter1()->PrivatePublic(true);
    ratio(state, [] { data().window->RefreshCounterValues(kShownForm); },
          [] { benchmark::DoNotOptimize(modFileOperations::LoadFormsData()); });
}

void BM_BookSharedVsSaveFormsData(benchmark::State& state)
{
    ratio(state, [] { bookOnePrint(CopyBooking::List::Shared); },
          [] {
              if (!modFileOperations::SaveFormsData())
                  std::abort();
          });
}

void BM_BookOwnVsSaveUserData(benchmark::State& state)
{
    ratio(
        state, [] { bookOnePrint(CopyBooking::List::Own); },
        [] {
            UserRecord user = Users().at(kUser - 1);
            if (!modFileOperations::SaveUserData(user, false))
                std::abort();
        });
}

void BM_BookSharedVsPlainStockWrite(benchmark::State& state)
{
    ratio(state, [] { bookOnePrint(CopyBooking::List::Shared); }, [] { plainStockWrite(); });
}

void BM_BookOwnVsPlainUsersWrite(benchmark::State& state)
{
    ratio(state, [] { bookOnePrint(CopyBooking::List::Own); }, [] { plainUsersWrite(); });
}

} // namespace

BENCHMARK(BM_RefreshSharedVsLoadFormsData)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_RefreshOwnVsLoadFormsData)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_BookSharedVsSaveFormsData)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_BookOwnVsSaveUserData)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_BookSharedVsPlainStockWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_BookOwnVsPlainUsersWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

int main(int argc, char** argv)
{
    platform::RunObjects objects;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
