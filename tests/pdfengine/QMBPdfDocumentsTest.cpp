// Opening, saving and closing documents, and the own form file written and read back.
#include "QMBPdfFixture.h"

#include "datastore/modFileOperations.h"
#include "platform/AtomicFile.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "support/ScopedWriteFailure.h"
#include "support/ScriptedSeams.h"
#include "viewer/JsBridge.h"
#include "viewer/ViewerAVDoc.h"
#include "viewer/ViewerDocument.h"
#include "viewer/ViewerPDDoc.h"

#include <QDirIterator>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace qmb_pdf_documents_test {

using namespace fvtest;

namespace {

// Paragraph break in the expected message-box texts below, so each expected text is built the same
// way the engine joins its paragraphs.
const QString kCrLf2 = QStringLiteral("\r\n\r\n");

// Tells whether this process holds any open file below folder, by following each entry of
// /proc/self/fd, which are symbolic links to the open files. FullDisk uses it to fail only while a
// save writes into the form's own folder, and not while it writes elsewhere.
bool writingInto(const QString& folder)
{
    // QDir::System keeps entries whose targets are not plain files, such as pipes or sockets, in
    // the listing; the prefix test below drops them.
    const QFileInfoList handles = QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files);
    for (const QFileInfo& handle : handles) {
        // The trailing '/' keeps a sibling folder that shares the prefix, such as "forms2" for
        // "forms", from matching, and the folder itself never matches.
        if (handle.symLinkTarget().startsWith(folder + QLatin1Char('/')))
            return true;
    }
    // No open handle points into the folder, including when /proc/self/fd lists nothing.
    return false;
}

// --- open ---------------------------------------------------------------------

TEST_F(EngineTest, DocOpen_PlainPdf_OpensWithBridgeAndRaisesStartThenFinished)
{
    // The file carries an upper-case extension, and opening still succeeds. Its name comes back
    // verbatim in the AcroOpeningFinished event.
    const QString file = writePdf(TestForms::FullForm, QStringLiteral("Antrag.PDF"));
    // Hidden first, so the visibility check at the end proves that docOpen showed the container.
    container->hide();

    ASSERT_TRUE(engine->docOpen(file, 5, 2));

    // Exactly two events in order, start then finished. The finished event carries the file name
    // and two flags. The first flag is true here and false in reader mode below, where
    // docCanModify is false.
    EXPECT_EQ(events.log, (QStringList{QStringLiteral("AcroOpeningStart"),
                                       QStringLiteral("AcroOpeningFinished Antrag.PDF true false")}));
    EXPECT_EQ(events.acrobatType, engine->appAcroTypeStr());
    EXPECT_TRUE(engine->DocIsLoaded());
    EXPECT_TRUE(engine->docIsPDF());
    EXPECT_FALSE(engine->docIsFVF());
    // A plain PDF sets FreeFormFlag. A downloaded form file clears it, as the form-file test
    // further down shows.
    EXPECT_TRUE(engine->FreeFormFlag);
    EXPECT_TRUE(engine->docCanModify());
    EXPECT_NE(engine->AcroJSO, nullptr);
    EXPECT_EQ(engine->PageCountCache, TestForms::pageCount(TestForms::FullForm));
    EXPECT_EQ(engine->docLastFileName(), file);
    EXPECT_TRUE(container->isVisible());
    // Description and pattern alternate, all separated by '|': two pairs, one for PDF and one for
    // own form files.
    EXPECT_EQ(engine->OpenDialogFilter, QStringLiteral("PDF-Formular *.pdf|*.pdf|Ferrovant-Formular *.fvf|*.fvf"));
}

TEST_F(EngineTest, DocOpen_Invisible_LeavesContainerHidden)
{
    // With the seventh argument true, docOpen loads the document but leaves the container hidden.
    ASSERT_TRUE(engine->docOpen(writePdf(TestForms::OnePage), -1, -1, {}, false, false, true));
    EXPECT_FALSE(container->isVisible());
}

TEST_F(EngineTest, DocOpen_ReaderMode_OpensWithoutBridge)
{
    // A reader identity makes docOpen skip the JavaScript bridge, so AcroJSO stays null and the
    // document cannot be modified.
    viewer::ViewerIdentity reader;
    reader.reader = true;
    viewer::ViewerApp::setIdentity(reader);

    ASSERT_TRUE(engine->docOpen(writePdf(TestForms::OnePage)));

    EXPECT_FALSE(engine->docCanModify());
    EXPECT_EQ(engine->AcroJSO, nullptr);
    // The first flag of the finished event is false here, matching docCanModify being false.
    EXPECT_EQ(events.only(QStringLiteral("AcroOpeningFinished")),
              QStringList{QStringLiteral("AcroOpeningFinished form.pdf false false")});
}

// One refused open. name becomes the test name. file lies below the test folder when inTestFolder
// is set. number is the expected AcroError. detailIsPath tells whether the error text ends in CRLF
// plus the path.
struct RefusedOpen {
    const char* name;
    QString file;
    bool inTestFolder;
    qint32 number;
    bool detailIsPath;
};

// Lets gtest print a case by its name rather than dumping the struct's bytes.
void PrintTo(const RefusedOpen& c, std::ostream* os) { *os << c.name; }

class DocOpenRefusedTest : public EngineTest, public ::testing::WithParamInterface<RefusedOpen> {};

TEST_P(DocOpenRefusedTest, ReportsAndOpensNothing)
{
    const RefusedOpen& c = GetParam();
    // A document open before stays open as it was: the refused one is never
    // read, so closing the shown one would only leave the window naming a
    // document it no longer holds.
    const QString before = writePdf(TestForms::OnePage, QStringLiteral("before.pdf"));
    // A successful open first, so the test can check that a refused open leaves the shown document
    // as it was.
    ASSERT_TRUE(engine->docOpen(before));
    events.log.clear();
    events.errors.clear();
    const QString file = c.inTestFolder ? path(c.file) : c.file;
    // The ".txt" case gets real PDF header bytes, so its refusal can only come from the extension
    // and not from the content.
    if (c.file.endsWith(QStringLiteral(".txt")))
        writeFile(c.file, "%PDF-1.4");

    // No name comes from a picker here; each case fails on the name as given.
    EXPECT_FALSE(engine->docOpen(file));

    // Only the error event is logged: no opening or closing events, so the refusal happens before
    // anything is closed or shown.
    EXPECT_EQ(events.log, (QStringList {QStringLiteral("AcroError %1").arg(c.number)}));
    // For a missing file (80101) the message ends in CRLF plus the path. For an unknown or absent
    // extension (80150) it does not.
    EXPECT_EQ(events.errors.first().endsWith(QStringLiteral("\r\n") + file), c.detailIsPath);
    EXPECT_TRUE(engine->DocIsLoaded());
    EXPECT_EQ(engine->docLastFileName(), before);
    EXPECT_FALSE(engine->docIsFVF());
    // No "~1r" working copy is left in the run folder by a refused open.
    EXPECT_TRUE(runFolderFiles().filter(QStringLiteral("~1r")).isEmpty());
}

