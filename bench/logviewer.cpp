// The activity-log viewer over a log of 100,000 lines written by the program's
// log writer (every code), against the plain work it cannot avoid: reading the
// same file and setting the rendered text into a QPlainTextEdit that shows.
// Goal: opening (until the text shows) and switching the group at most 1.5
// times the plain work; resident growth at most 1.5 times the plain work's.
#include "datastore/BinaryRecord.h"
#include "datastore/ProgramState.h"
#include "settings/frmShowLog.h"
#include "startup/modLog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kLines = 100000;
constexpr int kRounds = 5;

const int kCodes[] = {2,  10, 11, 12, 20, 21, 30,  40,  41,  50,  51,  55,  80,  81,  82,
                      83, 84, 85, 86, 90, 91, 100, 200, 300, 400, 401, 402, 500, 0,   3};

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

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

/// What every viewer has to do: read and decode the file, show a text of the same size.
double plainWork(const QString& rendered, long& growth)
{
    const long before = residentKiB();
    QElapsedTimer timer;
    timer.start();
    QFile file(modLog::LogFile());
    file.open(QIODevice::ReadOnly);
    const QString text = BinaryRecord::fromAnsi(file.readAll());
    QPlainTextEdit edit;
    edit.resize(900, 600);
    edit.setPlainText(rendered);
    edit.show();
    QCoreApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    growth = residentKiB() - before;
    if (text.isEmpty())
        std::printf("empty log\n");
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    DataPath = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(DataPath + QStringLiteral("/Fvl"));
    std::printf("writing %d log lines ...\n", kLines);
    writeLog();
    std::printf("log file: %.1f MB\n", QFile(modLog::LogFile()).size() / 1e6);

    QString rendered;
    {
        frmShowLog viewer;
        rendered = viewer.rtLog_Text();
    }
    std::vector<double> open, plain, group, plainGroup;
    long openGrowth = 0, plainGrowth = 0;
    for (int round = 0; round < kRounds; ++round) {
        long growth = 0;
        plain.push_back(plainWork(rendered, growth));
        plainGrowth = std::max(plainGrowth, growth);

        const long before = residentKiB();
        QElapsedTimer timer;
        timer.start();
        frmShowLog viewer;
        viewer.show();
        QCoreApplication::processEvents();
        open.push_back(timer.nsecsElapsed() / 1e6);
        openGrowth = std::max(openGrowth, residentKiB() - before);

        // Switching to the errors group and back to everything.
        timer.restart();
        viewer.optShow[6]->click();
        viewer.optShow[0]->click();
        QCoreApplication::processEvents();
        group.push_back(timer.nsecsElapsed() / 1e6);
        long ignored = 0;
        plainGroup.push_back(plainWork(rendered, ignored));
    }
    const double o = median(open), p = median(plain), g = median(group), pg = median(plainGroup);
    std::printf("opening the viewer:      %8.1f ms, plain read + show %8.1f ms, ratio %.2f (goal <= 1.5)\n", o, p,
                o / p);
    std::printf("switching group twice:   %8.1f ms, plain read + show %8.1f ms, ratio %.2f (goal <= 1.5 per switch)\n",
                g, pg, g / 2 / pg);
    std::printf("resident growth: viewer %.1f MiB, plain %.1f MiB, ratio %.2f (goal <= 1.5)\n", openGrowth / 1024.0,
                plainGrowth / 1024.0, plainGrowth > 0 ? double(openGrowth) / plainGrowth : 0.0);
    (void)argv;
    return 0;
}
