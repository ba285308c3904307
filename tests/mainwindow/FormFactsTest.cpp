// What the main window says of a form (info panel, toolbar number, list row,
// title) belongs to the form shown: nothing of a form stays once it is gone.
#include "MainWindowFixture.h"

#include "platform/AtomicFile.h"
#include "support/ScopedWriteFailure.h"

#include <QLabel>
#include <QListWidget>

#include <optional>

namespace fvtest::form_facts_test {
namespace {

enum class After { Closed,
                   ManualShown,
                   ManualClosed };

struct FactsCase {
    const char* name;
    After after;
    const char* publisher;   ///< "lblVerlag" afterwards
    const char* designation; ///< "lblBezeichnung" afterwards
    const char* title;
};

void PrintTo(const FactsCase& c, std::ostream* os) { *os << c.name; }

class FormFacts : public MainWindowTest, public ::testing::WithParamInterface<FactsCase> {};

TEST_P(FormFacts, NothingOfAFormGoneStaysShown)
{
    const FactsCase& c = GetParam();
    writeDemo();
    ASSERT_TRUE(TestForms::write(TestForms::OnePage, DataPath + QStringLiteral("/1.pdf")));
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    ProgramName = QStringLiteral("Ferrovant");
    click(*w, 0);
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    ASSERT_EQ(w->label(QStringLiteral("lblFNummer"))->text(), QStringLiteral("Nr 101"));
    ASSERT_FALSE(w->label(QStringLiteral("lblIntID"))->text().isEmpty());
    switch (c.after) {
    case After::Closed:
        w->msCloseDoc_Click();
        break;
    case After::ManualShown:
    case After::ManualClosed:
        w->menuAction(QStringLiteral("mHandbuch"))->trigger();
        settle();
        ASSERT_EQ(QFileInfo(w->PDFqmb()->docLastFileName()).fileName(), QStringLiteral("1.pdf"));
        // The manual is a document like any other: the user can close it.
        ASSERT_TRUE(w->menuAction(QStringLiteral("msCloseDoc"))->isEnabled());
        if (c.after == After::ManualClosed) {
            w->menuAction(QStringLiteral("msCloseDoc"))->trigger();
            ASSERT_FALSE(w->PDFqmb()->DocIsLoaded());
        }
        break;
    }
    settle();
    EXPECT_EQ(w->label(QStringLiteral("lblVerlag"))->text(), QString::fromUtf8(c.publisher));
    EXPECT_EQ(w->label(QStringLiteral("lblBezeichnung"))->text(), QString::fromUtf8(c.designation));
    for (const char* name : {"lblFNummer", "lblEP", "lblAusdrucke", "lblIntID"})
        EXPECT_EQ(w->label(QString::fromLatin1(name))->text(), QString()) << name;
    EXPECT_EQ(w->FormsListIndex(), -1);
    EXPECT_TRUE(w->findChild<QListWidget*>()->selectedItems().isEmpty());
    EXPECT_EQ(w->QMB_FormsCounter1()->FormID(), 0);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.title));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormFacts,
    ::testing::Values(FactsCase {"Closed", After::Closed, "", "", "Ferrovant"},
                      FactsCase {"ManualShown", After::ManualShown, "Quembrik", "Ferrovant Handbuch",
                                 "Ferrovant Handbuch"},
                      FactsCase {"ManualClosed", After::ManualClosed, "", "", "Ferrovant"}),
    fvtest::CaseName {});

// The temp folder fills while the program runs: the next form cannot be
// unpacked. The box names the temp folder, and the form shown before stays
// shown with everything the window says of it: it was never closed.
TEST_F(MainWindowTest, ANextFormTheTempFolderCannotTakeLeavesTheShownOneWhole)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    ProgramName = QStringLiteral("Ferrovant");
    click(*w, 0);
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    const QString title = w->windowTitle();
    {
        std::optional<platform::ScopedWriteFailure> full(std::in_place, 0);
        click(*w, 2);
    }
    settle();

    EXPECT_TRUE(prompt.texts().contains(TempFolderFailureText())) << prompt.texts().join(QLatin1Char('|')).toStdString();
    for (const platform::PromptRequest& box : prompt.shown())
        EXPECT_NE(box.title, QStringLiteral("PDF-Fehler")) << box.text.toStdString();
    EXPECT_EQ(frmStart::Instance(), nullptr) << "a splash left over the window";
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    EXPECT_EQ(w->label(QStringLiteral("lblFNummer"))->text(), QStringLiteral("Nr 101"));
    EXPECT_EQ(w->FormsListIndex(), 0);
    EXPECT_EQ(w->QMB_FormsCounter1()->FormID(), 101);
    EXPECT_EQ(w->windowTitle(), title);
}

// Before any form was shown the panel claims no price either.
TEST_F(MainWindowTest, NothingShownClaimsNoPrice)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->PDFqmb()->DocIsLoaded());
    EXPECT_EQ(w->label(QStringLiteral("lblEP"))->text(), QString());
}

} // namespace
} // namespace fvtest::form_facts_test