// Four cases. The last lambda names each instance after its case, e.g.
// Cases/DocOpenRefusedTest.ReportsAndOpensNothing/MissingPdf.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocOpenRefusedTest,
    ::testing::Values(RefusedOpen{"UnknownExtension", QStringLiteral("x.txt"), true, 80150, false},
                      RefusedOpen{"NoExtension", QStringLiteral("x"), true, 80150, false},
                      RefusedOpen{"MissingPdf", QStringLiteral("missing.pdf"), true, 80101, true},
                      RefusedOpen{"MissingFormFile", QStringLiteral("missing.FVF"), true, 80101, true}),
    [](const ::testing::TestParamInfo<RefusedOpen>& info) { return std::string(info.param.name); });

TEST_F(EngineTest, DocOpen_DownloadedFormFile_ShowsDecryptedCopyUnderTheFormName)
{
    // The header is built with -4711, yet CurrentFormId reads 4711 after opening.
    FormFileHeader header = downloadedHeader(-4711, 25000);
    const QString form = writeFormFile(QStringLiteral("forms/4711.fvf"), header, TestForms::FullForm);

    ASSERT_TRUE(engine->docOpen(form));

    // A form file is announced under its form title from the header, not under its file name
    // 4711.fvf.
    EXPECT_EQ(events.log, (QStringList{QStringLiteral("AcroOpeningStart"),
                                       QStringLiteral("AcroOpeningFinished Antrag auf Änderung true false")}));
    // The header is kept exactly as read. The save info stays empty because this form was never
    // saved by the engine.
    EXPECT_EQ(engine->CurrentFormHeader, header);
    EXPECT_EQ(engine->CurrentSaveInfo, FormFileSaveInfo());
    EXPECT_EQ(engine->CurrentFormId, 4711);
    EXPECT_FALSE(engine->FreeFormFlag);
    EXPECT_TRUE(engine->docIsFVF());
    EXPECT_EQ(engine->docLastFileName(), form);
    EXPECT_EQ(engine->docNumFields(), TestForms::fieldNames(TestForms::FullForm).size());
    // Shown from its decrypted working copy, which goes once the viewer holds
    // the document's bytes: no plain copy of the form lies about meanwhile.
    EXPECT_TRUE(engine->AcroPDDoc->GetFileName().startsWith(QStringLiteral("~1r")));
    // The engine no longer points at a working copy once the document is shown.
    EXPECT_TRUE(QMBPdfTestAccess::workingCopy(*engine).isEmpty());
    EXPECT_FALSE(runFolderFiles().contains(engine->AcroPDDoc->GetFileName()));

    // Closing drops the form-file state and resets PageCountCache to 0, but CurrentFormId keeps
    // 4711.
    ASSERT_TRUE(engine->docClose(true));
    EXPECT_FALSE(engine->docIsFVF());
    EXPECT_EQ(engine->CurrentFormId, 4711);
    EXPECT_EQ(engine->PageCountCache, 0);
}

TEST_F(EngineTest, DocOpen_FreeFormAndFormsFolderName)
{
    // Written into the forms folder itself; the open below gives only the bare name "815.fvf".
    writeFormFile(formsFolder() + QStringLiteral("/815.fvf"), downloadedHeader(815, 0));

    // The fifth argument true keeps FreeFormFlag set even though a form file is opened.
    // docLastFileName then resolves the bare name into the forms folder.
    ASSERT_TRUE(engine->docOpen(QStringLiteral("815.fvf"), -1, -1, {}, true));

    EXPECT_TRUE(engine->FreeFormFlag);
    EXPECT_EQ(engine->docLastFileName(), formsFolder() + QStringLiteral("/815.fvf"));
}

TEST_F(EngineTest, DocOpen_LockedFormFile_Reports82001AndLeavesNoCopy)
{
    FormFileHeader header = downloadedHeader();
    // Any nonzero Locked value in the header makes the open refuse.
    header.Locked = 1;
    const QString form = writeFormFile(QStringLiteral("locked.fvf"), header);

    EXPECT_FALSE(engine->docOpen(form));

    EXPECT_EQ(events.log, QStringList{QStringLiteral("AcroError 82001")});
    EXPECT_EQ(events.errors, QStringList{QStringLiteral("Das Dokument wurde gesperrt und kann nicht geöffnet werden")});
    EXPECT_FALSE(engine->DocIsLoaded());
    // A refused locked form leaves no decrypted "~1r" copy behind.
    EXPECT_TRUE(runFolderFiles().filter(QStringLiteral("~1r")).isEmpty());
}

TEST_F(EngineTest, DocOpen_UnreadableHeader_Reports80100WithPath)
{
    // Six bytes only: far too short to hold a header block.
    const QString form = writeFile(QStringLiteral("short.fvf"), QByteArray("\x40\x00\x00\x00\x01\x02", 6));

    EXPECT_FALSE(engine->docOpen(form));

    EXPECT_EQ(events.log, QStringList{QStringLiteral("AcroError 80100")});
    // The message is the fixed text, CRLF, then the path exactly as given.
    EXPECT_EQ(events.errors.first(), QStringLiteral("Datei wurde nicht geladen:\r\n") + form);
    // A failed header read leaves CurrentFormHeader at its default.
    EXPECT_EQ(engine->CurrentFormHeader, FormFileHeader());
}

// The inner part of a form file that cannot be decrypted is named as such
// in the log (321), not as a missing file (53).
QStringList g_warnings;

// Builds a form file by hand. Each part is a qint32 length followed by its bytes: the real header
// block first, then 100 bytes that cannot be decrypted.
TEST_F(EngineTest, DocOpen_UndecryptablePayload_LogsTheCiphersError)
{
    const FormFileHeader header = downloadedHeader();
    const QByteArray block = recordBytes(header);
    const QByteArray junk(100, 'z'); // not whole cipher blocks
    const qint32 n1 = block.size();
    const qint32 n2 = junk.size();
    QByteArray bytes;
    // The length is copied raw, so it is written in this machine's byte order.
    bytes.append(reinterpret_cast<const char*>(&n1), 4).append(block);
    bytes.append(reinterpret_cast<const char*>(&n2), 4).append(junk);
    const QString form = writeFile(QStringLiteral("damaged.fvf"), bytes);

    g_warnings.clear();
    // QtMessageHandler is a plain function pointer, so the lambda cannot capture. The warnings
    // therefore go to the global list g_warnings.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                g_warnings << text;
        });
    EXPECT_FALSE(engine->docOpen(form));
    // The previous handler is restored before any ASSERT. A failing assertion returns early and
    // would otherwise leave the capture installed for later tests.
    qInstallMessageHandler(previous);

    const QStringList lines = g_warnings.filter(QStringLiteral("Formulardatei nicht lesbar"));
    // Exactly one such warning, so the failure is logged once and not repeated for each attempt.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("Fehler 321"))) << lines.first().toStdString();
    // Only the last event is checked here. The exact log is pinned by the password and
    // damaged-payload tests.
    EXPECT_EQ(events.log.last(), QStringLiteral("AcroError 80100"));
}

