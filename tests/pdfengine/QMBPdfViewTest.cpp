/*
 * Exercises the viewer-facing members of QMBPdf through FieldsViewFixture: page size, zoom, page
 * navigation, view mode, document information and PDF date display, form and viewer version
 * checks, application members, and shutting the viewer down. Most tests derive from ViewTest,
 * whose openWith opens a test form and then clears the fixture's error list, so later checks of
 * errors see only what the test itself caused. Parameterised suites run tables of cases. Each case
 * carries a label or printable fields that PrintTo and the name generators use to name the
 * generated test. Some tests build their own PDF bytes with withModDate, which uses qpdf to
 * rewrite the Info dictionary before the form is written out and opened.
 */
#include "FieldsViewFixture.h"

#include "datastore/BinaryRecord.h"
#include "datastore/ProgramState.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/RuntimeError.h"
#include "viewer/ViewerPDDoc.h"
#include "viewer/ViewerPage.h"
#include "viewer/ViewerPageView.h"
#include "viewer/ViewerWidget.h"

#include <QDir>
#include <QSignalSpy>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include "support/CasePrinter.h"

namespace qmb_pdf_view_test {

using namespace fvtest;

namespace {

// A form whose document information carries a modification date.
QByteArray withModDate(TestForms::Kind kind, const QByteArray& date)
{
    const QByteArray source = TestForms::bytes(kind);
    QPDF pdf;
    // The test form is parsed from memory, so no temporary file is needed just to add the date.
    pdf.processMemoryFile("form", source.constData(), static_cast<size_t>(source.size()));
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    // The date is stored as a PDF string exactly as given, so malformed date texts such as
    // D:2005XX12143000 reach the engine's date parser unchanged; PdfDateTest depends on this.
    info.replaceKey("/ModDate", QPDFObjectHandle::newString(date.toStdString()));
    QPDFWriter w(pdf);
    // Writing to memory lets the caller save the result under any file name through writeFile.
    w.setOutputMemory();
    w.write();
    auto buffer = w.getBufferSharedPointer();
    // The QByteArray constructor copies the writer's bytes, so the result stays valid after the
    // shared buffer is released at the end of the function.
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<qsizetype>(buffer->getSize()));
}

// Fixture for tests that need an open form; it adds opening and form-script helpers to
// FieldsViewFixture.
class ViewTest : public FieldsViewFixture {
protected:
    void openWith(TestForms::Kind kind, const QString& name = QStringLiteral("form.pdf"))
    {
        ASSERT_TRUE(open(kind, name));
        // Errors raised while opening are discarded, so tests that expect errors.isEmpty() judge
        // only their own calls.
        errors.clear();
    }

