// The PDF export window: the file choice, the flattened PDF and the form that
// comes back editable, and every way an export can fail without booking.
#include "PrintFixture.h"

#include "datastore/CipherKeys.h"
#include "datastore/StoreTables.h"
#include "datastore/UserRecord.h"
#include "pdfengine/frmPDFMaker.h"
#include "pdfengine/frmPrint.h"
#include "platform/AtomicFile.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "support/ScopedWriteFailure.h"
#include "support/ScriptedSeams.h"

#include <QDirIterator>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>
#include <poppler-form.h>
#include <poppler-qt6.h>

#include <optional>

namespace pdf_export_test {

using namespace fvtest;

namespace {

// Text of the one message each failed export must show; the failure table checks that it is the
// only message shown.
const QString kNotMade = QStringLiteral("Die PDF-Datei konnte nicht erzeugt werden. Es wurde nichts abgebucht.");

// Fixture for the export window. SetUp registers the print surface with the engine and creates the
// log folder. It also fixes the user and the last print result, so the log line of a successful
// export can be matched field by field.
class PdfExportTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The surface gets the engine before PrintSurfaceRoles is built on it, so this assignment
        // has to come first.
        surface.engine = engine.get();
        registered = std::make_unique<PrintSurfaceRoles>(&surface);
        // logText() reads Fvl/Fvf.fvl below DataPath. The folder exists up front, so a missing log
        // line can't be blamed on a missing folder.
        QDir().mkpath(DataPath + QStringLiteral("/Fvl"));
        UserRecord user = CurrentUser();
        // UserID 815 and LastPrintResult 3 show up again in the success test's log line, as
        // "|815|" and "Erno: 3".
        user.UserID = 815;
        StoreTables::SetCurrentUser(user);
        LastPrintResult = 3;
    }

    void TearDown() override
    {
        // Teardown runs in reverse of SetUp: the window goes first, then the user and the print
        // result are reset, and the surface roles are released while the engine still exists.
        window.reset();
        StoreTables::SetCurrentUser(UserRecord());
        LastPrintResult = 0;
        registered.reset();
        EngineTest::TearDown();
    }

    /// Opens the user's own form file and fills in a name, unsaved.
    void openFilledForm(TestForms::Kind kind = TestForms::OnePage)
    {
        userForm = writeFormFile(QStringLiteral("eigene/antrag.fvf"), downloadedHeader(), kind);
        // An ASSERT inside a void helper only leaves the helper. The calling test goes on, so
        // later failures there may just follow from this one.
        ASSERT_TRUE(engine->docOpen(userForm));
        engine->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Erika"));
        // The edit must leave the document modified, or expectFormBack's docModified() check could
        // not show that the unsaved state survived the export.
        ASSERT_TRUE(engine->docModified());
        // The bytes, header, save info and run-folder file count are taken after the edit.
        // expectFormBack compares against exactly these.
        userBytes = readFile(userForm);
        header = engine->CurrentFormHeader;
        saveInfo = engine->CurrentSaveInfo;
        tempsBefore = runFolderFiles().size();
    }

    // Builds a new window on each call, replacing any earlier one, shows it and clicks cmdSavePDF.
    // Tests script the picker and the prompt before calling this and check results right after, so
    // the export is expected to be finished when click() returns.
    void clickSave()
    {
        window = std::make_unique<frmPDFMaker>();
        window->show();
        window->findChild<QPushButton*>(QStringLiteral("cmdSavePDF"))->click();
    }

    // Looks up lblinfo on each call, so it needs a window made by clickSave().
    QString status() const { return window->findChild<QLabel*>(QStringLiteral("lblinfo"))->text(); }
    // The export log is read as Latin-1 text.
    QString logText() const { return QString::fromLatin1(readFile(DataPath + QStringLiteral("/Fvl/Fvf.fvl"))); }

