// The start as main() runs it: the threads it begins beside the window's
// (fontconfig's reading, Qt's font list, the heap made ready, the window's own
// pictures, the image plug-ins) run while the window's thread starts and shows
// a form, the window takes the pictures drawn beside it, and the run ends
// every thread before the application goes. Run again with the files that
// begin and end those threads built with ThreadSanitizer (start_tsan).
#include "MainWindowFixture.h"

#include "app/ProgramWiring.h"
#include "mainwindow/ToolbarButton.h"
#include "mainwindow/WindowPictures.h"
#include "platform/FontConfiguration.h"
#include "platform/RunThreads.h"
#include "platform/StartMemory.h"
#include "startup/ModLoadPicture.h"

#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QToolButton>

#include <gtest/gtest.h>

namespace fvtest::start_threads_test {

namespace {

// The run's threads as main() begins them, before and after the application
// object (which the tests' main made already).
struct StartBeside {
    platform::RunThreads run;
    platform::FontConfiguration fonts {run};
    platform::StartMemory memory {run};
    WindowPictures::DrawnAhead pictures {run, fonts};
    ProgramWiring::LibraryEnds libraryEnds {run};
    ModLoadPicture::ImagePlugIns plugIns {run};

    void begin()
    {
        fonts.readBeside();
        fonts.listBeside();
        memory.prepareBeside();
        pictures.drawBeside();
        plugIns.loadBeside();
    }
};

QImage iconOf(const mdfMain& w, ToolbarButton button)
{
    const auto* shown = w.findChild<QToolButton*>(QStringLiteral("Cmd%1").arg(qint32(button)));
    return shown ? shown->icon().pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied)
                 : QImage();
}

class StartThreads : public MainWindowTest {};

TEST_F(StartThreads, RunBesideTheWindowsStartAndEndWithTheRun)
{
    writeDemo();
    StartBeside beside;
    beside.begin();
    ProgramWiring::wireMainWindow(&beside.pictures);

    mdfMain* w = start({formsFolder() + QStringLiteral("/101.fvf"), QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    for (ToolbarButton button : {ToolbarButton::PdfOutput, ToolbarButton::Buy, ToolbarButton::Purchases})
        EXPECT_EQ(iconOf(*w, button), WindowPictures::draw(button)) << "toolbar button " << qint32(button);
    // The window's thread reads pictures while the plug-ins may still load.
    QImageReader reader(path(QStringLiteral("keins.png")));
    EXPECT_TRUE(reader.read().isNull());

    beside.run.endAll();
    // Ended: what each thread made waits for nobody now.
    beside.fonts.waitUntilListed();
    beside.plugIns.wait();
    EXPECT_FALSE(beside.pictures.adsPicture().isNull());
}

} // namespace

} // namespace fvtest::start_threads_test