    /// Replaces the form's list of viewer versions it was made for.
    void madeFor(const QString& list)
    {
        // Redefines the form script's GetMadeForVersion. A null list makes it return undefined;
        // any other list, even an empty one, is returned as quoted text, e.g. "6;7" gives return
        // "6;7";. The text is inserted unescaped, so a list must not contain a double quote.
        runInForm(QStringLiteral("GetMadeForVersion = function () { return %1; };")
                      .arg(list.isNull() ? QStringLiteral("undefined") : QLatin1Char('"') + list + QLatin1Char('"')));
    }
};

// --- page size ------------------------------------------------------------------------------------

TEST_F(ViewTest, PageSize_IsZeroBeforeThePrintDialogTookAPage)
{
    // With no page acquired into AcroPDPage, each size member gives 0.
    openWith(TestForms::FullForm);
    EXPECT_EQ(pdf->PageWidthMm(), 0);
    EXPECT_EQ(pdf->PageHeightMm(), 0);
    EXPECT_EQ(pdf->docGetPageWidthMm(), 0);
    EXPECT_EQ(pdf->docGetPageWidthPoints(), 0);
}

TEST_F(ViewTest, PageSize_OfThePageTakenIsInMillimetresForEveryMember)
{
    openWith(TestForms::FullForm);
    // Acquiring a page into AcroPDPage is what gives the size members a value; page 0 of FullForm
    // is expected to be A4 portrait, 210 by 297 mm within 0.2 mm.
    pdf->AcroPDPage = pdf->AcroPDDoc->AcquirePage(0);

    EXPECT_NEAR(pdf->PageWidthMm(), 210.0, 0.2);
    EXPECT_NEAR(pdf->PageHeightMm(), 297.0, 0.2);
    // The doc* getters, including the ones named Points, are expected to give exactly the
    // millimetre values of PageWidthMm and PageHeightMm.
    EXPECT_EQ(pdf->docGetPageWidthMm(), pdf->PageWidthMm());
    EXPECT_EQ(pdf->docGetPageWidthPoints(), pdf->PageWidthMm());
    EXPECT_EQ(pdf->docGetPageHeightMm(), pdf->PageHeightMm());
    EXPECT_EQ(pdf->docGetPageHeightPoints(), pdf->PageHeightMm());

    // The second page lies in landscape.
    pdf->AcroPDPage = pdf->AcroPDDoc->AcquirePage(1);
    EXPECT_NEAR(pdf->PageWidthMm(), 297.0, 0.2);
    EXPECT_NEAR(pdf->PageHeightMm(), 210.0, 0.2);
}

TEST_F(ViewTest, PageSize_OfAClosedDocumentIsZero)
{
    openWith(TestForms::FullForm);
    pdf->AcroPDPage = pdf->AcroPDDoc->AcquirePage(0);
    // After docClose(true) succeeds, the sizes fall back to 0, even though AcroPDPage was set
    // before closing.
    ASSERT_TRUE(pdf->docClose(true));
    EXPECT_EQ(pdf->PageWidthMm(), 0);
    EXPECT_EQ(pdf->PageHeightMm(), 0);
}

// --- zoom -------------------------------------------------------------------------------------------

class ZoomTypeTest : public ViewTest, public ::testing::WithParamInterface<qint32> {};

// Each zoom type from 0 to 5 is accepted and read back. Fixed and Preferred also reset the
// percentage from 150 to 100.
TEST_P(ZoomTypeTest, ZoomTypeInRange_ZoomsWithThatType)
{
    openWith(TestForms::FullForm);
    // Starting from 150 makes the reset to 100 visible for the two types that change the
    // percentage.
    pdf->docZoom(150);

    pdf->docZoomType(GetParam());

    EXPECT_EQ(pdf->docZoomType(), GetParam());
    if (GetParam() == viewer::ZoomType::Fixed || GetParam() == viewer::ZoomType::Preferred) {
        EXPECT_EQ(pdf->docZoom(), 100);
    }
}

// Range(0, 6) yields 0 through 5; the value 6 is covered by the out-of-range suite.
INSTANTIATE_TEST_SUITE_P(Types, ZoomTypeTest, ::testing::Range(0, 6), fvtest::CaseName{});

class ZoomTypeOutOfRangeTest : public ViewTest, public ::testing::WithParamInterface<qint32> {};

TEST_P(ZoomTypeOutOfRangeTest, ZoomTypeOutOfRange_ChangesNothing)
{
    openWith(TestForms::FullForm);
    pdf->docZoom(150);

    pdf->docZoomType(GetParam());

    // A rejected type leaves the state set by docZoom(150) as it was: type Fixed, zoom 150.
    EXPECT_EQ(pdf->docZoomType(), viewer::ZoomType::Fixed);
    EXPECT_EQ(pdf->docZoom(), 150);
}

// -1 and 6 are the values just outside the accepted range 0..5, and 1000 is far outside it.
INSTANTIATE_TEST_SUITE_P(Types, ZoomTypeOutOfRangeTest, ::testing::Values(-1, 6, 1000), fvtest::CaseName{});

TEST_F(ViewTest, ZoomType_WithoutDocument_FailsForTheCaller)
{
    // Without an open document, a valid type raises platform::RuntimeError, while the out-of-range
    // type 6 is ignored without an exception.
    EXPECT_THROW(pdf->docZoomType(2), platform::RuntimeError);
    EXPECT_NO_THROW(pdf->docZoomType(6));
}

TEST_F(ViewTest, Zoom_SetsAFixedPercentage)
{
    openWith(TestForms::FullForm);
    pdf->docZoom(150);
    EXPECT_EQ(pdf->docZoom(), 150);
    // Setting a percentage switches the zoom type to Fixed.
    EXPECT_EQ(pdf->docZoomType(), viewer::ZoomType::Fixed);

    // More than a 16-bit number cannot be passed to the viewer.
    pdf->docZoom(70000);
    // The earlier 150 remains, so the over-range value is dropped rather than wrapped; wrapping
    // would have given 70000 − 65536 = 4464.
    EXPECT_EQ(pdf->docZoom(), 150);
}

TEST_F(ViewTest, Open_LeavesTheDocumentFittingTheWidth)
{
    openWith(TestForms::FullForm);
    // Opening a document leaves FitWidth, which is why the zoom tests call docZoom(150) first to
    // reach Fixed.
    EXPECT_EQ(pdf->docZoomType(), viewer::ZoomType::FitWidth);
}

// --- pages -------------------------------------------------------------------------------------------

TEST_F(ViewTest, Navigation_MovesThroughThePages)
{
    // Pages are numbered from 0, so the ten pages run from 0 to 9.
    openWith(TestForms::TenPages);

    pdf->docGoLastPage();
    EXPECT_EQ(pdf->docGetPageNum(), 9);
    pdf->docGoFirstPage();
    EXPECT_EQ(pdf->docGetPageNum(), 0);
    EXPECT_TRUE(pdf->docPageGoto(4));
    EXPECT_EQ(pdf->docGetPageNum(), 4);
    // A page past the end returns false; the next step sets page 2 itself, so the page left by the
    // failed call does not matter.
    EXPECT_FALSE(pdf->docPageGoto(99));

    pdf->docPageGoto(2);
    // Going back from page 2 is expected to land on 9, the page reached by docGoLastPage, not on 4
    // or 0; going forward then returns to 2.
    pdf->docGoBack();
    EXPECT_EQ(pdf->docGetPageNum(), 9);
    pdf->docGoForward();
    EXPECT_EQ(pdf->docGetPageNum(), 2);
}

TEST_F(ViewTest, PageUpAndDown_MoveOneScreen)
{
    openWith(TestForms::TenPages);
    // The fixed zoom replaces the fit-width mode set on open. Only the direction of page-down and
    // page-up is checked, plus the return to page 0, not an exact page.
    pdf->docZoom(100);
    pdf->docGoFirstPage();

    pdf->docGoPageDown();
    const qint32 down = pdf->docGetPageNum();
    EXPECT_GT(down, 0);
    pdf->docGoPageDown();
    EXPECT_GT(pdf->docGetPageNum(), down);
    pdf->docGoPageUp();
    pdf->docGoPageUp();
    EXPECT_EQ(pdf->docGetPageNum(), 0);
}

TEST_F(ViewTest, Navigation_WithoutDocument_DoesNothing)
{
    // Without a document these calls must not throw or record errors, and the getters give 0.
    pdf->docGoLastPage();
    pdf->docGoPageDown();
    EXPECT_FALSE(pdf->docPageGoto(1));
    EXPECT_EQ(pdf->docGetPageNum(), 0);
    EXPECT_EQ(pdf->docZoom(), 0);
    EXPECT_TRUE(errors.isEmpty());
}

// --- view mode ---------------------------------------------------------------------------------------

struct ViewModeCase {
    // Printed by PrintTo and used as the generated test name.
    const char* label;
    // Version text passed to presentViewerAs for a full viewer.
    const char* viewerVersion;
    // The file name the form is opened under. The cases show that a name containing Handbuch, in
    // any letter case, changes the result.
    const char* fileName;
    // Written to IsFormFile after opening, so it overrides whatever the open set.
    bool formFile;
    qint32 requested;
    qint32 expected;
};

// gtest calls PrintTo to show a parameter in failure messages; printing only the label keeps those
// messages short.
void PrintTo(const ViewModeCase& c, std::ostream* os)
{
    *os << c.label;
}

class ViewModeTest : public ViewTest, public ::testing::WithParamInterface<ViewModeCase> {};

TEST_P(ViewModeTest, SetViewMode_FollowsTheRulesForOldViewers)
{
    const ViewModeCase& c = GetParam();
    presentViewerAs(false, QString::fromLatin1(c.viewerVersion));
    openWith(TestForms::OnePage, QString::fromLatin1(c.fileName));
    pdf->IsFormFile = c.formFile;
    // Mode 1 gives a known starting value; the NegativeChangesNothing case expects this 1 to
    // remain.
    pdf->AcroAVDoc->SetViewMode(1);

    pdf->docViewMode(c.requested);

    EXPECT_EQ(pdf->docViewMode(), c.expected);
}

// On viewer 6.0.1, plain files turn 7 and 5 into 4 and keep 3. Form files and Handbuch names get 5
// whatever is requested. Viewers 7.0.5 and 11.0.0 keep the request, and a negative request is
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewModeTest,
    ::testing::Values(ViewModeCase{"Viewer6Plain7Gives4", "6.0.1", "form.pdf", false, 7, 4},
                      ViewModeCase{"Viewer6Plain5Gives4", "6.0.1", "form.pdf", false, 5, 4},
                      ViewModeCase{"Viewer6Plain3Stays", "6.0.1", "form.pdf", false, 3, 3},
                      ViewModeCase{"Viewer6FormFile7Gives5", "6.0.1", "form.pdf", true, 7, 5},
                      ViewModeCase{"Viewer6FormFile2Gives5", "6.0.1", "form.pdf", true, 2, 5},
                      ViewModeCase{"Viewer6Manual7Gives5", "6.0.1", "Handbuch.pdf", false, 7, 5},
                      ViewModeCase{"Viewer6ManualAnyCase", "6.0.1", "MeinHANDbuch_2.pdf", false, 3, 5},
                      ViewModeCase{"Viewer7Takes7", "7.0.5", "form.pdf", false, 7, 7},
                      ViewModeCase{"Viewer11FormFileTakes6", "11.0.0", "form.pdf", true, 6, 6},
                      ViewModeCase{"NegativeChangesNothing", "6.0.1", "form.pdf", false, -1, 1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ViewTest, Open_OfAPlainPdfOnViewer6_KeepsItsModeWithinTheOldRange)
{
    presentViewerAs(false, QStringLiteral("6.0.1"));
    ASSERT_TRUE(pdf->docOpen(writeForm(TestForms::OnePage), 7, 2, QString(), false, false, false, true));
    // Opening is expected to apply the same viewer-6 limit as docViewMode, ending in mode 4 rather
    // than 7.
    EXPECT_EQ(pdf->docViewMode(), 4);
}

// --- flags and information ------------------------------------------------------------------------------

TEST_F(ViewTest, Flags_TrackChangesUntilCleared)
{
    openWith(TestForms::OnePage);
    EXPECT_FALSE(pdf->docModified());
    // A freshly opened form has no flags set and is not marked modified.
    EXPECT_EQ(pdf->docGetFlags(), 0);

    pdf->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Eva"));
    EXPECT_TRUE(pdf->docModified());
    // The lowest flag bit (value 1) marks the change made by docSetFieldValue.
    EXPECT_NE(pdf->docGetFlags() & 1, 0);
    // An arbitrary value of 12345 still clears the modified state; docClearFlagsAll(0) below does
    // the same.
    pdf->docClearFlags(12345);
    EXPECT_FALSE(pdf->docModified());

    pdf->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Udo"));
    pdf->docClearFlagsAll(0);
    EXPECT_FALSE(pdf->docModified());
}

TEST_F(ViewTest, GetInfo_GivesTheStoredEntry)
{
    openWith(TestForms::OnePage);
    // Entries are looked up by their PDF key name. A key the form does not store, such as Subject,
    // gives an empty string.
    EXPECT_EQ(pdf->docGetInfo(QStringLiteral("Title")), QStringLiteral("Testformular"));
    EXPECT_EQ(pdf->docGetInfo(QStringLiteral("Author")), QStringLiteral("Prüfstelle"));
    EXPECT_EQ(pdf->docGetInfo(QStringLiteral("CreationDate")), QStringLiteral("D:20050312143000+01'00'"));
    EXPECT_EQ(pdf->docGetInfo(QStringLiteral("Subject")), QString());
}

struct DocInfoCase {
    // An entry name, or the entry's position written as digits.
    const char* infoType;
    const char* expected;
};

void PrintTo(const DocInfoCase& c, std::ostream* os)
{
    *os << '"' << c.infoType << '"';
}

class DocInfoTest : public ViewTest, public ::testing::WithParamInterface<DocInfoCase> {};

TEST_P(DocInfoTest, NamedEntry_IsKeyColonAndValue)
{
    // The file is named Antrag.pdf because DocInfo reports the file name as Title, where
    // docGetInfo gives the stored Testformular. A ModDate is added so the moddate case has a
    // value.
    ASSERT_TRUE(openFile(writeFile(QStringLiteral("Antrag.pdf"),
                                   withModDate(TestForms::OnePage, "D:20060401081500Z"))));
    EXPECT_EQ(pdf->DocInfo(QString::fromLatin1(GetParam().infoType)), QString::fromUtf8(GetParam().expected));
}

// Names match in any letter case. Digits select by position: 1 is Title, 2 is Author, 7 is
// CreationDate and 9 is Trapped. An unknown name or position 10 gives just ": ". Dates appear as
// dd.MM.yyyy HH:mm:ss, e.g. D:20060401081500Z becomes 01.04.2006 08:15:00.
INSTANTIATE_TEST_SUITE_P(
    Entries, DocInfoTest,
    ::testing::Values(DocInfoCase{"title", "Title: Antrag.pdf"}, DocInfoCase{"1", "Title: Antrag.pdf"},
                      DocInfoCase{"AUTHOR", "Author: Prüfstelle"}, DocInfoCase{"2", "Author: Prüfstelle"},
                      DocInfoCase{"subject", "Subject: "}, DocInfoCase{"Keywords", "Keywords: "},
                      DocInfoCase{"CreationDate", "CreationDate: 12.03.2005 14:30:00"},
                      DocInfoCase{"7", "CreationDate: 12.03.2005 14:30:00"},
                      DocInfoCase{"moddate", "ModDate: 01.04.2006 08:15:00"}, DocInfoCase{"9", "Trapped: "},
                      DocInfoCase{"xyz", ": "}, DocInfoCase{"10", ": "}),
    [](const auto& info) {
        // The case index keeps generated names unique even if two cases share an entry text.
        return std::string(info.param.infoType) + "_" + std::to_string(info.index);
    });

TEST_F(ViewTest, DocInfo_Blank_ListsAllNineEntriesOnePerLine)
{
    ASSERT_TRUE(openFile(writeForm(TestForms::OnePage, QStringLiteral("Antrag.pdf"))));

    // An all-space name asks for every entry at once.
    const QString all = pdf->DocInfo(QStringLiteral("  "));

    // Entries are joined by CRLF and the text ends with one, so nine entries split into ten parts
    // with an empty last part.
    const QStringList lines = all.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines.at(0), QStringLiteral("Title: Antrag.pdf"));
    EXPECT_EQ(lines.at(1), QStringLiteral("Author: Prüfstelle"));
    EXPECT_EQ(lines.at(6), QStringLiteral("CreationDate: 12.03.2005 14:30:00"));
    // This file has no ModDate, and a missing date is shown as 00:00:00.
    EXPECT_EQ(lines.at(7), QStringLiteral("ModDate: 00:00:00"));
    EXPECT_EQ(lines.at(8), QStringLiteral("Trapped: "));
    EXPECT_EQ(lines.at(9), QString());
}

TEST_F(ViewTest, DocInfo_WithoutDocument_IsEmpty)
{
    EXPECT_EQ(pdf->DocInfo(QStringLiteral("title")), QString());
    // With no document, both a named request and a null name give an empty string.
    EXPECT_EQ(pdf->DocInfo(QString()), QString());
}

struct PdfDateCase {
    // Raw PDF date text written as ModDate.
    const char* stored;
    // Expected display text after the "ModDate: " prefix.
    const char* shown;
};

void PrintTo(const PdfDateCase& c, std::ostream* os)
{
    *os << c.stored;
}

class PdfDateTest : public ViewTest, public ::testing::WithParamInterface<PdfDateCase> {};

TEST_P(PdfDateTest, ModDate_IsReadFromThePdfDateText)
{
    // The Plain form is used, so the only ModDate is the one withModDate writes.
    ASSERT_TRUE(openFile(writeFile(QStringLiteral("form.pdf"), withModDate(TestForms::Plain, GetParam().stored))));
    EXPECT_EQ(pdf->DocInfo(QStringLiteral("ModDate")), QStringLiteral("ModDate: ") + QLatin1String(GetParam().shown));
}

// The clock time is shown as stored, whatever the offset (+01'00' and Z both give 14:30). With
// fewer than 14 digits, or a time of 000000, only the date is shown. Overflowing parts roll
// forward: 29 Feb 2005 becomes 01.03.2005, and hour 25 becomes 01:00 on the next day. A missing
// D:, a too-short text, non-digits or an empty string give 00:00:00.
INSTANTIATE_TEST_SUITE_P(
    Dates, PdfDateTest,
    ::testing::Values(PdfDateCase{"D:20050312143000+01'00'", "12.03.2005 14:30:00"},
                      PdfDateCase{"D:20050312143000Z", "12.03.2005 14:30:00"},
                      PdfDateCase{"D:19991231235959-08'00'", "31.12.1999 23:59:59"},
                      PdfDateCase{"D:20050312", "12.03.2005"},
                      PdfDateCase{"D:200503121430", "12.03.2005"},
                      PdfDateCase{"D:20050312000000", "12.03.2005"},
                      PdfDateCase{"D:20050229120000", "01.03.2005 12:00:00"},
                      PdfDateCase{"D:20050312250000", "13.03.2005 01:00:00"},
                      PdfDateCase{"20050312143000", "00:00:00"},
                      PdfDateCase{"D:2005", "00:00:00"},
                      PdfDateCase{"D:2005XX12143000", "00:00:00"},
                      PdfDateCase{"", "00:00:00"}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.stored); });

