/*
 * Tests desktop behaviour with Qt's German catalogue loaded. It covers the painting thread pool,
 * Qt's own texts in file dialogs and a line edit's menu, the file dialog's columns under the "C"
 * locale, and the folder a file picker opens in. pickWithRealDialog is the shared path: it
 * installs Qt's real pickers and lets the scripted show-modal seam take the dialog the picker
 * shows. It hands that live QFileDialog to a check and then cancels it, so no user is needed. The
 * C-locale test starts this same binary again as a child process with a changed environment and
 * reads what the child prints.
 */
#include "platform/FilePicker.h"
#include "platform/ui/DesktopSettings.h"
#include "platform/ui/ShowModal.h"
#include "support/CasePrinter.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QAbstractProxyModel>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace fvtest::desktop_settings_test {
namespace {

using fvtest::PrintTo;

// The real file pickers (Qt's dialogs) while the test lives; the dialog itself
// goes to the scripted show-modal seam, which reads it and cancels.
class RealPickers {
public:
    RealPickers() { platform::installQtSeams(); }
    // Passes nullptr to both seam setters as the object goes, pairing with the install in the
    // constructor.
    ~RealPickers()
    {
        platform::setFilePicker(nullptr);
        platform::setPrompt(nullptr);
    }
};

// Runs the real picker for `request` and hands the dialog to `read` before it is cancelled.
void pickWithRealDialog(const platform::FilePickRequest& request, const std::function<void(QFileDialog&)>& read)
{
    RealPickers pickers;
    ScriptedShowModal modal;
    bool seen = false;
    // The scripted seam answers Rejected for the dialog, so pick() must report not accepted; seen
    // catches a picker that returns without showing any file dialog.
    modal.then([&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        EXPECT_NE(files, nullptr);
        if (files) {
            seen = true;
            read(*files);
        }
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(platform::filePicker().pick(request).accepted);
    EXPECT_TRUE(seen) << "the picker showed no file dialog";
}

// Hidden buttons are left out, so only what the user actually sees is compared, in the box's
// order.
QStringList visibleTexts(const QList<QAbstractButton*>& buttons)
{
    QStringList texts;
    for (QAbstractButton* b : buttons)
        if (!b->isHidden())
            texts << b->text();
    return texts;
}

// Joining with '|' turns a list mismatch into one string comparison that prints both whole lists.
std::string joined(const QStringList& texts)
{
    return texts.join(QLatin1Char('|')).toStdString();
}

// --- painting ----------------------------------------------------------------------------------

// Qt hands fills of more than 96 rows to the global pool in pieces: with the
// pool held to two threads every piece is still drawn, in images and widgets.
TEST(PaintingThreads, TallLinesAndFillsAreDrawnWholeByAtMostTwoPoolThreads)
{
    platform::settleDesktop();
    // Checked before painting: the counts below only show that every piece was drawn under this
    // pool limit.
    EXPECT_LE(QThreadPool::globalInstance()->maxThreadCount(), 2);
    // 2000 rows is far above the 96-row threshold, so the fill is split into pieces across pool
    // threads.
    QImage image(300, 2000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(10, 0, 10, 1999);
        painter.fillRect(QRect(100, 0, 50, 2000), QColor(0, 0, 255, 128));
    }
    int line = 0;
    int blended = 0;
    for (int y = 0; y < image.height(); ++y) {
        line += image.pixelColor(10, y) == QColor(Qt::black);
        // Column 10 lies on the one-pixel black line, and column 120 lies inside the
        // half-transparent blue fill spanning x 100 to 149. White under blue with alpha 128 keeps
        // blue at 255 and drops red to about 127, so red below 255 marks a blended row. Each of
        // the 2000 rows must count in both tallies.
        blended += image.pixelColor(120, y).blue() == 255 && image.pixelColor(120, y).red() < 255;
    }
    EXPECT_EQ(line, 2000);
    EXPECT_EQ(blended, 2000);
}

// --- Qt's own texts -----------------------------------------------------------------------------

TEST(QtStandardTexts, TheBaseCatalogueIsLoadedOnce)
{
    // Asserted first: without qtbase_de loaded, the equality below would pass without proving
    // anything.
    ASSERT_TRUE(platform::loadedQtCatalogues().contains(QStringLiteral("qtbase_de")));
    const QStringList before = platform::loadedQtCatalogues();
    platform::settleDesktop();
    // A second settleDesktop must not add any catalogue, such as a second qtbase_de.
    EXPECT_EQ(platform::loadedQtCatalogues(), before);
}

// name becomes the test name's suffix; buttons holds the visible button texts in order, with their
// & mnemonics.
struct DialogCase {
    const char* name;
    platform::FilePickRequest::Kind kind;
    QStringList buttons;
};

class FileDialogTexts : public ::testing::TestWithParam<DialogCase> {};

TEST_P(FileDialogTexts, ButtonsAndCaptionsReadGerman)
{
    platform::FilePickRequest request;
    request.kind = GetParam().kind;
    request.title = QStringLiteral("Formular öffnen");
    request.filters = {QStringLiteral("Formulare (*.fvf *.pdf)")};
    pickWithRealDialog(request, [](QFileDialog& dialog) {
        auto* box = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(joined(visibleTexts(box->buttons())), joined(GetParam().buttons));
        QStringList captions;
        for (QLabel* l : dialog.findChildren<QLabel*>())
            captions << l->text();
        // "Suchen in:" is the German caption of the folder row; the second check makes sure the
        // English caption is not shown beside it.
        EXPECT_TRUE(captions.contains(QStringLiteral("Suchen in:"))) << captions.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(captions.contains(QStringLiteral("Look in:")));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FileDialogTexts,
    ::testing::Values(
        DialogCase {"open", platform::FilePickRequest::Kind::OpenFile,
                    {QStringLiteral("&Öffnen"), QStringLiteral("Abbrechen")}},
        DialogCase {"save", platform::FilePickRequest::Kind::SaveFile,
                    {QStringLiteral("S&peichern"), QStringLiteral("Abbrechen")}},
        DialogCase {"folder", platform::FilePickRequest::Kind::Folder,
                    {QStringLiteral("&Auswählen"), QStringLiteral("Abbrechen")}}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

TEST(QtStandardTexts, LineEditMenuReadsGerman)
{
    QLineEdit edit(QStringLiteral("Erika"));
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text().section(QLatin1Char('\t'), 0, 0);
    EXPECT_EQ(joined(texts), joined({QStringLiteral("&Rückgängig"), QStringLiteral("Wieder&herstellen"),
                                     QStringLiteral("&Ausschneiden"), QStringLiteral("&Kopieren"),
                                     QStringLiteral("Einf&ügen"), QStringLiteral("Löschen"),
                                     QStringLiteral("Alles auswählen")}));
    // The keys in the menu read as a German keyboard labels them.
    EXPECT_TRUE(menu->actions().first()->text().endsWith(QStringLiteral("Strg+Z")));
}

// --- Qt's dialogs under a session locale of "C" ------------------------------------------------

// Runs in a process of its own (the test below starts it with the locale
// "C"): what Qt's file dialog shows of a form file, one line per column.
TEST(QtDialogsUnderCLocale, Child)
{
    // Skipped in a normal run; only the child process started below has the variable set, and it
    // holds the temporary folder's path.
    if (qEnvironmentVariableIsEmpty("FV_LOCALE_CHILD"))
        GTEST_SKIP() << "started by QtDialogsUnderCLocale.ShowGermanDatesTypesAndSizes";
    const QString folder = qEnvironmentVariable("FV_LOCALE_CHILD");
    platform::FilePickRequest request;
    request.folder = folder;
    pickWithRealDialog(request, [&](QFileDialog& dialog) {
        auto* model = dialog.findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        const QString file = folder + QStringLiteral("/antrag.pdf");
        QDeadlineTimer deadline(10000);
        // QFileSystemModel fills its rows asynchronously, so events are run for up to ten seconds
        // until column 3 (last modified) of the file has data.
        while (!model->index(file, 3).data().isValid() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // What the list shows: through the dialog's proxy where it has one.
        auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(list, nullptr);
        auto* proxy = qobject_cast<QAbstractProxyModel*>(list->model());
        // Columns 1 to 3 of QFileSystemModel are size, type and date modified; each is printed on
        // its own line in that order for the parent to read.
        for (int column = 1; column < 4; ++column) {
            const QModelIndex source = model->index(file, column);
            const QModelIndex shown = proxy ? proxy->mapFromSource(source) : source;
            std::printf("%s\n", shown.data().toString().toUtf8().constData());
        }
        // The size column shows its text whole.
        list->resize(900, 400);
        QCoreApplication::processEvents();
        const QModelIndex size = proxy ? proxy->mapFromSource(model->index(file, 1)) : model->index(file, 1);
        // The size column counts as whole when its width is at least the text's width in the
        // list's font.
        std::printf("%s\n", list->columnWidth(1) >= list->fontMetrics().horizontalAdvance(size.data().toString()) ? "ganz" : "abgeschnitten");
        std::fflush(stdout);
    });
}

TEST(QtDialogsUnderCLocale, ShowGermanDatesTypesAndSizes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.path() + QStringLiteral("/antrag.pdf");
    // The file holds 9 header bytes plus 2500 others, 2509 bytes in all; 2509 / 1024 ≈ 2.45, which
    // in German reads "2,45 kB".
    writeBytes(file, QByteArray("%PDF-1.4\n") + QByteArray(2500, 'x'));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QDateTime modified(QDate(2026, 12, 16), QTime(10, 5));
    // A fixed modification time lets the child's date line be compared with the German short
    // format of the same value.
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    f.close();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With LC_ALL and LANG set to "C" and LANGUAGE removed, the child's session locale is "C";
    // sizes, types and dates must still read German.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    env.remove(QStringLiteral("LANGUAGE"));
    env.insert(QStringLiteral("FV_LOCALE_CHILD"), folder.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=QtDialogsUnderCLocale.Child")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    const QStringList lines = out.split(QLatin1Char('\n'));
    // The child's output also carries gtest's own lines, so the size line is located first. The
    // type, date and width verdict are then read from the lines right after it.
    const qsizetype at = lines.indexOf(QStringLiteral("2,45 kB"));
    ASSERT_GE(at, 0) << out.toStdString();
    // Guards the reads of at + 1 and at + 2 so a short output fails instead of indexing out of
    // range.
    ASSERT_LT(at + 2, lines.size());
    EXPECT_EQ(lines.at(at + 1), QStringLiteral("PDF-Dokument"));
    EXPECT_EQ(lines.at(at + 2), QLocale(QLocale::German, QLocale::Germany).toString(modified, QLocale::ShortFormat));
    ASSERT_LT(at + 3, lines.size());
    EXPECT_EQ(lines.at(at + 3), QStringLiteral("ganz"));
}

// --- where a picker opens ------------------------------------------------------------------

struct StartCase {
    const char* name;
    /// The folder asked for, relative to the home folder ("" for none).
    const char* requested;
    bool requestedExists;
    bool documentsExist;
    /// Where the dialog opens, relative to the home folder.
    const char* expected;
};

class PickerStartFolder : public EnvironmentTest, public ::testing::WithParamInterface<StartCase> {
protected:
    // HOME is pointed at a folder inside the test root, so Documents and the home folder are the
    // test's own; TearDown puts the old value back.
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", path(QStringLiteral("home")).toLocal8Bit());
        QDir().mkpath(path(QStringLiteral("home")));
    }
    void TearDown() override
    {
        qputenv("HOME", m_oldHome);
        EnvironmentTest::TearDown();
    }
    QString home(const char* relative) const
    {
        const QString r = QString::fromLatin1(relative);
        // home("") gives the home folder itself, since no separator is added for an empty path;
        // cleanPath normalises both forms for comparison.
        return QDir::cleanPath(path(QStringLiteral("home")) + (r.isEmpty() ? QString() : QLatin1Char('/') + r));
    }

private:
    QByteArray m_oldHome;
};

TEST_P(PickerStartFolder, IsTheNamedFolderOrTheDocumentsNeverTheWorkingFolder)
{
    const StartCase& c = GetParam();
    if (c.documentsExist) {
        ASSERT_TRUE(QDir().mkpath(home("Documents")));
    }
    platform::FilePickRequest request;
    // An empty requested path means the request names no folder.
    if (*c.requested) {
        request.folder = home(c.requested);
        if (c.requestedExists) {
            ASSERT_TRUE(QDir().mkpath(request.folder));
        }
    }
    // If the working folder were the expected one, a picker that opened there would pass
    // unnoticed.
    ASSERT_NE(QDir::currentPath(), home(c.expected));
    pickWithRealDialog(request, [&](QFileDialog& dialog) {
        EXPECT_EQ(QDir::cleanPath(dialog.directory().absolutePath()), home(c.expected));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PickerStartFolder,
    ::testing::Values(StartCase {"noFolderGivesDocuments", "", false, true, "Documents"},
                      StartCase {"namedFolder", "Formulare/Eigene", true, true, "Formulare/Eigene"},
                      StartCase {"missingFolderGivesDocuments", "weg", false, true, "Documents"},
                      StartCase {"withoutDocumentsTheHomeFolder", "", false, false, ""}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace fvtest::desktop_settings_test
