// The manual window beside the main engine, and the support view of the local
// form versions.
#include "PrintFixture.h"

#include "datastore/modFileOperations.h"
#include "pdfengine/frmFormVersionList.h"
#include "pdfengine/frmHandbuch.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>
#include "support/CasePrinter.h"

namespace manual_windows_test {

using namespace fvtest;

namespace {

// --- the form version list ---------------------------------------------------------------

struct PadCase {
    // The number to pad.
    qint64 value;
    // The column width in characters.
    qint16 width;
    // The expected text, exactly width characters long.
    const char* text;
};

class PadLeft : public ::testing::TestWithParam<PadCase> {};

TEST_P(PadLeft, RightAlignsAndKeepsTheLastCharacters)
{
    EXPECT_EQ(frmFormVersionList::PadLeft(GetParam().value, GetParam().width), QString::fromLatin1(GetParam().text));
}

// 1234 in width 3 keeps "234", its last three characters. The minus sign counts in the width, so
// -15 in width 5 gives "  -15". Width 0 gives an empty string.
INSTANTIATE_TEST_SUITE_P(Values, PadLeft,
                         ::testing::Values(PadCase {12, 3, " 12"}, PadCase {345, 5, "  345"}, PadCase {1234, 3, "234"},
                                           PadCase {-15, 5, "  -15"}, PadCase {0, 3, "  0"}, PadCase {7, 0, ""}),
    [](const auto& info) { return fvtest::nameFrom(info, "value", info.param.value); });

struct EntryCase {
    const char* name;
    qint32 publisher;
    qint32 formId;
    /// The file the forms folder holds for the entry; "" none.
    const char* file;
    // The expected first line of the list: publisher, ID and version padded, then the file's date
    // and "name, text".
    const char* line;
};

class VersionList : public EngineTest, public ::testing::WithParamInterface<EntryCase> {
protected:
    void TearDown() override
    {
        // Puts back a single default entry so later tests do not find the entries set here.
        LocalForms = {LocalFormEntry {}};
        EngineTest::TearDown();
    }

    // Builds an entry with version 7, name "A 12" and text "Antrag". When file is empty, FilePath
    // names only the folder, which gives the MissingFile case its empty date.
    LocalFormEntry entry(qint32 publisher, qint32 formId, const QString& file)
    {
        LocalFormEntry e;
        e.Header.PublisherId = publisher;
        e.Header.FormId = formId;
        e.Header.Version = 7;
        e.Header.FormName = QStringLiteral("A 12");
        e.Header.FormText = QStringLiteral("Antrag");
        e.FilePath = formsFolder() + QLatin1Char('/') + file;
        if (!file.isEmpty()) {
            writeFile(QStringLiteral("data/Ferrovant/Formulare/") + file, "fvf");
            QFile f(e.FilePath);
            EXPECT_TRUE(f.open(QIODevice::ReadWrite));
            // 3 March 2015 shows in the list as 03.03.2015.
            EXPECT_TRUE(f.setFileTime(QDateTime(QDate(2015, 3, 3), QTime(10, 0)), QFileDevice::FileModificationTime));
        }
        return e;
    }
};

TEST_P(VersionList, ShowsOneLinePerEntryUnderTheHeader)
{
    const EntryCase& c = GetParam();
    // A second form dated otherwise shows that each line takes its own file's date.
    LocalForms = {entry(c.publisher, c.formId, QString::fromLatin1(c.file)), entry(12, 99, QStringLiteral("99.fvf"))};
    // entry() already made 99.fvf. It is written again here and given a 2020 date, unlike the
    // first entry's 2015.
    QFile::remove(formsFolder() + QStringLiteral("/99.fvf"));
    writeFile(QStringLiteral("data/Ferrovant/Formulare/99.fvf"), "fvf");
    {
        QFile f(formsFolder() + QStringLiteral("/99.fvf"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2020, 1, 2), QTime(10, 0)), QFileDevice::FileModificationTime));
    }
    frmFormVersionList window;
    const QStringList lines = window.txForms->toPlainText().split(QLatin1Char('\n'));
    // The text ends in a newline, so splitting gives two entry lines and an empty third.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0), QString::fromLatin1(c.line));
    EXPECT_EQ(lines.at(1), QStringLiteral(" 12|   99|    7|02.01.2020|A 12, Antrag"));
    EXPECT_EQ(lines.at(2), QString());
    // The underline and caption rows come from HeaderRows, apart from the list text. Their bars
    // line up with the 3, 5 and 5 wide columns and the 10 wide date.
    EXPECT_EQ(window.HeaderRows(),
              (QStringList {QStringLiteral("___|_____|_____|__________ ") + QString(150, QLatin1Char('_')),
                            QStringLiteral("IDV|ID   |Ver. |Release am|Bezeichnung")}));
    EXPECT_EQ(window.windowTitle(), QStringLiteral(" Lokal vorhandene Formularversionen"));
    // The columns line up: every character of a line is as wide as the others.
    const QFontMetrics metrics(window.txForms->font());
    // The columns line up only in a fixed-width font. The bar, underscore, space, digit and narrow
    // and wide letters must each be as wide as 'M'.
    for (const QChar c : QStringLiteral("i|_W 1"))
        EXPECT_EQ(metrics.horizontalAdvance(c), metrics.horizontalAdvance(QLatin1Char('M'))) << int(c.unicode());
}