// --- form and viewer versions -----------------------------------------------------------------------------

TEST_F(ViewTest, TemplateChangedDate_IsTheOpenFormsChangeDate)
{
    openWith(TestForms::OnePage);
    // ChangedDate holds an OLE date number; templateChangedDate is expected to turn it back into
    // the same date and time.
    pdf->CurrentFormHeader.ChangedDate = BinaryRecord::toOleDate(QDateTime(QDate(2005, 3, 10), QTime(9, 30)));
    EXPECT_EQ(pdf->templateChangedDate(), QDateTime(QDate(2005, 3, 10), QTime(9, 30)));
}

struct VersionCompareCase {
    const char* list; // null: the form has no list function
    const char* version;
    // 0, 1 or -1, as templateVersionCompare returns it.
    qint32 expected;
};

void PrintTo(const VersionCompareCase& c, std::ostream* os)
{
    *os << (c.list ? c.list : "(none)") << " / " << c.version;
}

class VersionCompareTest : public ViewTest, public ::testing::WithParamInterface<VersionCompareCase> {};

TEST_P(VersionCompareTest, VersionCompare_ScansTheFormsListInOrder)
{
    const VersionCompareCase& c = GetParam();
    openWith(TestForms::OnePage);
    // A null list makes the script function return undefined, while an empty string gives a
    // defined but empty list.
    madeFor(c.list ? QString::fromLatin1(c.list) : QString());

    EXPECT_EQ(pdf->templateVersionCompare(QString::fromLatin1(c.version)), c.expected);
    // Each list, malformed ones included, must be handled without recording an error.
    EXPECT_TRUE(errors.isEmpty());
}

