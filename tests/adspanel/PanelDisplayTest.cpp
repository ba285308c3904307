// The panel's frame, the display of each ad type and the click-through.
#include "adspanel/AviPlayer.h"
#include "adspanel/QMBPublic.h"
#include "datastore/clsFVF.h"
#include "platform/OleColor.h"
#include "startup/Processes.h"
#include "support/AviBuilder.h"
#include "support/GifBuilder.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <functional>

namespace panel_display_test {

namespace {

// Later compared with QColor(255, 0, 0), so red sits in the lowest byte of this value.
constexpr qint32 kRed = 0x000000FF; // OLE 0x00BBGGRR

// Gives each test a shown panel of 100 x 140 pixels, built after the FVF state is reset; the
// resize, click and display tests measure from that starting size.
class PanelTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        // Runs before the panel is built, so the panel starts from fresh FVF state rather than
        // from whatever an earlier test left.
        ResetFVF();
        panel = std::make_unique<QMBPublic>();
        // Both sizes are set before show(); the ResizeCase expectations and the centring
        // arithmetic below all start from 100 x 140.
        panel->WidthPixel(100);
        panel->HeightPixel(140);
        // The panel must be shown: isVisible() on its elements and grab() in pixel() depend on it.
        panel->show();
    }
    void TearDown() override
    {
        // The panel is destroyed while the environment still exists, so its destructor runs before
        // the environment is torn down.
        panel.reset();
        EnvironmentTest::TearDown();
    }
    // Every call writes to the same file name, so a second call overwrites the first picture.
    QString pngFile(int w, int h, QColor colour)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        const QString file = path(QStringLiteral("bild.png"));
        image.save(file);
        return file;
    }
    // Grabs the whole panel on each call, so x and y are panel coordinates, not coordinates inside
    // an element.
    QColor pixel(int x, int y) { return panel->grab().toImage().pixelColor(x, y); }

    std::unique_ptr<QMBPublic> panel;
};

} // namespace

// --- frame ----------------------------------------------------------------------

TEST_F(PanelTest, NewPanel_EveryElementHiddenAndUnclaimed)
{
    // A separate panel that is never sized or shown, to see only what the constructor leaves;
    // hence isVisibleTo rather than isVisible.
    QMBPublic fresh;
    for (QWidget* element : {static_cast<QWidget*>(fresh.pictureBox()), static_cast<QWidget*>(fresh.gifBox()),
                             static_cast<QWidget*>(fresh.videoBox()), static_cast<QWidget*>(fresh.textBox())}) {
        EXPECT_FALSE(element->isVisibleTo(&fresh));
        // "-1" marks an element that no ad has claimed; the click test below shows that a click on
        // such an element opens nothing.
        EXPECT_EQ(QMBPublic::tagOf(element), QStringLiteral("-1"));
        EXPECT_TRUE(element->toolTip().isEmpty());
    }
    EXPECT_EQ(fresh.BackColor(), AdsPanelControl::ButtonFace);
    EXPECT_EQ(fresh.WidthPixel(), fresh.width());
    EXPECT_EQ(fresh.HeightPixel(), fresh.height());
}

TEST_F(PanelTest, BorderAddsItsAllowanceToTheStoredSize)
{
    // The twips factors are read from the panel, so the test does not depend on the screen's
    // resolution.
    const double tx = Processes::TwipsPerPixelX(panel.get());
    const double ty = Processes::TwipsPerPixelY(panel.get());
    // Border 1 adds one pixel to each dimension, 100 x 140 becoming 101 x 141; Width() and Heigt()
    // report that size in twips, e.g. qRound(101 * tx).
    panel->Border(1);
    EXPECT_EQ(panel->Width(), qRound(101 * tx));
    EXPECT_EQ(panel->Heigt(), qRound(141 * ty));
    EXPECT_EQ(panel->WidthPixel(), 101);
    EXPECT_EQ(panel->HeightPixel(), 141);
    EXPECT_EQ(panel->Border(), 1);
    // Border 2 gives 103, so style 2 adds three pixels; going back to 0 returns to 100, so the
    // allowance replaces the previous one rather than adding to it.
    panel->Border(2);
    EXPECT_EQ(panel->WidthPixel(), 103);
    panel->Border(0);
    EXPECT_EQ(panel->WidthPixel(), 100);
}

