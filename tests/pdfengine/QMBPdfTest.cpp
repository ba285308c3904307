// The engine class: its error reporting, its start and what each instance keeps to itself.
#include "QMBPdfFixture.h"

#include "viewer/ViewerAVDoc.h"
#include "viewer/ViewerPDDoc.h"

#include <gtest/gtest.h>

namespace qmb_pdf_test {

using namespace fvtest;

namespace {

// code goes into the report; number and text are what the event and the Last* members must then
// hold.
struct ErrorCase {
    const char* name;
    qint32 code;
    QString detail;
    qint32 number;
    QString text;
};

// Shows only the case name in failure messages.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// Separator placed between the table text and the detail.
const QString kCrLf = QStringLiteral("\r\n");

class ReportAcroErrorTest : public EngineTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ReportAcroErrorTest, RaisesNumberAndTextAndKeepsThem)
{
    const ErrorCase& c = GetParam();
    // Empties the events collected so far, so the log holds only this report.
    events.log.clear();
    events.errors.clear();

    QMBPdfTestAccess::report(*engine, c.code, c.detail);

    // Exactly one AcroError event per report, carrying the full number.
    ASSERT_EQ(events.log, QStringList{QStringLiteral("AcroError %1").arg(c.number)});
    // The same text is also kept in LastErrorText below, so a caller can read it after the event.
    EXPECT_EQ(events.errors.first(), c.text);
    EXPECT_EQ(engine->LastErrorNumber, c.number);
    EXPECT_EQ(engine->LastErrorText, c.text);
}

// The number is 80000 plus the code: 1 gives 80001, 1000 gives 81000 and 3001 gives 83001. A
// non-blank detail is appended after CRLF exactly as given, blanks kept, while an all-blank detail
// is dropped. An unknown code has empty table text, so code 5 with detail "d" yields just CRLF +
// "d".
INSTANTIATE_TEST_SUITE_P(
    Table, ReportAcroErrorTest,
    ::testing::Values(
        ErrorCase{"FieldNumber", 1, {}, 80001, QStringLiteral("Ungültige Feldnummer")},
        ErrorCase{"NotLoaded", 100, {}, 80100, QStringLiteral("Datei wurde nicht geladen:")},
        ErrorCase{"NotFoundWithDetail", 101, QStringLiteral("/x/y.pdf"), 80101,
                  QStringLiteral("Datei wurde nicht gefunden:") + kCrLf + QStringLiteral("/x/y.pdf")},
        ErrorCase{"FormsFolder", 130, {}, 80130,
                  QStringLiteral("Datei darf nicht in das Formularverzeichnis gespeichert werden:")},
        ErrorCase{"Password", 150, {}, 80150,
                  QStringLiteral("Ungültiges Passwort. Dies ist kann auf einen Lesefehler in der Datei zurück zu "
                                 "führen sein. Bitte erstellen Sie die Datei neu.")},
        ErrorCase{"NoPassword", 151, {}, 80151,
                  QStringLiteral("Diese Datei kann nicht durch ein Passwort geschützt werden")},
        ErrorCase{"Printing", 200, {}, 80200, QStringLiteral("Fehler beim Drucken")},
        ErrorCase{"Objects", 1000, {}, 81000,
                  QStringLiteral("PDF-Viewer-Objekte konnten nicht gestartet werden. Bitte klicken Sie unter "
                                 "Menüpunkt INFO-Programminformationen die Taste [PDF-Viewer-Verbindung reparieren] "
                                 "und stellen Sie sicher, dass nicht mehrere PDF-Viewer-Versionen parallel "
                                 "installiert sind.")},
        ErrorCase{"Document", 1001, QStringLiteral("(91)"), 81001,
                  QStringLiteral("Dokument konnte nicht gestartet werden") + kCrLf + QStringLiteral("(91)")},
        ErrorCase{"Access", 2000, {}, 82000, QStringLiteral("Zugriff auf das Dokument ist nicht möglich")},
        ErrorCase{"Locked", 2001, {}, 82001,
                  QStringLiteral("Das Dokument wurde gesperrt und kann nicht geöffnet werden")},
        ErrorCase{"SystemFile", 3001, {}, 83001,
                  QStringLiteral("Schwerwiegender Fehler beim Speichern einer Systemdatei")},
        ErrorCase{"BlankDetailNotAppended", 101, QStringLiteral("    "), 80101,
                  QStringLiteral("Datei wurde nicht gefunden:")},
        ErrorCase{"DetailWithBlanksAroundKeptWhole", 101, QStringLiteral(" a "), 80101,
                  QStringLiteral("Datei wurde nicht gefunden:") + kCrLf + QStringLiteral(" a ")},
        ErrorCase{"UnknownCodeWithDetail", 5, QStringLiteral("d"), 80005, kCrLf + QStringLiteral("d")},
        ErrorCase{"UnknownCodeWithoutDetail", 0, {}, 80000, QString()}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// --- Initialize ---------------------------------------------------------------

struct StartCase {
    const char* name;
    bool docFails;
    bool appFails;
    int reports;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// Makes the viewer objects, or none where the case says they fail.
class FailingViewer final : public QMBPdf::ViewerFactory {
public:
    FailingViewer(bool docFails, bool appFails)
        : m_docFails(docFails)
        , m_appFails(appFails)
    {
    }

    std::unique_ptr<viewer::ViewerAVDoc> createAVDoc() override
    {
        return m_docFails ? nullptr : std::make_unique<viewer::ViewerAVDoc>();
    }
    std::unique_ptr<viewer::ViewerApp> createApp() override
    {
        return m_appFails ? nullptr : std::make_unique<viewer::ViewerApp>();
    }

private:
    bool m_docFails;
    bool m_appFails;
};

class InitializeTest : public EngineTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(InitializeTest, ReportsAViewerThatCannotStart)
{
    const StartCase& c = GetParam();
    // Both entries end up in the longer message raised when the document object fails.
    SystemData.Add(QStringLiteral("0711 1234"), 24);
    SystemData.Add(QStringLiteral("support@example.invalid"), 22);
    FailingViewer factory(c.docFails, c.appFails);
    // Makes the instance built next take its viewer objects from this factory.
    QMBPdf::setViewerFactory(&factory);
    QMBPdf other;
    EngineEvents seen;
    seen.attach(other);
    QWidget box;

    other.Initialize(&box);

    const QString table = QStringLiteral("PDF-Viewer-Objekte konnten nicht gestartet werden. Bitte klicken Sie "
                                         "unter Menüpunkt INFO-Programminformationen die Taste [PDF-Viewer-"
                                         "Verbindung reparieren] und stellen Sie sicher, dass nicht mehrere "
                                         "PDF-Viewer-Versionen parallel installiert sind.");
    // A failing document object is reported twice and a failing application object once. When both
    // fail there are still only two reports.
    ASSERT_EQ(seen.log.size(), c.reports);
    for (const QString& entry : seen.log)
        EXPECT_EQ(entry, QStringLiteral("AcroError 81000"));
    if (c.docFails) {
        // The first report for a failing document object adds the repair hint and ends in
        // "Fehlernummer: " with nothing after it.
        EXPECT_EQ(seen.errors.at(0),
                  table + kCrLf + kCrLf + kCrLf
                      + QStringLiteral("Unter Info->Programminformationen können Sie einen automatischen "
                                       "Reparaturversuch ausführen. Sollte dieser Fehler danach erneut auftreten, "
                                       "versuchen Sie bitten den unten stehenden Lösungsansatz oder wenden Sie sich "
                                       "bitte an den Support unter 0711 1234 oder support@example.invalid.")
                      + kCrLf + kCrLf + QStringLiteral("Fehlernummer: "));
    }
    if (c.reports > 0) {
        // The last report is always the bare table text.
        EXPECT_EQ(seen.errors.last(), table);
    }
    // Each viewer member is null exactly when its factory call failed.
    EXPECT_EQ(other.AcroAVDoc == nullptr, c.docFails);
    EXPECT_EQ(other.AcroApp == nullptr, c.appFails);
}

INSTANTIATE_TEST_SUITE_P(Cases, InitializeTest,
                         ::testing::Values(StartCase{"BothStart", false, false, 0},
                                           StartCase{"DocumentFailsReportedTwice", true, false, 2},
                                           StartCase{"BothFail", true, true, 2},
                                           StartCase{"ApplicationFailsOnce", false, true, 1}),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(EngineTest, Initialize_WithoutViewer_OpenFailsWithoutCrash)
{
    FailingViewer factory(true, true);
    QMBPdf::setViewerFactory(&factory);
    QMBPdf other;
    EngineEvents seen;
    seen.attach(other);
    QWidget box;
    other.Initialize(&box);
    // Drops Initialize's failure reports, so only the open's events remain.
    seen.log.clear();

    EXPECT_FALSE(other.docOpen(writePdf(TestForms::OnePage)));
    // With no viewer, the open is reported as "not loaded" (80100) instead of crashing, and
    // closing still succeeds.
    EXPECT_EQ(seen.only(QStringLiteral("AcroError")), QStringList{QStringLiteral("AcroError 80100")});
    EXPECT_FALSE(other.DocIsLoaded());
    EXPECT_TRUE(other.docClose(false));
}

// --- filters and kinds ----------------------------------------------------------

TEST_F(EngineTest, FvfSetOpenFilterType_PutsTheChosenKindFirst)
{
    // The filter alternates label and pattern separated by "|", with the chosen kind first and the
    // program's name in the form label.
    ProgramName = QStringLiteral("Formix");
    engine->fvfSetOpenFilterType(true);
    EXPECT_EQ(engine->OpenDialogFilter, QStringLiteral("Formix-Formular *.fvf|*.fvf|PDF-Formular *.pdf|*.pdf"));
    engine->fvfSetOpenFilterType(false);
    EXPECT_EQ(engine->OpenDialogFilter, QStringLiteral("PDF-Formular *.pdf|*.pdf|Formix-Formular *.fvf|*.fvf"));
}

// --- one instance never touches another ---------------------------------------

TEST_F(EngineTest, ShortLivedInstance_LeavesMainInstanceStateAndDocumentAlone)
{
    const QString form = writeFormFile(QStringLiteral("main.fvf"), downloadedHeader(4711, 25000));
    ASSERT_TRUE(engine->docOpen(form));
    // Snapshot of the main instance, compared after the second instance is gone.
    const FormFileHeader mainHeader = engine->CurrentFormHeader;
    const auto mainDoc = engine->AcroPDDoc;
    const QString mainName = engine->AcroPDDoc->GetFileName();

    QString manualCopy;
    {
        // A second instance in its own scope opens a different form with a different header.
        QWidget box;
        QMBPdf manual;
        manual.Initialize(&box);
        const QString other = writeFormFile(QStringLiteral("other.fvf"), downloadedHeader(815, 0), TestForms::TenPages);
        ASSERT_TRUE(manual.docOpen(other));
        EXPECT_EQ(manual.CurrentFormId, 815);
        EXPECT_TRUE(manual.FreeFormFlag);
        // Taken before the instance ends, to check afterwards that its work copy was removed.
        manualCopy = QMBPdfTestAccess::workingCopy(manual);
        // Gone without docClose, as a window's instance ends with its window.
    }
    // The instance's end alone, with no docClose, removes its work copy.
    EXPECT_FALSE(QFile::exists(manualCopy));

    // The second instance's form id, FreeFormFlag and document never reach the main instance; it
    // keeps its own header, id 4711, one page and file name.
    EXPECT_EQ(engine->CurrentFormHeader, mainHeader);
    EXPECT_EQ(engine->CurrentFormId, 4711);
    EXPECT_FALSE(engine->FreeFormFlag);
    EXPECT_TRUE(engine->IsFormFile);
    EXPECT_EQ(engine->AcroPDDoc, mainDoc);
    EXPECT_TRUE(engine->DocIsLoaded());
    EXPECT_EQ(engine->AcroPDDoc->GetNumPages(), TestForms::pageCount(TestForms::OnePage));
    EXPECT_EQ(engine->AcroPDDoc->GetFileName(), mainName);
}

TEST_F(EngineTest, ErrorsOfOneInstance_AreNotSeenByAnother)
{
    QWidget box;
    QMBPdf other;
    other.Initialize(&box);
    EngineEvents seen;
    seen.attach(other);

    // The main instance's failed open (80101) is raised and stored only on the main instance; the
    // other instance sees no event and keeps 0.
    EXPECT_FALSE(engine->docOpen(path(QStringLiteral("missing.pdf"))));

    EXPECT_TRUE(seen.log.isEmpty());
    EXPECT_EQ(other.LastErrorNumber, 0);
    EXPECT_EQ(engine->LastErrorNumber, 80101);
}

} // namespace

} // namespace qmb_pdf_test