// The cases fit a scan in list order that stops at the first entry not above the version: 0 if it
// is equal, 1 if it is lower, and -1 if every entry is higher or the list is blank. For example,
// 8;6 with 7 passes 8 and stops at 6, giving 1, while 6;7 already stops at 6. 7.0.5 counts as
// equal to 7, and x;7 gives 1.
INSTANTIATE_TEST_SUITE_P(
    Lists, VersionCompareTest,
    ::testing::Values(VersionCompareCase{"8;7;6", "7", 0}, VersionCompareCase{"8;6", "7", 1},
                      VersionCompareCase{"8;9", "7", -1}, VersionCompareCase{"", "7", -1},
                      VersionCompareCase{"   ", "7", -1}, VersionCompareCase{nullptr, "7", -1},
                      VersionCompareCase{" 9 ; 7 ", "7", 0}, VersionCompareCase{"6;7", "7", 1},
                      VersionCompareCase{"7.0.5;6", "7", 0}, VersionCompareCase{"11;10", "10.5", 1},
                      VersionCompareCase{"6.01", "6.01", 0}, VersionCompareCase{"7;8;9;10;11", "12", 1},
                      VersionCompareCase{"x;7", "7", 1}),
    [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.list), "version", info.param.version); });

TEST_F(ViewTest, VersionCompare_OnTheShippedFormList)
{
    openWith(TestForms::FullForm);
    // The list "7;8;9;10;11" begins with its oldest version.
    EXPECT_EQ(pdf->templateVersionCompare(QStringLiteral("7")), 0);
    // 11 gives 1, not 0, because the scan already stops at 7, the first and lower entry.
    EXPECT_EQ(pdf->templateVersionCompare(QStringLiteral("11")), 1);
    EXPECT_EQ(pdf->templateVersionCompare(QStringLiteral("6")), -1);
}