TEST_F(PanelTest, BorderOutsideItsRange_ChangesNothing)
{
    panel->Border(1);
    // 3 and -1 lie outside the range that the tests above accept, 0 to 2.
    for (qint16 bad : {qint16(3), qint16(-1)}) {
        panel->Border(bad);
        EXPECT_EQ(panel->Border(), 1);
        EXPECT_EQ(panel->WidthPixel(), 101);
        // borderStyle() is the widget's own style, which also stays at 1.
        EXPECT_EQ(panel->borderStyle(), 1);
    }
}

TEST_F(PanelTest, LinkedPaneFollowsTheColour)
{
    // Stands for the host pane; Initialize links it so that the panel keeps the pane's background
    // in the panel's colour.
    QWidget pane;
    panel->Initialize(QString(), path(QStringLiteral("adp")), 1, &pane);
    // BackColor takes an OLE colour; kRed appears as QColor(255, 0, 0) on the pane's Window, the
    // picture box's Window and the text box's Base.
    panel->BackColor(kRed);
    EXPECT_EQ(panel->ActiveBackColor(), kRed);
    EXPECT_EQ(pane.palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(panel->pictureBox()->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(panel->textBox()->palette().color(QPalette::Base), QColor(255, 0, 0));
    // The default picture puts the pane back to ButtonFace, the same colour a new panel reports.
    panel->ShowDefaultPicture();
    EXPECT_EQ(pane.palette().color(QPalette::Window), OleColor::toColor(AdsPanelControl::ButtonFace));
    EXPECT_TRUE(panel->defaultPicture()->isVisible());
}

// The host re-places its pane on Resized: each change of the panel's size
// raises it once with the new and the old size in twips, no change never.
struct ResizeCase {
    const char* name;
    // Applied to the panel under test; each case changes its size or position a different way.
    std::function<void(QMBPublic&)> change;
    QSize after; // pixels; the panel starts at 100 x 140
};

class PanelResized : public PanelTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(PanelResized, RaisedOnceWithTheSizesWhenTheSizeChanges)
{
    const ResizeCase& c = GetParam();
    QList<QList<qint32>> raised; // new height, new width, old height, old width
    // The panel is the context object, so the connection ends when the panel is destroyed; the
    // lambda copies the reference arguments into the list.
    QObject::connect(panel.get(), &AdsPanelControl::Resized, panel.get(),
                     [&raised](qint32 newHeight, qint32& newWidth, qint32& oldHeight, qint32& oldWidth) {
                         raised.append({newHeight, newWidth, oldHeight, oldWidth});
                     });
    c.change(*panel);
    // Delivers pending events, so any Resized raised through them is recorded before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->size(), c.after);
    // The SameSize and MovedOnly cases end here: an unchanged size must raise nothing.
    if (c.after == QSize(100, 140)) {
        EXPECT_TRUE(raised.isEmpty());
        return;
    }
    const double tx = Processes::TwipsPerPixelX(panel.get());
    const double ty = Processes::TwipsPerPixelY(panel.get());
    // For the Resize case at 15 twips per pixel this gives {750, 4500, 2100, 1500}: new height,
    // new width, then the old 140 and 100.
    const QList<qint32> expected = {qRound(c.after.height() * ty), qRound(c.after.width() * tx), qRound(140 * ty),
                                    qRound(100 * tx)};
    // Comparing the whole list requires exactly one emission, so raising it twice fails.
    EXPECT_EQ(raised, QList<QList<qint32>>{expected});
}

// HeightInTwips converts 70 pixels through the panel's own factor; BorderAllowance checks that
// Border's change of size raises the signal as well.
INSTANTIATE_TEST_SUITE_P(
    Changes, PanelResized,
    ::testing::Values(ResizeCase{"Resize", [](QMBPublic& p) { p.resize(300, 50); }, QSize(300, 50)},
                      ResizeCase{"WidthInPixels", [](QMBPublic& p) { p.WidthPixel(80); }, QSize(80, 140)},
                      ResizeCase{"HeightInTwips",
                                 [](QMBPublic& p) { p.Height(qRound(70 * Processes::TwipsPerPixelY(&p))); },
                                 QSize(100, 70)},
                      ResizeCase{"BorderAllowance", [](QMBPublic& p) { p.Border(1); }, QSize(101, 141)},
                      ResizeCase{"SameSize", [](QMBPublic& p) { p.resize(100, 140); }, QSize(100, 140)},
                      ResizeCase{"MovedOnly", [](QMBPublic& p) { p.move(30, 40); }, QSize(100, 140)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelTest, DestroyedPanel_RemovesOnlyItsOwnTempFiles)
{
    // Created through FVF by no panel, so no panel should count it as one of its own files.
    const QString foreign = FVF().CreateTempFileAuto();
    ASSERT_FALSE(foreign.isEmpty());
    auto other = std::make_unique<QMBPublic>();
    // The second panel shows a file and is then destroyed; the only check is that the file it did
    // not make survives.
    other->ShowSingleFile(QString(), pngFile(10, 10, Qt::red), QString(), 0, QStringLiteral("jpg"));
    other.reset();
    EXPECT_TRUE(QFile::exists(foreign));
}

// --- display --------------------------------------------------------------------

TEST_F(PanelTest, PictureAd_ResizesPanelAndIsCentred)
{
    // The file is a PNG although the type says JPG in capitals. The arguments after the type are
    // the colour and the tooltip; no size is given, so the panel keeps 100 x 140.
    panel->ShowSingleFile(QString(), pngFile(80, 100, Qt::green), QStringLiteral("www.example.org"), 0,
                          QStringLiteral("JPG"), kRed, QStringLiteral("Grün"));
    EXPECT_EQ(panel->WidthPixel(), 100);
    EXPECT_EQ(panel->HeightPixel(), 140);
    // Centred: (100 - 80) / 2 = 10 across and (140 - 100) / 2 = 20 down.
    EXPECT_EQ(panel->pictureBox()->geometry(), QRect(10, 20, 80, 100));
    EXPECT_EQ(pixel(15, 25), QColor(Qt::green));
    // A pixel outside the picture shows the ad's colour.
    EXPECT_EQ(pixel(2, 2), QColor(255, 0, 0));
    EXPECT_EQ(panel->pictureBox()->toolTip(), QStringLiteral("Grün"));
    // The tag becomes "0", which here matches the fourth argument.
    EXPECT_EQ(QMBPublic::tagOf(panel->pictureBox()), QStringLiteral("0"));
    EXPECT_EQ(panel->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(PanelTest, PictureAdOfOtherSize_PanelTakesTheAdsSize)
{
    // The trailing size is height first, then width: 60 and 120.
    panel->ShowSingleFile(QString(), pngFile(20, 20, Qt::blue), QString(), 0, QStringLiteral("bmp"), kRed,
                          QString(), 60, 120);
    EXPECT_EQ(panel->WidthPixel(), 120);
    EXPECT_EQ(panel->HeightPixel(), 60);
    // Centred in the new size: (120 - 20) / 2 = 50 and (60 - 20) / 2 = 20.
    EXPECT_EQ(panel->pictureBox()->geometry(), QRect(50, 20, 20, 20));
}

TEST_F(PanelTest, MissingPicture_EmptyBoxInTheAdsColourForItsTime)
{
    // The file does not exist; the box is still shown, filling the whole panel in the ad's colour.
    panel->ShowSingleFile(QString(), path(QStringLiteral("fehlt.jpg")), QString(), 0, QStringLiteral("jpg"), kRed);
    EXPECT_TRUE(panel->pictureBox()->isVisible());
    EXPECT_EQ(panel->pictureBox()->geometry(), QRect(0, 0, 100, 140));
    EXPECT_EQ(pixel(50, 70), QColor(255, 0, 0));
    // Unlike a video that fails to open, which arms the timer at 1 ms, a missing picture requests
    // no next step.
    EXPECT_FALSE(panel->rotationTimer().isActive());
}

TEST_F(PanelTest, AnimatedGif_PlaysCentredAtItsSize)
{
    const QString file = path(QStringLiteral("ani.gif"));
    // A GIF built by the test support, shown with the type "anigif".
    fvtest::writeBytes(file, fvtest::gifFile(20, 20, {0xFF0000, 0x0000FF}, {0, 1}));
    panel->resize(100, 140);
    // Height 40 and width 60; unlike a picture ad, the panel keeps 100 x 140 and only the box
    // takes the size, at (100 - 60) / 2 = 20 and (140 - 40) / 2 = 50.
    panel->ShowSingleFile(QString(), file, QString(), 0, QStringLiteral("anigif"), 0x00FFFFFF, QString(), 40, 60);
    EXPECT_TRUE(panel->gifBox()->isVisible());
    EXPECT_EQ(panel->gifBox()->geometry(), QRect(20, 50, 60, 40));
    ASSERT_NE(panel->gifBox()->movie(), nullptr);
    EXPECT_EQ(panel->gifBox()->movie()->state(), QMovie::Running);
    EXPECT_EQ(pixel(50, 70), QColor(255, 0, 0));
    // The corner shows the white of 0x00FFFFFF, the colour passed for this ad.
    EXPECT_EQ(pixel(5, 5), QColor(255, 255, 255));
}

TEST_F(PanelTest, Video_PlaysTheClipInALoop)
{
    fvtest::AviSpec s;
    s.width = 20;
    s.height = 10;
    s.microsPerFrame = 20000;
    // Two solid frames of 20 x 10, red then green, each 20 ms long.
    s.frames = {fvtest::aviSolid24(20, 10, 0xFF0000), fvtest::aviSolid24(20, 10, 0x00FF00)};
    const QString file = path(QStringLiteral("clip.avi"));
    fvtest::writeBytes(file, fvtest::aviFile(s));
    panel->resize(100, 140);
    // Height 30 and width 40 place the box at (100 - 40) / 2 = 30 and (140 - 30) / 2 = 55.
    panel->ShowSingleFile(QString(), file, QString(), 0, QString(), 0x00FFFFFF, QString(), 30, 40);
    // No type: the last three characters of the file's name, "avi".
    EXPECT_TRUE(panel->videoBox()->isVisible());
    EXPECT_EQ(panel->videoBox()->geometry(), QRect(30, 55, 40, 30));
    EXPECT_TRUE(panel->videoBox()->isPlaying());
    EXPECT_EQ(pixel(50, 70), QColor(255, 0, 0));
    // 120 ms is six frame intervals, so playback has time to move on; only a non-negative frame
    // number is checked.
    QTest::qWait(120);
    EXPECT_GE(panel->videoBox()->currentFrame(), 0);
    // The clip loops by itself, so the rotation timer is not armed.
    EXPECT_FALSE(panel->rotationTimer().isActive());
}

TEST_F(PanelTest, VideoThatDoesNotOpen_AsksForTheNextStep)
{
    const QString file = path(QStringLiteral("kaputt.avi"));
    // Twelve bytes of RIFF header with no chunks after them, which the reader refuses.
    fvtest::writeBytes(file, "RIFF0000AVI ");
    panel->ShowSingleFile(QString(), file, QString(), 0, QStringLiteral("avi"));
    EXPECT_TRUE(panel->videoBox()->isVisible());
    // A 1 ms interval asks for the next rotation step as soon as the event loop runs.
    EXPECT_TRUE(panel->rotationTimer().isActive());
    EXPECT_EQ(panel->rotationTimer().interval(), 1);
}

TEST_F(PanelTest, TextAd_RichTextShownReadOnly)
{
    // Type "0" is a text ad; the file argument holds the text itself. Height 100 and width 80 put
    // the box at (10, 20).
    panel->ShowSingleFile(QString(), QStringLiteral("{\\rtf1 {\\b Hallo}\\par Welt}"), QString(), 0,
                          QStringLiteral("0"), kRed, QStringLiteral("Text"), 100, 80);
    QTextBrowser* box = panel->textBox();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->geometry(), QRect(10, 20, 80, 100));
    // The bold group and the \par break come out as plain "Hallo\nWelt".
    EXPECT_EQ(box->toPlainText(), QStringLiteral("Hallo\nWelt"));
    EXPECT_TRUE(box->isReadOnly());
    // The browser does not follow links by itself; clicks are handled by the panel, as the last
    // test shows.
    EXPECT_FALSE(box->openLinks());
}

TEST_F(PanelTest, TextNotBeginningWithRtf_ShownAsItIs)
{
    // Without a leading "{\rtf" the text is not parsed as markup: the tags and the image reference
    // stay literal characters.
    panel->ShowSingleFile(QString(), QStringLiteral("<b>fett</b> <img src=\"file:///etc/passwd\">"), QString(), 0,
                          QStringLiteral("0"), kRed);
    EXPECT_EQ(panel->textBox()->toPlainText(), QStringLiteral("<b>fett</b> <img src=\"file:///etc/passwd\">"));
}

struct NothingShownCase {
    const char* name;
    // The type string passed to ShowSingleFile; when it is empty, the type comes from the end of
    // the file name.
    const char* type;
    const char* file;
};

class PanelNothingShown : public PanelTest, public ::testing::WithParamInterface<NothingShownCase> {};

TEST_P(PanelNothingShown, PanelClearedToTheAdsColour)
{
    // For the last case the name ends in "VI ", so the trailing blank keeps the derived type from
    // being "avi".
    panel->ShowSingleFile(QString(), QString::fromUtf8(GetParam().file), QString(), 0,
                          QString::fromUtf8(GetParam().type), kRed);
    for (QWidget* element : {static_cast<QWidget*>(panel->pictureBox()), static_cast<QWidget*>(panel->gifBox()),
                             static_cast<QWidget*>(panel->videoBox()), static_cast<QWidget*>(panel->textBox())})
        EXPECT_FALSE(element->isVisible());
    // Nothing is shown, but the panel still takes the ad's colour.
    EXPECT_EQ(panel->BackColor(), kRed);
}

INSTANTIATE_TEST_SUITE_P(Types, PanelNothingShown,
                         ::testing::Values(NothingShownCase{"Swf", "swf", "/x/a.swf"},
                                           NothingShownCase{"Five", "5", "/x/a.swf"},
                                           NothingShownCase{"Unknown", "mp4", "/x/a.mp4"},
                                           NothingShownCase{"TypeFromNameWithTrailingBlank", "", "/x/A.AVI "}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- click-through --------------------------------------------------------------

struct ClickCase {
    const char* name;
    const char* url;
    // Expected address as the shell receives it.
    const char* opened; // nullptr: nothing opened
};

class PanelClick : public PanelTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(PanelClick, OpensOnlyWebAddresses)
{
    // Records the addresses the panel asks the shell to open, for as long as it exists.
    fvtest::RecordingShell shell;
    panel->ShowSingleFile(QString(), pngFile(20, 20, Qt::red), QString::fromUtf8(GetParam().url), 0,
                          QStringLiteral("jpg"), kRed, QStringLiteral("Anzeige"));
    // The point is in the picture box's own coordinates, so the click lands on the 20 x 20
    // picture.
    QTest::mouseClick(panel->pictureBox(), Qt::LeftButton, {}, QPoint(5, 5));
    if (GetParam().opened) {
        ASSERT_EQ(shell.urls.size(), 1);
        EXPECT_EQ(shell.urls.front().toString(), QString::fromUtf8(GetParam().opened));
    } else {
        EXPECT_TRUE(shell.urls.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, PanelClick,
    ::testing::Values(ClickCase{"Completed", "www.example.org/a", "http://www.example.org/a"},
                      ClickCase{"HttpsInAnyCase", "HTTPS://example.org/x", "https://example.org/x"},
                      ClickCase{"LeadingBlank", " www.example.org", nullptr},
                      ClickCase{"ShortName", "a.exe", nullptr},
                      ClickCase{"Empty", "", nullptr},
                      ClickCase{"OtherScheme", "javascript:alert(1)", nullptr},
                      // Completed with "http://", these read as a host of one bare word.
                      ClickCase{"LocalFile", "file:///x", nullptr},
                      ClickCase{"LocalFileInCapitals", "FILE:///etc/passwd", nullptr},
                      ClickCase{"FileOnAServer", "file://server.example.org/share/x", nullptr},
                      ClickCase{"FtpAddress", "ftp://ftp.example.org/x", nullptr},
                      ClickCase{"SmbShare", "smb://fileserver.example.org/x", nullptr},
                      ClickCase{"SingleLabelHost", "http://intranet/x", nullptr},
                      ClickCase{"NumericTopLabel", "http://example.123/x", nullptr},
                      ClickCase{"UnderscoreInHost", "http://bad_host.example.org/", nullptr},
                      ClickCase{"HyphenAtLabelEdge", "http://-a.example.org/", nullptr},
                      // Completed, a mail address reads as user "mailto" on host example.org.
                      ClickCase{"MailAddress", "mailto:info@example.org", nullptr},
                      ClickCase{"UserBeforeTheHost", "http://www.bank.example@example.org/", nullptr},
                      ClickCase{"IpAddress", "http://192.0.2.10/a", "http://192.0.2.10/a"},
                      ClickCase{"HostWithPortAndHyphen", "https://mein-verlag.example.de:8443/x?a=1",
                                "https://mein-verlag.example.de:8443/x?a=1"},
                      ClickCase{"UmlautHost", "https://bäckerei.example.de/", "https://bäckerei.example.de/"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelTest, ClickOnUnclaimedElementOrOutsideTheList_DoesNothing)
{
    fvtest::RecordingShell shell;
    // The built-in banner shows the picture box but leaves its tag at "-1".
    panel->ShowBuiltInBanner();
    EXPECT_TRUE(panel->pictureBox()->isVisible());
    QTest::mouseClick(panel->pictureBox(), Qt::LeftButton, {}, QPoint(5, 5));
    // -1 and 5 are outside the list, since no ad pack is loaded.
    panel->OpenAdURL(-1);
    panel->OpenAdURL(5);
    EXPECT_TRUE(shell.urls.isEmpty());
}

TEST_F(PanelTest, MouseReleaseOverText_ClearsSelectionAndOpens)
{
    fvtest::RecordingShell shell;
    panel->ShowSingleFile(QString(), QStringLiteral("Hallo Welt"), QStringLiteral("https://example.org"), 0,
                          QStringLiteral("0"), kRed, QStringLiteral("T"));
    QTextCursor c = panel->textBox()->textCursor();
    c.select(QTextCursor::Document);
    panel->textBox()->setTextCursor(c);
    // A QTextBrowser receives its mouse events on the viewport, so the click goes there.
    QTest::mouseClick(panel->textBox()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    // Releasing the mouse drops the selection made above, and one address is opened as well.
    EXPECT_FALSE(panel->textBox()->textCursor().hasSelection());
    EXPECT_EQ(shell.urls.size(), 1);
}

} // namespace panel_display_test
