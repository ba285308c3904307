// The start and a form switch on a data folder whose forms folder, template
// folder and ads folder another member of its group filled with 200,000
// empty files each (names of no kind the program reads), against the same
// data folder without them, in one run. The program runs itself as child
// processes, alternating the two folders. A child starts either as the
// program started from the desktop does (until its window shows the forms
// list) or as bench_startup's does (a form named on the command line, until
// the window shows it filled), and then switches to another form from the
// list. Times: the start as the user meets it (from the child's spawn until
// its window is up, as the parent sees it), the start's own steps (from its
// first step), and the switch (from the click to its return).
//
//   bench_shared_folders [--files N] [--runs N]
//
// FV_BENCH_KEEP=1 keeps both prepared folders and names them, so one child
// can be run again (`--child <folder>`) under strace or a profiler.

#include "app/ProgramWiring.h"
#include "datastore/CipherKeys.h"
#include "datastore/ProgramState.h"
#include "datastore/VerlagRecord.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "mainwindow/WindowPictures.h"
#include "mainwindow/mdfMain.h"
#include "pdfengine/QMBPdf.h"
#include "platform/Folders.h"
#include "platform/FontConfiguration.h"
#include "platform/RunObjects.h"
#include "platform/RunThreads.h"
#include "platform/StartMemory.h"
#include "platform/ui/DesktopSettings.h"
#include "startup/modGen.h"
#include "startup/modMain.h"
#include "support/BenchStart.h"
#include "support/FormFiles.h"
#include "support/LocalUsers.h"
#include "support/PictureResources.h"
#include "support/StartSettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

using fvtest::bench::kFileKey;
using fvtest::bench::pointAt;
using fvtest::bench::settle;

FormFileHeader header(qint32 id)
{
    FormFileHeader h;
    h.FormId = id;
    h.PublisherId = 1;
    h.FormName = QStringLiteral("Nr %1").arg(id);
    h.FormText = QStringLiteral("Bezeichnung %1").arg(id);
    h.Version = 1;
    h.Price = 25000;
    h.MaxCount = 3;
    return h;
}

void prepare(const QString& root, int files)
{
    pointAt(root);
    settle();
    fvtest::writePictureResourceFile(DataPath + QStringLiteral("/system/1.rrs"),
                                     {{QStringLiteral("1"), fvtest::drawnLogo(1)},
                                      {QStringLiteral("2"), fvtest::drawnLogo(2)}},
                                     kFileKey);
    VerlagRecord v;
    v.VerlagID = 1;
    v.Name1 = QStringLiteral("Verlag Eins");
    Verlage = {v};
    modFileOperations::SaveVerlage();
    for (const qint32 id : {101, 102})
        fvtest::writeOwnFormFile(DataPath + QStringLiteral("/Formulare/%1.fvf").arg(id), header(id),
                                 fvtest::TestForms::FullForm, kFileKey);
    fvtest::saveLocalUser(12, QStringLiteral("erika"), QStringLiteral("Erika"));
    for (const char* folder : {"Formulare", "Formulare/Tpl", "adp"}) {
        const QString path = DataPath + QLatin1Char('/') + QLatin1String(folder);
        QDir().mkpath(path);
        fvtest::bench::fillWithEmptyFiles(path, files);
    }
}

[[noreturn]] void leave(int code)
{
    modMain::ReleaseInstanceLock();
    std::_Exit(code);
}

// The start until the window is up (showing the form 101 where `withForm`),
// then a switch to 102 from the list; prints both times in ms.
int child(const QString& root, bool withForm, platform::RunThreads& run, platform::FontConfiguration& fonts)
{
    pointAt(root);
    // What main() settles before the start, as bench_startup's child does.
    platform::settleDesktop();
    platform::StartMemory memory(run);
    memory.prepareBeside();
    WindowPictures::DrawnAhead pictures(run, fonts);
    pictures.drawBeside();
    settle();
    ProgramWiring::wireMainWindow(&pictures);
    QElapsedTimer started;
    started.start();
    QStringList arguments = {QStringLiteral("/IDH~1~")};
    if (withForm)
        arguments.prepend(DataPath + QStringLiteral("/Formulare/101.fvf"));
    modMain::Main(arguments);
    mdfMain* w = mdfMain::Instance();
    QElapsedTimer wait;
    wait.start();
    while (withForm && wait.elapsed() < 20000 && !(w && w->PDFqmb() && w->PDFqmb()->DocIsLoaded())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        w = mdfMain::Instance();
    }
    if (!w || (withForm && !w->PDFqmb()->DocIsLoaded()))
        leave(3);
    QCoreApplication::processEvents();
    if (w->grab().isNull())
        leave(3);
    const qint64 startMs = started.elapsed();
    // The parent takes the start as the user meets it at this line.
    QTextStream(stdout) << "up" << Qt::endl;
    const auto rowOf = [w](qint32 id) {
        const QList<FormsListRow> rows = w->FormsListRows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).path.endsWith(QStringLiteral("/%1.fvf").arg(id)))
                return i;
        return -1;
    };
    if (rowOf(101) < 0 || rowOf(102) < 0)
        leave(4);
    // The switch is timed from one shown form to another.
    if (!withForm) {
        w->FormsListIndex(rowOf(101));
        w->lstForms_Click();
    }
    QCoreApplication::processEvents();
    QElapsedTimer switched;
    switched.start();
    w->FormsListIndex(rowOf(102));
    w->lstForms_Click();
    const qint64 switchMs = switched.elapsed();
    if (!w->PDFqmb()->DocIsLoaded())
        leave(5);
    QTextStream(stdout) << startMs << ' ' << switchMs << '\n';
    leave(0);
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.size() % 2 ? v[v.size() / 2]
                                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