    /// The user's form is back as it was: editable, filled, still unsaved,
    /// under its own name and header, its file untouched, no copy left.
    void expectFormBack() const
    {
        EXPECT_TRUE(engine->DocIsLoaded());
        EXPECT_TRUE(engine->docIsFVF());
        EXPECT_EQ(engine->docNumFields(), 4);
        EXPECT_EQ(engine->docGetFieldValueStr(QStringLiteral("Vorname")), QStringLiteral("Erika"));
        EXPECT_TRUE(engine->docModified());
        EXPECT_EQ(engine->docLastFileName(), userForm);
        EXPECT_EQ(engine->CurrentFormHeader, header);
        EXPECT_EQ(engine->CurrentSaveInfo, saveInfo);
        EXPECT_EQ(readFile(userForm), userBytes);
        // Any .fvf left in the run folder, or any change in its file count, means a working copy
        // was left behind. The file list is printed to help diagnose the failure.
        const QStringList temps = runFolderFiles();
        EXPECT_TRUE(temps.filter(QStringLiteral(".fvf")).isEmpty()) << temps.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(temps.size(), tempsBefore) << temps.join(QLatin1Char(' ')).toStdString();
    }

    // Handed to PrintSurfaceRoles in SetUp. The engine pointer is set before that.
    PrintSurface surface;
    std::unique_ptr<PrintSurfaceRoles> registered;
    // Answers save-file requests in the order of choose()/cancel() calls and records each request
    // for the tests to inspect.
    ScriptedFilePicker picker;
    // Records every message shown and gives the answers scripted with answer().
    ScriptedPrompt prompt;
    std::unique_ptr<frmPDFMaker> window;
    QString userForm;
    QByteArray userBytes;
    FormFileHeader header;
    FormFileSaveInfo saveInfo;
    qsizetype tempsBefore = 0;
};

} // namespace

// --- the file choice ---------------------------------------------------------------------

struct NameCase {
    const char* name;
    QString fileName;
    bool ownForm;
};

// Makes gtest print only the case name instead of the raw struct bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class OwnFormNames : public ::testing::TestWithParam<NameCase> {};

// The cases pin the rule: "fvf" at the end in any case counts, with or without a dot, and so does
// "fvf" alone. "vf" is too short, "x.fvf.pdf" has it only inside the name, and an empty name is
// not an own-form name.
TEST_P(OwnFormNames, LastThreeLettersDecide)
{
    EXPECT_EQ(frmPDFMaker::IsOwnFormName(GetParam().fileName), GetParam().ownForm);
}

INSTANTIATE_TEST_SUITE_P(
    Names, OwnFormNames,
    ::testing::Values(NameCase{"UpperCase", QStringLiteral("/a/x.FVF"), true},
                      NameCase{"MixedCase", QStringLiteral("x.Fvf"), true},
                      NameCase{"WithoutDot", QStringLiteral("entwurffvf"), true},
                      NameCase{"OnlyTheThreeLetters", QStringLiteral("fvf"), true},
                      NameCase{"TwoLetters", QStringLiteral("vf"), false},
                      NameCase{"Pdf", QStringLiteral("x.pdf"), false},
                      NameCase{"FvfInsideTheName", QStringLiteral("x.fvf.pdf"), false},
                      NameCase{"Empty", QString(), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PdfExportTest, Cancel_ProposesTheFormsOwnNameAndLeavesTheWindowOpen)
{
    openFilledForm();
    picker.cancel();
    clickSave();
    // Exactly one save request: the cancel ends the attempt without a second prompt. The proposed
    // name is the form's file name with .pdf in place of .fvf and without its folder.
    ASSERT_EQ(picker.requests().size(), 1);
    const platform::FilePickRequest& request = picker.requests().first();
    EXPECT_EQ(request.kind, platform::FilePickRequest::Kind::SaveFile);
    EXPECT_EQ(request.fileName, QStringLiteral("antrag.pdf"));
    EXPECT_EQ(request.title, QStringLiteral("Als PDF-Datei speichern unter ..."));
    EXPECT_EQ(request.defaultSuffix, QStringLiteral("pdf"));
    EXPECT_TRUE(request.confirmOverwrite);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(status(), QStringLiteral("Speichern der PDF-Datei abgebrochen."));
    EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("cmdSavePDF"))->isEnabled());
    EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("cmdAbort"))->isEnabled());
    // Aborted() is already true while the window is still open after a cancel; only a successful
    // export turns it false.
    EXPECT_TRUE(window->Aborted());
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_TRUE(logText().isEmpty());
    expectFormBack();
}

