// The encrypted data stores against the bare cipher on the same files: a
// forms stock of 5,000 records and a users file of 100 users with 200
// counters each. Loading should cost little more than decrypting the file and
// reading its plain bytes (goal at most 1.3 times), saving little more than
// encrypting the plain bytes into the same folder (goal at most 2 times; the
// stock save also writes its backup copy). Peak memory is reported as
// "peak_rss_mib" (goal under 64 MiB).
#include "datastore/CipherKeys.h"
#include "datastore/FormCounterList.h"
#include "datastore/PasswordHash.h"
#include "datastore/ProgramState.h"
#include "datastore/StoreTables.h"
#include "datastore/UserRecord.h"
#include "datastore/clsFVF.h"
#include "datastore/modCryptoSys.h"
#include "datastore/modFileOperations.h"
#include "platform/Credentials.h"
#include "support/BenchmarkMain.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <cstdlib>

namespace {

// The same string is given to CipherKeys::setKeys as its first key and passed straight to
// modCryptoSys by the bare baseline.
const QString kFileKey = QStringLiteral("Bench-Datei-Schluessel");

// Nothing is kept: the users of the benchmark carry hashed passwords already.
class NoCredentials final : public platform::Credentials {
public:
    std::optional<QString> read(const QString&, const QString&) override { return std::nullopt; }
    bool write(const QString&, const QString&, const QString&) override { return false; }
    bool remove(const QString&, const QString&) override { return true; }
};

// The values vary with the id. For id 5000 this gives PCCount 2, TotalBought 51, LastPurchaseDate
// 50000.0, and the name "Formular Nummer 005000 " padded with seven x to 30 characters.
FormCounterRecord counter(qint32 id)
{
    FormCounterRecord r;
    r.FormID = id;
    r.FormName = QStringLiteral("Formular Nummer %1 ").arg(id, 6, 10, QLatin1Char('0')).leftJustified(30, QLatin1Char('x'));
    r.PCCount = id % 17;
    r.TotalBought = id % 101;
    r.LastPurchaseDate = 45000.0 + id;
    return r;
}

// Serialises through the given writer into memory. Any non-zero result from the writer aborts the
// run.
QByteArray plainOf(const std::function<int(QIODevice&)>& write)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (write(buffer) != 0)
        std::abort();
    return bytes;
}

// Processor time of the whole process (the cipher's writer thread included).
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// ru_maxrss is counted in KiB on Linux and is the peak of the whole process so far, so every
// peak_rss_mib value includes all earlier benchmarks and the setup.
double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct Data {
    QTemporaryDir dir;
    NoCredentials credentials;
    QString stockPlain, usersPlain, baselineTarget, baselineWork;

    // Credentials and keys are set before any store is touched, and the data folder with its Fvs
    // subfolder exists before the first save.
    Data()
    {
        platform::setCredentials(&credentials);
        CipherKeys::setKeys(kFileKey, QStringLiteral("Bench-Passwort-Schluessel-0123456789abc"));
        qputenv("TMPDIR", dir.filePath(QStringLiteral("tmp")).toLocal8Bit());
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        DataPath = dir.filePath(QStringLiteral("daten"));
        QDir().mkpath(DataPath + QStringLiteral("/Fvs"));

        // The new records are appended to whatever the stock already holds, and the users are
        // handled the same way.
        FormCounterList stock {FormCounterList::CurrentVersion, FormsStock().Items};
        for (qint32 i = 1; i <= 5000; ++i)
            stock.Items.append(counter(i));
        StoreTables::SetFormsStockForTest(stock);
        const QString hash = PasswordHash::hash(QStringLiteral("Bench-Passwort"));
        QList<UserRecord> users = Users();
        for (qint32 u = 1; u <= 100; ++u) {
            UserRecord user;
            user.UserID = u;
            user.Company = QStringLiteral("Firma %1 GmbH").arg(u);
            user.LastName = QStringLiteral("Nachname %1").arg(u);
            user.UserName = QStringLiteral("benutzer%1").arg(u);
            user.Password = hash;
            user.FormCounters.Version = 1;
            for (qint32 i = 1; i <= 200; ++i)
                user.FormCounters.Items.append(counter(i));
            users.append(user);
        }
        StoreTables::SetUsersForTest(users);
        stockPlain = dir.filePath(QStringLiteral("stock.plain"));
        usersPlain = dir.filePath(QStringLiteral("users.plain"));
        // The plain files are written from the same in-memory stores the saves serialise, so both
        // sides of a save comparison handle the same plain bytes.
        writeFile(stockPlain, plainOf([](QIODevice& d) { return FormsStock().write(d); }));
        writeFile(usersPlain, plainOf([](QIODevice& d) { return UserFile::writeList(d, Users()); }));
        // Only a failed stock save aborts the run; the result of the user save is not checked.
        if (!modFileOperations::SaveFormsData())
            std::abort();
        UserRecord first = Users().at(0);
        modFileOperations::SaveUserData(first, false);
        // The baseline writes into the same Fvs folder as the stores, and it decrypts into the run
        // temp folder.
        baselineTarget = DataPath + QStringLiteral("/Fvs/baseline.bin");
        baselineWork = FVF().RunTempFolder() + QStringLiteral("/baseline.plain");
    }

    // Aborts if the file cannot be opened or takes fewer bytes than given.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::abort();
    }
};

// The first call builds the whole setup, so a benchmark calls it before its timed loop. The ones
// that call it only inside their loop are registered after one that calls it first.
Data& data()
{
    static Data instance;
    return instance;
}

