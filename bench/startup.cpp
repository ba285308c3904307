// The start with a form on the command line until the main window shows it,
// against a bare window showing one rendered page of the same PDF; and the
// memory a long forms list costs.
//
// The start runs on two data folders with a local user whose forms update is
// not due: one with the test forms server, one with the server's host
// unreachable. (Without a user the welcome question opens the registration
// window, which waits for its user.)
// The program runs itself as child processes, alternating the kinds ten times
// each, and times each child from spawn to its exit right after grab().
// FV_BENCH_KEEP=1 keeps the three prepared folders and names them, so one
// child can be run again under a profiler (`--child real <folder>`; the test
// server is gone then, which the start meets as a server that does not answer).

#include "app/ProgramWiring.h"
#include "datastore/CipherKeys.h"
#include "datastore/ProgramState.h"
#include "datastore/VerlagRecord.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "mainwindow/WindowPictures.h"
#include "mainwindow/WindowRoles.h"
#include "mainwindow/mdfMain.h"
#include "pdfengine/QMBPdf.h"
#include "platform/Folders.h"
#include "platform/FontConfiguration.h"
#include "platform/RunObjects.h"
#include "platform/RunThreads.h"
#include "platform/StartMemory.h"
#include "platform/ui/DesktopSettings.h"
#include "server/modInternet.h"
#include "startup/ModLoadPicture.h"
#include "startup/modGen.h"
#include "startup/modMain.h"
#include "support/BenchStart.h"
#include "support/FormFiles.h"
#include "support/FormsServerProcess.h"
#include "support/LocalUsers.h"
#include "support/PictureResources.h"
#include "support/StartSettings.h"

#include <poppler-qt6.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

using fvtest::bench::kFileKey;
using fvtest::bench::pointAt;
using fvtest::bench::settle;

QString formFile()
{
    return DataPath + QStringLiteral("/Formulare/101.fvf");
}

QString pdfFile(const QString& root)
{
    return root + QStringLiteral("/form.pdf");
}

void prepare(const QString& root)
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
    FormFileHeader h;
    h.FormId = 101;
    h.PublisherId = 1;
    h.FormName = QStringLiteral("Nr 101");
    h.Version = 1;
    h.Price = 25000;
    fvtest::writeOwnFormFile(formFile(), h, fvtest::TestForms::FullForm, kFileKey);
    fvtest::TestForms::write(fvtest::TestForms::FullForm, pdfFile(root));
}

[[noreturn]] void leave(int code)
{
    modMain::ReleaseInstanceLock();
    std::_Exit(code);
}

// The real start: the main window shows the form named in front of the switch.
int childReal(const QString& root, platform::RunThreads& run, platform::FontConfiguration& fonts)
{
    pointAt(root);
    // What main() settles before the start: Qt's German texts, the icon theme
    // the toolbar's pictures come from, memory for the first images, and the
    // window's own pictures.
    platform::settleDesktop();
    platform::StartMemory memory(run);
    memory.prepareBeside();
    WindowPictures::DrawnAhead pictures(run, fonts);
    pictures.drawBeside();
    settle();
    // The window and what it calls above itself, wired as the program wires them.
    ProgramWiring::wireMainWindow(&pictures);
    ModLoadPicture::ImagePlugIns plugIns(run);
    plugIns.loadBeside();
    QElapsedTimer phase;
    phase.start();
    modMain::Main({formFile(), QStringLiteral("/IDH~1~")});
    if (qEnvironmentVariableIsSet("FV_BENCH_PHASES"))
        QTextStream(stderr) << "Start: " << phase.elapsed() << " ms\n";
    QElapsedTimer wait;
    wait.start();
    mdfMain* w = mdfMain::Instance();
    while (wait.elapsed() < 20000 && !(w && w->PDFqmb() && w->PDFqmb()->DocIsLoaded())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        w = mdfMain::Instance();
    }
    if (!w || !w->PDFqmb()->DocIsLoaded())
        leave(3);
    if (qEnvironmentVariableIsSet("FV_BENCH_PHASES"))
        QTextStream(stderr) << "Formular: " << phase.elapsed() << " ms\n";
    const QPixmap shot = w->grab();
    leave(shot.isNull() ? 4 : 0);
}

// A bare window with one page rendered by poppler.
int childBare(const QString& root)
{
    QMainWindow window;
    auto* label = new QLabel(&window);
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdfFile(root));
    if (!doc)
        std::_Exit(3);
    std::unique_ptr<Poppler::Page> page = doc->page(0);
    label->setPixmap(QPixmap::fromImage(page->renderToImage(96, 96)));
    window.setCentralWidget(label);
    window.show();
    QCoreApplication::processEvents();
    const QPixmap shot = window.grab();
    std::_Exit(shot.isNull() ? 4 : 0);
}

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

// Fills the list with `count` rows; prints the resident growth and the fill time.
int childList(int count)
{
    settle();
    auto* window = new mdfMain();
    window->show();
    QCoreApplication::processEvents();
    QList<FormsListRow> rows;
    LocalForms.clear();
    for (int i = 0; i < count; ++i) {
        LocalFormEntry e;
        e.Header.FormId = i + 1;
        e.Header.PublisherId = 1;
        e.Header.FormName = QStringLiteral("Formular %1 mit einer Bezeichnung").arg(i + 1);
        e.FilePath = DataPath + QStringLiteral("/Formulare/%1.fvf").arg(i + 1);
        LocalForms.append(e);
    }
    MainWindow::registerAllRoles(window);
    const long before = residentKiB();
    QElapsedTimer t;
    t.start();
    modGen::FillFormsList(1, QString());
    QCoreApplication::processEvents();
    const qint64 ns = t.nsecsElapsed();
    const long after = residentKiB();
    QTextStream(stdout) << (after - before) << ' ' << ns << '\n';
    std::_Exit(0);
}

