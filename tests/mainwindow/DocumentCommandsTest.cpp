// The File menu's commands on the shown document as the user meets them:
// opening from disk and cancelling it, saving an own PDF, switching forms
// with the save question, a template saved before a switch, and where the
// file dialogs start and what they propose. Questions run in the program's
// real message boxes and dialogs in their real modal loops.

#include "MainWindowFixture.h"

#include "formscounter/FormsCounterControl.h"
#include "pdfengine/DocumentFolders.h"
#include "pdfengine/TemplateFolder.h"
#include "pdfengine/frmPDFMaker.h"
#include "pdfengine/frmTemplate.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/ui/ShowModal.h"
#include "support/CasePrinter.h"
#include "support/RealMessageBoxes.h"
#include "support/ScopedWriteFailure.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fvtest::document_commands_test {
namespace {

using fvtest::PrintTo;

const QString kChangedTitle = QStringLiteral("Formulardaten geändert");

using RealBoxes = RealMessageBoxes;

class DocumentCommandsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        DocumentFolders::reset();
        writeDemo();
    }
    void TearDown() override
    {
        DocumentFolders::reset();
        MainWindowTest::TearDown();
    }

    mdfMain* startDemo()
    {
        mdfMain* w = start({QStringLiteral("/IDH~1~")});
        if (w)
            w->show();
        return w;
    }

    /// A click on the row of the stock form `formId`, as the user makes it.
    static void clickForm(mdfMain& w, qint32 formId) { click(w, rowOf(w, formId)); }

    QString ownPdf(const QString& name = QStringLiteral("eigen.pdf"))
    {
        const QString file = path(QStringLiteral("Ablage/") + name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        EXPECT_TRUE(TestForms::write(TestForms::OnePage, file));
        return file;
    }

    /// The dialog's next display runs its real modal loop; `act` runs inside it.
    void inRealLoop(std::function<void(QDialog&)> act)
    {
        modal.then([act](QDialog& d) {
            QTimer::singleShot(0, &d, [&d, act] { act(d); });
            // Should the step not end the loop, the test fails instead of hanging.
            QTimer::singleShot(20000, &d, [&d] {
                ADD_FAILURE() << "the dialog's loop did not end";
                d.done(QDialog::Rejected);
            });
            return d.exec();
        });
    }

    ScriptedFilePicker picker;
};

// --- opening ----------------------------------------------------------------------------------

TEST_F(DocumentCommandsTest, CancellingOpenLeavesTheShownFormAsItWas)
{
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    clickForm(*w, 101);
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    w->PDFqmb()->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Erika"));
    const QString shown = w->PDFqmb()->docLastFileName();
    const QString title = w->windowTitle();
    const qint32 row = w->FormsListIndex();
    RealBoxes boxes(picker);
    picker.cancel();

    w->menuAction(QStringLiteral("msOpenDoc"))->trigger();

    ASSERT_EQ(picker.requests().size(), 1);
    EXPECT_TRUE(boxes.titles.isEmpty()) << "nothing to ask: the form stays";
    EXPECT_TRUE(w->PDFqmb()->DocIsLoaded());
    EXPECT_EQ(w->PDFqmb()->docLastFileName(), shown);
    EXPECT_EQ(w->PDFqmb()->docGetFieldValueStr(QStringLiteral("Vorname")), QStringLiteral("Erika"));
    EXPECT_TRUE(w->PDFqmb()->docModified()) << "the user's entry is still unsaved";
    EXPECT_EQ(w->CurrentFormID(), 101);
    EXPECT_EQ(w->windowTitle(), title);
    EXPECT_EQ(w->FormsListIndex(), row);
    EXPECT_EQ(w->QMB_FormsCounter1()->FormID(), 101);
    EXPECT_FALSE(w->imglogo(0)->isVisible());
}

// A file chosen in "Öffnen" that does not open: the box names the file as
// chosen (and, where its header was read, the form beside it), and says what
// stands there when it is no file at all, not that nothing was found. A cut
// copy of a saved form named the form alone, as if the blank form were
// broken; a pipe, a folder, a socket or a dangling link were "nicht gefunden".
enum class Chosen { CutFormFile,
                    GarbledFormFile,
                    DamagedPdf,
                    Missing,
                    Pipe,
                    Folder,
                    Socket,
                    DanglingLink };

