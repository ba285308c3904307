// Throughput of the data cipher on a 64 MiB file against nettle's own ECB
// loop over the same bytes in memory: the file functions should stay close to
// the bare cipher and use a fixed amount of memory whatever the file size.
#include "datastore/modCryptoSys.h"
#include "support/BenchmarkMain.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nettle/des.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kFileSize = 64LL * 1024 * 1024;
const QString kKey = QStringLiteral("Bench-Schluessel-0815");

// Pseudo-random bytes, made piece by piece so that the file benchmarks run
// with the small footprint they are meant to show.
class SampleBytes {
public:
    void fill(uint8_t* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            m_x ^= m_x << 13;
            m_x ^= m_x >> 17;
            m_x ^= m_x << 5;
            data[i] = static_cast<uint8_t>(m_x);
        }
    }

private:
    uint32_t m_x = 2463534242u;
};

std::vector<uint8_t> sampleBytes()
{
    std::vector<uint8_t> bytes(static_cast<size_t>(kFileSize));
    SampleBytes().fill(bytes.data(), bytes.size());
    return bytes;
}

// The files live for the whole run; made once, before the first file benchmark.
struct Files {
    QTemporaryDir dir;
    QString plain, encrypted, output;

    Files()
    {
        plain = dir.filePath(QStringLiteral("plain.bin"));
        encrypted = dir.filePath(QStringLiteral("encrypted.bin"));
        output = dir.filePath(QStringLiteral("output.bin"));
        QFile f(plain);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        SampleBytes sample;
        std::vector<uint8_t> piece(1024 * 1024);
        for (qint64 done = 0; done < kFileSize; done += static_cast<qint64>(piece.size())) {
            sample.fill(piece.data(), piece.size());
            if (f.write(reinterpret_cast<const char*>(piece.data()), static_cast<qint64>(piece.size()))
                != static_cast<qint64>(piece.size()))
                std::abort();
        }
        f.close();
        if (modCryptoSys::EncryptFile(plain, encrypted, kKey) != modCryptoSys::Ok)
            std::abort();
    }
};

Files& files()
{
    static Files instance;
    return instance;
}

des_ctx benchKey()
{
    des_ctx ctx;
    const QByteArray key = modCryptoSys::TextToBytes(kKey).left(8);
    des_set_key(&ctx, reinterpret_cast<const uint8_t*>(key.constData()));
    return ctx;
}

void RawEcbEncrypt(benchmark::State& state)
{
    std::vector<uint8_t> bytes = sampleBytes();
    const des_ctx ctx = benchKey();
    for (auto _ : state) {
        des_encrypt(&ctx, bytes.size(), bytes.data(), bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

void RawEcbDecrypt(benchmark::State& state)
{
    std::vector<uint8_t> bytes = sampleBytes();
    const des_ctx ctx = benchKey();
    for (auto _ : state) {
        des_decrypt(&ctx, bytes.size(), bytes.data(), bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

void EncryptFile(benchmark::State& state)
{
    Files& f = files();
    for (auto _ : state) {
        if (modCryptoSys::EncryptFile(f.plain, f.output, kKey) != modCryptoSys::Ok)
            state.SkipWithError("EncryptFile failed");
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

void DecryptFile(benchmark::State& state)
{
    Files& f = files();
    for (auto _ : state) {
        if (modCryptoSys::DecryptFile(f.encrypted, f.output, kKey) != modCryptoSys::Ok)
            state.SkipWithError("DecryptFile failed");
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

// On a shared machine the load moves between separate benchmarks; running the
// bare loop and the file function back to back in each iteration and keeping
// the ratio of their throughputs shows the cost of the file handling alone.
void FileVsRawRatio(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Files& f = files();
    std::vector<uint8_t> bytes = sampleBytes();
    const des_ctx ctx = benchKey();
    double rawEncrypt = 0, fileEncrypt = 0, rawDecrypt = 0, fileDecrypt = 0;
    auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
    for (auto _ : state) {
        auto t = Clock::now();
        des_encrypt(&ctx, bytes.size(), bytes.data(), bytes.data());
        benchmark::ClobberMemory();
        rawEncrypt += seconds(t);
        t = Clock::now();
        if (modCryptoSys::EncryptFile(f.plain, f.output, kKey) != modCryptoSys::Ok)
            state.SkipWithError("EncryptFile failed");
        fileEncrypt += seconds(t);
        t = Clock::now();
        des_decrypt(&ctx, bytes.size(), bytes.data(), bytes.data());
        benchmark::ClobberMemory();
        rawDecrypt += seconds(t);
        t = Clock::now();
        if (modCryptoSys::DecryptFile(f.encrypted, f.output, kKey) != modCryptoSys::Ok)
            state.SkipWithError("DecryptFile failed");
        fileDecrypt += seconds(t);
        state.SetIterationTime(seconds(t));
    }
    state.counters["encrypt_file_vs_raw"] = rawEncrypt / fileEncrypt;
    state.counters["decrypt_file_vs_raw"] = rawDecrypt / fileDecrypt;
}

} // namespace

BENCHMARK(RawEcbEncrypt)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(RawEcbDecrypt)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(EncryptFile)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(DecryptFile)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(FileVsRawRatio)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

int main(int argc, char** argv)
{
    return fvtest::runBenchmarks(argc, argv);
}