struct WorksWithCase {
    const char* label;
    const char* list; // null: no list
    // An invalid date means ChangedDate is set to 0 instead of being converted.
    QDate changed;
    const char* version;
    bool expected;
};

void PrintTo(const WorksWithCase& c, std::ostream* os)
{
    *os << c.label;
}

class WorksWithVersionTest : public ViewTest, public ::testing::WithParamInterface<WorksWithCase> {};

TEST_P(WorksWithVersionTest, WorksWithVersion_ByListOrByDateAndNumber)
{
    const WorksWithCase& c = GetParam();
    openWith(TestForms::OnePage);
    madeFor(c.list ? QString::fromLatin1(c.list) : QString());
    // An undated case stores 0, so the form has no change date to compare.
    pdf->CurrentFormHeader.ChangedDate = c.changed.isValid() ? BinaryRecord::toOleDate(c.changed) : 0;

    EXPECT_EQ(pdf->templateWorksWithVersion(QString::fromLatin1(c.version)), c.expected);
}

// With a list, the version must equal a trimmed entry as text, so 7.0 and 17 do not match 7.
// Without a list, viewer 7 accepts forms changed on 9 or 10 March 2005 and refuses one from 1
// March. Viewer 6 accepts both, 6,5 is read with a decimal comma, and 11 with no date is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorksWithVersionTest,
    ::testing::Values(WorksWithCase{"ListWithout7", "5;6", QDate(), "7", false},
                      WorksWithCase{"ListWith7", "6;7", QDate(), "7", true},
                      WorksWithCase{"ListEntriesTrimmed", "6 ; 7 ", QDate(), "7", true},
                      WorksWithCase{"ListComparesText", "7.0;8", QDate(), "7", false},
                      WorksWithCase{"ListPartOfAnEntryIsNoMatch", "17;18", QDate(), "7", false},
                      WorksWithCase{"NoListNewFormViewer7", "", QDate(2005, 3, 10), "7", true},
                      WorksWithCase{"NoListOnTheDayViewer7", "", QDate(2005, 3, 9), "7", true},
                      WorksWithCase{"NoListOldFormViewer7", "", QDate(2005, 3, 1), "7", false},
                      WorksWithCase{"NoListOldFormViewer6", "", QDate(2005, 3, 1), "6", true},
                      WorksWithCase{"NoListNewFormViewer6", "", QDate(2005, 3, 10), "6", true},
                      WorksWithCase{"NoListGermanFraction", nullptr, QDate(2005, 3, 1), "6,5", true},
                      WorksWithCase{"NoListViewer11Undated", "", QDate(), "11", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ViewTest, WorksWithVersion_NoListAndNoNumber_FailsForTheCaller)
{
    openWith(TestForms::OnePage);
    madeFor(QString());
    pdf->CurrentFormHeader.ChangedDate = BinaryRecord::toOleDate(QDate(2005, 3, 10));
    try {
        // With no list, a version text that is not a number must raise a run-time error of type
        // TypeMismatch.
        pdf->templateWorksWithVersion(QStringLiteral("sieben"));
        // Reached only if the call returned normally.
        FAIL() << "no run-time error";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.number(), platform::Err::TypeMismatch);
    }
}

