// Hosts the group tree on a folder named on the command line (without one,
// on a sample folder it makes and removes again) and logs every Click.
// Every edit works on the real files of that folder; deletions go to the trash.

#include "grouptree/LumaroFVTree.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "platform/ui/ShowModal.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVBoxLayout>

#include <cstdio>

namespace {

void makeSampleTree(const QString& base)
{
    // Each sample file holds only a PDF header line and an end marker.
    const QByteArray pdf("%PDF-1.4\n%%EOF\n");
    // Eight files: two at the top level, three in Verträge, two in Steuern and one in Personal.
    const char* files[] = {
        "Antrag Bauamt.pdf",        "Vollmacht.pdf",
        "Verträge/Mietvertrag.pdf", "Verträge/Kaufvertrag.pdf", "Verträge/Arbeitsvertrag.pdf",
        "Steuern/Einkommensteuer 2025.pdf", "Steuern/Umsatzsteuer.pdf",
        "Personal/Urlaubsantrag.pdf",
    };
    for (const char* file : files) {
        const QString path = platform::joinPath(base, QString::fromUtf8(file));
        // The parent folder is created first, since most files sit in subfolders; for a top-level
        // file it is base itself.
        QDir().mkpath(QFileInfo(path).path());
        platform::AtomicFile::writeAll(path, pdf, platform::AtomicFile::Sync::No);
    }
    // Archiv stays empty, so the tree also has a folder without files.
    QDir().mkpath(platform::joinPath(base, QStringLiteral("Archiv")));
}

} // namespace

int main(int argc, char** argv)
{
    // The owner of what the layers keep for the run, ended last.
    platform::RunObjects objects;
    QApplication app(argc, argv);
    platform::installQtSeams();

    // Made even when a folder is given; it is then unused, and it removes its contents when main
    // ends.
    QTemporaryDir sample;
    QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // An empty first argument also falls back to the sample folder.
    if (folder.isEmpty()) {
        folder = platform::joinPath(sample.path(), QStringLiteral("Formulare"));
        makeSampleTree(folder);
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Gruppenbaum – ") + folder);
    auto* tree = new LumaroFVTree(&window);
    tree->setMinimumSize(260, 360);
    auto* log = new QPlainTextEdit(&window);
    log->setReadOnly(true);
    auto* reset = new QPushButton(QStringLiteral("Neu einlesen"), &window);
    auto* editable = new QPushButton(QStringLiteral("Bearbeitbar"), &window);
    editable->setCheckable(true);
    editable->setChecked(true);

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("Click-Ereignisse:"), &window));
    side->addWidget(log, 1);
    side->addWidget(reset);
    side->addWidget(editable);
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(tree, 1);
    layout->addLayout(side, 1);

    auto say = [log](const QString& line) {
        log->appendPlainText(line);
        QTextStream(stdout) << line << Qt::endl;
    };
    // With no context object the connection lasts as long as the tree; the handler only reads the
    // referenced arguments.
    QObject::connect(tree, &LumaroFVTree::Click,
                     [say](QString& Fullpath, QString& Text, QString& Key, qint32& Item) {
                         say(QStringLiteral("Click Fullpath=\"%1\" Text=\"%2\" Key=\"%3\" Item=%4")
                                 .arg(Fullpath, Text, Key)
                                 .arg(Item));
                     });
    QObject::connect(reset, &QPushButton::clicked, tree, [tree, say] {
        // Errors from ResetList are caught inside the slot and logged, since an exception must not
        // leave a slot through Qt's event loop.
        try {
            tree->ResetList();
        } catch (const platform::RuntimeError& e) {
            say(QStringLiteral("Fehler %1: %2").arg(e.number()).arg(e.description()));
        }
    });
    QObject::connect(editable, &QPushButton::toggled, tree, [tree](bool on) { tree->Editable(on); });

    try {
        // FillTree's result counts entries, while LoadedElements reports nodes; both are logged.
        const qint32 entries = tree->FillTree(folder);
        say(QStringLiteral("FillTree: %1 Einträge, %2 Knoten").arg(entries).arg(tree->LoadedElements()));
    } catch (const platform::RuntimeError& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(folder), qPrintable(e.description()));
        // A folder that cannot be loaded ends the program with status 1 before the window is
        // shown.
        return 1;
    }
    tree->ForecolorFavorites(0x000000C0);
    tree->ForeColor(0x00000000);

    window.resize(640, 420);
    window.show();
    return app.exec();
}