struct ChosenCase {
    const char* name;
    Chosen chosen;
    const char* file;
    /// What the box says besides the file's path.
    const char* says;
    /// The form's name beside the path.
    bool formNamed;
};

const ChosenCase kChosenCases[] = {
    {"CutFormFile", Chosen::CutFormFile, "Kaputt.fvf", "Datei wurde nicht geladen:", true},
    {"GarbledFormFile", Chosen::GarbledFormFile, "Wirr.fvf", "Datei wurde nicht geladen:", false},
    {"DamagedPdf", Chosen::DamagedPdf, "Kaputt.pdf", "Datei wurde nicht geladen:", false},
    {"Missing", Chosen::Missing, "Weg.pdf", "Datei wurde nicht gefunden:", false},
    {"Pipe", Chosen::Pipe, "Pipe.pdf", "An dieser Stelle steht kein Dokument, sondern eine Pipe.", false},
    {"Folder", Chosen::Folder, "Ordner.fvf", "An dieser Stelle steht kein Dokument, sondern ein Ordner.", false},
    {"Socket", Chosen::Socket, "Socket.pdf",
     "An dieser Stelle steht kein Dokument, sondern eine Geräte- oder Verbindungsdatei.", false},
    {"DanglingLink", Chosen::DanglingLink, "Verweis.fvf", "An dieser Stelle steht kein Dokument, sondern eine Verknüpfung.",
     false},
};

class ChosenFileNotOpened : public DocumentCommandsTest, public ::testing::WithParamInterface<ChosenCase> {
protected:
    /// Puts the case's entry at `file`.
    void make(Chosen chosen, const QString& file)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        const QByteArray name = QFile::encodeName(file);
        switch (chosen) {
        case Chosen::CutFormFile: {
            FormFileHeader h = header(101);
            h.FormName = QStringLiteral("Antrag 101");
            ASSERT_TRUE(writeOwnFormFile(file, h, TestForms::OnePage, kMainTestFileKey));
            QFile f(file);
            ASSERT_TRUE(f.resize(f.size() / 2));
            break;
        }
        case Chosen::GarbledFormFile: writeBytes(file, QByteArray(600, '\x5a')); break;
        case Chosen::DamagedPdf: writeBytes(file, "%PDF-1.4\n1 0 obj kaputt\n%%EOF\n"); break;
        case Chosen::Missing: break;
        case Chosen::Pipe: ASSERT_EQ(::mkfifo(name.constData(), 0600), 0); break;
        case Chosen::Folder: ASSERT_TRUE(QDir().mkpath(file)); break;
        case Chosen::Socket: {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_GE(fd, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
            break;
        }
        case Chosen::DanglingLink: ASSERT_EQ(::symlink("/nirgends/da.fvf", name.constData()), 0); break;
        }
    }
};