TEST_F(ViewTest, Reader_ViewerMembersWorkWhileTheFormsVersionListIsOutOfReach)
{
    // In the reader, document members still answer normally. The version members behave as if the
    // form had no list: compare gives -1, 11 is refused and 6 is accepted, all without errors.
    presentViewerAs(true);
    openWith(TestForms::FullForm, QStringLiteral("Antrag.pdf"));

    EXPECT_EQ(pdf->DocInfo(QStringLiteral("title")), QStringLiteral("Title: Antrag.pdf"));
    pdf->docGoLastPage();
    // FullForm has three pages, so the last one is page 2.
    EXPECT_EQ(pdf->docGetPageNum(), 2);
    pdf->docZoom(80);
    EXPECT_EQ(pdf->docZoom(), 80);
    EXPECT_FALSE(pdf->docModified());

    EXPECT_EQ(pdf->templateVersionCompare(QStringLiteral("11")), -1);
    EXPECT_FALSE(pdf->templateWorksWithVersion(QStringLiteral("11")));
    EXPECT_TRUE(pdf->templateWorksWithVersion(QStringLiteral("6")));
    EXPECT_TRUE(errors.isEmpty());
}

// --- viewer application ------------------------------------------------------------------------------------

struct LanguageCase {
    const char* code;
    qint32 language;
    const char* expected;
};

void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << c.code << "/" << c.language;
}

class LanguageTest : public FieldsViewFixture, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageTest, LanguageLong_NamesTheCodeInGermanForOneElseInEnglish)
{
    // The third argument sets the language code the presented viewer reports.
    presentViewerAs(false, QStringLiteral("11.0.0"), QString::fromLatin1(GetParam().code));
    EXPECT_EQ(pdf->appGetLanguage(), QString::fromLatin1(GetParam().code));
    EXPECT_EQ(pdf->appGetLanguageLong(GetParam().language), QString::fromUtf8(GetParam().expected));
}

// Language 1 gives the German name of the code, and any other value (0, 2, -1) gives the English
// name. An unknown code gives Unbekannt or Unknown, and so does the lower-case deu, so codes match
// only in upper case.
INSTANTIATE_TEST_SUITE_P(
    Codes, LanguageTest,
    ::testing::Values(LanguageCase{"DEU", 1, "Deutsch"}, LanguageCase{"DEU", 0, "German"},
                      LanguageCase{"ENU", 1, "Englisch"}, LanguageCase{"ENU", 2, "English"},
                      LanguageCase{"ESP", 1, "Spanisch"}, LanguageCase{"ESP", 0, "Spanish"},
                      LanguageCase{"FRA", 1, "Französisch"}, LanguageCase{"FRA", -1, "French"},
                      LanguageCase{"ITA", 1, "Italienisch"}, LanguageCase{"ITA", 0, "Italian"},
                      LanguageCase{"NLD", 1, "Niederländisch"}, LanguageCase{"NLD", 0, "Dutch"},
                      LanguageCase{"SVE", 1, "Schwedisch"}, LanguageCase{"SVE", 0, "Swedish"},
                      LanguageCase{"XYZ", 1, "Unbekannt"}, LanguageCase{"XYZ", 0, "Unknown"},
                      LanguageCase{"deu", 1, "Unbekannt"}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.code, info.param.language); });