qint64 runChild(const QString& self, const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(self, args);
    p.waitForFinished(60000);
    const qint64 ns = t.nsecsElapsed();
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    if (p.exitCode() != 0)
        QTextStream(stderr) << "Kindprozess " << args.join(QLatin1Char(' ')) << " endete mit " << p.exitCode() << '\n';
    return ns;
}

double median(QList<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

} // namespace

int main(int argc, char** argv)
{
    platform::RunObjects objects;
    if (argc >= 3 && QByteArray(argv[1]) == "--child") {
        // As the program's main() does first.
        platform::RunThreads run;
        platform::FontConfiguration fonts(run);
        if (QByteArray(argv[2]) == "real")
            fonts.readBeside();
        // The offscreen screen is 800x600, smaller than the main window, which
        // the window's activation then shrinks and paints again; FV_SCREEN names
        // an offscreen configuration file with a screen of a real size instead.
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("FV_SCREEN") ? "offscreen:configfile=" + qgetenv("FV_SCREEN") : QByteArray("offscreen"));
        QElapsedTimer created;
        created.start();
        QApplication app(argc, argv);
        if (QByteArray(argv[2]) == "real")
            fonts.listBeside();
        if (qEnvironmentVariableIsSet("FV_BENCH_PHASES"))
            QTextStream(stderr) << argv[2] << " QApplication: " << created.elapsed() << " ms\n";
        const QByteArray kind = argv[2];
        if (kind == "real")
            return childReal(QString::fromLocal8Bit(argv[3]), run, fonts);
        if (kind == "bare")
            return childBare(QString::fromLocal8Bit(argv[3]));
        if (kind == "list")
            return childList(QByteArray(argv[3]).toInt());
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    QTemporaryDir withServer;
    QTemporaryDir unreachable;
    pointAt(dir.path());
    QApplication app(argc, argv);
    prepare(dir.path());
    fvtest::FormsServerProcess server;
    if (!server.running()) {
        QTextStream(stderr) << "Testserver startet nicht: " << server.error() << '\n';
        return 1;
    }
    // A documentation address: no host answers there.
    QMap<int, QString> nowhere = server.configItems();
    nowhere.insert(20, QStringLiteral("https://192.0.2.1:9"));
    const auto prepareUser = [&](const QString& root, const QMap<int, QString>& items) {
        prepare(root);
        fvtest::FormsServerProcess::trustCa(fvtest::FormsServerProcess::caFile());
        fvtest::saveLocalUser(12, QStringLiteral("erika"), QStringLiteral("Erika"));
        modFileOperationsPart2::LoadSystemData();
        for (auto it = items.begin(); it != items.end(); ++it)
            SystemData.Add(it.value(), it.key());
        modFileOperationsPart2::SaveSystemData();
        // The start's connection check, as it ran before the start's window.
        QElapsedTimer check;
        check.start();
        modInternet::ConnectionReport();
        return check.nsecsElapsed();
    };
    const qint64 checkServer = prepareUser(withServer.path(), server.configItems());
    const qint64 checkNowhere = prepareUser(unreachable.path(), nowhere);
    if (qEnvironmentVariableIsSet("FV_BENCH_KEEP")) {
        for (QTemporaryDir* kept : {&dir, &withServer, &unreachable})
            kept->setAutoRemove(false);
        QTextStream(stdout) << "Ordner: " << dir.path() << ' ' << withServer.path() << ' ' << unreachable.path() << '\n';
    }
    const QString self = QCoreApplication::applicationFilePath();
    QList<qint64> real, away, bare;
    for (int i = 0; i < 10; ++i) {
        real << runChild(self, {QStringLiteral("--child"), QStringLiteral("real"), withServer.path()});
        away << runChild(self, {QStringLiteral("--child"), QStringLiteral("real"), unreachable.path()});
        bare << runChild(self, {QStringLiteral("--child"), QStringLiteral("bare"), dir.path()});
    }
    QTextStream out(stdout);
    const double r = median(real) / 1e6;
    const double a = median(away) / 1e6;
    const double b = median(bare) / 1e6;
    out << "Start bis Formular sichtbar, ein Benutzer, Testserver (Median, 10 Läufe): " << r << " ms\n";
    out << "Derselbe Start, Server nicht erreichbar (Median, 10 Läufe): " << a << " ms\n";
    out << "Leeres Fenster mit einer Seite (Median, 10 Läufe): " << b << " ms\n";
    out << "Verhältnis: " << r / b << " (Ziel <= 1,5), nicht erreichbar " << a / b << "\n";
    out << "Verbindungsprüfung des Startprotokolls (läuft neben dem Start): " << checkServer / 1e6
        << " ms, nicht erreichbar " << checkNowhere / 1e6 << " ms\n";
    QString small, large;
    runChild(self, {QStringLiteral("--child"), QStringLiteral("list"), QStringLiteral("4")}, &small);
    runChild(self, {QStringLiteral("--child"), QStringLiteral("list"), QStringLiteral("5000")}, &large);
    const QStringList s = small.split(QLatin1Char(' '));
    const QStringList l = large.split(QLatin1Char(' '));
    if (s.size() == 2 && l.size() == 2) {
        const double perEntry = (l[0].toDouble() - s[0].toDouble()) / (5000 - 4);
        out << "Liste mit 5000 Einträgen: " << l[0] << " KiB mehr resident, " << perEntry * 1024
            << " Byte je Eintrag (Ziel <= 4096), Füllen " << l[1].toDouble() / 1e6 << " ms (4 Einträge: "
            << s[1].toDouble() / 1e6 << " ms)\n";
    }
    return 0;
}