TEST_P(ChosenFileNotOpened, TheBoxNamesTheFileAsChosenAndWhatStandsThere)
{
    const ChosenCase& c = GetParam();
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    // A short folder name: a socket's path has room for about a hundred bytes.
    const QString file = path(QStringLiteral("A/") + QString::fromUtf8(c.file));
    make(c.chosen, file);
    RealBoxes boxes(picker);
    picker.choose(file);

    w->menuAction(QStringLiteral("msOpenDoc"))->trigger();

    ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join(QLatin1Char('|')).toStdString();
    const QString box = boxes.texts.first();
    EXPECT_EQ(boxes.titles.first(), QStringLiteral("PDF-Fehler"));
    EXPECT_TRUE(box.contains(QString::fromUtf8(c.says))) << box.toStdString();
    EXPECT_TRUE(box.contains(file)) << box.toStdString();
    EXPECT_EQ(box.contains(QStringLiteral("Antrag 101")), c.formNamed) << box.toStdString();
    if (c.chosen != Chosen::Missing) {
        EXPECT_FALSE(box.contains(QStringLiteral("nicht gefunden"))) << box.toStdString();
    }
    EXPECT_TRUE(w->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChosenFileNotOpened, ::testing::ValuesIn(kChosenCases), CaseName {});

// Ctrl+O of an own form file that is cut or empty while a form is shown: the
// box names the file, and afterwards the window shows what is loaded. The
// shown form used to close when the file's header did not read, while the
// title, the info panel and the counter went on naming it and Ctrl+P did
// nothing. The shown form now stays, with its entry, as for a file whose
// header read but whose document did not.
struct DamagedOpenCase {
    const char* name;
    /// The file's bytes: half of a saved form, or that many bytes of it.
    enum { Half,
           Bytes100,
           Empty } cut;
};

class DamagedOwnFileOpened : public DocumentCommandsTest, public ::testing::WithParamInterface<DamagedOpenCase> {};

TEST_P(DamagedOwnFileOpened, TheShownFormStaysAndTheWindowStillShowsIt)
{
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    clickForm(*w, 101);
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    w->PDFqmb()->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Kontrolle"));
    const QString title = w->windowTitle();
    const QString number = w->label(QStringLiteral("lblFNummer"))->text();
    const QString file = path(QStringLiteral("Ablage/kaputt.fvf"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    FormFileHeader h = header(101);
    h.FormName = QStringLiteral("Antrag 101");
    ASSERT_TRUE(writeOwnFormFile(file, h, TestForms::OnePage, kMainTestFileKey));
    {
        QFile f(file);
        const qint64 size = f.size();
        ASSERT_TRUE(f.resize(GetParam().cut == DamagedOpenCase::Half           ? size / 2
                                 : GetParam().cut == DamagedOpenCase::Bytes100 ? 100
                                                                               : 0));
    }
    RealBoxes boxes(picker);
    picker.choose(file);

    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_O, Qt::ControlModifier);

    ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.texts.first().contains(file)) << boxes.texts.first().toStdString();
    // What the window shows is what is loaded: the form it showed, whole.
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded()) << "the shown form was closed";
    EXPECT_EQ(w->PDFqmb()->docGetFieldValueStr(QStringLiteral("Vorname")), QStringLiteral("Kontrolle"));
    EXPECT_TRUE(w->PDFqmb()->docModified());
    EXPECT_EQ(w->CurrentFormID(), 101);
    EXPECT_EQ(w->windowTitle(), title);
    EXPECT_EQ(w->label(QStringLiteral("lblFNummer"))->text(), number);
    EXPECT_EQ(w->QMB_FormsCounter1()->FormID(), 101);
    w->mDatei_Click();
    EXPECT_TRUE(w->menuAction(QStringLiteral("msCloseDoc"))->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Cuts, DamagedOwnFileOpened,
                         ::testing::Values(DamagedOpenCase {"Half", DamagedOpenCase::Half},
                                           DamagedOpenCase {"Bytes100", DamagedOpenCase::Bytes100},
                                           DamagedOpenCase {"Empty", DamagedOpenCase::Empty}),
                         CaseName {});

// --- an own PDF form opened from disk ---------------------------------------------------------

TEST_F(DocumentCommandsTest, AnOwnPdfOpenedFromDiskIsSavedWithCtrlSAndSwitchingAsksNothing)
{
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    const QString pdf = ownPdf();
    picker.choose(pdf);
    w->menuAction(QStringLiteral("msOpenDoc"))->trigger();
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    ASSERT_EQ(w->CurrentDocFile(), pdf);
    // Without the menu having dropped down: the key works at once.
    for (const char* member : {"msSaveDoc", "msSaveDocAs", "msCloseDoc"})
        EXPECT_TRUE(w->menuAction(QString::fromLatin1(member))->isEnabled()) << member;
    EXPECT_TRUE(w->Cmd(20)->isEnabled());

    w->PDFqmb()->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Erika"));
    const QByteArray before = readBytes(pdf);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);

    EXPECT_NE(readBytes(pdf), before) << "saved in place";
    EXPECT_EQ(picker.requests().size(), 1) << "only the open asked for a file";
    EXPECT_FALSE(w->PDFqmb()->docModified());
    EXPECT_EQ(w->RecentFilePaths().value(0), pdf);

    // The file holds the entry: opened again, it shows it.
    RealBoxes boxes(picker);
    clickForm(*w, 101);
    EXPECT_TRUE(boxes.titles.isEmpty()) << "a saved PDF closes without the question";
    QString again = pdf;
    ASSERT_TRUE(w->LoadForm(again, false));
    EXPECT_EQ(w->PDFqmb()->docGetFieldValueStr(QStringLiteral("Vorname")), QStringLiteral("Erika"));
}

