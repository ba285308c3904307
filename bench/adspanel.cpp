// Process CPU time the ads panel costs while it rotates: each case runs the
// event loop for a fixed time (60 s unless FV_ADS_BENCH_SECONDS says
// otherwise) and reports the CPU seconds of the whole process
// (CLOCK_PROCESS_CPUTIME_ID) in the counter "cpu_s".
//   idle:        no panel at all, the baseline
//   pictures:    five picture ads shown 5 s each
//   no_eligible: three ads none of which may be shown today
//   gif:         one animated GIF ad (12 frames at 100 ms)

#include "adspanel/AdPack.h"
#include "adspanel/QMBPublic.h"
#include "datastore/CipherKeys.h"
#include "datastore/clsFVF.h"
#include "platform/AtomicFile.h"
#include "platform/RunObjects.h"
#include "support/GifBuilder.h"

#include <QApplication>
#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

using Records = QList<DataCollectionFile::Record>;

// Reads the CPU clock of the whole process, so time used by every thread counts. Only the
// difference between two readings means anything.
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so unset,
// "abc", "0" and "-5" all give 60, while "10" gives 10 seconds.
int runSeconds()
{
    const int s = qEnvironmentVariableIntValue("FV_ADS_BENCH_SECONDS");
    return s > 0 ? s : 60;
}

// The start date is the only field the cases change. A start 30 days ahead keeps an ad out of
// today's rotation, and DateStop always lies a year after today.
Records fields(qint32 id, const QString& type, const QDate& start)
{
    return {{QStringLiteral("ID_AD"), id},
            {QStringLiteral("ID_Kunde"), 0},
            {QStringLiteral("Bezeichnung"), QStringLiteral("Anzeige %1").arg(id)},
            {QStringLiteral("LogoFileType"), type},
            {QStringLiteral("BackColor"), 0x00FFFFFF},
            {QStringLiteral("MinimumTime"), 5},
            {QStringLiteral("DateStart"), QDateTime(start, QTime(0, 0))},
            {QStringLiteral("DateStop"), QDateTime(QDate::currentDate().addYears(1), QTime(0, 0))}};
}

// The 100 x 140 picture matches the width and height the panel gets later. It is encoded to PNG in
// memory through a QBuffer, so no file is involved.
QByteArray png()
{
    QImage image(100, 140, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

enum class Case { Idle, Pictures, NoEligible, Gif };

void runCase(benchmark::State& state, Case which)
{
    CipherKeys::setKeys(QStringLiteral("Bench-Werbung-Schluessel"), QStringLiteral("Bench-Passwort-Schluessel"));
    // Each benchmark runs this body once, and each pass builds its own temporary folder and pack,
    // which are removed when the pass ends.
    for (auto _ : state) {
        QTemporaryDir work;
        const QString dir = work.filePath(QStringLiteral("adp"));
        QDir().mkpath(dir);
        const QString key = CipherKeys::FileKey();
        QList<QByteArray> ads;
        const QDate today = QDate::currentDate();
        // Each ad container is encrypted with the file key, and the pack built from them is
        // encrypted again with the same key.
        if (which == Case::Pictures) {
            for (int id = 1; id <= 5; ++id)
                ads.append(AdPack::encrypt(AdPack::buildAdContainer(fields(id, QStringLiteral("jpg"), today), png()), key));
        } else if (which == Case::NoEligible) {
            for (int id = 1; id <= 3; ++id)
                ads.append(AdPack::encrypt(
                    AdPack::buildAdContainer(fields(id, QStringLiteral("jpg"), today.addDays(30)), png()), key));
        } else if (which == Case::Gif) {
            QList<int> frames;
            // The frame indices cycle 0, 1, 2, 0, 1, 2, so the twelve frames take the three
            // colours in turn.
            for (int i = 0; i < 12; ++i)
                frames.append(i % 3);
            ads.append(AdPack::encrypt(
                AdPack::buildAdContainer(fields(1, QStringLiteral("anigif"), today),
                                         fvtest::gifFile(100, 140, {0x2266AA, 0xDD8800, 0x33AA33}, frames, 10)),
                key));
        }
        // Idle leaves the list empty, so no pack file is written and the folder stays empty.
        if (!ads.isEmpty())
            platform::AtomicFile::writeAll(dir + QStringLiteral("/bench.apk"),
                                           AdPack::encrypt(AdPack::buildPack(ads), key),
                                           platform::AtomicFile::Sync::No);

        // The host is shown in every case, so Idle also pays for an empty window. Only the other
        // cases add a panel as its child.
        QWidget host;
        host.resize(200, 200);
        std::unique_ptr<QMBPublic> panel;
        if (which != Case::Idle) {
            panel = std::make_unique<QMBPublic>(&host);
            panel->HeightPixel(140);
            panel->WidthPixel(100);
        }
        host.show();
        // Showing and laying out the window happen here, before the first clock reading, so they
        // stay out of cpu_s.
        QCoreApplication::processEvents();

        // ShowAdPacks runs after this reading, so loading and decrypting the pack are part of the
        // measured CPU time.
        const double before = processCpuSeconds();
        if (panel)
            panel->ShowAdPacks(key, dir, 1);
        QEventLoop loop;
        // Everything the panel does through timers runs inside this loop until the single-shot
        // timer quits it after runSeconds.
        QTimer::singleShot(runSeconds() * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double used = processCpuSeconds() - before;
        state.counters["cpu_s"] = used;
        state.counters["run_s"] = runSeconds();
        // The panel is deleted while its parent host still exists. A deleted QObject leaves its
        // parent's child list, so host does not delete it again.
        panel.reset();
    }
}

void BM_Idle(benchmark::State& s) { runCase(s, Case::Idle); }
void BM_FivePictures(benchmark::State& s) { runCase(s, Case::Pictures); }
void BM_NoEligibleAd(benchmark::State& s) { runCase(s, Case::NoEligible); }
void BM_AnimatedGif(benchmark::State& s) { runCase(s, Case::Gif); }

} // namespace

// One iteration per case is enough, because each iteration already lasts the full run time.
BENCHMARK(BM_Idle)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FivePictures)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_NoEligibleAd)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_AnimatedGif)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    // The object lives for the whole of main and outlasts the application object built after it.
    platform::RunObjects objects;
    // The platform must be chosen before QApplication is built, so that the benchmark needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The benchmark library parses its own flags after QApplication has taken the arguments.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