// FourDigitPublisher shows PadLeft cutting 1234 to "234". NegativeId keeps -15 in the list while
// its file is named 15.fvf.
INSTANTIATE_TEST_SUITE_P(
    Entries, VersionList,
    ::testing::Values(EntryCase {"Plain", 12, 345, "345.fvf", " 12|  345|    7|03.03.2015|A 12, Antrag"},
                      EntryCase {"FourDigitPublisher", 1234, 345, "345.fvf", "234|  345|    7|03.03.2015|A 12, Antrag"},
                      // The store keeps a negative ID under its absolute value.
                      EntryCase {"NegativeId", 12, -15, "15.fvf", " 12|  -15|    7|03.03.2015|A 12, Antrag"},
                      // A missing file keeps its line with an empty date.
                      EntryCase {"MissingFile", 12, 345, "", " 12|  345|    7||A 12, Antrag"}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

TEST_F(EngineTest, VersionList_WithoutADatedEntry_ShowsOnlyTheMessage)
{
    // Both inputs give the message: a lone default entry, and an entry whose file weg.fvf is never
    // written.
    for (const QList<LocalFormEntry>& forms :
         {QList<LocalFormEntry> {LocalFormEntry {}},
          QList<LocalFormEntry> {LocalFormEntry {FormFileHeader {}, formsFolder() + QStringLiteral("/weg.fvf")}}}) {
        LocalForms = forms;
        frmFormVersionList window;
        EXPECT_EQ(window.txForms->toPlainText(), QStringLiteral("\n\nDiese Anzeige ist zur Zeit nicht möglich."));
        EXPECT_TRUE(window.HeaderRows().isEmpty());
    }
    // Resets the list, since EngineTest has no TearDown of its own here.
    LocalForms = {LocalFormEntry {}};
}

// --- the manual window --------------------------------------------------------------------

class ManualBesideAForm : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        // The form is opened and its Name field filled. The log is then cleared, so the printing
        // test sees only the entries from its own print run.
        form = writeFormFile(QStringLiteral("eigen/antrag.fvf"), downloadedHeader(), TestForms::FullForm);
        ASSERT_TRUE(engine->docOpen(form, -1, -1, {}, false, false, false, true));
        engine->docSetFieldValue(QStringLiteral("Name"), QStringLiteral("Erika"));
        log.clear();
    }

    QString form;
};

TEST_F(ManualBesideAForm, LeavesTheFormsDocumentHeaderPrintingAndSaving)
{
    // A copy of the form's header, to show that opening the manual's PDF in its own engine does
    // not replace it.
    const FormFileHeader header = engine->CurrentFormHeader;
    {
        frmHandbuch manual;
        manual.resize(500, 400);
        manual.show();
        ASSERT_TRUE(manual.SetFile(writePdf(TestForms::OnePage, QStringLiteral("handbuch.pdf"))));
        EXPECT_TRUE(manual.PDFqmb()->DocIsLoaded());
        EXPECT_EQ(manual.windowTitle(), QStringLiteral("Handbuch"));

        EXPECT_EQ(engine->docLastFileName(), form);
        EXPECT_EQ(engine->CurrentFormHeader, header);
        EXPECT_TRUE(engine->docIsFVF());
        EXPECT_EQ(engine->docGetFieldValueStr(QStringLiteral("Name")), QStringLiteral("Erika"));

        // The form prints its three pages while the manual is open.
        EXPECT_EQ(engine->docPrintParameters(false, 0, 2, 2, true, true, false, false, false, true, 1, {}, {}), -1);
        EXPECT_EQ(printed(), QStringList {QStringLiteral("PLP")});
        EXPECT_EQ(log, (QStringList {"Start", "Copy 1", "Finished 1 1"}));
        // Saved before the manual closes, so the reopen below shows that the saved file kept the
        // field value.
        ASSERT_TRUE(engine->docSave(path(QStringLiteral("gespeichert.fvf"))));
        manual.close();
        // Closing the manual unloads its own engine's document, while the main engine keeps its
        // form.
        EXPECT_FALSE(manual.PDFqmb()->DocIsLoaded());
    }
    // Closing the manual closed only its own document.
    EXPECT_TRUE(engine->DocIsLoaded());
    // The save moved the engine's last file name to the saved copy.
    EXPECT_EQ(engine->docLastFileName(), path(QStringLiteral("gespeichert.fvf")));
    ASSERT_TRUE(engine->docOpen(path(QStringLiteral("gespeichert.fvf")), -1, -1, {}, false, false, false, true));
    EXPECT_EQ(engine->docGetFieldValueStr(QStringLiteral("Name")), QStringLiteral("Erika"));
    EXPECT_EQ(engine->CurrentFormHeader.FormId, header.FormId);
}

TEST_F(EngineTest, ManualWindow_FillsItsClientAreaUnlessMinimised)
{
    frmHandbuch manual;
    manual.resize(600, 450);
    manual.show();
    ASSERT_TRUE(manual.SetFile(writePdf(TestForms::OnePage, QStringLiteral("handbuch.pdf"))));
    manual.resize(640, 480);
    // After a resize, the PDF pane and the engine's frame rectangle both take the full 640x480
    // client area.
    EXPECT_EQ(manual.pPDF()->size(), QSize(640, 480));
    EXPECT_EQ(manual.PDFqmb()->AcroFrameRect.width(), 640);
    manual.setWindowState(Qt::WindowMinimized);
    manual.resize(100, 80);
    // While minimised, a resize leaves the pane at its last size.
    EXPECT_EQ(manual.pPDF()->size(), QSize(640, 480));
}

} // namespace

} // namespace manual_windows_test
