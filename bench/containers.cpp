// Extracting a 200 MiB part from a serial container, timed against `cp` of the
// same bytes in the same run, with the peak memory of the extraction.
// Goal: at most twice the copy time, peak resident memory under 32 MiB.
#include "datastore/clsFVF.h"
#include "platform/RunObjects.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// 200 MiB is 209,715,200 bytes. The extracted file must match this size exactly.
constexpr qint64 kPartSize = 200LL * 1024 * 1024;
// With five rounds, the median is the third value after sorting.
constexpr int kRounds = 5;

// Peak resident memory (VmHWM) in KiB since the last reset.
long peakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmHWM:   12345 kB" loses its six-character label, is trimmed and split at
    // spaces, giving 12345. A missing file or line gives -1.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Makes the kernel start the peak-memory count afresh.
bool resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // True only when the file opens and exactly one byte is written.
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

bool writeRandomFile(const QString& path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The fixed seed gives the same bytes on every run.
    QRandomGenerator gen(2024);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    // The last write is cut to the bytes still missing. For the 1000-byte head file there is a
    // single write of 1000 bytes out of the 1 MiB block, which fillRange fills as 262,144 words.
    for (qint64 done = 0; done < size; done += block.size()) {
        gen.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        if (f.write(block.constData(), std::min<qint64>(block.size(), size - done)) < 0)
            return false;
    }
    return true;
}

// Each file is read once before timing, so that cp and the extraction start from the same cached
// state.
void readThrough(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    char buffer[1 << 16];
    while (f.read(buffer, sizeof buffer) > 0) {
    }
}

// Sorts a copy and returns the element at size / 2. The vector must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    platform::RunObjects objects;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temp folder\n");
        return 1;
    }
    const QString part = dir.filePath(QStringLiteral("part.bin"));
    const QString head = dir.filePath(QStringLiteral("head.bin"));
    const QString box = dir.filePath(QStringLiteral("box.dat"));
    const QString copy = dir.filePath(QStringLiteral("copy.bin"));
    const QString out = dir.filePath(QStringLiteral("out.bin"));

    if (!writeRandomFile(part, kPartSize) || !writeRandomFile(head, 1000)) {
        std::fprintf(stderr, "cannot write the test files\n");
        return 1;
    }
    clsFVF& fvf = FVF();
    QElapsedTimer timer;
    timer.start();
    // The first call starts the container under the name Bench001 with the head, and the second
    // appends the part. That makes the part entry 2, the entry extracted below.
    if (fvf.FilesCombineSerial(head, box, QStringLiteral("Bench001")) != 0
        || fvf.FilesCombineSerial(part, box) != 0) {
        std::fprintf(stderr, "cannot build the container\n");
        return 1;
    }
    // Build time is only reported; no goal applies to it.
    const double buildSeconds = timer.nsecsElapsed() / 1e9;
    readThrough(part);
    readThrough(box);

    std::vector<double> cpTimes, extractTimes, quietTimes;
    long peakKiB = 0;
    // If the reset fails, the peak later covers the whole run, and the printout says so.
    const bool peakReset = resetPeakRss();
    const long baseKiB = peakRssKiB();
    for (int round = 0; round < kRounds; ++round) {
        QFile::remove(copy);
        timer.restart();
        // QProcess::execute waits for cp to exit and returns its exit code. Process start-up is
        // part of the copy time.
        const int cpResult = QProcess::execute(QStringLiteral("cp"), {part, copy});
        cpTimes.push_back(timer.nsecsElapsed() / 1e9);
        if (cpResult != 0) {
            std::fprintf(stderr, "cp failed\n");
            return 1;
        }

        QFile::remove(out);
        // Resetting before each extraction makes each peak reading cover that extraction alone.
        if (peakReset)
            resetPeakRss();
        timer.restart();
        // A fresh instance lets window messages run after each chunk, as the program does.
        clsFVF withDefaultHook;
        const int r = withDefaultHook.FileExtractSerial(box, 2, out);
        extractTimes.push_back(timer.nsecsElapsed() / 1e9);
        // Keeps the highest peak of all rounds.
        peakKiB = std::max(peakKiB, peakRssKiB());
        // The timing is taken before this check, so a failed round still records its time before
        // the program exits.
        if (r != 0 || QFileInfo(out).size() != kPartSize) {
            std::fprintf(stderr, "extraction failed: %d\n", r);
            return 1;
        }

        // The same without letting window messages run after each chunk.
        QFile::remove(out);
        // A progress hook whose chunkCopied does nothing, so no window messages run between
        // chunks.
        struct Quiet final : clsFVF::Progress {
            void chunkCopied() override {}
        } quiet;
        // The hook is set on the shared instance and cleared after the call. The result of this
        // extraction is not checked.
        fvf.setProgress(&quiet);
        timer.restart();
        fvf.FileExtractSerial(box, 2, out);
        quietTimes.push_back(timer.nsecsElapsed() / 1e9);
        fvf.setProgress(nullptr);
    }

    const double cpSeconds = median(cpTimes);
    const double extractSeconds = median(extractTimes);
    // The goal is a ratio of at most 2.00. For example, a 1.5 s extraction against a 1.0 s copy
    // gives 1.50.
    const double ratio = extractSeconds / cpSeconds;
    std::printf("container of 200 MiB built by two appends: %.3f s\n", buildSeconds);
    std::printf("cp of the 200 MiB part (median of %d):      %.3f s\n", kRounds, cpSeconds);
    std::printf("FileExtractSerial of it (median of %d):     %.3f s (default hook)\n", kRounds, extractSeconds);
    std::printf("ratio extract / cp:                         %.2f (goal <= 2.00)\n", ratio);
    std::printf("the same without the message pump:          %.3f s (ratio %.2f)\n", median(quietTimes),
                median(quietTimes) / cpSeconds);
    // Values are converted from KiB to MiB. The suffix appears only when the peak could not be
    // reset.
    std::printf("peak resident memory during extraction:     %.1f MiB%s (resident before: %.1f MiB; goal < 32 MiB)\n",
                peakKiB / 1024.0, peakReset ? "" : " (whole run: peak could not be reset)", baseKiB / 1024.0);
    return 0;
}