TEST_F(EngineTest, DocOpen_PasswordProtectedPdf_Reports80100SayingSo)
{
    // The document cannot be read without its password. docOpen is given none here.
    const QString file = writePdf(TestForms::PasswordProtected, QStringLiteral("Kennwort.pdf"));

    EXPECT_FALSE(engine->docOpen(file));

    // What cannot be read is reported before the viewer starts to show anything.
    EXPECT_EQ(events.log, (QStringList {QStringLiteral("AcroError 80100")}));
    // Guards the first() calls below against an empty list.
    ASSERT_FALSE(events.errors.isEmpty());
    EXPECT_TRUE(events.errors.first().startsWith(QStringLiteral("Datei wurde nicht geladen:\r\n")));
    EXPECT_TRUE(events.errors.first().endsWith(QStringLiteral("\r\nDas Dokument ist durch ein Kennwort geschützt.")))
        << events.errors.first().toStdString();
    EXPECT_FALSE(engine->DocIsLoaded());
}

// The same hand-built layout as above: a valid header block followed by 100 bytes that cannot be
// decrypted.
TEST_F(EngineTest, DocOpen_DamagedPayload_Reports80100NamingTheFileWithTheFormBesideItAndLeavesNoCopy)
{
    const FormFileHeader header = downloadedHeader();
    QByteArray block = recordBytes(header);
    QByteArray bytes;
    const qint32 n1 = block.size();
    bytes.append(reinterpret_cast<const char*>(&n1), 4).append(block);
    const QByteArray junk(100, 'z');
    const qint32 n2 = junk.size();
    bytes.append(reinterpret_cast<const char*>(&n2), 4).append(junk);
    const QString form = writeFile(QStringLiteral("damaged.fvf"), bytes);

    EXPECT_FALSE(engine->docOpen(form));

    // What cannot be read is reported before the viewer starts to show anything.
    EXPECT_EQ(events.log, (QStringList {QStringLiteral("AcroError 80100")}));
    // The file the caller gave, so that a damaged copy does not read as the blank form being broken.
    EXPECT_EQ(events.errors.first(),
              QStringLiteral("Datei wurde nicht geladen:\r\n") + form + QStringLiteral(" – Formular „Antrag auf Änderung“"));
    EXPECT_FALSE(engine->DocIsLoaded());
    EXPECT_FALSE(engine->docIsFVF());
    // Nothing was opened before, so there is no last file name to keep.
    EXPECT_EQ(engine->docLastFileName(), QString());
    // The decrypted copy, if one was started, is gone after the failure.
    EXPECT_TRUE(runFolderFiles().filter(QStringLiteral("~1r")).isEmpty());
}

// Builds the special layout by hand. An info record (int16 3, text "a", int32 1, int32 2, text
// "b") is combined with the TenPages PDF, encrypted with the test key, and written after a 13-byte
// prefix ending in '#'.
TEST_F(EngineTest, DocOpen_SpecialLayout_ShowsThePayloadPdf)
{
    QBuffer info;
    info.open(QIODevice::WriteOnly);
    BinaryRecord::Writer w(info);
    w.writeInt16(3);
    w.writeAnsiText16(QStringLiteral("a"));
    w.writeInt32(1);
    w.writeInt32(2);
    w.writeAnsiText16(QStringLiteral("b"));
    const QString combined = path(QStringLiteral("work/special"));
    FVF().CombineFiles(writeFile(QStringLiteral("work/info"), info.data()),
                       writeFile(QStringLiteral("work/pdf"), TestForms::bytes(TestForms::TenPages)), combined);
    const QString encrypted = path(QStringLiteral("work/special.enc"));
    // Encrypt reports success as 0.
    ASSERT_EQ(FVF().Encrypt(combined, encrypted, kTestFileKey), 0);
    const QString form =
        writeFile(QStringLiteral("special.fvf"), QByteArray("ABCDEFGHIJKL#") + readFile(encrypted));
    // Cleared beforehand so the check at the end shows the sixth argument does not set it.
    engine->FreeFormFlag = false;

    // Read back, the info record gives ExtraText2 "a" and ExtraValue2 2: the text and the second
    // int32 written above.
    ASSERT_TRUE(engine->docOpen(form, -1, -1, {}, false, true));

    EXPECT_EQ(engine->docGetNumPages(), TestForms::pageCount(TestForms::TenPages));
    EXPECT_EQ(engine->CurrentFormHeader.Extra.ExtraText2, QStringLiteral("a"));
    EXPECT_EQ(engine->CurrentFormHeader.Extra.ExtraValue2, 2);
    EXPECT_TRUE(engine->docIsFVF());
    EXPECT_FALSE(engine->FreeFormFlag);
}

TEST_F(EngineTest, DocOpen_WhileAnotherIsOpen_ClosesItFirstAndDropsItsCopy)
{
    // A form file first, so its working copy and header exist to be dropped by the next open.
    ASSERT_TRUE(engine->docOpen(writeFormFile(QStringLiteral("a.fvf"), downloadedHeader())));
    const QString firstCopy = QMBPdfTestAccess::workingCopy(*engine);
    events.log.clear();

    ASSERT_TRUE(engine->docOpen(writePdf(TestForms::OnePage)));

    // The old document is closed in full, start and finished, before the new one starts opening.
    EXPECT_EQ(events.log, (QStringList{QStringLiteral("AcroClosingStart"), QStringLiteral("AcroClosingFinished"),
                                       QStringLiteral("AcroOpeningStart"),
                                       QStringLiteral("AcroOpeningFinished form.pdf true false")}));
    // The first form's working copy is deleted as part of that close.
    EXPECT_FALSE(QFile::exists(firstCopy));
    // The form-file header is reset, and FreeFormFlag returns to true for the plain PDF.
    EXPECT_EQ(engine->CurrentFormHeader, FormFileHeader());
    EXPECT_TRUE(engine->FreeFormFlag);
}

TEST_F(EngineTest, DocOpen_NoName_AsksWithTheOpenDialog)
{
    // Scripted answers are used in order: the first dialog is cancelled and the second picks a
    // one-page PDF.
    ScriptedFilePicker picker;
    picker.cancel();
    picker.choose(writePdf(TestForms::OnePage));
    container->show();

    // An empty name asks, the dialog is cancelled, and docOpen returns false without events. It
    // also hides the container, which was shown just before.
    EXPECT_FALSE(engine->docOpen(QString()));
    EXPECT_TRUE(events.log.isEmpty());
    EXPECT_FALSE(container->isVisible());

    // A name of blanks only also asks, and this time opens the picked file.
    EXPECT_TRUE(engine->docOpen(QStringLiteral("   ")));
    ASSERT_EQ(picker.requests().size(), 2);
    EXPECT_EQ(picker.requests().first().title, QStringLiteral("Formular öffnen"));
    EXPECT_EQ(picker.requests().first().kind, platform::FilePickRequest::Kind::OpenFile);
    // Two filter entries, matching the two pairs of OpenDialogFilter.
    EXPECT_EQ(picker.requests().first().filters.size(), 2);
    EXPECT_TRUE(engine->DocIsLoaded());
}