TEST_F(DocumentCommandsTest, AnOwnPdfSavedUnderANewNameIsThatFileFromThenOn)
{
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    const QString pdf = ownPdf();
    QString p = pdf;
    ASSERT_TRUE(w->LoadForm(p, false));
    const QByteArray original = readBytes(pdf);
    const QString copy = path(QStringLiteral("Kopien/kopie.pdf"));
    QDir().mkpath(QFileInfo(copy).absolutePath());
    picker.choose(copy);
    w->PDFqmb()->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Erika"));

    w->mDatei_Click();
    ASSERT_TRUE(w->menuAction(QStringLiteral("msSaveDocAs"))->isEnabled());
    w->menuAction(QStringLiteral("msSaveDocAs"))->trigger();

    ASSERT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(w->CurrentDocFile(), copy);
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("kopie"))) << w->windowTitle().toStdString();
    // The next save goes to the copy; the original stays as it was.
    w->PDFqmb()->docSetFieldValue(QStringLiteral("Nachname"), QStringLiteral("Muster"));
    const QByteArray firstCopy = readBytes(copy);
    w->menuAction(QStringLiteral("msSaveDoc"))->trigger();
    EXPECT_NE(readBytes(copy), firstCopy);
    EXPECT_EQ(readBytes(pdf), original);
}

// One form of title whichever way the form came: from the list, saved under
// a new name, opened with "Öffnen".
TEST_F(DocumentCommandsTest, TheTitleHasOneFormHoweverTheFormCame)
{
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    ProgramName = QStringLiteral("Ferrovant");
    clickForm(*w, 101);
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ferrovant [101] - Formular Nr 101 - Verlag Eins"));

    const QString copy = path(QStringLiteral("Ablage/meins.fvf"));
    QDir().mkpath(QFileInfo(copy).absolutePath());
    picker.choose(copy);
    w->mDatei_Click();
    ASSERT_TRUE(w->menuAction(QStringLiteral("msSaveDocAs"))->isEnabled());
    w->menuAction(QStringLiteral("msSaveDocAs"))->trigger();
    ASSERT_TRUE(QFileInfo::exists(copy));
    const QString saved = w->windowTitle();
    EXPECT_EQ(saved, QStringLiteral("Ferrovant [meins] - Formular Nr 101 - Verlag Eins"));

    w->msCloseDoc_Click();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ferrovant"));
    picker.choose(copy);
    w->menuAction(QStringLiteral("msOpenDoc"))->trigger();
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    EXPECT_EQ(w->windowTitle(), saved);
}

TEST_F(DocumentCommandsTest, TheManualShownInTheViewerIsNotSaved)
{
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    const QString manual = DataPath + QStringLiteral("/1.pdf");
    ASSERT_TRUE(TestForms::write(TestForms::OnePage, manual));
    w->versionsController().mHandbuch_Click();
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    w->mDatei_Click();
    for (const char* member : {"msSaveDoc", "msSaveDocAs"})
        EXPECT_FALSE(w->menuAction(QString::fromLatin1(member))->isEnabled()) << member;
}

// --- switching forms ----------------------------------------------------------------------------

struct SwitchCase {
    const char* name;
    /// The button pressed in the save question.
    const char* answer;
    bool switched;
};

class SwitchingForms : public DocumentCommandsTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchingForms, TheSaveQuestionIsAskedOnceAndAbbrechenKeepsTheForm)
{
    const SwitchCase& c = GetParam();
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    clickForm(*w, 101);
    const qint32 row101 = w->FormsListIndex();
    w->PDFqmb()->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Erika"));
    RealBoxes boxes(picker);
    boxes.press(QString::fromUtf8(c.answer));

    clickForm(*w, 103);