// The bare cipher: decrypt into the run folder and read the plain bytes whole.
void decryptAndRead(const QString& encrypted)
{
    // The plain copy is removed after reading, so every call decrypts into a new file.
    Data& d = data();
    if (modCryptoSys::DecryptFile(encrypted, d.baselineWork, kFileKey) != modCryptoSys::Ok)
        std::abort();
    QFile f(d.baselineWork);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    benchmark::DoNotOptimize(f.readAll());
    f.close();
    QFile::remove(d.baselineWork);
}

// Each call overwrites the same target file.
void encryptPlain(const QString& plain)
{
    if (modCryptoSys::EncryptFile(plain, data().baselineTarget, kFileKey) != modCryptoSys::Ok)
        std::abort();
}

void BM_LoadFormsData(benchmark::State& state)
{
    data();
    // DoNotOptimize keeps the loaded result from being optimised away.
    for (auto _ : state)
        benchmark::DoNotOptimize(modFileOperations::LoadFormsData());
    state.counters["peak_rss_mib"] = peakRssMiB();
}

void BM_StockDecryptAndRead(benchmark::State& state)
{
    for (auto _ : state)
        decryptAndRead(modFileOperations::FormsStockFile());
}

void BM_LoadUserData(benchmark::State& state)
{
    data();
    for (auto _ : state)
        modFileOperations::LoadUserData();
    state.counters["peak_rss_mib"] = peakRssMiB();
}

void BM_UsersDecryptAndRead(benchmark::State& state)
{
    for (auto _ : state)
        decryptAndRead(modFileOperations::UsersFile());
}

void BM_SaveFormsData(benchmark::State& state)
{
    data();
    for (auto _ : state) {
        if (!modFileOperations::SaveFormsData())
            std::abort();
    }
    state.counters["peak_rss_mib"] = peakRssMiB();
}

void BM_StockEncrypt(benchmark::State& state)
{
    for (auto _ : state)
        encryptPlain(data().stockPlain);
}

void BM_SaveUserData(benchmark::State& state)
{
    data();
    // The first user is copied once and saved again in every iteration.
    UserRecord first = Users().at(0);
    for (auto _ : state)
        modFileOperations::SaveUserData(first, false);
    state.counters["peak_rss_mib"] = peakRssMiB();
}

void BM_UsersEncrypt(benchmark::State& state)
{
    for (auto _ : state)
        encryptPlain(data().usersPlain);
}

// Both sides of each comparison in one measurement, interleaved, so that the
// ratio does not depend on the disk's mood between two benchmarks.
template <typename Store, typename Bare>
void ratio(benchmark::State& state, Store store, Bare bare)
{
    data();
    using Clock = std::chrono::steady_clock;
    double storeSeconds = 0;
    double bareSeconds = 0;
    double storeCpu = 0;
    double bareCpu = 0;
    for (auto _ : state) {
        // The processor-time readings bracket the wall-clock readings of each side, so the two
        // kinds of time cover the same work.
        const double c0 = cpuSeconds();
        auto t0 = Clock::now();
        store();
        auto t1 = Clock::now();
        const double c1 = cpuSeconds();
        bare();
        auto t2 = Clock::now();
        const double c2 = cpuSeconds();
        storeSeconds += std::chrono::duration<double>(t1 - t0).count();
        bareSeconds += std::chrono::duration<double>(t2 - t1).count();
        storeCpu += c1 - c0;
        bareCpu += c2 - c1;
        // The reported iteration time is the sum of both sides.
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    // For example, 36 ms for the store against 30 ms for the bare side over the same iterations
    // gives 1.2, against the load goal of 1.3.
    state.counters["ratio"] = storeSeconds / bareSeconds;
    // The machine may be shared: the processor time of both sides tells the cost apart from waiting.
    state.counters["cpu_ratio"] = storeCpu / bareCpu;
    state.counters["peak_rss_mib"] = peakRssMiB();
}

void BM_LoadFormsRatio(benchmark::State& state)
{
    ratio(state, [] { modFileOperations::LoadFormsData(); },
          [] { decryptAndRead(modFileOperations::FormsStockFile()); });
}

void BM_LoadUsersRatio(benchmark::State& state)
{
    ratio(state, [] { modFileOperations::LoadUserData(); }, [] { decryptAndRead(modFileOperations::UsersFile()); });
}

void BM_SaveFormsRatio(benchmark::State& state)
{
    ratio(state, [] { modFileOperations::SaveFormsData(); }, [] { encryptPlain(data().stockPlain); });
}

void BM_SaveUsersRatio(benchmark::State& state)
{
    // The lambda captures this record by reference and refreshes it from Users() in every
    // iteration, so each save works with the current first user.
    UserRecord first;
    ratio(
        state,
        [&first] {
            first = Users().at(0);
            modFileOperations::SaveUserData(first, false);
        },
        [] { encryptPlain(data().usersPlain); });
}

} // namespace

BENCHMARK(BM_LoadFormsData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StockDecryptAndRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadUserData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UsersDecryptAndRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveFormsData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StockEncrypt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveUserData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UsersEncrypt)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each ratio benchmark runs a fixed 30 iterations, timed by the manual iteration times.
BENCHMARK(BM_LoadFormsRatio)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_LoadUsersRatio)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_SaveFormsRatio)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_SaveUsersRatio)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

// Running the benchmarks is left to the shared test helper.
int main(int argc, char** argv)
{
    return fvtest::runBenchmarks(argc, argv);
}