// --- save -------------------------------------------------------------------------

class FormFileSaveTest : public EngineTest {
protected:
    // Each save test starts from form 4711 (one page) with field "Vorname" set to "Erika" through
    // the bridge, so the document holds a change to save. The log is cleared so only the save's
    // events remain.
    void SetUp() override
    {
        EngineTest::SetUp();
        form = writeFormFile(QStringLiteral("forms/4711.fvf"), downloadedHeader(4711, 25000), TestForms::OnePage);
        ASSERT_TRUE(engine->docOpen(form));
        engine->AcroJSO->field(QStringLiteral("Vorname"))->set(QStringLiteral("value"), QStringLiteral("Erika"));
        events.log.clear();
    }

    QString form;
    // Fixes the clock at 10:30 so SavedAt and CreatedAt are predictable values.
    ScopedClock clock{QDateTime(QDate(2024, 5, 17), QTime(10, 30, 0))};
};

TEST_F(FormFileSaveTest, DocSave_WritesTheLayoutAndReadsBack)
{
    const QString target = path(QStringLiteral("saved/Mein Formular.fvf"));
    QDir().mkpath(QFileInfo(target).absolutePath());

    // The second argument is the password stored with the save.
    ASSERT_TRUE(engine->docSave(target, QStringLiteral("geheim")));

    // Start and finished events, both carrying the target path; true in the finished event marks
    // success.
    EXPECT_EQ(events.log, (QStringList{QStringLiteral("AcroSavingStart ") + target,
                                       QStringLiteral("AcroSavingFinished %1 true").arg(target)}));
    FormFileHeader header = downloadedHeader(4711, 25000);
    // Saving turns the header version negative (3 becomes -3) and drops ArticleInfo. A negative
    // version marks a header that is followed by save info.
    header.Version = -3;
    header.ArticleInfo.clear();
    FormFileSaveInfo info;
    info.SavedFormId = 4711;
    info.SavedPublisherId = 12;
    info.SavedVersion = 3;
    // The first save sets both SavedAt and CreatedAt to the fixed clock as an OLE date. The
    // password is stored encrypted with kTestPasswordKey, and SaveCount starts at 1.
    info.SavedAt = BinaryRecord::toOleDate(QDateTime(QDate(2024, 5, 17), QTime(10, 30, 0)));
    info.CreatedAt = info.SavedAt;
    info.Password = FVF().EncryptString(QStringLiteral("geheim"), kTestPasswordKey);
    info.SaveCount = 1;
    const QByteArray block = recordBytes(header, &info);

    const QByteArray bytes = readFile(target);
    // The outer file starts with the header block in clear. The encrypted inner container repeats
    // that block and then holds the PDF.
    EXPECT_EQ(part(bytes, 1), block);
    const QByteArray inner = innerContainer(target);
    EXPECT_EQ(part(inner, 1), block);
    EXPECT_TRUE(part(inner, 2).startsWith("%PDF"));
    // Worked size: two 4-byte length fields (8) plus the block plus the encrypted part, with
    // nothing else in the file.
    EXPECT_EQ(bytes.size(), 8 + block.size() + part(bytes, 2).size());
    // The encrypted part fills whole 8-byte cipher blocks.
    EXPECT_EQ(part(bytes, 2).size() % 8, 0);

    EXPECT_EQ(engine->docLastFileName(), target);
    EXPECT_EQ(engine->CurrentFormHeader.Version, -3);
    // A successful save leaves the document unmodified and makes the target its last file name.
    EXPECT_FALSE(engine->docModified());

    // Read without the viewer: the negative version announces the save data.
    FormFileSaveInfo read;
    // ReadFormHeader gives the header without opening the document and fills the save info through
    // the pointer.
    EXPECT_EQ(modFileOperations::ReadFormHeader(target, false, &read), header);
    EXPECT_EQ(read, info);

    // Read back by the engine: the value is there, the right password opens quietly.
    events.log.clear();
    // The right password as fourth argument: no AcroError, and the plain password is back in
    // CurrentSaveInfo.
    ASSERT_TRUE(engine->docOpen(target, -1, -1, QStringLiteral("geheim"), false, false, false, true));
    EXPECT_TRUE(events.only(QStringLiteral("AcroError")).isEmpty());
    EXPECT_EQ(engine->docGetFieldValueStr(QStringLiteral("Vorname")), QStringLiteral("Erika"));
    EXPECT_EQ(engine->CurrentSaveInfo.Password, QStringLiteral("geheim"));
    EXPECT_EQ(engine->CurrentSaveInfo.SaveCount, 1);
}

TEST_F(FormFileSaveTest, DocOpen_WithoutThePassword_Reports80150AndStillOpens)
{
    const QString target = path(QStringLiteral("pw.fvf"));
    ASSERT_TRUE(engine->docSave(target, QStringLiteral("geheim")));
    events.log.clear();
    events.errors.clear();

    ASSERT_TRUE(engine->docOpen(target, -1, -1, {}, false, false, false, true));

    // Entries 2 and 3 show the password error raised before opening starts; the first two entries
    // are not checked here.
    EXPECT_EQ(events.log.mid(2, 2), (QStringList{QStringLiteral("AcroError 80150"), QStringLiteral("AcroOpeningStart")}));
    EXPECT_TRUE(events.errors.first().endsWith(QStringLiteral("\r\n") + target));
    // A wrong or missing password is reported, but the document still opens.
    EXPECT_TRUE(engine->DocIsLoaded());
}

TEST_F(FormFileSaveTest, DocSave_Twice_CountsKeepsCreationAndNegativeVersion)
{
    const QString target = path(QStringLiteral("twice.fvf"));
    // The first save fixes CreatedAt. The second save, one hour later, must keep it.
    ASSERT_TRUE(engine->docSave(target));
    const double created = engine->CurrentSaveInfo.CreatedAt;
    clock.clock().advanceSecs(3600);

    ASSERT_TRUE(engine->docSave(target));

    FormFileSaveInfo info;
    const FormFileHeader header = modFileOperations::ReadFormHeader(target, false, &info);
    EXPECT_EQ(header.Version, -3);
    // Worked: after two saves, SaveCount is 2, CreatedAt is unchanged, SavedAt is 11:30, and
    // SavedVersion is -3, the version already turned negative by the first save.
    EXPECT_EQ(info.SaveCount, 2);
    EXPECT_EQ(info.CreatedAt, created);
    EXPECT_EQ(info.SavedAt, BinaryRecord::toOleDate(QDateTime(QDate(2024, 5, 17), QTime(11, 30, 0))));
    EXPECT_EQ(info.SavedVersion, -3);
    // No password was given to either save, so none is stored.
    EXPECT_EQ(info.Password, QString());
}

