// Form-data files of a 700-field form: writing and reading through the engine
// against the bridge alone doing the same reads and writes, and building and
// parsing the records against the cipher on the same bytes, in the same run.
#include "datastore/CipherKeys.h"
#include "datastore/FormDataFile.h"
#include "datastore/clsFVF.h"
#include "datastore/modCryptoSys.h"
#include "pdfengine/BridgeAccess.h"
#include "pdfengine/QMBPdf.h"
#include "platform/RunObjects.h"
#include "support/TestForms.h"
#include "viewer/JsBridge.h"
#include "viewer/JsField.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

// Set by main to a temporary folder that lives until main returns; file() dereferences it, so no
// helper may run before main has set it.
QTemporaryDir* g_dir = nullptr;
// The one engine, opened on the filled 700-field form in main, that every benchmark writes and
// reads through; it is published only once its fields hold values.
QMBPdf* g_engine = nullptr;
// Peak resident size in KiB taken after the form is open and filled, so rss_growth_MiB leaves out
// what opening and filling cost.
long g_rssAtStart = 0;

// Property names built once, so the per-field reads and writes in the timed loops do not build
// strings.
const QString kValue = QStringLiteral("Value");
const QString kValueAsString = QStringLiteral("valueAsString");
const QString kDisplay = QStringLiteral("display");
const QString kFillColor = QStringLiteral("fillColor");

QString file(const QString& name)
{
    return g_dir->filePath(name);
}