TEST(ViewerlessEngineTest, ApplicationMembers_WithoutViewerObjects_GiveDefaults)
{
    // A QMBPdf that was never initialised has no viewer objects. Each member gives a default:
    // appGetLanguage gives Unbekannt, but appGetLanguageLong gives an empty string.
    QMBPdf pdf;
    EXPECT_EQ(pdf.appGetLanguage(), QStringLiteral("Unbekannt"));
    EXPECT_EQ(pdf.appGetLanguageLong(1), QString());
    EXPECT_EQ(pdf.appLock(QStringLiteral("x")), 0);
    EXPECT_FALSE(pdf.appSetPreference(1, 1));
    EXPECT_FALSE(pdf.appMenuItemRemove(QStringLiteral("print")).isValid());
    EXPECT_FALSE(pdf.DocVisible());
    EXPECT_FALSE(pdf.DocIsLoaded());
    EXPECT_EQ(pdf.docViewMode(), 0);
    EXPECT_EQ(pdf.docGetFlags(), 0);
}

TEST_F(FieldsViewFixture, LockAndUnlock_HoldTheViewerForOneName)
{
    // appLock returns -1 when it takes the lock and 0 when another name already holds it.
    // Unlocking with the holder's name lets the next name take it.
    EXPECT_EQ(pdf->appLock(QStringLiteral("Eins")), -1);
    EXPECT_EQ(pdf->appLock(QStringLiteral("Zwei")), 0);
    pdf->appUnlock(QStringLiteral("Eins"));
    EXPECT_EQ(pdf->appLock(QStringLiteral("Zwei")), -1);
    EXPECT_EQ(viewer::ViewerApp::lockedBy(), QStringLiteral("Zwei"));
}

TEST_F(FieldsViewFixture, SetPreference_PassesASixteenBitNumber)
{
    // Index and value fit 16 bits and are stored. 70000 does not fit, so the call fails and
    // nothing is stored under it.
    EXPECT_TRUE(pdf->appSetPreference(12, 5));
    EXPECT_EQ(pdf->AcroApp->GetPreferenceEx(12), 5);
    EXPECT_FALSE(pdf->appSetPreference(70000, 1));
    EXPECT_EQ(pdf->AcroApp->GetPreferenceEx(70000), 0);
}

TEST_F(FieldsViewFixture, MenuItemRemove_RemovesTheItemAndGivesNothing)
{
    // The call returns an invalid QVariant, and the item name is recorded in lower case, so Print
    // becomes print.
    EXPECT_FALSE(pdf->appMenuItemRemove(QStringLiteral("Print")).isValid());
    EXPECT_EQ(viewer::ViewerApp::removedMenuItems(), QStringList{QStringLiteral("print")});
}

// --- the running viewer --------------------------------------------------------------------------------------

struct ViewerProcessCase {
    const char* label;
    bool reader;
    const char* version;
    // Expected appAcroTypeStr text. The version's leading number is printed without trailing
    // zeros, with a decimal comma for the full viewer and a point for the reader; a version of x
    // gives 0.
    const char* typeText;
};

void PrintTo(const ViewerProcessCase& c, std::ostream* os)
{
    *os << c.label;
}

class ViewerProcessTest : public FieldsViewFixture, public ::testing::WithParamInterface<ViewerProcessCase> {};

TEST_P(ViewerProcessTest, ProcessMembers_AnswerFromTheRunningViewer)
{
    const ViewerProcessCase& c = GetParam();
    presentViewerAs(c.reader, QString::fromLatin1(c.version));

    EXPECT_EQ(pdf->appIsReader(), c.reader);
    EXPECT_EQ(pdf->appIsAcrobat(), !c.reader);
    EXPECT_TRUE(pdf->appIsAcrobatOrReaderLoaded());
    // The version text is returned exactly as the running viewer reports it.
    EXPECT_EQ(pdf->appGetExeVersionInformation(), QString::fromLatin1(c.version));
    EXPECT_EQ(pdf->appAcroTypeStr(), QString::fromLatin1(c.typeText));
}

INSTANTIATE_TEST_SUITE_P(
    Viewers, ViewerProcessTest,
    ::testing::Values(ViewerProcessCase{"Full601", false, "6.01", "Acrobat 6,01"},
                      ViewerProcessCase{"Reader601", true, "6.01", "Acrobat 6.01"},
                      ViewerProcessCase{"Full11", false, "11.0.0", "Acrobat 11"},
                      ViewerProcessCase{"Reader95", true, "9.5.1", "Acrobat 9.5"},
                      ViewerProcessCase{"FullNoNumber", false, "x", "Acrobat 0"}),
    [](const auto& info) { return std::string(info.param.label); });

// Reuses the viewer table so stopping is checked for both the reader and the full viewer.
TEST_P(ViewerProcessTest, StopAcrobat_EndsTheProgramsOwnViewer)
{
    presentViewerAs(GetParam().reader, QString::fromLatin1(GetParam().version));
    ASSERT_TRUE(open(TestForms::OnePage));

    pdf->appStopAcrobat();

    EXPECT_FALSE(viewer::ViewerApp::isRunning());
    // After the stop, the document object reports 0 pages, and every process member gives false or
    // an empty string.
    EXPECT_EQ(pdf->AcroPDDoc->GetNumPages(), 0);
    EXPECT_FALSE(pdf->appIsAcrobatOrReaderLoaded());
    EXPECT_FALSE(pdf->appIsReader());
    EXPECT_FALSE(pdf->appIsAcrobat());
    EXPECT_EQ(pdf->appGetExeVersionInformation(), QString());
    EXPECT_EQ(pdf->appAcroTypeStr(), QString());
}

// --- shutting the viewer ----------------------------------------------------------------------------------------