TEST_F(PdfExportTest, OwnFormSuffix_IsRefusedAndTheChoiceComesBackAsPdf)
{
    openFilledForm();
    // The two trailing blanks still lead to a refusal, so the name is checked after blanks are
    // trimmed. The second scripted answer (cancel) ends the loop after the refusal.
    picker.choose(path(QStringLiteral("x.FVF")) + QStringLiteral("  "));
    picker.cancel();
    clickSave();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Fehlerhafte Dateiendung"));
    EXPECT_EQ(prompt.shown().first().text, QStringLiteral("Diese Datei kann nicht als FVF-Datei gespeichert werden"));
    EXPECT_EQ(prompt.shown().first().icon(), int(platform::vbExclamation));
    ASSERT_EQ(picker.requests().size(), 2);
    // The retry proposes the same folder and name with .pdf: "x.FVF  " becomes path("x.pdf").
    EXPECT_EQ(picker.requests().at(1).fileName, path(QStringLiteral("x.pdf")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("x.FVF"))));
    EXPECT_TRUE(window->Aborted());
}

TEST_F(PdfExportTest, Abort_HidesTheWindowWithNothingWritten)
{
    openFilledForm();
    clickSave(); // cancelled choice: the window stays
    // After the cancelled choice, cmdAbort hides the window. It stays aborted and nothing is
    // logged.
    window->findChild<QPushButton*>(QStringLiteral("cmdAbort"))->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->Aborted());
    EXPECT_TRUE(logText().isEmpty());
}

TEST_F(PdfExportTest, FormThatMayNotBeFlattened_EndsSilently)
{
    // For a form of kind NotAllowed the export ends before any file request or message, and the
    // window closes anyway.
    openFilledForm(TestForms::NotAllowed);
    clickSave();
    EXPECT_TRUE(picker.requests().isEmpty());
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->Aborted());
    EXPECT_TRUE(logText().isEmpty());
    expectFormBack();
}

// --- success -----------------------------------------------------------------------------

TEST_F(PdfExportTest, Success_WritesAFlatPdfLogs91AndGivesTheFormBack)
{
    openFilledForm();
    // The target folder exists here. The MissingTargetFolder failure case is the same export
    // without it.
    QDir().mkpath(path(QStringLiteral("aus")));
    const QString target = path(QStringLiteral("aus/ergebnis.pdf"));
    picker.choose(target);
    clickSave();

    EXPECT_FALSE(window->Aborted());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(prompt.shown().isEmpty());
    // Poppler must load the result. It has one page and no form fields, and the page text contains
    // the entered name: the value was drawn into the page rather than left in a field.
    const auto pdf = Poppler::Document::load(target);
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->numPages(), 1);
    EXPECT_TRUE(pdf->page(0)->formFields().empty());
    EXPECT_TRUE(pdf->page(0)->text(QRectF()).contains(QStringLiteral("Erika")));
    expectFormBack();

    const QString logged = logText();
    // One log line of type 0091. It carries user 815 from SetUp, the target path and "Erno: 3"
    // taken from LastPrintResult; the count check rules out a second line.
    EXPECT_TRUE(logged.startsWith(QStringLiteral("0091|"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("|815|4711|-1|1|") + target + QStringLiteral("|0|Erno: 3|")))
        << logged.toStdString();
    EXPECT_EQ(logged.count(QStringLiteral("0091|")), 1);

    // Closing the form still asks about the unsaved name.
    engine->docShowModifiedWarning(true);
    // The prompt is answered with cancel, so docClose(false) must refuse. A refusal plus one shown
    // prompt proves the modified flag is still active after the export.
    prompt.answer(platform::vbCancel);
    EXPECT_FALSE(engine->docClose(false));
    EXPECT_EQ(prompt.shown().size(), 1);
}

