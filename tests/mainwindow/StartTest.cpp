/*
 * Starts the main window through the fixture's start() with given command-line arguments. The
 * tests then check what the start opens and which boxes the prompt recorder saw. One group checks
 * what loads for a form named before the issuer switch, a missing file, a quoted path or a file
 * that is gone. Another checks how the start ends when the picture file or the temp folder cannot
 * be used. The last tests check the logo pixmaps and grab a screenshot after a form is loaded.
 * Each test writes its data first, because start() reads it.
 */
#include "MainWindowFixture.h"

#include "platform/AtomicFile.h"
#include "support/CasePrinter.h"
#include "support/ScopedWriteFailure.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>

#include <optional>

namespace fvtest::start_test {
namespace {

class StartPathTest : public MainWindowTest {};

TEST_F(StartPathTest, FormInFrontOfTheIssuerSwitchOpensSelectedInAFullList)
{
    writeDemo();
    const QString form = formsFolder() + QStringLiteral("/103.fvf");
    mdfMain* w = start({form, QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(modMain::ProgramEnded());
    EXPECT_EQ(frmStart::Instance(), nullptr) << "the first activation closes the splash window";
    EXPECT_EQ(listTexts(*w), QStringList({"Nr 101", "Nr 102", "Nr 103", "Nr 104"}));
    EXPECT_TRUE(w->PDFqmb()->DocIsLoaded());
    EXPECT_EQ(w->PDFqmb()->CurrentFormHeader.FormId, 103);
    // The list is zero-based: 101, 102, 103, 104, so form 103 sits at index 2 of both the forms
    // list and the loaded list.
    EXPECT_EQ(w->FormsListIndex(), 2);
    EXPECT_EQ(w->LoadedListIndex(), 2);
    EXPECT_EQ(w->Caption(), QStringLiteral("Ferrovant [103] - Formular Nr 103 - Verlag Eins"));
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->imglogo(0)->isVisible());
}

struct StartCase {
    const char* name;
    // Returns the arguments; may write files.
    std::function<QStringList(const QString& root, const QString& forms)> arguments;
    bool loaded;
    const char* box; // part of a box text, "" for none
};

class StartCases : public MainWindowTest, public ::testing::WithParamInterface<StartCase> {
public:
    // Lets a test body pass formsFolder() to the case's arguments callback.
    QString formsFolderPublic() const { return formsFolder(); }
};

TEST_P(StartCases, OpensWhatTheCommandLineNames)
{
    writeDemo();
    const QStringList args = GetParam().arguments(root(), formsFolderPublic());
    mdfMain* w = start(args);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->PDFqmb()->DocIsLoaded(), GetParam().loaded);
    // In every case the full list of four forms is shown, whether or not the named file loaded.
    EXPECT_EQ(listTexts(*w).size(), 4);
    EXPECT_TRUE(w->isEnabled());
    const QString box = QString::fromUtf8(GetParam().box);
    // An empty box text means no box at all may have been shown. Otherwise the texts of all boxes,
    // joined with '|', must contain it.
    if (box.isEmpty())
        EXPECT_TRUE(prompt.texts().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    else
        EXPECT_TRUE(prompt.texts().join(QLatin1Char('|')).contains(box)) << prompt.texts().join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, StartCases,
    ::testing::Values(
        StartCase {"NoFile", [](const QString&, const QString&) { return QStringList {QStringLiteral("/IDH~1~")}; },
                   false, ""},
        StartCase {"MissingFileInFront",
                   [](const QString&, const QString& forms) {
                       // 999.fvf is never written. The case expects no load and no box, so a
                       // missing file in front of the switch is passed over silently.
                       return QStringList {forms + QStringLiteral("/999.fvf"), QStringLiteral("/IDH~1~")};
                   },
                   false, ""},
        StartCase {"QuotedPathWithBlanks",
                   [](const QString& root, const QString&) {
                       const QString file = root + QStringLiteral("/Meine Formulare/Kopie 101.fvf");
                       // The blanks in both the folder and the file name check that the start
                       // takes the whole argument as one path.
                       QDir().mkpath(QFileInfo(file).absolutePath());
                       QFile::copy(DataPath + QStringLiteral("/Formulare/101.fvf"), file);
                       return QStringList {file, QStringLiteral("/IDH~1~")};
                   },
                   true, ""}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(StartPathTest, MissingPictureFileEndsTheStartWithItsMessage)
{
    // Only the publisher and form 101 are written, without the rest of writeDemo().
    writePublisher();
    writeForm(header(101));
    start({QStringLiteral("/IDH~1~")});
    EXPECT_TRUE(modMain::ProgramEnded());
    EXPECT_EQ(mdfMain::Instance(), nullptr);
    // Exactly one box: the start ends at the first missing resource and reports nothing after it.
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(prompt.shown().first().text.startsWith(
        QStringLiteral("Es fehlt eine wichtige Ressourcendatei oder die Datei ist fehlerhaft. Ferrovant kann nicht "
                       "fortgesetzt werden. (Res.-Code: 1)\r\n\r\n")));
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Fehler"));
}

TEST_F(StartPathTest, PictureFileThatIsNoContainerEndsTheStart)
{
    // A text file stands at the picture file's path. The start has to open it and reject its
    // content, not miss the file.
    writeBytes(DataPath + QStringLiteral("/system/1.rrs"), QByteArray("kein Container, nur Text"));
    writePublisher();
    start({QStringLiteral("/IDH~1~")});
    EXPECT_TRUE(modMain::ProgramEnded());
    EXPECT_EQ(mdfMain::Instance(), nullptr);
    ASSERT_FALSE(prompt.shown().isEmpty());
    EXPECT_EQ(prompt.shown().last().text, QStringLiteral("Ressourcendatei nicht vorhanden (PicRes)"));
    EXPECT_EQ(prompt.shown().last().title, QStringLiteral("Kritischer Fehler"));
}

struct TempFolderCase {
    const char* name;
    bool full; ///< else a file stands where the temp folder should be
};

using fvtest::PrintTo;

class TempFolderStart : public MainWindowTest, public ::testing::WithParamInterface<TempFolderCase> {};

TEST_P(TempFolderStart, EndsTheStartNamingTheTempFolderNotThePictureFile)
{
    writeDemo();
    const QString temp = platform::Folders::tempFolder();
    std::optional<platform::ScopedWriteFailure> full;
    if (GetParam().full) {
        full.emplace(0);
    } else {
        // The folder has to go before writeBytes can put a file at the same path.
        ASSERT_TRUE(QDir(temp).removeRecursively());
        writeBytes(temp, QByteArray("kein Ordner"));
    }
    start({QStringLiteral("/IDH~1~")});
    full.reset();
    EXPECT_TRUE(modMain::ProgramEnded());
    EXPECT_EQ(mdfMain::Instance(), nullptr);
    ASSERT_FALSE(prompt.shown().isEmpty());
    EXPECT_EQ(prompt.shown().last().text,
              QStringLiteral("Der Ordner für temporäre Dateien ist voll oder nicht beschreibbar:\r\n\r\n") + temp
                  + QStringLiteral("\r\n\r\nBitte schaffen Sie dort Platz oder lassen Sie die Schreibrechte des "
                                   "Ordners prüfen.\r\n\r\nFerrovant kann nicht fortgesetzt werden."));
    EXPECT_EQ(prompt.shown().last().title, QStringLiteral("Kritischer Fehler"));
    // The temp folder is the cause, so no picture-file message may appear in any box.
    EXPECT_FALSE(prompt.texts().join(QLatin1Char('|')).contains(QStringLiteral("PicRes")));
    // The picture file is not to blame: it stays as it was.
    EXPECT_TRUE(QFileInfo(modPicRessources::ResourceFile()).isFile());
}

INSTANTIATE_TEST_SUITE_P(Folders, TempFolderStart,
                         ::testing::Values(TempFolderCase {"Full", true}, TempFolderCase {"FileInItsPlace", false}),
                         fvtest::CaseName {});

TEST_F(StartPathTest, StartFileThatIsGoneIsReportedAndTheStartCompletes)
{
    writeDemo();
    // A start without the issuer switch takes the stored issuer and the whole
    // line as the start file.
    Registry::SetValue(Registry::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Quembrik\\Ferrovant Formular Manager"),
                       QStringLiteral("lastissuer"), QStringLiteral("1"));
    // path() names a file under the test folder that is never written.
    const QString gone = path(QStringLiteral("weg.fvf"));
    mdfMain* w = start({gone});
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(prompt.shown().isEmpty());
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Datei nicht gefunden"));
    EXPECT_EQ(prompt.shown().first().text, QStringLiteral("Die Datei\r\n\r\n") + gone
                                               + QStringLiteral("\r\n\r\nexistiert nicht mehr an der angegebenen Stelle."));
    // After the report, StartFile is cleared, so the start goes on with no file to open.
    EXPECT_TRUE(StartFile.isEmpty());
}

// Something else than a file stands where the start file was named (a
// folder): the box says so, where it said the file no longer existed.
TEST_F(StartPathTest, StartFileWhereAFolderStandsIsNamedForWhatStandsThere)
{
    writeDemo();
    Registry::SetValue(Registry::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Quembrik\\Ferrovant Formular Manager"),
                       QStringLiteral("lastissuer"), QStringLiteral("1"));
    const QString folder = path(QStringLiteral("Ordner.fvf"));
    // The folder gets a form file's name, so only its type tells it apart from a start file.
    ASSERT_TRUE(QDir().mkpath(folder));
    mdfMain* w = start({folder});
    ASSERT_NE(w, nullptr);
    // One box: the folder case replaces the "gone" message rather than adding to it.
    ASSERT_EQ(prompt.shown().size(), 1) << prompt.texts().join(QLatin1Char('|')).toStdString();
    const QString box = prompt.shown().first().text;
    EXPECT_TRUE(box.contains(folder)) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("sondern ein Ordner"))) << box.toStdString();
    EXPECT_FALSE(box.contains(QStringLiteral("existiert nicht mehr"))) << box.toStdString();
    EXPECT_TRUE(StartFile.isEmpty());
}

TEST_F(StartPathTest, LogosComeFromThePictureFileOnTheWindowAndNotAfterALoad)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->imglogo(0)->pixmap().isNull());
    // The sizes 300×12 and 150×77 are those of the pictures the demo's picture file supplies.
    EXPECT_EQ(w->imglogo(0)->pixmap().size(), QSize(300, 12));
    EXPECT_EQ(w->imglogo(1)->pixmap().size(), QSize(150, 77));
    EXPECT_TRUE(w->imglogo(0)->isVisible());
}

TEST_F(StartPathTest, ScreenshotWithAFormLoadedShowsThePageAndHidesLogosAndLoadingLine)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    // A fixed size gives the screenshot and the sampled page area a known geometry.
    w->resize(1000, 760);
    settle(50);
    // The screenshots are saved only when FV_MAINWINDOW_SCREENSHOT is set; the picture before
    // loading gets ".start.png" appended to that name.
    const QByteArray before = qgetenv("FV_MAINWINDOW_SCREENSHOT");
    // The window before a form is chosen, beside the requested file.
    if (!before.isEmpty())
        w->grab().save(QString::fromLocal8Bit(before) + QStringLiteral(".start.png"));
    // The first list entry is clicked to load a form; settle(200) gives the load time to draw.
    click(*w, 0);
    settle(200);
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    EXPECT_FALSE(w->imglogo(0)->isVisible());
    EXPECT_FALSE(w->imglogo(1)->isVisible());
    EXPECT_FALSE(w->label(QStringLiteral("lblFormLaden"))->isVisible());
    const QImage shot = w->grab().toImage();
    const QByteArray target = qgetenv("FV_MAINWINDOW_SCREENSHOT");
    if (!target.isEmpty())
        shot.save(QString::fromLocal8Bit(target));
    // The page area holds more than the panel's one colour.
    const QRect page = w->pdfControl()->geometry().translated(w->pPDF()->mapTo(w, QPoint(0, 0)));
    QSet<QRgb> colours;
    // Every seventh pixel is sampled in both directions, which is enough to tell a drawn page from
    // a one-colour panel.
    for (int y = page.top(); y < page.bottom(); y += 7)
        for (int x = page.left(); x < page.right(); x += 7)
            colours.insert(shot.pixel(x, y));
    // More than three distinct colours means a page was drawn; an empty panel gives one colour.
    EXPECT_GT(colours.size(), 3);
}

} // namespace
} // namespace fvtest::start_test
