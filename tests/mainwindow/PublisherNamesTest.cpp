// A publisher's name read from the server shows at once wherever the window
// shows it: the caption, the info panel and the menus, in the form each of
// them had.
#include "MainWindowFixture.h"

#include "datastore/ProgramState.h"
#include "datastore/StoreTables.h"
#include "support/CasePrinter.h"

#include <QAction>
#include <QLabel>

namespace fvtest::publisher_names_test {

namespace {

using fvtest::PrintTo;

// The publisher's details as the server sends them: number, then the name.
const QString kDetails = QStringLiteral("1;Verlag Eins Nord;Weg 1;12345 Ort;;;;;verlag@example.org;;;;;;;");

enum class Shown {
    Nothing,
    /// A form of the list.
    Form,
    /// Nothing, after the publishers menu set the issuer up.
    NothingAfterSwitch,
};

struct NamesCase {
    const char* name;
    Shown shown;
    /// The caption before and after the details were read.
    const char* before;
    const char* after;
};

class PublisherNames : public MainWindowTest, public ::testing::WithParamInterface<NamesCase> {};

TEST_P(PublisherNames, FollowTheTableAtOnce)
{
    const NamesCase& c = GetParam();
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    if (c.shown == Shown::Form) {
        w->FormsListIndex(listTexts(*w).indexOf(QStringLiteral("Nr 103")));
        w->lstForms_Click();
        settle(10);
        ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    } else if (c.shown == Shown::NothingAfterSwitch) {
        w->msVerlage_Click(0);
    }
    ASSERT_EQ(w->Caption(), QString::fromUtf8(c.before));

    modFileOperations::UpdateVerlag(kDetails);

    EXPECT_EQ(w->Caption(), QString::fromUtf8(c.after));
    EXPECT_EQ(w->VerlagMenuRows().value(0).caption, QStringLiteral("&1 Verlag Eins Nord"));
    EXPECT_EQ(w->menuAction(QStringLiteral("mVerlagData"))->text(), QStringLiteral("Über Verlag Eins Nord"));
    if (c.shown == Shown::Form) {
        EXPECT_EQ(w->label(QStringLiteral("lblVerlag"))->text(), QStringLiteral("Verlag Eins Nord"));
    }
    if (c.shown == Shown::NothingAfterSwitch) {
        EXPECT_EQ(w->menuAction(QStringLiteral("mKontaktVerlag"))->text(), QStringLiteral("Email an Verlag Eins Nord"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, PublisherNames,
    ::testing::Values(NamesCase {"nothing shown", Shown::Nothing, "Verlag Eins - Ferrovant", "Verlag Eins Nord - Ferrovant"},
                      NamesCase {"a form shown", Shown::Form, "Ferrovant [103] - Formular Nr 103 - Verlag Eins",
                                 "Ferrovant [103] - Formular Nr 103 - Verlag Eins Nord"},
                      NamesCase {"nothing shown after the publishers menu", Shown::NothingAfterSwitch,
                                 "Ferrovant - Verlag Eins", "Ferrovant - Verlag Eins Nord"}),
    fvtest::CaseName {});

} // namespace

} // namespace fvtest::publisher_names_test