// --- failures ----------------------------------------------------------------------------

struct FailureCase {
    // The name is used both in the generated test name and in PrintTo output.
    const char* name;
    TestForms::Kind kind;
    QString target;         ///< below the test folder
    QByteArray oldContent;  ///< written to the target first when not empty
    std::optional<qint64> diskFullAt; ///< while the PDF is written
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Reuses the export fixture and adds one FailureCase per instantiation.
class PdfExportFailures : public PdfExportTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PdfExportFailures, NoPdfNothingLoggedFormBackAndTheUserIsTold)
{
    const FailureCase& c = GetParam();
    openFilledForm(c.kind);
    const QString target = path(c.target);
    QDir().mkpath(path(QStringLiteral("aus")));
    // writeFile takes the path relative to the test folder, the same file as target, whose bytes
    // are compared after the failed export.
    if (!c.oldContent.isEmpty())
        writeFile(c.target, c.oldContent);
    // The write failure is active only while the engine writes the target. It starts on
    // AcroSavingStart for that file, and on AcroSavingFinished its refusal count is added up and
    // it is dropped. Other files saved around the export therefore write normally.
    std::optional<platform::ScopedWriteFailure> full;
    int refusals = 0;
    QObject::connect(engine.get(), &QMBPdf::AcroSavingStart, [&](const QString& file) {
        if (c.diskFullAt && file == target)
            full.emplace(*c.diskFullAt);
    });
    QObject::connect(engine.get(), &QMBPdf::AcroSavingFinished, [&](const QString&, bool) {
        if (full)
            refusals += full->refusals();
        full.reset();
    });
    picker.choose(target);
    clickSave();

    if (c.diskFullAt) {
        // Disk-full cases must really have refused writes, or the case would pass without the
        // failure ever happening.
        EXPECT_GT(refusals, 0);
    }
    EXPECT_TRUE(window->Aborted());
    EXPECT_FALSE(window->isVisible());
    // Old content must survive byte for byte. With no old content, no file may appear at all.
    if (c.oldContent.isEmpty())
        EXPECT_FALSE(QFile::exists(target));
    else
        EXPECT_EQ(readFile(target), c.oldContent);
    // Hidden files are listed too, so a temporary or partial file left next to the target also
    // fails the case.
    EXPECT_EQ(QDir(path(QStringLiteral("aus"))).entryList(QDir::Files | QDir::Hidden),
              c.oldContent.isEmpty() ? QStringList() : QStringList{QFileInfo(target).fileName()});
    EXPECT_TRUE(logText().isEmpty());
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().text, kNotMade);
    expectFormBack();
}

