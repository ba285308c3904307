/*
 * Tests the issuer set-up and its surroundings: the publisher menu built from runs of local forms,
 * the forms list filled for an issuer, the form file taken from a start text, placeholder
 * expansion, the splash window, picture loading with its error texts and the removal of temporary
 * files when the run ends. Each test sets the shared globals (IssuerNumber, Verlage, LocalForms,
 * SystemData) or writes files, calls one module function and checks its result. Window-facing
 * tests install a RecordingWindow through RecordingWindowRoles for the test's scope, then read
 * back what the code handed the window.
 */
#include "MainWindowFixture.h"
#include "support/NoMainWindow.h"
#include "support/RoleDefaults.h"

#include "startup/ModLoadPicture.h"
#include "startup/modMain.h"

#include "datastore/clsFVF.h"
#include "platform/AtomicFile.h"

#include "support/CasePrinter.h"
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>

namespace fvtest::issuer_setup_test {
namespace {

/// Keeps what the issuer set-up and the list fill hand the window.
class RecordingWindow final : public fvtest::WindowFrameDefaults,
                              public fvtest::MenuCommandsDefaults,
                              public fvtest::PublishersMenuDefaults,
                              public fvtest::FormsListDefaults {
public:
    // A new list also resets the selection to -1, so a test sees -1 unless the fill picks a row
    // after setting the rows.
    void SetFormsList(const QList<FormsListRow>& r) override { rows = r, selected = -1; }
    QList<FormsListRow> FormsListRows() const override { return rows; }
    void FormsListIndex(qint32 i) override { selected = i; }
    qint32 FormsListIndex() const override { return selected; }
    void SetVerlagMenu(const QList<VerlagMenuEntry>& e) override { menu = e; }
    QList<VerlagMenuEntry> VerlagMenuRows() const override { return menu; }
    void mVerlage(bool v, bool e) override { menuVisible = v, menuEnabled = e; }
    void mVerlagData(const QString& c, const QString& t, bool v) override { about = c, aboutTag = t, aboutVisible = v; }
    // Records the menu index switched to, not its tag. A switch to the second entry is recorded as
    // 1.
    void msVerlage_Click(qint32 i) override { switches << i; }
    // Records each command number run. The unreadable-file test expects exactly one entry, 7.
    void cmd_Click(qint32 i) override { commands << i; }
    void Enabled(bool e) override { enabled = e; }
    void Caption(const QString& c) override { caption = c; }

    QList<FormsListRow> rows;
    qint32 selected = -1;
    QList<VerlagMenuEntry> menu;
    bool menuVisible = false;
    bool menuEnabled = false;
    QString about, aboutTag, caption;
    bool aboutVisible = false;
    QList<qint32> switches, commands;
    bool enabled = false;
};
using RecordingWindowRoles
    = MainWindow::ScopedRoles<MainWindow::WindowFrame, MainWindow::MenuCommands, MainWindow::PublishersMenu, MainWindow::FormsList>;


// Only the header matters to the menu and the list. The path points nowhere, so nothing reads the
// file.
LocalFormEntry local(qint32 id, qint32 publisher)
{
    LocalFormEntry e;
    e.Header = MainWindowTest::header(id, 100, publisher);
    e.FilePath = QStringLiteral("/nirgends/%1.fvf").arg(id);
    return e;
}

// publishers gives one local form per element, in order. counts is the expected Extra2 of each
// IssuerTable row, and visible is the expected menu visibility.
struct MenuCase {
    const char* name;
    qint32 issuer;
    QList<qint32> publishers;
    QStringList captions;
    QList<qint32> counts;
    bool visible;
};

class HerausgeberMenu : public EnvironmentTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(HerausgeberMenu, OneEntryPerRunOfAPublishersForms)
{
    const MenuCase& c = GetParam();
    RecordingWindow window;
    RecordingWindowRoles scoped(&window);
    // Publisher 7's name holds an ampersand, which the menu must double so it is not read as a
    // shortcut. Number 70000 is wider than 16 bits.
    IssuerNumber = c.issuer;
    Verlage.clear();
    for (qint32 id : {3, 5, 7, 70000}) {
        VerlagRecord v;
        v.VerlagID = id;
        v.Name1 = id == 7 ? QStringLiteral("Müller & Söhne") : QStringLiteral("Verlag %1").arg(id);
        Verlage.append(v);
    }
    LocalForms.clear();
    // Form ids run from 1 in the order of c.publishers.
    qint32 id = 1;
    for (qint32 p : c.publishers)
        LocalForms.append(local(id++, p));
    // LocalForms is never left empty. The NoForms case gets one default entry, and
    // BuildHerausgeberMenu must still give no captions, a count of {0} and a hidden menu.
    if (LocalForms.isEmpty())
        LocalForms = {LocalFormEntry {}};
    modMain::BuildHerausgeberMenu();
    QStringList captions;
    for (const VerlagMenuEntry& e : window.menu)
        captions << e.caption;
    EXPECT_EQ(captions, c.captions);
    QList<qint32> counts;
    // OpenIssuerRuns traced: publishers -5,-5,-7,-5 form the runs 5 (two forms), 7 (one) and 5
    // (one). That gives counts {2,1,1} and captions &1 to &3, so runs of the same publisher are
    // not merged. The negative numbers name Verlag 5 and Verlag 7.
    for (const VerlagRecord& r : modMain::IssuerTable())
        counts << r.Extra2;
    EXPECT_EQ(counts, c.counts);
    EXPECT_EQ(window.menuVisible, c.visible);
}

// Each case's name field becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Tables, HerausgeberMenu,
    ::testing::Values(
        MenuCase {"OneIssuerFourForms", 3, {3, 3, 3, 3}, {"&1 Verlag 3"}, {4}, true},
        MenuCase {"OpenIssuerRuns", 0, {-5, -5, -7, -5}, {"&1 Verlag 5", "&2 Müller && Söhne", "&3 Verlag 5"}, {2, 1, 1}, true},
        MenuCase {"NoForms", 3, {}, {}, {0}, false},
        MenuCase {"NumberBeyond16Bits", 1, {70000, 70000}, {"&1 Verlag 70000"}, {2}, true}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

// fileText goes to FillFormsList as its second argument. All three cases pass an empty text, so no
// form is looked up.
struct FillCase {
    const char* name;
    qint32 issuer;
    const char* fileText;
    QStringList rows;
};

class FillFormsList : public EnvironmentTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillFormsList, ListsTheIssuersFormsOrOneLine)
{
    RecordingWindow window;
    RecordingWindowRoles scoped(&window);
    // The publishers are 1, 2 and -1. Issuer 0 lists forms 1 and 3, so it matches publisher 1 and
    // its negative. Issuer 9 matches none and gets the single line "Keine Formulare".
    LocalForms = {local(1, 1), local(2, 2), local(3, -1)};
    modGen::FillFormsList(GetParam().issuer, QString::fromUtf8(GetParam().fileText));
    QStringList texts;
    for (const FormsListRow& r : window.rows)
        texts << r.text;
    EXPECT_EQ(texts, GetParam().rows);
    // Whatever the case, the fill leaves the window enabled and no row selected.
    EXPECT_TRUE(window.enabled);
    EXPECT_EQ(window.selected, -1);
}

INSTANTIATE_TEST_SUITE_P(Issuers, FillFormsList,
                         ::testing::Values(FillCase {"IssuerZeroCountsAsOne", 0, "", {"Nr 1", "Nr 3"}},
                                           FillCase {"OtherIssuer", 2, "", {"Nr 2"}},
                                           FillCase {"NoForms", 9, "", {"Keine Formulare"}}),
                         [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

struct FileTextCase {
    const char* text;
    const char* file;
};

class FormFileInText : public ::testing::TestWithParam<FileTextCase> {};

// Unquoted text is cut after its last blank, so "/x/My Forms/123.fvf" gives "Forms/123.fvf". A
// quoted path is taken whole, even with switches after it. A switch alone, or empty text, gives
// "".
TEST_P(FormFileInText, CutsUnquotedAtTheLastBlankAndTakesQuotedWhole)
{
    EXPECT_EQ(modGen::FormFileInText(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().file));
}

// The cases are named from their text through nameFrom.
INSTANTIATE_TEST_SUITE_P(Texts, FormFileInText,
                         ::testing::Values(FileTextCase {"/IDH~5~ /x/Forms/123.FVF", "/x/Forms/123.FVF"},
                                           FileTextCase {"/x/My Forms/123.fvf", "Forms/123.fvf"},
                                           FileTextCase {"\"/x/My Forms/123.fvf\" /IDH~1~", "/x/My Forms/123.fvf"},
                                           FileTextCase {"/IDH~1~", ""}, FileTextCase {"", ""}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.text); });

TEST_F(MainWindowTest, FormOfAnotherIssuerSwitchesThroughItsMenuEntryOnce)
{
    RecordingWindow window;
    RecordingWindowRoles scoped(&window);
    // The form belongs to publisher 7, while the list is filled for issuer 5.
    const QString file = writeForm(header(7001, 100, 7), TestForms::OnePage, path(QStringLiteral("sieben.fvf")));
    // The entry tagged "7" sits at index 1, so the expected switch is {1}, recorded once.
    window.menu = {VerlagMenuEntry {QStringLiteral("&1 Fünf"), QStringLiteral("5")},
                   VerlagMenuEntry {QStringLiteral("&2 Sieben"), QStringLiteral("7")}};
    LocalForms = {local(1, 5)};
    // The text before the last blank is a switch, and the cut leaves the written file's path.
    modGen::FillFormsList(5, QStringLiteral("/IDH~5~ ") + file);
    EXPECT_EQ(window.switches, QList<qint32> {1});
}

TEST_F(MainWindowTest, FormOfTheIssuerIsSelectedAndAnUnreadableOneRunsTheManualCommand)
{
    RecordingWindow window;
    RecordingWindowRoles scoped(&window);
    const QString file = writeForm(header(2, 100, 1), TestForms::OnePage, path(QStringLiteral("zwei.fvf")));
    LocalForms = {local(1, 1), local(2, 1)};
    // Form 2 is the second entry of LocalForms, so the expected selection is index 1.
    modGen::FillFormsList(1, file);
    EXPECT_EQ(window.selected, 1);
    // Four bytes are too short to read as a form. Filling the list with that file runs command 7
    // instead of selecting a row.
    writeBytes(path(QStringLiteral("kaputt.fvf")), "kurz");
    modGen::FillFormsList(1, path(QStringLiteral("kaputt.fvf")));
    EXPECT_EQ(window.commands, QList<qint32> {7});
}

TEST_F(MainWindowTest, UnknownIssuerItemTakesTheFirstEntryAndKeepsTheAboutCaption)
{
    // The stores' updates reach the rest of the window, which does nothing here.
    fvtest::NoMainWindow rest;
    // The other roles fall to NoMainWindow, so only the roles in RecordingWindowRoles reach this
    // window.
    RecordingWindow window;
    RecordingWindowRoles scoped(&window);
    writePublisher(3, QStringLiteral("Drei"));
    writeForm(header(301, 100, 3));
    IssuerNumber = 3;
    // Passes an empty header before the set-up runs.
    modFileOperations::NotifyLoadedFormUpdated(FormFileHeader());
    SystemData.Add(99, 7);
    // -1 names no menu item, so the first entry (publisher 3) is taken. The checks below read that
    // publisher's name in the caption and the about text, and its number in IssuerVerlagId.
    modMain::InitHerausgeber(-1);
    EXPECT_EQ(window.caption, QStringLiteral("Drei - Ferrovant"));
    EXPECT_EQ(window.about, QStringLiteral("Drei"));
    EXPECT_EQ(IssuerVerlagId, QStringLiteral("3"));
    ASSERT_EQ(window.rows.size(), 1);
}

TEST(ExpandPlaceholders, ReplacesConfiguredValuesInTableOrder)
{
    // Clears the table before and after, so no other test sees these values.
    SystemData.Clear();
    SystemData.Add(QStringLiteral("030 123"), 24);
    // "%programmnamelow" must come out as its own value. The plain "%programmname" has no value
    // configured here, and expands to "Ferrovant".
    SystemData.Add(QStringLiteral("klein"), 19);
    EXPECT_EQ(modGen::ExpandPlaceholders(QStringLiteral("Rufen Sie %telsupport an")), QStringLiteral("Rufen Sie 030 123 an"));
    EXPECT_EQ(modGen::ExpandPlaceholders(QStringLiteral("%programmnamelow")), QStringLiteral("klein"));
    EXPECT_EQ(modGen::ExpandPlaceholders(QStringLiteral("%programmname")), QStringLiteral("Ferrovant"));
    EXPECT_EQ(modGen::ExpandPlaceholders(QStringLiteral("ohne Platzhalter")), QStringLiteral("ohne Platzhalter"));
    SystemData.Clear();
}

// --- splash window ----------------------------------------------------------------------

TEST_F(MainWindowTest, SplashShowsVersionAndProgressAndOffersAbortOnlyAfterTheDelay)
{
    writePictures();
    ASSERT_TRUE(modPicRessources::PreparePictureRessources());
    // The colour is stored low byte first, so 0x824B00 reads as red 0x00, green 0x4B, blue 0x82.
    // That is the frame colour checked below.
    SystemData.Add(0x824B00, 45);
    SystemData.Add(0xFFFFFF, 55);
    // The abort button stays hidden until this delay has passed. Settling for 150 outlasts 60, so
    // the button shows afterwards.
    frmStart::setAbortDelay(60);
    frmStart::StartText(QStringLiteral("Parameter einlesen ..."));
    frmStart* s = frmStart::Instance();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->lblStartInfo()->text(), QStringLiteral("Parameter einlesen ..."));
    EXPECT_EQ(s->lblVersion()->text(), QStringLiteral("Version ") + modFileOperationsPart2::RunningVersion());
    EXPECT_EQ(s->frameColour(), QColor(0x00, 0x4B, 0x82));
    EXPECT_EQ(s->imglogo(0)->pixmap().size(), QSize(300, 12));
    EXPECT_TRUE(s->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(s->cmdAbort()->isVisible());
    settle(150);
    EXPECT_TRUE(s->cmdAbort()->isVisible());
    // Ending at once leaves by throwing ProgramEnd rather than returning.
    EXPECT_THROW(modMain::EndAtOnce(), modMain::ProgramEnd);
}

TEST_F(MainWindowTest, SplashSitsInTheLowerRightCorner)
{
    frmStart::Show();
    frmStart* s = frmStart::Instance();
    const QRect area = s->screen()->availableGeometry();
    // Both the right and bottom edges must meet the screen's available area, not its full
    // geometry.
    EXPECT_EQ(s->geometry().right(), area.right());
    EXPECT_EQ(s->geometry().bottom(), area.bottom());
}

// --- pictures -----------------------------------------------------------------------------

struct PictureCase {
    // name is the test's name. bytes stays empty when no file is written. bitmapsByReader selects
    // loading through the reader's content check rather than by file name. loads and error give
    // the expected outcome and text.
    const char* name;
    const char* file;   // below the test root; "" for none written
    QByteArray bytes;
    bool bitmapsByReader;
    bool loads;
    const char* error;
};

/// A 16x16 picture of one colour, written in `format`.
QByteArray pictureBytes(Qt::GlobalColor colour, const char* format)
{
    // A 16x16 RGB32 image filled with one colour is saved into memory in the given format.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, format);
    return bytes;
}

QByteArray jpegBytes()
{
    return pictureBytes(Qt::red, "JPG");
}

QByteArray bmpBytes()
{
    return pictureBytes(Qt::blue, "BMP");
}

class LoadPicture : public EnvironmentTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(LoadPicture, RoutesRulesAndTexts)
{
    const PictureCase& c = GetParam();
    QString name = QString::fromUtf8(c.file);
    // With no bytes, a name of at least 5 non-blank characters becomes a path under the test root.
    // Shorter ones, like "a.bm" (4 characters) or blanks, pass unchanged, so the name check itself
    // is reached.
    if (!c.bytes.isEmpty())
        name = writeFile(name, c.bytes);
    else if (name.trimmed().size() >= 5)
        name = path(name);
    QString error;
    const QImage image = ModLoadPicture::LoadPictureFile(name, error, false, c.bitmapsByReader);
    // Success is judged only by a non-null image, and every case also checks the exact error text.
    EXPECT_EQ(!image.isNull(), c.loads);
    EXPECT_EQ(error, QString::fromUtf8(c.error));
}

// Five bytes still count as an empty file. JPEG bytes named ".bmp" load only when the reader
// judges the content, and fail when judged by name.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadPicture,
    ::testing::Values(
        PictureCase {"ShortName", "a.bm", {}, true, false, "Ungeeigneter Dateiname"},
        PictureCase {"Blanks", "    ", {}, true, false, ""},
        PictureCase {"Missing", "fehlt.png", {}, true, false, "Datei nicht vorhanden/verfügbar"},
        PictureCase {"Empty", "x.png", QByteArray("12345"), true, false, "Leere Datei"},
        PictureCase {"Unsupported", "x.psd", QByteArray(1024, 'p'), true, false, "Bildformat wird nicht unterstützt"},
        PictureCase {"Png", "logo.png", drawnLogo(2), true, true, ""},
        PictureCase {"JpegAsBmpByReader", "photo.bmp", jpegBytes(), true, true, ""},
        PictureCase {"JpegAsBmpByName", "photo.bmp", jpegBytes(), false, false, "Laden des Bildes scheitert (Loadpicture)"},
        PictureCase {"Metafile", "bild.emf", QByteArray(64, 'e'), true, false, "Laden des Bildes scheitert (Loadpicture)"},
        PictureCase {"GarbledPng", "kaputt.png", QByteArray(64, 'g'), true, false,
                     "Bitmap kann nicht aus Bild-Datei erstellt werden\r\nunbekanntes Bildformat"},
        // Resource pictures: a ".tmp" file's content decides its format.
        PictureCase {"PngResource", "bild.tmp", drawnLogo(2), true, true, ""},
        PictureCase {"BmpResource", "bild.tmp", bmpBytes(), true, true, ""},
        PictureCase {"JpegResource", "bild.tmp", jpegBytes(), true, true, ""},
        PictureCase {"CutPngResource", "kaputt.tmp", drawnLogo(2).left(40), true, false,
                     "Bitmap kann nicht aus Bild-Datei erstellt werden\r\nUngeeigneter Parameter"},
        PictureCase {"BmpSignatureOnlyResource", "kaputt.tmp", QByteArray("BM") + QByteArray(62, 'g'), true, false,
                     "Bitmap kann nicht aus Bild-Datei erstellt werden\r\nUngeeigneter Parameter"}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, ResourcePicturesByNumberFirstWinsZeroEmptiesUnknownKeeps)
{
    // Two pictures share number 1. The expected 300x12 size shows that the first one stays in use.
    writePictures({{QStringLiteral("1"), drawnLogo(1)}, {QStringLiteral("1"), drawnLogo(2)}});
    ASSERT_TRUE(modPicRessources::PreparePictureRessources());
    QLabel label;
    modPicRessources::LoadResourcePicture(&label, 1);
    EXPECT_EQ(label.pixmap().size(), QSize(300, 12));
    // Number 5 is unknown, so the previous pixmap is kept.
    modPicRessources::LoadResourcePicture(&label, 5);
    EXPECT_EQ(label.pixmap().size(), QSize(300, 12));
    // Number 0 empties the label.
    modPicRessources::LoadResourcePicture(&label, 0);
    EXPECT_TRUE(label.pixmap().isNull());
}

// The issuer's pictures are decrypted before the main window replaces the
// shared cipher object: the run's end (a signal's too) still removes them.
TEST_F(MainWindowTest, DecryptedResourcePicturesDoNotOutliveTheRun)
{
    writePictures({{QStringLiteral("1"), drawnLogo(1)}, {QStringLiteral("2"), drawnLogo(2)}});
    ASSERT_TRUE(modPicRessources::PreparePictureRessources());
    const QString folder = FVF().RunTempFolder();
    ASSERT_FALSE(folder.isEmpty());
    // Each decrypted picture lies in the run's folder under the "~2r" prefix, two here.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("~2r*")}, QDir::Files).size(), 2);
    // After the shared object is replaced, a new temporary file is still made, with the "~1r"
    // prefix.
    ResetFVF();
    const QString later = FVF().CreateTempFileAutoPrefix(QStringLiteral("~1r"));
    ASSERT_FALSE(later.isEmpty());
    modMain::EndRun();
    // Hidden and system files are counted too. Nothing may be left, and the folder itself must be
    // gone.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// A signal handled inside the decryption of a picture (its progress lets the
// events run) ends the run while the plain copy is still being written: the
// copy's temporary file goes with the run's folder.
TEST_F(MainWindowTest, APlainCopyStillBeingWrittenDoesNotOutliveTheRun)
{
    const QString plain = FVF().CreateTempFileAutoPrefix(QStringLiteral("~2r"));
    ASSERT_FALSE(plain.isEmpty());
    const QString folder = FVF().RunTempFolder();
    // Sync::No skips syncing to disk. The 64 KiB stay in the temporary name until commit.
    platform::AtomicFile copy(plain, platform::AtomicFile::Sync::No);
    ASSERT_TRUE(copy.open());
    ASSERT_EQ(copy.write(QByteArray(64 * 1024, 'p')), 64 * 1024);
    modMain::EndRun();
    EXPECT_FALSE(QFileInfo::exists(copy.temporaryName()));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Once the run has ended, the copy can no longer be committed.
    EXPECT_FALSE(copy.commit());
}

TEST(GdiPlusStatusText, NumbersWithoutATextGiveNone)
{
    EXPECT_EQ(ModLoadPicture::GdiPlusStatusText(10), QStringLiteral("Datei nicht gefunden"));
    EXPECT_EQ(ModLoadPicture::GdiPlusStatusText(13), QStringLiteral("unbekanntes Bildformat"));
    // Only numbers that have a text yield one. Out-of-range numbers such as -1 and 21, and the
    // gaps between, give an empty string.
    for (int s : {-1, 0, 6, 14, 15, 16, 21})
        EXPECT_TRUE(ModLoadPicture::GdiPlusStatusText(s).isEmpty()) << s;
}

} // namespace
} // namespace fvtest::issuer_setup_test