    EXPECT_EQ(boxes.titles, QStringList {kChangedTitle});
    EXPECT_EQ(w->CurrentFormID(), c.switched ? 103 : 101);
    EXPECT_EQ(w->FormsListIndex(), c.switched ? rowOf(*w, 103) : row101);
    EXPECT_EQ(w->QMB_FormsCounter1()->FormID(), c.switched ? 103 : 101);
    EXPECT_TRUE(w->lstForms()->isEnabled());
    if (!c.switched) {
        EXPECT_EQ(w->PDFqmb()->docGetFieldValueStr(QStringLiteral("Vorname")), QStringLiteral("Erika"));
        EXPECT_TRUE(w->PDFqmb()->docModified());
        EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("Nr 101"))) << w->windowTitle().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, SwitchingForms,
                         ::testing::Values(SwitchCase {"Abbrechen", "Abbrechen", false},
                                           SwitchCase {"Nein", "Nein", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentCommandsTest, ACancelledSaveInTheQuestionKeepsTheForm)
{
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    clickForm(*w, 101);
    w->PDFqmb()->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Erika"));
    RealBoxes boxes(picker);
    boxes.press(QStringLiteral("Ja"));
    picker.cancel();

    clickForm(*w, 103);

    EXPECT_EQ(boxes.titles, QStringList {kChangedTitle});
    EXPECT_EQ(picker.requests().size(), 1);
    EXPECT_EQ(w->CurrentFormID(), 101);
    EXPECT_TRUE(w->PDFqmb()->docModified());
}

// --- a template saved before a switch -------------------------------------------------------

TEST_F(DocumentCommandsTest, ATemplateSavedLeavesTheFormUnsavedSoSwitchingAsks)
{
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    clickForm(*w, 101);
    w->PDFqmb()->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Erika"));
    const QString shown = w->PDFqmb()->docLastFileName();
    const FormFileHeader header = w->CurrentFormHeader();
    inRealLoop([](QDialog& d) {
        auto& t = dynamic_cast<frmTemplate&>(d);
        t.cmbBezeichnung->setEditText(QStringLiteral("Meine"));
        t.cmdSave->click();
    });
    RealBoxes boxes(picker);

    w->versionsController().mSaveDataAsTemplate_Click();

    ASSERT_TRUE(QFileInfo::exists(TemplateFolder::fileOf(QStringLiteral("Meine"))));
    EXPECT_TRUE(boxes.titles.isEmpty());
    EXPECT_TRUE(w->PDFqmb()->docModified()) << "the template is a copy: the form itself is not saved";
    EXPECT_EQ(w->PDFqmb()->docLastFileName(), shown);
    EXPECT_EQ(w->CurrentFormHeader().Version, header.Version);

    boxes.press(QStringLiteral("Abbrechen"));
    clickForm(*w, 103);
    EXPECT_EQ(boxes.titles, QStringList {kChangedTitle});
    EXPECT_EQ(w->CurrentFormID(), 101);
}

// A template that cannot be written says where and why; the form itself
// stays as unsaved as it was (the template is a copy of its entries).
TEST_F(DocumentCommandsTest, ATemplateTheFolderRefusesNamesTheFileAndTheCause)
{
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    clickForm(*w, 101);
    w->PDFqmb()->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Erika"));
    const QString templateFile = TemplateFolder::fileOf(QStringLiteral("Meine"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(templateFile).absolutePath()));
    inRealLoop([](QDialog& d) {
        auto& t = dynamic_cast<frmTemplate&>(d);
        t.cmbBezeichnung->setEditText(QStringLiteral("Meine"));
        t.cmdSave->click();
    });
    RealBoxes boxes(picker);
    {
        const platform::ScopedWriteFailure readOnly(0, platform::ScopedWriteFailure::Mode::RefuseOpen,
                                                    QFileInfo(templateFile).absolutePath());
        w->versionsController().mSaveDataAsTemplate_Click();
    }

    EXPECT_FALSE(QFileInfo::exists(templateFile));
    ASSERT_EQ(boxes.titles, QStringList {QStringLiteral("Fehler beim Speichern")}) << boxes.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.texts.first().contains(QDir::toNativeSeparators(templateFile))) << boxes.texts.first().toStdString();
    EXPECT_TRUE(boxes.texts.first().contains(QStringLiteral("schreibgeschützt"))) << boxes.texts.first().toStdString();
    EXPECT_TRUE(w->PDFqmb()->docModified());
}

// --- a save that does not happen ---------------------------------------------------------------

