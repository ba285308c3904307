#include "MainWindowFixture.h"

#include "formscounter/FormsCounterControl.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>

namespace fvtest::list_click_test {
namespace {

struct ClickCase {
    const char* name;
    FormFileHeader header;
    // What happens to the row's file after the list was filled.
    enum { Keep, Remove, Garble } file;
    bool loaded;
    const char* price;       // lblEP after the click
    const char* intId;       // lblIntID after the click ("" when not loaded)
    bool free;               // the shown document is free (with nothing shown it is not)
    const char* boxTitle;    // "" for no box
};

FormFileHeader locked()
{
    FormFileHeader h = MainWindowTest::header(105);
    h.Locked = 1;
    return h;
}

class ListClick : public MainWindowTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ListClick, PanelCaptionButtonsMenusAndSelectionFollowTheLoad)
{
    const ClickCase& c = GetParam();
    writeLocalUser(1001, QStringLiteral("demo"));
    writePictures();
    writePublisher();
    writeForm(header(101));
    const QString file = writeForm(c.header);
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(listTexts(*w).size(), 2);
    // The first row is loaded before, so a failure shows what stays.
    click(*w, 0);
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    if (c.file == ClickCase::Remove)
        QFile::remove(file);
    else if (c.file == ClickCase::Garble)
        writeBytes(file, QByteArray(200, 'x'));
    const int row = listTexts(*w).indexOf(c.header.FormName);
    ASSERT_GE(row, 0);
    click(*w, row);

    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->lstForms()->isEnabled());
    EXPECT_FALSE(w->label(QStringLiteral("lblFormLaden"))->isVisible());
    const QString title = QString::fromUtf8(c.boxTitle);
    if (title.isEmpty())
        EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    else {
        ASSERT_FALSE(prompt.shown().isEmpty());
        EXPECT_EQ(prompt.shown().first().title, title);
    }
    EXPECT_EQ(w->label(QStringLiteral("lblEP"))->text(), QString::fromUtf8(c.price));
    EXPECT_EQ(w->freeForm(), c.free);
    if (c.loaded) {
        EXPECT_TRUE(w->PDFqmb()->DocIsLoaded());
        EXPECT_EQ(w->FormsListIndex(), row);
        EXPECT_EQ(w->LoadedListIndex(), row);
        EXPECT_EQ(w->label(QStringLiteral("lblIntID"))->text(), QString::fromUtf8(c.intId));
        EXPECT_EQ(w->QMB_FormsCounter1()->FormID(), w->label(QStringLiteral("lblIntID"))->text().toInt());
        EXPECT_EQ(w->Caption(), QStringLiteral("Ferrovant [%1] - Formular %2 - Verlag Eins")
                                    .arg(std::abs(c.header.FormId))
                                    .arg(c.header.FormName));
        EXPECT_TRUE(w->Cmd(3)->isEnabled());
        EXPECT_TRUE(w->menuAction(QStringLiteral("mVergroessern"))->isEnabled());
    } else {
        // The form shown before stays shown, whole: the list marks its row,
        // and the caption and counter still name it.
        ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
        EXPECT_EQ(w->FormsListIndex(), 0);
        EXPECT_EQ(w->QMB_FormsCounter1()->FormID(), 101);
        EXPECT_EQ(w->Caption(), QStringLiteral("Ferrovant [101] - Formular Nr 101 - Verlag Eins"));
    }
    // Without paid copies only a free document shown prints (and outputs its PDF).
    const bool freeShown = c.free;
    EXPECT_EQ(w->Cmd(10)->isEnabled(), freeShown);
    EXPECT_EQ(w->Cmd(21)->isEnabled(), freeShown);
    EXPECT_EQ(w->menuAction(QStringLiteral("msPrint"))->isEnabled(), freeShown);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ListClick,
    ::testing::Values(
        ClickCase {"Paid", MainWindowTest::header(105, 25000), ClickCase::Keep, true, "2,50 €", "105", false, ""},
        ClickCase {"Free", MainWindowTest::header(105, 0), ClickCase::Keep, true, "---", "105", true, ""},
        ClickCase {"LargePrice", MainWindowTest::header(105, 12345678), ClickCase::Keep, true, "1.234,57 €", "105",
                   false, ""},
        // A form that did not open claims no price: the form shown before
        // stays, with its own.
        ClickCase {"Missing", MainWindowTest::header(105), ClickCase::Remove, false, "2,50 €", "", false, "PDF-Fehler"},
        ClickCase {"Garbled", MainWindowTest::header(105), ClickCase::Garble, false, "2,50 €", "", false, "PDF-Fehler"},
        // The engine read the header before it refused the form: still nothing of it is claimed.
        ClickCase {"Locked", locked(), ClickCase::Keep, false, "2,50 €", "", false, "PDF-Fehler"}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, NegativeFormIdShowsItsAbsoluteValue)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    QString file = writeForm(header(-105), TestForms::OnePage, path(QStringLiteral("minus.fvf")));
    w->LoadForm(file, false);
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    EXPECT_EQ(w->label(QStringLiteral("lblIntID"))->text(), QStringLiteral("105"));
    EXPECT_EQ(w->QMB_FormsCounter1()->FormID(), 105);
    EXPECT_EQ(w->CurrentFormID(), 105);
}