TEST_F(FormFileSaveTest, DocSave_FailingHalfWay_KeepsTheOldFileAndCountsNothing)
{
    const FormFileSaveInfo before = engine->CurrentSaveInfo;
    const QByteArray old = readFile(form);
    const QDir folder(QFileInfo(form).absolutePath());
    // The disk gives out while the new file is written beside the old one
    // (seen as a file of that folder held open by this process).
    class FullDisk final : public clsFVF::Progress {
    public:
        // Throws DiskFull at the next copied chunk while any file in m_folder is held open, so
        // only writes into the form's folder fail.
        explicit FullDisk(QString folder)
            : m_folder(std::move(folder))
        {
        }
        void chunkCopied() override
        {
            if (failWrites && writingInto(m_folder))
                throw platform::RuntimeError(platform::Err::DiskFull, QStringLiteral("Datenträger voll"));
        }
        // Cleared later to let the same save succeed without reinstalling the progress object.
        bool failWrites = true;

    private:
        QString m_folder;
    } fullDisk(folder.absolutePath());
    FVF().setProgress(&fullDisk);
    // fullDisk lives on this stack frame. The guard unsets it from FVF on every exit, including an
    // early return from a failed ASSERT.
    const auto unset = qScopeGuard([] { FVF().setProgress(nullptr); });

    EXPECT_FALSE(engine->docSave(form));

    EXPECT_EQ(events.log, (QStringList{QStringLiteral("AcroSavingStart ") + form,
                                       QStringLiteral("AcroSavingFinished %1 false").arg(form)}));
    // The old file keeps every byte.
    EXPECT_EQ(readFile(form), old);
    // Hidden files are listed too, so a leftover dot-file beside the form would fail the check.
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("4711.fvf")});
    EXPECT_EQ(engine->CurrentSaveInfo, before);
    EXPECT_EQ(engine->CurrentFormHeader.Version, 3);
    // The run folder is empty because the shown form keeps no working copy.
    EXPECT_TRUE(runFolderFiles().isEmpty()); // nothing stray; the shown form keeps no working copy

    fullDisk.failWrites = false;
    ASSERT_TRUE(engine->docSave(form));
    FormFileSaveInfo after;
    modFileOperations::ReadFormHeader(form, false, &after);
    // SaveCount 1 after the retry: the failed attempt counted nothing.
    EXPECT_EQ(after.SaveCount, 1);
}

TEST_F(FormFileSaveTest, DocSave_ReaderCannotSave_WritesNothing)
{
    const QString target = path(QStringLiteral("reader.fvf"));
    viewer::ViewerIdentity reader;
    reader.reader = true;
    viewer::ViewerApp::setIdentity(reader);

    // Under a reader identity docSave refuses and still emits the finished event with false.
    EXPECT_FALSE(engine->docSave(target));

    EXPECT_EQ(events.log.last(), QStringLiteral("AcroSavingFinished %1 false").arg(target));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(engine->CurrentSaveInfo.SaveCount, 0);
}

TEST_F(FormFileSaveTest, DocSave_NoName_AsksWithTheFormFileDialog)
{
    ScriptedFilePicker picker;
    const QString target = path(QStringLiteral("chosen.fvf"));
    picker.choose(target);

    // An empty name asks with the save dialog. The picked file is then written.
    ASSERT_TRUE(engine->docSave(QString()));

    ASSERT_EQ(picker.requests().size(), 1);
    EXPECT_EQ(picker.requests().first().title, QStringLiteral("Ferrovant-Formular speichern"));
    EXPECT_EQ(picker.requests().first().kind, platform::FilePickRequest::Kind::SaveFile);
    // The dialog supplies "fvf" when the user types a name without an extension.
    EXPECT_EQ(picker.requests().first().defaultSuffix, QStringLiteral("fvf"));
    EXPECT_TRUE(QFile::exists(target));
}

TEST_F(EngineTest, DocSave_PlainPdf_SavesAndTheDocumentIsThatFileWithNothingUnsaved)
{
    const QString file = writePdf(TestForms::OnePage);
    ASSERT_TRUE(engine->docOpen(file));
    engine->AcroJSO->field(QStringLiteral("Nachname"))->set(QStringLiteral("value"), QStringLiteral("Muster"));
    const QString target = path(QStringLiteral("copy.pdf"));
    events.log.clear();

    // A plain PDF save accepts the password argument but does not use it.
    ASSERT_TRUE(engine->docSave(target, QStringLiteral("ignored")));

    EXPECT_EQ(events.log, (QStringList{QStringLiteral("AcroSavingStart ") + target,
                                       QStringLiteral("AcroSavingFinished %1 true").arg(target)}));
    EXPECT_TRUE(readFile(target).startsWith("%PDF"));
    EXPECT_EQ(engine->docLastFileName(), target) << "the next save goes to the file saved last";
    EXPECT_FALSE(engine->docModified()) << "closing asks nothing after the save";
    // A second, separate engine reads the saved file, so the check does not depend on state kept
    // in the first engine.
    QWidget box;
    QMBPdf reader;
    reader.Initialize(&box);
    ASSERT_TRUE(reader.docOpen(target));
    EXPECT_EQ(reader.docGetFieldValueStr(QStringLiteral("Nachname")), QStringLiteral("Muster"));
}

// --- a full disk while saving -----------------------------------------------------

// The disk fills while a save writes, first at its first working file, then
// only at the new file itself: docSave says false, the file it would have
// replaced keeps every byte, nothing stray is left beside it or in the run's
// temp folder, and nothing is counted. Qt's own save file renamed an empty
// file over the target here and the save reported success.
struct SaveFullDiskCase {
    // name becomes the test name. formFile saves an own form file rather than a PDF. onlyTheTarget
    // moves the failure from the first byte to the last byte of the target.
    const char* name;
    bool formFile;
    bool onlyTheTarget;
};

void PrintTo(const SaveFullDiskCase& c, std::ostream* os) { *os << c.name; }

class DocSaveFullDisk : public EngineTest, public ::testing::WithParamInterface<SaveFullDiskCase> {
protected:
    // Fixed clock, so the probe save and the target save produce files of equal size.
    ScopedClock clock{QDateTime(QDate(2024, 5, 17), QTime(10, 30, 0))};
};