long maxRssKiB()
{
    // On Linux ru_maxrss is given in KiB and is a peak: it never falls, so each later benchmark's
    // growth includes the growth of those that ran before it.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void reportRss(benchmark::State& state)
{
    // The difference is in KiB; for example, 3,072 KiB above the start reads as 3.0 MiB.
    state.counters["rss_growth_MiB"] = double(maxRssKiB() - g_rssAtStart) / 1024.0;
}

void BM_WriteFieldsToFile(benchmark::State& state)
{
    for (auto _ : state) {
        // A count other than 700, the number of fields main filled, marks the benchmark as failed
        // instead of timing a partial write.
        if (g_engine->DocWriteFieldsToFile(file(QStringLiteral("data.fvd"))) != 700)
            state.SkipWithError("write failed");
    }
    reportRss(state);
}

void BM_ReadFieldsFromFile(benchmark::State& state)
{
    // Written once before timing so the file exists; every iteration then reads the same file back
    // into the engine.
    g_engine->DocWriteFieldsToFile(file(QStringLiteral("data.fvd")));
    for (auto _ : state) {
        if (!g_engine->DocReadFieldsFromFile(file(QStringLiteral("data.fvd"))))
            state.SkipWithError("read failed");
    }
    reportRss(state);
}

// Baseline (a): what writing asks of the bridge, without the file.
void BM_BridgeReadsEveryField(benchmark::State& state)
{
    viewer::JsBridge& bridge = BridgeAccess::bridge(g_engine->AcroJSO);
    for (auto _ : state) {
        // The field count is asked for inside the timed loop, so that lookup is part of the
        // baseline too.
        const int count = bridge.get(QStringLiteral("numFields")).toInt();
        for (int i = 0; i < count; ++i) {
            const QString name = bridge.call(QStringLiteral("getnthfieldname"), {i}).toString();
            const viewer::JsFieldPtr f = BridgeAccess::field(g_engine->AcroJSO, name);
            benchmark::DoNotOptimize(f->get(kValueAsString));
            benchmark::DoNotOptimize(f->get(kDisplay));
            benchmark::DoNotOptimize(f->get(kFillColor));
        }
    }
}

// Baseline (a): what reading asks of the bridge, without the file.
void BM_BridgeWritesEveryField(benchmark::State& state)
{
    viewer::JsBridge& bridge = BridgeAccess::bridge(g_engine->AcroJSO);
    // Name and the three properties of each field, read once before timing so that the timed loop
    // only sets values.
    struct Values {
        QString name;
        QVariant value, display, colour;
    };
    QList<Values> values;
    const int count = bridge.get(QStringLiteral("numFields")).toInt();
    for (int i = 0; i < count; ++i) {
        const QString name = bridge.call(QStringLiteral("getnthfieldname"), {i}).toString();
        const viewer::JsFieldPtr f = BridgeAccess::field(g_engine->AcroJSO, name);
        values.append({name, f->get(kValueAsString), f->get(kDisplay), f->get(kFillColor)});
    }
    for (auto _ : state) {
        for (const Values& v : values) {
            const viewer::JsFieldPtr f = BridgeAccess::field(g_engine->AcroJSO, v.name);
            f->set(kValue, v.value);
            f->set(kDisplay, v.display);
            // The fill colour is set back only when it was read as a list; any other value is left
            // alone.
            if (v.colour.typeId() == QMetaType::QVariantList)
                f->set(kFillColor, v.colour);
        }
    }
}

// Writes the data file through the engine, decrypts it with the file key into data.plain and
// returns those bytes; it also leaves a fresh data.fvd on disk, which BM_CipherDecrypt relies on.
QByteArray plainBytes()
{
    const QString plain = file(QStringLiteral("data.plain"));
    g_engine->DocWriteFieldsToFile(file(QStringLiteral("data.fvd")));
    modCryptoSys::DecryptFile(file(QStringLiteral("data.fvd")), plain, CipherKeys::FileKey());
    QFile f(plain);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void BM_BuildRecords(benchmark::State& state)
{
    // The records come from parsing real output, so build works on the same records a written file
    // carries; the result is used through ->, so it must parse.
    const auto content = FormDataFile::parse(plainBytes());
    for (auto _ : state)
        benchmark::DoNotOptimize(FormDataFile::build(content->records));
}

void BM_ParseRecords(benchmark::State& state)
{
    const QByteArray bytes = plainBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(FormDataFile::parse(bytes));
    // The size of the parsed bytes, so the time per parse can be set against the input size.
    state.counters["bytes"] = double(bytes.size());
}

// Baseline (b): the cipher on the same bytes.
void BM_CipherEncrypt(benchmark::State& state)
{
    const QByteArray bytes = plainBytes();
    // The decrypted bytes are written to their own file so that encryption reads the same bytes
    // that parsing sees.
    QFile plain(file(QStringLiteral("cipher.plain")));
    plain.open(QIODevice::WriteOnly);
    plain.write(bytes);
    plain.close();
    for (auto _ : state)
        modCryptoSys::EncryptFile(plain.fileName(), file(QStringLiteral("cipher.enc")), CipherKeys::FileKey());
}

void BM_CipherDecrypt(benchmark::State& state)
{
    // Called only to leave a freshly written data.fvd to decrypt; the bytes it returns are not
    // needed.
    plainBytes();
    for (auto _ : state)
        modCryptoSys::DecryptFile(file(QStringLiteral("data.fvd")), file(QStringLiteral("cipher.dec")), CipherKeys::FileKey());
}

} // namespace

// Registration order is run order: each engine benchmark is followed by its baseline, and since
// the peak only rises, the order decides which growth each reports.
BENCHMARK(BM_WriteFieldsToFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BridgeReadsEveryField)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFieldsFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BridgeWritesEveryField)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CipherEncrypt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CipherDecrypt)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Created first so it outlives the application and the engine below.
    platform::RunObjects objects;
    // Set before QApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    // The keys are set before anything writes or reads an encrypted file.
    CipherKeys::setKeys(QStringLiteral("BenchFileKey-0123456789"), QStringLiteral("BenchPasswordKey-0123456789abcdefghijkl"));
    const QString form = dir.filePath(QStringLiteral("DataFields.pdf"));
    if (!fvtest::TestForms::write(fvtest::TestForms::DataFields, form))
        return 1;
    QWidget container;
    container.resize(800, 1000);
    QMBPdf engine;
    engine.Initialize(&container);
    // If the form cannot be opened, the program ends with 1 before any benchmark runs.
    if (!engine.docOpen(form, -1, -1, QString(), false, false, false, true))
        return 1;
    // Values in every field, so the file carries what a filled form carries.
    for (int i = 1; i <= 700; ++i) {
        const QString n = QString::number(i);
        // (i - 1) % 3 cycles the kinds: 1 gives Text1, 2 gives Haken2, 3 gives Wahl3, 4 gives
        // Text4.
        switch ((i - 1) % 3) {
        case 0: engine.docSetFieldValue(QStringLiteral("Text") + n, QStringLiteral("Grüße %1 €").arg(i)); break;
        case 1: engine.docSetFieldValue(QStringLiteral("Haken") + n, QStringLiteral("Ja")); break;
        default: engine.docSetFieldValue(QStringLiteral("Wahl") + n, QStringLiteral("zwei")); break;
        }
    }
    g_engine = &engine;
    // Taken after filling, so only the benchmarks' growth is counted.
    g_rssAtStart = maxRssKiB();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Cleared before the engine is destroyed at the end of main.
    g_engine = nullptr;
    return 0;
}
