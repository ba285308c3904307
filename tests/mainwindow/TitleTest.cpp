// The main window's title names the open form whatever else the user chooses.
#include "MainWindowFixture.h"

namespace fvtest::title_test {
namespace {

// Both tests start the main window over the demo data with "/IDH~1~" and then call the publisher
// handler for entry 0. If click(*w, 0) has loaded a form whose title holds "Nr 101", the title
// must stay exactly as it was and the form must stay loaded. With no form, the title becomes
// "Ferrovant - Verlag Eins".
class TitleTest : public MainWindowTest {};

TEST_F(TitleTest, ChoosingAPublisherKeepsTheOpenFormInTheTitle)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    click(*w, 0);
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    const QString title = w->windowTitle();
    ASSERT_TRUE(title.contains(QStringLiteral("Nr 101"))) << title.toStdString();
    w->msVerlage_Click(0);
    settle();
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    EXPECT_EQ(w->windowTitle(), title);
}

TEST_F(TitleTest, ChoosingAPublisherWithoutAFormNamesThePublisher)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->PDFqmb()->DocIsLoaded());
    w->msVerlage_Click(0);
    settle();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ferrovant - Verlag Eins"));
}

} // namespace
} // namespace fvtest::title_test