TEST_P(DocSaveFullDisk, ReportsFailureAndKeepsTheOldFile)
{
    const SaveFullDiskCase& c = GetParam();
    const QString document = c.formFile
        ? writeFormFile(QStringLiteral("forms/4711.fvf"), downloadedHeader(4711, 25000), TestForms::OnePage)
        : writePdf(TestForms::OnePage);
    ASSERT_TRUE(engine->docOpen(document));
    engine->AcroJSO->field(QStringLiteral("Vorname"))->set(QStringLiteral("value"), QStringLiteral("Erika"));
    const QString suffix = c.formFile ? QStringLiteral(".fvf") : QStringLiteral(".pdf");

    // A save that succeeds tells how long the new file will be.
    const QString trial = path(QStringLiteral("probe") + suffix);
    // The probe save measures how long the new file is. The size is later used to place the
    // failure at its last byte and to compare the final save.
    ASSERT_TRUE(engine->docSave(trial));
    const qint64 size = QFileInfo(trial).size();
    // More than 100 bytes, so size - 1 lies well inside the file.
    ASSERT_GT(size, 100);

    // The old content the failed save must leave untouched.
    const QString target = writeFile(QStringLiteral("saved/Ziel") + suffix, "alter Inhalt");
    const FormFileSaveInfo before = engine->CurrentSaveInfo;
    // Snapshot of the run's temp folder; after the failure it must be exactly the same.
    const QStringList temps = runFolderFiles();
    events.log.clear();
    {
        // Following the case names, 0 refuses from the first byte and size - 1 refuses the last
        // byte of a file as long as the probe. The failure ends with this scope.
        platform::ScopedWriteFailure full(c.onlyTheTarget ? size - 1 : 0);
        EXPECT_FALSE(engine->docSave(target));
        // At least one refused write proves the failure was actually hit and did not just miss the
        // save.
        EXPECT_GT(full.refusals(), 0);
    }
    EXPECT_EQ(events.log.last(), QStringLiteral("AcroSavingFinished %1 false").arg(target));
    EXPECT_EQ(readFile(target), QByteArray("alter Inhalt"));
    EXPECT_EQ(QDir(path(QStringLiteral("saved"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Ziel") + suffix});
    EXPECT_EQ(runFolderFiles(), temps);
    // A failed save leaves the save info, and so SaveCount, as before.
    EXPECT_EQ(engine->CurrentSaveInfo, before);

    ASSERT_TRUE(engine->docSave(target));
    // Once writes succeed again, the target reaches the probe's size.
    EXPECT_EQ(QFileInfo(target).size(), size);
}

INSTANTIATE_TEST_SUITE_P(Saves, DocSaveFullDisk,
                         ::testing::Values(SaveFullDiskCase{"PdfAtFirstByte", false, false},
                                           SaveFullDiskCase{"PdfAtLastByte", false, true},
                                           SaveFullDiskCase{"FormFileAtFirstByte", true, false},
                                           SaveFullDiskCase{"FormFileAtLastByteOfTheTarget", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the forms folder ---------------------------------------------------------------

struct FolderCase {
    const char* name;
    // The path is relative and joined to DataPath in the test.
    QString target; // below the data folder
    bool refused;
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class FormsFolderTest : public EngineTest, public ::testing::WithParamInterface<FolderCase> {
protected:
    // Builds a tree beside the forms folder: a subfolder inside it, an unrelated folder, a folder
    // named like it, a folder link to it, and a file link whose target lies inside it. No file of
    // that target's name is created here.
    void SetUp() override
    {
        EngineTest::SetUp();
        QDir().mkpath(formsFolder() + QStringLiteral("/Tpl"));
        QDir().mkpath(DataPath + QStringLiteral("/Other"));
        QDir().mkpath(DataPath + QStringLiteral("/Formulare2"));
        QFile::link(formsFolder(), DataPath + QStringLiteral("/Link"));
        QFile::link(formsFolder() + QStringLiteral("/fromlink.pdf"), DataPath + QStringLiteral("/Other/out.pdf"));
    }
};

TEST_P(FormsFolderTest, SaveTargetInsideIsRefused)
{
    const FolderCase& c = GetParam();
    ASSERT_TRUE(engine->docOpen(writePdf(TestForms::OnePage)));
    events.log.clear();
    // The cases imply that formsFolder() is the folder Formulare below DataPath.
    const QString target = DataPath + QLatin1Char('/') + c.target;
    // The forms folder's file list must not change on a refusal.
    const QStringList before = QDir(formsFolder()).entryList(QDir::Files);

    // The target is refused after resolving ".", "..", case and links. "Link/../Other" ends
    // outside, so it is allowed.
    const bool saved = engine->docSave(target);

    EXPECT_EQ(saved, !c.refused);
    if (c.refused) {
        // A refusal shows only the error 80130, with no saving events.
        EXPECT_EQ(events.log, QStringList{QStringLiteral("AcroError 80130")});
        EXPECT_EQ(events.errors.last(),
                  QStringLiteral("Datei darf nicht in das Formularverzeichnis gespeichert werden:"));
        EXPECT_EQ(QDir(formsFolder()).entryList(QDir::Files), before);
        EXPECT_FALSE(QFileInfo::exists(target));
    } else {
        EXPECT_TRUE(readFile(target).startsWith("%PDF"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, FormsFolderTest,
    ::testing::Values(FolderCase{"Directly", QStringLiteral("Formulare/x.pdf"), true},
                      FolderCase{"Subfolder", QStringLiteral("Formulare/Tpl/x.pdf"), true},
                      FolderCase{"DotDot", QStringLiteral("Other/../Formulare/x.pdf"), true},
                      FolderCase{"DotSegments", QStringLiteral("./Formulare/./x.pdf"), true},
                      FolderCase{"UpperCase", QStringLiteral("FORMULARE/x.pdf"), true},
                      FolderCase{"MixedCaseMissingSubfolder", QStringLiteral("formulare/neu/x.pdf"), true},
                      FolderCase{"LinkedFolder", QStringLiteral("Link/x.pdf"), true},
                      FolderCase{"LinkedFile", QStringLiteral("Other/out.pdf"), true},
                      FolderCase{"SimilarName", QStringLiteral("Formulare2/x.pdf"), false},
                      FolderCase{"DataFolder", QStringLiteral("Formulare.pdf"), false},
                      FolderCase{"OutOfLinkAgain", QStringLiteral("Link/../Other/x.pdf"), false}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST_F(FormFileSaveTest, DocSave_FormFileIntoFormsFolder_IsRefused)
{
    // A form file is refused there too, even under the form's own name.
    EXPECT_FALSE(engine->docSave(formsFolder() + QStringLiteral("/4711.fvf")));
    EXPECT_EQ(events.log, QStringList{QStringLiteral("AcroError 80130")});
    EXPECT_FALSE(QFile::exists(formsFolder() + QStringLiteral("/4711.fvf")));
}

// --- close ---------------------------------------------------------------------------

TEST_F(EngineTest, DocClose_NothingOpen_TrueWithoutEvents)
{
    // Nothing open: true without events. This also holds after a real close, for both argument
    // values.
    EXPECT_TRUE(engine->docClose(false));
    ASSERT_TRUE(engine->docOpen(writePdf(TestForms::OnePage)));
    ASSERT_TRUE(engine->docClose(false));
    events.log.clear();

    EXPECT_TRUE(engine->docClose(false));
    EXPECT_TRUE(engine->docClose(true));
    EXPECT_TRUE(events.log.isEmpty());
}

TEST_F(EngineTest, DocClose_CancelledByHandler_ShowsNoticeAndStaysOpen)
{
    ScriptedPrompt prompt;
    ASSERT_TRUE(engine->docOpen(writePdf(TestForms::OnePage)));
    // The event handler cancels the close, so docClose returns false after only the start event.
    events.cancelClosing = true;
    events.log.clear();

    EXPECT_FALSE(engine->docClose(true));

    EXPECT_EQ(events.log, QStringList{QStringLiteral("AcroClosingStart")});
    ASSERT_EQ(prompt.shown().size(), 1);
    // The cancel is followed by a notice box with this text, title and icon.
    EXPECT_EQ(prompt.shown().first().text, QStringLiteral("Die Datei wurde nicht gespeichert"));
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Hinweis"));
    EXPECT_EQ(prompt.shown().first().icon(), platform::vbInformation);
    EXPECT_TRUE(engine->DocIsLoaded());
    EXPECT_EQ(engine->AcroPDDoc->GetNumPages(), 1);
}

TEST_F(EngineTest, DocClose_WritesTheDocumentsFileNameFirst)
{
    // A form file, so the viewer's file name is the "~1r" working copy and not the form's name.
    ASSERT_TRUE(engine->docOpen(writeFormFile(QStringLiteral("a.fvf"), downloadedHeader())));
    const QString copyName = engine->AcroPDDoc->GetFileName();
    ASSERT_TRUE(copyName.startsWith(QStringLiteral("~1r")));
    const QString note = path(QStringLiteral("last.txt"));

    // The second argument names a file that gets the viewer's file name before closing.
    ASSERT_TRUE(engine->docClose(true, note));

    // Written as Latin-1 followed by CRLF.
    EXPECT_EQ(readFile(note), copyName.toLatin1() + "\r\n");
}

enum class Kind { Pdf, FormFile };

struct QuestionCase {
    // name becomes the test name. reader sets the reader identity. modified marks the document
    // changed. answer is the scripted box answer. closed is the expected result. boxes lists the
    // texts of the boxes shown, and style is the first box's style.
    const char* name;
    Kind kind;
    bool reader;
    bool modified;
    int answer;
    bool pickTarget; // when the answer saves: choose a file (else cancel the dialog)
    bool closed;
    QStringList boxes; // texts of the boxes shown, in order
    int style;          // style of the first box
};

void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.name; }

// The expected texts must match the engine's texts character for character, including CRLF pairs.
const QString kPdfQuestion = QStringLiteral("Diese Formular wurde geändert.") + kCrLf2
                             + QStringLiteral("Die Änderungen gehen beim Öffnen eines neuen Formulars verloren. "
                                              "Möchten Sie die PDF-Datei speichern?");
const QString kFormQuestion = QStringLiteral("Diese Formular wurde geändert.") + kCrLf2
                              + QStringLiteral("Die Änderungen gehen beim Öffnen eines neuen Formulars verloren. "
                                               "Möchten Sie das Formular speichern?");
const QString kReaderPdf = QStringLiteral("Dieses Formular wurde geändert.") + kCrLf2
                           + QStringLiteral("Die Änderungen gehen beim Öffnen eines neuen Formulars verloren.") + kCrLf2
                           + QStringLiteral("Die vorgenommenen Änderungen der PDF-Datei können mit dem PDF-Viewer im "
                                            "Lesemodus nicht gespeichert werden. Um Speichern zu können benötigen "
                                            "Sie den PDF-Viewer as Vollversion.")
                           + kCrLf2 + QStringLiteral("Möchten Sie fortfahren?");
const QString kReaderForm = QStringLiteral("Dieses Formular wurde geändert.") + kCrLf2
                            + QStringLiteral("Die Änderungen gehen beim Öffnen eines neuen Formulars verloren.")
                            + kCrLf2
                            + QStringLiteral("Die Ferrovant-Datei kann mit dem PDF-Viewer im Lesemodus nicht "
                                             "gespeichert werden. Um Speichern zu können benötigen Sie den "
                                             "PDF-Viewer as Vollversion.")
                            + kCrLf2 + QStringLiteral("Möchten Sie fortfahren?");
const QString kNotSaved = QStringLiteral("Die Datei wurde nicht gespeichert");
// Full version: Yes saves, No closes without saving, Cancel keeps the document open.
constexpr int kYesNoCancel = platform::vbYesNoCancel | platform::vbQuestion;
// Reader mode cannot save, so it only offers OK (close) or Cancel.
constexpr int kOkCancel = platform::vbOKCancel | platform::vbQuestion;

class DocCloseQuestionTest : public EngineTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(DocCloseQuestionTest, AnswerDecides)
{
    const QuestionCase& c = GetParam();
    if (c.reader) {
        viewer::ViewerIdentity reader;
        reader.reader = true;
        viewer::ViewerApp::setIdentity(reader);
    }
    const QString file = c.kind == Kind::Pdf ? writePdf(TestForms::OnePage)
                                             : writeFormFile(QStringLiteral("a.fvf"), downloadedHeader());
    ASSERT_TRUE(engine->docOpen(file));
    // The warning is turned on; without it closing never asks, as the last close test shows.
    engine->docShowModifiedWarning(true);
    if (c.modified)
        engine->AcroAVDoc->document()->markModified();
    ScriptedPrompt prompt;
    prompt.answer(c.answer);
    ScriptedFilePicker picker;
    const QString target = path(c.kind == Kind::Pdf ? QStringLiteral("saved.pdf") : QStringLiteral("saved.fvf"));
    // When the answer is Yes, the save dialog either picks the target or is cancelled.
    if (c.pickTarget)
        picker.choose(target);
    else
        picker.cancel();
    events.log.clear();

    // false asks before closing; true skips the question.
    EXPECT_EQ(engine->docClose(false), c.closed);

    EXPECT_EQ(prompt.texts(), c.boxes);
    if (!c.boxes.isEmpty()) {
        EXPECT_EQ(prompt.shown().first().style, c.style);
        EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Formulardaten geändert"));
    }
    // A close that did not happen leaves the document loaded and logs no finished event.
    EXPECT_EQ(engine->DocIsLoaded(), !c.closed);
    EXPECT_EQ(events.log.contains(QStringLiteral("AcroClosingFinished")), c.closed);
    // The file exists only when Yes was answered and a target was picked.
    const bool saved = c.answer == platform::vbYes && c.pickTarget;
    EXPECT_EQ(QFile::exists(target), saved);
}

// A cancelled save dialog after Yes shows the notice for a PDF, but keeps the form file open
// without any further box.
INSTANTIATE_TEST_SUITE_P(
    Answers, DocCloseQuestionTest,
    ::testing::Values(
        QuestionCase{"Unchanged_NoQuestion", Kind::Pdf, false, false, platform::vbCancel, false, true, {}, 0},
        QuestionCase{"PdfNo_Closes", Kind::Pdf, false, true, platform::vbNo, false, true, {kPdfQuestion}, kYesNoCancel},
        QuestionCase{"PdfCancel_StaysOpen", Kind::Pdf, false, true, platform::vbCancel, false, false, {kPdfQuestion},
                     kYesNoCancel},
        QuestionCase{"PdfYes_SavesAndCloses", Kind::Pdf, false, true, platform::vbYes, true, true, {kPdfQuestion},
                     kYesNoCancel},
        QuestionCase{"PdfYesDialogCancelled_NoticeAndStaysOpen", Kind::Pdf, false, true, platform::vbYes, false, false,
                     {kPdfQuestion, kNotSaved}, kYesNoCancel},
        QuestionCase{"FormYes_SavesAndCloses", Kind::FormFile, false, true, platform::vbYes, true, true,
                     {kFormQuestion}, kYesNoCancel},
        QuestionCase{"FormYesDialogCancelled_StaysOpenQuietly", Kind::FormFile, false, true, platform::vbYes, false,
                     false, {kFormQuestion}, kYesNoCancel},
        QuestionCase{"ReaderPdfOk_Closes", Kind::Pdf, true, true, platform::vbOK, false, true, {kReaderPdf}, kOkCancel},
        QuestionCase{"ReaderPdfCancel_StaysOpen", Kind::Pdf, true, true, platform::vbCancel, false, false, {kReaderPdf},
                     kOkCancel},
        QuestionCase{"ReaderFormOk_Closes", Kind::FormFile, true, true, platform::vbOK, false, true, {kReaderForm},
                     kOkCancel}),
    [](const ::testing::TestParamInfo<QuestionCase>& info) { return std::string(info.param.name); });

TEST_F(EngineTest, DocClose_NoSaveOrWarningOff_NeverAsks)
{
    ScriptedPrompt prompt;
    ASSERT_TRUE(engine->docOpen(writePdf(TestForms::OnePage)));
    engine->AcroAVDoc->document()->markModified();
    // With the warning off, which is the default here, a modified document closes without a box.
    ASSERT_TRUE(engine->docClose(false));

    ASSERT_TRUE(engine->docOpen(writePdf(TestForms::OnePage)));
    engine->docShowModifiedWarning(true);
    engine->AcroAVDoc->document()->markModified();
    // With the warning on, true still closes without asking.
    ASSERT_TRUE(engine->docClose(true));

    EXPECT_TRUE(prompt.shown().isEmpty());
}

} // namespace

namespace {

// Forms as other programs write them, inside an own form file: every field
// the user may write is filled through the engine, saved as an own form file
// and read back after reopening.
class FormFileClassesTest : public EngineTest, public ::testing::WithParamInterface<TestForms::Kind> {};

// Fills every writable field by its kind. Text gets umlauts, ß, € and the field's index. Combo and
// list boxes get their last export value. Check boxes and radio buttons get the on state of their
// last widget. Other kinds stay as they are.
TEST_P(FormFileClassesTest, FilledAndSavedAsFormFile_ReopensWithEveryValue)
{
    const QString form = writeFormFile(QStringLiteral("forms/4711.fvf"), downloadedHeader(4711, 0), GetParam());
    ASSERT_TRUE(engine->docOpen(form));
    viewer::ViewerDocument& doc = *engine->AcroAVDoc->document();
    for (int i = 0; i < doc.fieldCount(); ++i) {
        const viewer::FormFieldInfo* f = doc.field(i);
        // Read-only fields are left alone; their values are still compared below.
        if (doc.readOnly(i))
            continue;
        switch (f->kind) {
        case viewer::FieldKind::Text:
            engine->docSetFieldValue(f->name, QStringLiteral("Grüße äöüß € 123-%1").arg(i));
            break;
        case viewer::FieldKind::ComboBox:
        case viewer::FieldKind::ListBox:
            engine->docSetFieldValue(f->name, f->exportValues.last());
            break;
        case viewer::FieldKind::CheckBox:
        case viewer::FieldKind::RadioButton:
            engine->docSetFieldValue(f->name, doc.widget(f->widgets.last())->onState);
            break;
        default:
            break;
        }
    }
    // Values are read through the engine for all fields after filling, so the comparison after
    // reopening covers every field.
    QHash<QString, QString> before;
    for (int i = 0; i < engine->docNumFields(); ++i) {
        const QString name = engine->docGetNthFieldName(i);
        before.insert(name, engine->docGetFieldValueStr(name));
    }
    ASSERT_FALSE(before.isEmpty());

    const QString target = path(QStringLiteral("gespeichert.fvf"));
    // An empty password, so the reopen below needs none.
    ASSERT_TRUE(engine->docSave(target, QString()));
    ASSERT_TRUE(engine->docClose(true));
    ASSERT_TRUE(engine->docOpen(target));
    QHash<QString, QString> after;
    for (int i = 0; i < engine->docNumFields(); ++i) {
        const QString name = engine->docGetNthFieldName(i);
        after.insert(name, engine->docGetFieldValueStr(name));
    }
    // Every field, keyed by name, must have the same value after the save and reopen.
    EXPECT_EQ(after, before);
}

// One instance per form kind. The test is named after the kind through TestForms::name.
INSTANTIATE_TEST_SUITE_P(Classes, FormFileClassesTest,
                         ::testing::Values(TestForms::NoResources, TestForms::ResourcesWithoutDaFont,
                                           TestForms::EditableCombo, TestForms::MultiWidget,
                                           TestForms::FontWithoutEncoding, TestForms::MultilineUnknownFont,
                                           TestForms::ExactNames, TestForms::Signed, TestForms::Hybrid,
                                           TestForms::EncryptedEmptyPassword),
                         [](const auto& info) { return TestForms::name(info.param).toStdString(); });

} // namespace

namespace {

// A calculated form filled through the engine, saved as an own form file and
// opened again: the values stay plain numbers, the fields show them in
// German notation, the totals are there.
TEST_F(EngineTest, DocSave_CalculatedGermanForm_KeepsValuesAndFormattedDisplay)
{
    const QString form = writeFormFile(QStringLiteral("forms/4712.fvf"), downloadedHeader(4712, 0), TestForms::OrderForm);
    // A form file built from the order form, so the save below writes its calculated fields into
    // the form file.
    ASSERT_TRUE(engine->docOpen(form));
    engine->docSetFieldValue(QStringLiteral("Menge.1"), QStringLiteral("3"));
    // A dot decimal is entered, and the value is kept as a plain number.
    engine->docSetFieldValue(QStringLiteral("Preis.1"), QStringLiteral("411.5"));
    engine->docSetFieldValue(QStringLiteral("Bestelldatum"), QStringLiteral("31.12.2026"));
    const QString target = path(QStringLiteral("saved/Bestellung.fvf"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Saved without a password, so the open below with an empty password reports nothing.
    ASSERT_TRUE(engine->docSave(target, QString()));

    ASSERT_TRUE(engine->docOpen(target, -1, -1, QString(), false, false, false, true));
    // Worked: Menge 3 times Preis 411.5 gives Betrag 1234.5. As the only line, it also makes the
    // Summe 1234.5.
    EXPECT_EQ(engine->docGetFieldValueStr(QStringLiteral("Betrag.1")), QStringLiteral("1234.5"));
    EXPECT_EQ(engine->docGetFieldValueStr(QStringLiteral("Summe")), QStringLiteral("1234.5"));
    viewer::ViewerDocument& doc = *engine->AcroAVDoc->document();
    // The same value is shown in German notation: a dot for thousands, a comma with two decimals,
    // and the euro sign.
    EXPECT_EQ(doc.shownText(doc.fieldIndex(QStringLiteral("Summe"))), QStringLiteral("1.234,50 €"));
    EXPECT_EQ(doc.shownText(doc.fieldIndex(QStringLiteral("Preis.1"))), QStringLiteral("411,50 €"));
    // The date is shown as it was entered.
    EXPECT_EQ(doc.shownText(doc.fieldIndex(QStringLiteral("Bestelldatum"))), QStringLiteral("31.12.2026"));
}

} // namespace

} // namespace qmb_pdf_documents_test
