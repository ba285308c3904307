// The activity-log viewer over two logs written by the program's log writer
// (every code): 100,000 lines, and the same lines repeated to the 256 MiB a log
// may reach. The viewer shows the newest part at once and pages older parts in
// on demand, so its plain work is what no viewer can avoid for what it shows:
// reading those newest bytes of the file and setting the rendered text into a
// QPlainTextEdit that shows.
// Goals: opening (until the text shows) and switching the group at most 1.5
// times the plain work; any log opens in under a second with a resident growth
// of at most 100 MiB (at 256 MiB).
#include "datastore/BinaryRecord.h"
#include "datastore/ProgramState.h"
#include "info/frmShowLog.h"
#include "platform/RunObjects.h"
#include "startup/modLog.h"
#include "support/ProcessMemory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kLines = 100000;
constexpr int kRounds = 5;
constexpr qint64 kLargeLog = qint64(256) * 1024 * 1024;

const int kCodes[] = {2,  10, 11, 12, 20, 21, 30,  40,  41,  50,  51,  55,  80,  81,  82,
                      83, 84, 85, 86, 90, 91, 100, 200, 300, 400, 401, 402, 500, 0,   3};

void writeLog()
{
    const QString log = modLog::LogFile();
    for (int i = 0; i < kLines; ++i) {
        if (i % 500 == 0) {
            // The start record asks the network; its line is written as the writer writes it.
            QFile file(log);
            file.open(QIODevice::Append);
            file.write(BinaryRecord::toAnsi(QStringLiteral("0001|2026-01-01 08:00:00|Start|Übersicht, Ver: 1.0.0000, "
                                                           "PDF-Viewer (1.0), Inet: Ja, IP: 127.0.0.1;\r\n")));
            continue;
        }
        const int code = kCodes[i % std::size(kCodes)];
        modLog::WriteLog(code, 5, 4700 + i % 100, -1, i % 7, QStringLiteral("Größe %1").arg(i), i % 3, 0,
                         QStringLiteral("Zweiter Text"));
    }
}

/// The log of 100,000 lines repeated to 256 MiB (whole lines).
void growLog()
{
    QFile file(modLog::LogFile());
    file.open(QIODevice::ReadWrite);
    const QByteArray lines = file.readAll();
    qint64 size = lines.size();
    while (size + lines.size() <= kLargeLog) {
        file.write(lines);
        size += lines.size();
    }
}

/// What every viewer has to do for what it shows: read and decode the file's
/// newest `bytes`, show a text of the same size.
double plainWork(qint64 bytes, const QString& rendered, long& growth)
{
    const long before = fvtest::residentKiBResettingPeak();
    QElapsedTimer timer;
    timer.start();
    QFile file(modLog::LogFile());
    file.open(QIODevice::ReadOnly);
    file.seek(file.size() - bytes);
    const QString text = BinaryRecord::fromAnsi(file.read(bytes));
    QPlainTextEdit edit;
    edit.resize(900, 600);
    edit.setPlainText(rendered);
    edit.show();
    QCoreApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    growth = fvtest::peakResidentKiB() - before;
    if (text.isEmpty())
        std::printf("empty log\n");
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures {
    double open, plain, group, plainGroup;
    long openGrowth, plainGrowth;
};

Figures measure()
{
    QString rendered;
    qint64 loaded = 0;
    long firstGrowth = 0;
    {
        const long before = fvtest::residentKiBResettingPeak();
        QElapsedTimer timer;
        timer.start();
        frmShowLog viewer;
        viewer.show();
        QCoreApplication::processEvents();
        const double ms = timer.nsecsElapsed() / 1e6;
        firstGrowth = fvtest::peakResidentKiB() - before;
        rendered = viewer.rtLog_Text();
        loaded = viewer.LoadedBytes();
        std::printf("  first opening: %.1f ms, resident growth (peak) %.1f MiB\n", ms, firstGrowth / 1024.0);
    }
    std::vector<double> open, plain, group, plainGroup;
    Figures f {};
    f.openGrowth = firstGrowth;
    for (int round = 0; round < kRounds; ++round) {
        long growth = 0;
        plain.push_back(plainWork(loaded, rendered, growth));
        f.plainGrowth = std::max(f.plainGrowth, growth);

        const long before = fvtest::residentKiBResettingPeak();
        QElapsedTimer timer;
        timer.start();
        frmShowLog viewer;
        viewer.show();
        QCoreApplication::processEvents();
        open.push_back(timer.nsecsElapsed() / 1e6);
        f.openGrowth = std::max(f.openGrowth, fvtest::peakResidentKiB() - before);

        // Switching to the errors group and back to everything.
        timer.restart();
        viewer.optShow[6]->click();
        viewer.optShow[0]->click();
        QCoreApplication::processEvents();
        group.push_back(timer.nsecsElapsed() / 1e6);
        long ignored = 0;
        plainGroup.push_back(plainWork(loaded, rendered, ignored));
    }
    f.open = median(open);
    f.plain = median(plain);
    f.group = median(group);
    f.plainGroup = median(plainGroup);
    std::printf("  shown at opening: %.1f MB of the log, %lld characters\n", loaded / 1e6,
                static_cast<long long>(rendered.size()));
    return f;
}

void report(const Figures& f)
{
    std::printf("  opening the viewer:    %8.1f ms, plain read + show %8.1f ms, ratio %.2f (goal <= 1.5; < 1000 ms)\n",
                f.open, f.plain, f.open / f.plain);
    std::printf("  switching group twice: %8.1f ms, plain read + show %8.1f ms, ratio %.2f (goal <= 1.5 per switch)\n",
                f.group, f.plainGroup, f.group / 2 / f.plainGroup);
    std::printf("  resident growth (peak): viewer %.1f MiB, plain %.1f MiB (goal <= 100 MiB)\n", f.openGrowth / 1024.0,
                f.plainGrowth / 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    platform::RunObjects objects;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    DataPath = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(DataPath + QStringLiteral("/Fvl"));
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    std::printf("writing %d log lines ...\n", kLines);
    writeLog();
    const qint64 smallSize = QFile(modLog::LogFile()).size();
    growLog();
    {
        // Qt's own first-use costs (fonts, style) are nobody's opening.
        QPlainTextEdit warm;
        warm.setPlainText(QStringLiteral("warm"));
        warm.show();
        QCoreApplication::processEvents();
    }
    // The large log first, so its first opening's growth is not hidden by
    // memory an earlier measurement freed.
    std::printf("log at the bound: %.1f MB\n", QFile(modLog::LogFile()).size() / 1e6);
    report(measure());

    QFile::resize(modLog::LogFile(), smallSize);
    std::printf("log of %d lines: %.1f MB\n", kLines, QFile(modLog::LogFile()).size() / 1e6);
    report(measure());
    if (getloadavg(load, 3) == 3)
        std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    (void)argv;
    return 0;
}