// A save the user asked for either writes the user's file whole or says, in
// a box naming the file and the cause, that it did not: the entry stays
// unsaved, so the next switch asks again, and neither the title nor the
// recent files speak of a save. The form-file save once cleared the mark
// after its first step (the PDF in the temp folder): the failed write of the
// user's file then said nothing, and the next click on another form dropped
// the entry without the question.
enum class SaveWay { SaveAs,
                     CtrlS,
                     SwitchQuestion };
enum class SaveFault { ReadOnlyFolder,
                       TempFolderFull,
                       FolderGone };

struct SaveFailureCase {
    const char* name;
    SaveWay way;
    SaveFault fault;
    /// What the box says of the cause.
    const char* cause;
};

const SaveFailureCase kSaveFailureCases[] = {
    {"SaveAsIntoReadOnlyFolder", SaveWay::SaveAs, SaveFault::ReadOnlyFolder, "schreibgeschützt"},
    {"SaveAsWithTempFolderFull", SaveWay::SaveAs, SaveFault::TempFolderFull, "Ordner für temporäre Dateien"},
    {"CtrlSInFolderMadeReadOnly", SaveWay::CtrlS, SaveFault::ReadOnlyFolder, "schreibgeschützt"},
    {"CtrlSWithTempFolderFull", SaveWay::CtrlS, SaveFault::TempFolderFull, "Ordner für temporäre Dateien"},
    {"CtrlSInFolderGone", SaveWay::CtrlS, SaveFault::FolderGone, "nicht (mehr) vorhanden"},
    {"SwitchQuestionIntoReadOnlyFolder", SaveWay::SwitchQuestion, SaveFault::ReadOnlyFolder, "schreibgeschützt"},
};

class SaveThatFails : public DocumentCommandsTest, public ::testing::WithParamInterface<SaveFailureCase> {};