TEST_F(MainWindowTest, KeineFormulareOpensNothing)
{
    writeLocalUser(1001, QStringLiteral("demo"));
    writePictures();
    writePublisher();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(listTexts(*w), QStringList {QStringLiteral("Keine Formulare")});
    click(*w, 0);
    EXPECT_FALSE(w->PDFqmb()->DocIsLoaded());
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(modal.shown().isEmpty()) << "no open dialog";
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->lstForms()->isEnabled());
}

TEST_F(MainWindowTest, CancelledSaveQuestionLeavesTheListMarkingWhatIsShown)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    click(*w, 0);
    w->PDFqmb()->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Erika"));
    prompt.answer(platform::vbCancel);
    prompt.answer(platform::vbCancel);
    click(*w, 1);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->lstForms()->isEnabled());
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    const qint32 shown = w->PDFqmb()->CurrentFormHeader.FormId;
    const qint32 selected = w->FormsListIndex();
    ASSERT_GE(selected, 0);
    EXPECT_EQ(LocalForms.at(w->FormsListRows().at(selected).index).Header.FormId, shown);
}

// The next form decrypts, but its PDF is damaged: the switch cannot happen,
// so the shown form stays with what the user typed, and nobody is asked to
// give that up for it.
TEST_F(MainWindowTest, ADamagedNextFormKeepsTheShownOneAndItsChanges)
{
    writeDemo();
    ASSERT_TRUE(writeOwnFormFile(formsFolder() + QStringLiteral("/102.fvf"), header(102, 0),
                                 QByteArray("%PDF-1.4\n1 0 obj kaputt\n%%EOF\n"), kMainTestFileKey));
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    click(*w, 0);
    ASSERT_EQ(w->PDFqmb()->CurrentFormHeader.FormId, 101);
    w->PDFqmb()->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Erika"));
    int damaged = -1;
    for (int k = 0; k < w->FormsListRows().size(); ++k)
        if (LocalForms.value(w->FormsListRows().at(k).index).Header.FormId == 102)
            damaged = k;
    ASSERT_GE(damaged, 0);
    // Whatever is asked is answered "Nein": that would give the changes up.
    for (int i = 0; i < 4; ++i)
        prompt.answer(platform::vbNo);
    click(*w, damaged);
    ASSERT_EQ(prompt.shown().size(), 1) << prompt.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(prompt.shown().first().text.startsWith(QStringLiteral("Datei wurde nicht geladen")))
        << prompt.shown().first().text.toStdString();
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    EXPECT_EQ(w->PDFqmb()->CurrentFormHeader.FormId, 101);
    EXPECT_EQ(w->PDFqmb()->docGetFieldValue(QStringLiteral("Vorname")).toString(), QStringLiteral("Erika"));
    EXPECT_EQ(w->FormsListIndex(), 0);
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(MainWindowTest, ClickUsesTheRowsPathWhenTheTableWasRebuiltUnderIt)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    // The table is rebuilt elsewhere (a download) without refilling the list.
    std::reverse(LocalForms.begin(), LocalForms.end());
    click(*w, 0);
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    EXPECT_EQ(w->PDFqmb()->CurrentFormHeader.FormId, 101);
}

} // namespace
} // namespace fvtest::list_click_test