TEST_F(ViewTest, AppClose_ClosesTheDocumentShutsTheViewerAndReleasesTheDocumentObjects)
{
    openWith(TestForms::FullForm);
    pdf->AcroPDPage = pdf->AcroPDDoc->AcquirePage(0);
    // A page is acquired and its size read first, so the checks below show that appClose resets
    // AcroPDPage and AcroSizePoint.
    pdf->PageWidthMm();
    QStringList events;
    QObject::connect(pdf.get(), &QMBPdf::AcroClosingFinished, [&] { events << QStringLiteral("closed"); });
    // The start signal passes a bool by reference that a handler can set to cancel the shutdown.
    QObject::connect(pdf.get(), &QMBPdf::AcroTermintionStart, [&](bool&) { events << QStringLiteral("start"); });
    QObject::connect(pdf.get(), &QMBPdf::AcroTerminated, [&] { events << QStringLiteral("terminated"); });

    EXPECT_TRUE(pdf->appClose());

    // The document closes first, then termination starts, and only then is the viewer reported
    // terminated.
    EXPECT_EQ(events, (QStringList{QStringLiteral("closed"), QStringLiteral("start"), QStringLiteral("terminated")}));
    EXPECT_FALSE(pdf->DocIsLoaded());
    EXPECT_FALSE(pdf->DocVisible());
    EXPECT_FALSE(viewer::ViewerApp::isRunning());
    EXPECT_EQ(pdf->AcroPDDoc, nullptr);
    EXPECT_EQ(pdf->AcroPageView, nullptr);
    EXPECT_EQ(pdf->AcroPDPage, nullptr);
    EXPECT_EQ(pdf->AcroJSO, nullptr);
    EXPECT_EQ(pdf->AcroSizePoint, viewer::ViewerPoint());
    // The application and view objects are kept, unlike the document objects.
    EXPECT_NE(pdf->AcroApp, nullptr);
    EXPECT_NE(pdf->AcroAVDoc, nullptr);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ViewTest, AppClose_CancelledByTheHandler_KeepsTheViewerButTheDocumentIsClosed)
{
    openWith(TestForms::FullForm);
    QSignalSpy terminated(pdf.get(), &QMBPdf::AcroTerminated);
    // Setting cancel in the handler stops termination after the document has already closed.
    QObject::connect(pdf.get(), &QMBPdf::AcroTermintionStart, [](bool& cancel) { cancel = true; });

    // A cancelled close returns false, sends no AcroTerminated and keeps AcroPDDoc, although the
    // document itself is no longer loaded.
    EXPECT_FALSE(pdf->appClose());

    EXPECT_EQ(terminated.count(), 0);
    EXPECT_FALSE(pdf->DocIsLoaded());
    EXPECT_TRUE(viewer::ViewerApp::isRunning());
    EXPECT_NE(pdf->AcroPDDoc, nullptr);
}

TEST_F(ViewTest, AppClose_ClosesWithoutAskingAboutChanges)
{
    openWith(TestForms::OnePage);
    // The warning is switched on and a field changed, yet appClose must not stop for the unsaved
    // change.
    pdf->docShowModifiedWarning(true);
    pdf->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Eva"));

    EXPECT_TRUE(pdf->appClose());
    EXPECT_FALSE(pdf->DocIsLoaded());
}

TEST_F(ViewTest, AfterAppClose_InitializeAndOpenWorkAgain)
{
    openWith(TestForms::OnePage);
    ASSERT_TRUE(pdf->appClose());

    // Initialize with the same container is needed before the next open after a full close.
    pdf->Initialize(container.get());
    openWith(TestForms::FullForm);

    // The reopened FullForm is expected to expose all 18 of its fields and be visible again.
    EXPECT_EQ(pdf->docNumFields(), 18);
    EXPECT_TRUE(pdf->DocVisible());
}

// --- document window --------------------------------------------------------------------------------------------

TEST_F(ViewTest, Maximize_FitsTheWindowToTheContainer)
{
    openWith(TestForms::OnePage);
    container->resize(640, 480);
    // The frame starts elsewhere, so docMaximize has to move it to the origin and resize it to the
    // container.
    pdf->AcroAVDoc->SetFrame({10, 20, 110, 220});

    pdf->docMaximize();

    // Both the cached AcroFrameRect and the view's own frame must match the container's 640 by
    // 480.
    EXPECT_EQ(pdf->AcroFrameRect, (viewer::ViewerRect{0, 0, 640, 480}));
    EXPECT_EQ(pdf->AcroAVDoc->GetFrame(), (viewer::ViewerRect{0, 0, 640, 480}));
}

TEST_F(ViewTest, DocVisible_ShowsAndHidesTheContainer)
{
    openWith(TestForms::OnePage);
    EXPECT_TRUE(pdf->DocVisible());
    // DocVisible(false) hides the container widget itself, and the getter reflects that.
    pdf->DocVisible(false);
    EXPECT_TRUE(container->isHidden());
    EXPECT_FALSE(pdf->DocVisible());
    pdf->DocVisible(true);
    EXPECT_TRUE(container->isVisible());
    EXPECT_TRUE(pdf->DocVisible());
}

TEST_F(ViewTest, Open_Invisible_LeavesTheContainerHiddenUntilShown)
{
    // Opened with the invisible option set, the document loads but the container stays hidden
    // until DocVisible(true).
    ASSERT_TRUE(pdf->docOpen(writeForm(TestForms::OnePage), -1, -1, QString(), false, false, true, true));
    EXPECT_TRUE(pdf->DocIsLoaded());
    EXPECT_FALSE(pdf->DocVisible());
}

} // namespace

} // namespace qmb_pdf_view_test