TEST_P(SaveThatFails, TheBoxNamesFileAndCauseAndTheEntryStaysUnsaved)
{
    const SaveFailureCase& c = GetParam();
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    clickForm(*w, 101);
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    const QString folder = path(QStringLiteral("Ablage"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/meins.fvf");
    if (c.way == SaveWay::CtrlS) {
        // The user's own form file, saved once while the folder still took it.
        picker.choose(target);
        w->mDatei_Click();
        w->menuAction(QStringLiteral("msSaveDocAs"))->trigger();
        ASSERT_EQ(w->CurrentDocFile(), target);
    }
    const QString title = w->windowTitle();
    const QStringList recent = w->RecentFilePaths();
    w->PDFqmb()->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Kontrolle"));

    std::optional<platform::ScopedWriteFailure> fault;
    switch (c.fault) {
    case SaveFault::ReadOnlyFolder:
        fault.emplace(0, platform::ScopedWriteFailure::Mode::RefuseOpen, folder);
        break;
    case SaveFault::TempFolderFull:
        fault.emplace(512, platform::ScopedWriteFailure::Mode::DiskFull, platform::Folders::tempFolder());
        break;
    case SaveFault::FolderGone:
        ASSERT_TRUE(QDir(folder).removeRecursively());
        break;
    }
    const QByteArray before = QFileInfo::exists(target) ? readBytes(target) : QByteArray();
    RealBoxes boxes(picker);
    switch (c.way) {
    case SaveWay::SaveAs:
        picker.choose(target);
        w->mDatei_Click();
        w->menuAction(QStringLiteral("msSaveDocAs"))->trigger();
        break;
    case SaveWay::CtrlS:
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        break;
    case SaveWay::SwitchQuestion:
        boxes.press(QStringLiteral("Ja"));
        picker.choose(target);
        clickForm(*w, 103);
        break;
    }
    fault.reset();

    const QStringList expectedTitles = c.way == SaveWay::SwitchQuestion
        ? QStringList {kChangedTitle, QStringLiteral("Nicht gespeichert")}
        : QStringList {QStringLiteral("Nicht gespeichert")};
    ASSERT_EQ(boxes.titles, expectedTitles) << boxes.texts.join(QLatin1Char('|')).toStdString();
    const QString box = boxes.texts.last();
    EXPECT_TRUE(box.contains(QDir::toNativeSeparators(target))) << box.toStdString();
    EXPECT_TRUE(box.contains(QString::fromUtf8(c.cause))) << box.toStdString();
    EXPECT_EQ(QFileInfo::exists(target) ? readBytes(target) : QByteArray(), before) << "the user's file as it was";
    EXPECT_TRUE(w->PDFqmb()->docModified()) << "nothing was saved";
    EXPECT_EQ(w->CurrentFormID(), 101);
    EXPECT_EQ(w->windowTitle(), title);
    EXPECT_EQ(w->RecentFilePaths(), recent);

    // The next switch asks: the entry is not given up without the question.
    boxes.press(QStringLiteral("Abbrechen"));
    clickForm(*w, 103);
    EXPECT_EQ(boxes.titles.last(), kChangedTitle);
    EXPECT_EQ(w->CurrentFormID(), 101);
    EXPECT_EQ(w->PDFqmb()->docGetFieldValueStr(QStringLiteral("Vorname")), QStringLiteral("Kontrolle"));
}

INSTANTIATE_TEST_SUITE_P(Ways, SaveThatFails, ::testing::ValuesIn(kSaveFailureCases), CaseName {});

// --- where the file dialogs start and what they propose -------------------------------------

TEST_F(DocumentCommandsTest, OpenStartsInTheOwnFormsFolderThenWhereTheUserWasLast)
{
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    const QString pdf = ownPdf();
    picker.choose(pdf);
    w->msOpenDoc_Click();
    picker.cancel();
    w->msOpenDoc_Click();

    ASSERT_EQ(picker.requests().size(), 2);
    EXPECT_EQ(QFileInfo(picker.requests().at(0).folder).canonicalFilePath(),
              QFileInfo(formsFolder() + QStringLiteral("/EigeneFormulare")).canonicalFilePath());
    EXPECT_EQ(picker.requests().at(1).folder, QFileInfo(pdf).absolutePath());
}

struct ProposalCase {
    const char* name;
    enum { StockFormSaveAs,
           OwnPdfSaveAs,
           StockFormPdfOutput,
           OwnPdfOutput } what;
    const char* proposed;
};

class Proposals : public DocumentCommandsTest, public ::testing::WithParamInterface<ProposalCase> {};

TEST_P(Proposals, SaveDialogsProposeTheFormsOwnNameInTheFolderUsedLast)
{
    const ProposalCase& c = GetParam();
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    const bool ownPdfShown = c.what == ProposalCase::OwnPdfSaveAs || c.what == ProposalCase::OwnPdfOutput;
    const QString pdf = ownPdf();
    if (ownPdfShown) {
        picker.choose(pdf);
        w->msOpenDoc_Click();
    } else {
        clickForm(*w, 101);
    }
    const qsizetype asked = picker.requests().size();
    picker.cancel();
    if (c.what == ProposalCase::StockFormSaveAs || c.what == ProposalCase::OwnPdfSaveAs) {
        w->msSaveDocAs_Click();
    } else {
        modal.then([](QDialog& d) {
            d.findChild<QPushButton*>(QStringLiteral("cmdSavePDF"))->click();
            d.findChild<QPushButton*>(QStringLiteral("cmdAbort"))->click();
            return int(QDialog::Rejected);
        });
        // The output's window is shown directly: the form has no copies here.
        frmPDFMaker maker(w);
        maker.setPaid(false);
        platform::execModal(maker);
    }

    ASSERT_EQ(picker.requests().size(), asked + 1);
    const platform::FilePickRequest& request = picker.requests().last();
    EXPECT_EQ(request.fileName, QString::fromUtf8(c.proposed));
    // The folder used last: the own PDF's; never the forms folder, whose
    // files the program does not overwrite.
    EXPECT_EQ(request.folder, ownPdfShown ? QFileInfo(pdf).absolutePath() : QString());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, Proposals,
                         ::testing::Values(ProposalCase {"StockFormSaveAs", ProposalCase::StockFormSaveAs, "Nr 101.fvf"},
                                           ProposalCase {"OwnPdfSaveAs", ProposalCase::OwnPdfSaveAs, "eigen.pdf"},
                                           ProposalCase {"StockFormPdfOutput", ProposalCase::StockFormPdfOutput,
                                                         "Nr 101.pdf"},
                                           ProposalCase {"OwnPdfOutput", ProposalCase::OwnPdfOutput, "eigen.pdf"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace fvtest::document_commands_test