INSTANTIATE_TEST_SUITE_P(
    Exports, PdfExportFailures,
    ::testing::Values(FailureCase{"FlatteningLeavesFields", TestForms::FlattenIgnored,
                                  QStringLiteral("aus/ergebnis.pdf"), {}, std::nullopt},
                      FailureCase{"MissingTargetFolder", TestForms::OnePage,
                                  QStringLiteral("fehlt/ordner/ergebnis.pdf"), {}, std::nullopt},
                      FailureCase{"DiskFullAtTheFirstByte", TestForms::OnePage, QStringLiteral("aus/ergebnis.pdf"),
                                  QByteArray("alte PDF-Datei"), 0},
                      FailureCase{"DiskFullHalfWay", TestForms::OnePage, QStringLiteral("aus/ergebnis.pdf"),
                                  QByteArray("alte PDF-Datei"), 2000}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain PDF form is exported the same way; its copy must reopen as a PDF.
TEST_F(PdfExportTest, PlainPdfForm_ComesBackAsPdfUnderItsOwnName)
{
    const QString userPdf = writePdf(TestForms::OnePage, QStringLiteral("eigene/antrag.pdf"));
    ASSERT_TRUE(engine->docOpen(userPdf));
    engine->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Erika"));
    // Bytes of the user's PDF before the export, compared at the end to show that its file was not
    // written.
    const QByteArray before = readFile(userPdf);
    const QString target = path(QStringLiteral("ergebnis.pdf"));
    picker.choose(target);
    clickSave();

    EXPECT_FALSE(window->Aborted());
    const auto pdf = Poppler::Document::load(target);
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(pdf->page(0)->formFields().empty());
    EXPECT_TRUE(engine->DocIsLoaded());
    // The form must come back as a PDF document, not as an FVF copy, with all four fields and the
    // unsaved value still in it.
    EXPECT_TRUE(engine->docIsPDF());
    EXPECT_EQ(engine->docNumFields(), 4);
    EXPECT_EQ(engine->docGetFieldValueStr(QStringLiteral("Vorname")), QStringLiteral("Erika"));
    EXPECT_TRUE(engine->docModified());
    EXPECT_EQ(engine->docLastFileName(), userPdf);
    EXPECT_EQ(readFile(userPdf), before);
}

// The working copy is the only holder of the unsaved entries once the PDF is
// written: when it cannot be opened again it must survive, and the user must
// be told where it is.
TEST_F(PdfExportTest, ReopeningFails_TheCopyIsKeptAndTheUserToldWhere)
{
    openFilledForm();
    const QString documents = path(QStringLiteral("Dokumente"));
    QDir().mkpath(documents);
    // Points the XDG documents folder at Dokumente below the test folder, so the kept copy lands
    // in a folder the test can list.
    writeFile(QStringLiteral("config/user-dirs.dirs"),
              QByteArray("XDG_DOCUMENTS_DIR=\"") + documents.toUtf8() + QByteArray("\"\n"));
    QDir().mkpath(path(QStringLiteral("aus")));
    const QString target = path(QStringLiteral("aus/ergebnis.pdf"));
    // Both keys are saved so they can be restored right after the export.
    const QString fileKey = CipherKeys::FileKey();
    const QString passwordKey = CipherKeys::PasswordKey();
    // Other keys once the PDF is written: the copy no longer opens, its bytes stay.
    QObject::connect(engine.get(), &QMBPdf::AcroSavingFinished, [&](const QString& file, bool) {
        // Only the write of the target switches keys, so everything up to and including the PDF is
        // written under the original ones.
        if (file == target)
            CipherKeys::setKeys(QStringLiteral("AndererDateiSchluessel-0123"),
                                QStringLiteral("AndererPasswortSchluessel-0123456789abcdef"));
    });
    picker.choose(target);
    clickSave();
    // Restored before the kept copy is opened below, which can only succeed with the keys it was
    // written under.
    CipherKeys::setKeys(fileKey, passwordKey);

    EXPECT_TRUE(QFileInfo::exists(target));
    const QStringList kept = QDir(documents).entryList({QStringLiteral("*.fvf")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << "the copy is kept in the documents folder";
    // Only one .fvf may be in the documents folder, named after the form with " - Sicherung "
    // following.
    EXPECT_TRUE(kept.first().startsWith(QStringLiteral("antrag - Sicherung "))) << kept.first().toStdString();
    const QString keptFile = documents + QLatin1Char('/') + kept.first();
    ASSERT_FALSE(prompt.shown().isEmpty());
    // The last message must contain the full path of the kept copy, so the user can find it.
    EXPECT_TRUE(prompt.shown().last().text.contains(keptFile)) << prompt.shown().last().text.toStdString();
    EXPECT_EQ(readFile(userForm), userBytes);
    // It opens with what the user had entered.
    try {
        // Any RuntimeError from closing the current document is ignored; only reopening the kept
        // copy matters here.
        engine->docClose(true, QString());
    } catch (const platform::RuntimeError&) {
    }
    ASSERT_TRUE(engine->docOpen(keptFile));
    EXPECT_EQ(engine->docGetFieldValueStr(QStringLiteral("Vorname")), QStringLiteral("Erika"));
}

} // namespace pdf_export_test