struct Times {
    QList<double> spawnToWindow;
    QList<double> start;
    QList<double> formSwitch;
};

void runChild(const QString& self, const QString& root, bool withForm, Times& times)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer spawned;
    spawned.start();
    p.start(self, {QStringLiteral("--child"), root, withForm ? QStringLiteral("form") : QStringLiteral("list")});
    while (!p.canReadLine() && p.waitForReadyRead(120000)) {
    }
    const double up = spawned.nsecsElapsed() / 1e6;
    const QByteArray first = p.readLine().trimmed();
    p.waitForFinished(120000);
    const QStringList said = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    if (p.exitCode() != 0 || first != "up" || said.size() != 2) {
        QTextStream(stderr) << "Kindprozess endete mit " << p.exitCode() << '\n';
        return;
    }
    times.spawnToWindow << up;
    times.start << said.at(0).toDouble();
    times.formSwitch << said.at(1).toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    platform::RunObjects objects;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && QByteArray(argv[1]) == "--child") {
        platform::RunThreads run;
        platform::FontConfiguration fonts(run);
        fonts.readBeside();
        QApplication app(argc, argv);
        fonts.listBeside();
        const int code = child(QString::fromLocal8Bit(argv[2]), argc < 4 || QByteArray(argv[3]) == "form", run, fonts);
        run.endAll();
        return code;
    }
    int files = 200000;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (QByteArray(argv[i]) == "--files")
            files = QByteArray(argv[i + 1]).toInt();
        else if (QByteArray(argv[i]) == "--runs")
            runs = QByteArray(argv[i + 1]).toInt();
    }
    QApplication app(argc, argv);
    QTemporaryDir clean;
    QTemporaryDir filled;
    prepare(clean.path(), 0);
    QElapsedTimer making;
    making.start();
    prepare(filled.path(), files);
    QTextStream out(stdout);
    out << files << " leere Dateien je Ordner (Formulare, Formulare/Tpl, adp) angelegt in " << making.elapsed()
        << " ms\n";
    if (qEnvironmentVariableIsSet("FV_BENCH_KEEP")) {
        clean.setAutoRemove(false);
        filled.setAutoRemove(false);
        out << "Ordner: " << clean.path() << ' ' << filled.path() << '\n';
    }
    const QString self = QCoreApplication::applicationFilePath();
    for (const bool withForm : {false, true}) {
        Times cleanTimes;
        Times filledTimes;
        for (int i = 0; i < runs; ++i) {
            runChild(self, clean.path(), withForm, cleanTimes);
            runChild(self, filled.path(), withForm, filledTimes);
        }
        const double upClean = median(cleanTimes.spawnToWindow);
        const double upFilled = median(filledTimes.spawnToWindow);
        const double startClean = median(cleanTimes.start);
        const double startFilled = median(filledTimes.start);
        const double switchClean = median(cleanTimes.formSwitch);
        const double switchFilled = median(filledTimes.formSwitch);
        out << (withForm ? "Mit Formular beim Start" : "Start mit der Formularliste") << " (Mediane, " << runs
            << " Läufe je Ordner):\n";
        out << "  Start bis Fenster: sauber " << upClean << " ms, gefüllt " << upFilled << " ms, Verhältnis "
            << upFilled / upClean << " (Ziel <= 2)\n";
        out << "  Schritte des Starts: sauber " << startClean << " ms, gefüllt " << startFilled << " ms, Verhältnis "
            << startFilled / startClean << "\n";
        out << "  Formularwechsel: sauber " << switchClean << " ms, gefüllt " << switchFilled << " ms, Verhältnis "
            << switchFilled / switchClean << " (Ziel <= 2)\n";
    }
    return 0;
}
