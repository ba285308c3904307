/*
 * Drives the load-template window against a real form engine, with the main window's roles played
 * by TestWindow. TemplateLoad registers that window for each test, sets the issuer number to 12
 * and creates the templates folder. installForm writes a form file and records it in LocalForms,
 * which the forms list reads. saveTemplate writes a header collection, lets the engine save a
 * template from it, and appends the open form's data as the last part. The tests then open
 * frmTemplateLoad and check what it lists, what it loads, and which files it changes, keeps or
 * deletes.
 */
#include "QMBPdfFixture.h"

#include "datastore/clsDataCollection.h"
#include "datastore/modFileOperations.h"
#include "pdfengine/FormEngineRole.h"
#include "pdfengine/TemplateFolder.h"
#include "pdfengine/frmTemplateLoad.h"
#include "support/CasePrinter.h"
#include "support/PlantedEntries.h"
#include "support/RoleDefaults.h"
#include "support/ScriptedSeams.h"
#include "viewer/JsBridge.h"
#include "viewer/JsField.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace template_load_test {

namespace {

// The main window as the load-template window sees it: the forms list shows
// every local form, LoadForm opens through the engine under test.
class TestWindow : public fvtest::CurrentFormDefaults,
                   public fvtest::FormEngineDefaults,
                   public fvtest::WindowFrameDefaults,
                   public fvtest::FormsListDefaults {
public:
    // Holds the engine by reference, so the engine from EngineTest must outlive this window; the
    // fixture's TearDown destroys the window first.
    explicit TestWindow(QMBPdf& engine) : m_engine(engine) {}
    QMBPdf* PDFqmb() override { return &m_engine; }
    // Records each path before opening it, so a test can see which form file a template load asked
    // for, as the older-version test does with loaded.last().
    bool LoadForm(QString& path, bool invisible) override
    {
        loaded << path;
        // The fixed arguments are passed as they stand; only the path and the caller's invisible
        // flag vary.
        return m_engine.docOpen(path, 7, 2, QString(), false, false, invisible, true);
    }
    // Each row's id is the entry's index in LocalForms, so row i and LocalForms.at(i) name the
    // same form; installForm keeps at most one entry per form id.
    QList<FormsListRow> FormsListRows() const override
    {
        QList<FormsListRow> rows;
        for (int i = 0; i < LocalForms.size(); ++i)
            rows.append({LocalForms.at(i).Header.FormName, qint32(i), LocalForms.at(i).FilePath});
        return rows;
    }
    // The window under test reads and writes the caption through this pair; tests compare it with
    // "Ferrovant - [Vorlage <name>]" after a good load and with the starting value after a refused
    // one.
    QString Caption() const override { return caption; }
    void Caption(const QString& c) override { caption = c; }

    QStringList loaded;
    // Starting caption; tests that expect a failed or empty load to leave the caption alone
    // compare against exactly this text.
    QString caption = QStringLiteral("Ferrovant");

private:
    // Engine owned by EngineTest, not by this window.
    QMBPdf& m_engine;
};
using TestWindowRoles
    = MainWindow::ScopedRoles<MainWindow::CurrentForm, MainWindow::FormEngine, MainWindow::WindowFrame, MainWindow::FormsList>;

// Fixture for the load-template tests: a registered main window, a scripted prompt that answers
// and records message boxes, and helpers that install forms and save templates.
class TemplateLoad : public fvtest::EngineTest {
protected:
    // Order matters: the engine exists only after EngineTest::SetUp, the window needs it, and the
    // roles need the window. Issuer 12 matches the publisher most tests pass to saveTemplate, so
    // their templates are listed.
    void SetUp() override
    {
        EngineTest::SetUp();
        window = std::make_unique<TestWindow>(*engine);
        registered = std::make_unique<TestWindowRoles>(window.get());
        IssuerNumber = 12;
        QDir().mkpath(TemplateFolder::path());
    }
    // Teardown runs in reverse: the roles are unregistered before the window they point to is
    // destroyed, and the global form list and issuer number go back to their empty values so no
    // test sees another's forms.
    void TearDown() override
    {
        registered.reset();
        window.reset();
        LocalForms.clear();
        IssuerNumber = -1;
        EngineTest::TearDown();
    }

    /// The local form of version `version` (own form file in the forms folder).
    QString installForm(qint32 version, qint32 formId = 4711)
    {
        // Starts from a downloaded header for the id and overrides the version, name and change
        // notes, which the load window later shows as the form's notes.
        FormFileHeader h = downloadedHeader(formId);
        h.Version = qint16(version);
        h.FormName = QStringLiteral("Formular %1").arg(formId);
        h.ChangeNotes = QStringLiteral("Hinweise zu %1").arg(formId);
        // The file is named after the form id, so installing a second version of the same form
        // overwrites the first file in place.
        const QString file = writeFormFile(formsFolder() + QStringLiteral("/%1.fvf").arg(formId), h, fvtest::TestForms::OnePage);
        // Drops any earlier entry for the same id first; installing version 4 after version 3
        // therefore leaves one entry, and the load window compares templates against version 4.
        LocalForms.removeIf([formId](const LocalFormEntry& e) { return e.Header.FormId == formId; });
        LocalForms.append({h, file});
        return file;
    }

    /// Saves the open form's data as the template `name` of three parts, as the
    /// main window's command does.
    QString saveTemplate(const QString& name, qint32 formId, qint32 version, qint32 publisher)
    {
        // Header keys as the windows read them: "0" form id, "1" name, "2" description, "3" note,
        // "4" author, "5" creation time, "6" form version.
        clsDataCollection header;
        header.Add(formId, QStringLiteral("0"));
        header.Add(name, QStringLiteral("1"));
        header.Add(QStringLiteral("Beschreibung ") + name, QStringLiteral("2"));
        // An empty note.
        header.Add(QString(), QStringLiteral("3"));
        header.Add(QStringLiteral("Eva"), QStringLiteral("4"));
        header.Add(QDateTime(QDate(2026, 3, 4), QTime(5, 6)), QStringLiteral("5"));
        header.Add(version, QStringLiteral("6"));
        const QString headerFile = path(QStringLiteral("work/header-") + name);
        QDir().mkpath(path(QStringLiteral("work")));
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only compile in functions
        // returning void and this helper returns the file name.
        EXPECT_EQ(header.Save(headerFile), 0);
        const QString file = TemplateFolder::fileOf(name);
        // The engine writes the template's first parts from the header file, tagged with form id,
        // version and publisher; the publisher is what the issuer filter compares.
        EXPECT_TRUE(engine->DocTemplateSave(file, headerFile, formId, version, publisher));
        const QString form = path(QStringLiteral("work/form-") + name + QStringLiteral(".fvf"));
        // The open document's field values go to a separate work file first.
        EXPECT_TRUE(engine->docSave(form));
        // Appended with an empty tag as the final part, which gives the three parts the
        // older-version test counts after adaptation.
        EXPECT_EQ(FVF().FilesCombineSerial(form, file, QString()), 0);
        return file;
    }

    // Sets the field through the script bridge, as a form script would; name() reads the value
    // back through the engine.
    void setName(const QString& value) { engine->AcroJSO->field(QStringLiteral("Vorname"))->set(QStringLiteral("value"), value); }
    QString name() { return engine->docGetFieldValueStr(QStringLiteral("Vorname")); }

    static QStringList texts(const QComboBox& box)
    {
        QStringList t;
        for (int i = 0; i < box.count(); ++i)
            t << box.itemText(i);
        return t;
    }

    // Destroyed in TearDown after the roles that point to it.
    std::unique_ptr<TestWindow> window;
    // Registration of the window's roles; kept alive for the whole test and reset first in
    // TearDown.
    std::unique_ptr<TestWindowRoles> registered;
    // Answers message boxes with scripted values and records each one shown, so tests can check
    // texts, titles and counts.
    fvtest::ScriptedPrompt prompt;
};

TEST_F(TemplateLoad, ATemplateOfTheCurrentVersionOpensDirectlyAndStaysAsItIs)
{
    ASSERT_TRUE(engine->docOpen(installForm(3)));
    setName(QStringLiteral("Erika"));
    const QString file = saveTemplate(QStringLiteral("Muster"), 4711, 3, 12);
    const QByteArray before = readFile(file);
    // Changing the value after saving proves that "Erika" after the load came from the template
    // and not from the still-open form.
    setName(QStringLiteral("anders"));

    frmTemplateLoad load;
    // The window finds the template, since its form id has a local form and its publisher 12
    // equals the issuer.
    ASSERT_TRUE(load.TemplatesFound());
    EXPECT_EQ(texts(*load.cmbFormType), QStringList{QStringLiteral("Formular 4711")});
    EXPECT_EQ(load.txBeschreibung->text(), QStringLiteral("Beschreibung Muster"));
    EXPECT_EQ(load.lblDate->text(), QStringLiteral("Vorlage erzeugt am 04.03.2026 05:06 h"));
    EXPECT_EQ(load.lblVersionsHinweis->text(),
              QStringLiteral("Die Vorlage entspricht der zur Zeit auf dem Client verfügbaren Originalversion."));
    EXPECT_EQ(load.lblFormInfo->text(), QStringLiteral("Hinweise zu 4711"));
    load.LoadClicked();
    EXPECT_EQ(name(), QStringLiteral("Erika"));
    // An empty last file name shows that the loaded data is not tied to a file the next save would
    // overwrite.
    EXPECT_TRUE(engine->docLastFileName().isEmpty());
    EXPECT_EQ(window->caption, QStringLiteral("Ferrovant - [Vorlage Muster]"));
    // A template of the current version is loaded without being rewritten: its bytes are the same
    // as before the load.
    EXPECT_EQ(readFile(file), before);
}

TEST_F(TemplateLoad, ATemplateOfAnOlderVersionIsAdaptedToTheLocalForm)
{
    ASSERT_TRUE(engine->docOpen(installForm(3)));
    setName(QStringLiteral("Erika"));
    // Saved at version 3, then version 4 is installed and opened, so the template is one version
    // behind the local form.
    const QString file = saveTemplate(QStringLiteral("Alt"), 4711, 3, 12);
    const QString v4 = installForm(4);
    ASSERT_TRUE(engine->docOpen(v4, 0, 0, QString(), false, false, false, true));
    // Empties the field so the check after the load shows the template's value was carried over
    // into the new version.
    setName(QString());

    frmTemplateLoad load;
    ASSERT_TRUE(load.TemplatesFound());
    EXPECT_EQ(load.lblVersionsHinweis->text(),
              QStringLiteral("Die Vorlage wird bei Verwendung automatisch an die aktuelle Version angepasst."));
    load.LoadClicked();
    // The load opened the local version-4 file through LoadForm and then filled in the template's
    // data.
    EXPECT_EQ(window->loaded.last(), v4);
    EXPECT_EQ(name(), QStringLiteral("Erika"));
    // The template file was rewritten in place: its tag now carries version 4 with the same form
    // id and publisher, and it still has three parts.
    EXPECT_EQ(FVF().FilesInSerialGetHeader(file), QStringLiteral("Template001|4711|4|12"));
    EXPECT_EQ(FVF().FilesInSerialCount(file), 3);
    clsDataCollection header;
    const QString part1 = path(QStringLiteral("work/part1"));
    // Part 1 holds the header collection; reading it shows that key "6" was raised to 4 while the
    // name in key "1" was kept.
    ASSERT_EQ(FVF().FileExtractSerial(file, 1, part1), 0);
    header.Load(part1);
    EXPECT_EQ(header.Item(QStringLiteral("6"), true).toInt(), 4);
    EXPECT_EQ(header.Item(QStringLiteral("1"), true).toString(), QStringLiteral("Alt"));
    EXPECT_EQ(window->caption, QStringLiteral("Ferrovant - [Vorlage Alt]"));
    EXPECT_TRUE(engine->DocVisible());
}

TEST_F(TemplateLoad, DamagedTemplateDataChangesNoFileAndLeavesTheCaption)
{
    ASSERT_TRUE(engine->docOpen(installForm(3)));
    setName(QStringLiteral("Erika"));
    // A template of an older version whose data part does not decrypt.
    clsDataCollection header;
    header.Add(4711, QStringLiteral("0"));
    header.Add(QStringLiteral("Kaputt"), QStringLiteral("1"));
    // Version 2 is older than the installed version 3, so the load takes the adapting path and
    // reaches the undecryptable data.
    header.Add(2, QStringLiteral("6"));
    const QString headerFile = path(QStringLiteral("work/h"));
    QDir().mkpath(path(QStringLiteral("work")));
    ASSERT_EQ(header.Save(headerFile), 0);
    // Thirteen 'x' bytes as the data part, which the existing comment above says does not decrypt.
    const QString data = writeFile(QStringLiteral("work/d"), QByteArray(13, 'x'));
    const QString file = TemplateFolder::fileOf(QStringLiteral("Kaputt"));
    ASSERT_EQ(FVF().FilesCombineSerial(headerFile, file, QStringLiteral("Template001|4711|2|12")), 0);
    ASSERT_EQ(FVF().FilesCombineSerial(data, file, QString()), 0);
    const QByteArray before = readFile(file);

    frmTemplateLoad load;
    load.LoadClicked();
    // A failed adaptation leaves the file byte for byte as it was, shows the damage message, and
    // keeps the caption.
    EXPECT_EQ(readFile(file), before);
    ASSERT_FALSE(prompt.shown().isEmpty());
    EXPECT_EQ(prompt.shown().last().text, QStringLiteral("Die Daten der Vorlage sind beschädigt und wurden nicht übernommen."));
    EXPECT_EQ(window->caption, QStringLiteral("Ferrovant"));
    EXPECT_TRUE(engine->DocVisible());
}

TEST_F(TemplateLoad, ATwoPartTemplateWithoutABridgeIsNoValidTemplate)
{
    installForm(3);
    // Creates the work folder and file; header.Save then overwrites it with the collection.
    const QString headerFile = writeFile(QStringLiteral("work/h"), QByteArray());
    clsDataCollection header;
    header.Add(4711, QStringLiteral("0"));
    header.Add(3, QStringLiteral("6"));
    ASSERT_EQ(header.Save(headerFile), 0);
    const QString file = TemplateFolder::fileOf(QStringLiteral("Zwei"));
    // Both parts are the same header collection, so the template has no data part to load.
    ASSERT_EQ(FVF().FilesCombineSerial(headerFile, file, QStringLiteral("Template001|4711|3|12")), 0);
    ASSERT_EQ(FVF().FilesCombineSerial(headerFile, file, QString()), 0);
    // No document open: the engine cannot modify fields.
    frmTemplateLoad load;
    ASSERT_TRUE(load.TemplatesFound());
    load.LoadClicked();
    // The window refuses the file with the invalid-template message and title, and the caption
    // stays unchanged.
    ASSERT_FALSE(prompt.shown().isEmpty());
    EXPECT_EQ(prompt.shown().last().text, QStringLiteral("Dies ist keine gültige Vorlage"));
    EXPECT_EQ(prompt.shown().last().title, QStringLiteral("Ungültige Vorlage"));
    EXPECT_EQ(window->caption, QStringLiteral("Ferrovant"));
}

// One issuer-filter case: the issuer number set for the session, the publisher written into the
// template's tag, and whether the window lists the template.
struct IssuerCase {
    qint32 issuer;
    qint32 publisher;
    bool listed;
};

// Runs the issuer cases on the TemplateLoad fixture.
class TemplateLoadIssuer : public TemplateLoad, public ::testing::WithParamInterface<IssuerCase> {};

TEST_P(TemplateLoadIssuer, ListsTheTemplatesOfTheIssuerOnly)
{
    ASSERT_TRUE(engine->docOpen(installForm(3)));
    // Overrides the fixture's issuer 12 before the template is saved and the window is opened.
    IssuerNumber = GetParam().issuer;
    saveTemplate(QStringLiteral("T"), 4711, 3, GetParam().publisher);
    frmTemplateLoad load;
    EXPECT_EQ(load.TemplatesFound(), GetParam().listed);
    // An empty list shows exactly one box, with the no-templates text and title.
    if (!GetParam().listed) {
        ASSERT_EQ(prompt.shown().size(), 1);
        EXPECT_EQ(prompt.shown().first().text, QStringLiteral("Keine Vorlagen vorhanden"));
        EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Keine Vorlagen"));
    }
}

// From the table: issuer 12 lists only publisher 12 (13 and -12 are not listed), issuer 0 lists
// publisher -12 but not 12, and issuer -1 lists publisher -5.
INSTANTIATE_TEST_SUITE_P(Cases, TemplateLoadIssuer,
                         ::testing::Values(IssuerCase{0, -12, true}, IssuerCase{0, 12, false}, IssuerCase{12, 12, true},
                                           IssuerCase{12, -12, false}, IssuerCase{12, 13, false}, IssuerCase{-1, -5, true}),
    [](const auto& info) { return fvtest::nameFrom(info, "issuer", info.param.issuer, "publisher", info.param.publisher); });

TEST_F(TemplateLoad, TemplatesOfFormsWithoutALocalFileAreNotListed)
{
    // Only form 4712 is installed and opened, while the template is saved under id 4711, so its
    // form has no local file and the window lists nothing.
    ASSERT_TRUE(engine->docOpen(installForm(3, 4712)));
    saveTemplate(QStringLiteral("T"), 4711, 3, 12);
    frmTemplateLoad load;
    EXPECT_FALSE(load.TemplatesFound());
}

TEST_F(TemplateLoad, DeletingTheLastTemplateOfAFormRemovesTheForm)
{
    ASSERT_TRUE(engine->docOpen(installForm(3)));
    const QString file = saveTemplate(QStringLiteral("Einzig"), 4711, 3, 12);
    frmTemplateLoad load;
    ASSERT_EQ(load.lstTemplates->count(), 1);
    // The first answer, No, keeps the file; the second, Yes, deletes it after the confirmation
    // that names the template.
    prompt.answer(platform::vbNo);
    load.KillClicked();
    EXPECT_TRUE(QFile::exists(file));
    prompt.answer(platform::vbYes);
    load.KillClicked();
    EXPECT_EQ(prompt.shown().last().text, QStringLiteral("Sind Sie sicher, dass Sie die Vorlage \"Einzig\" löschen möchten?"));
    EXPECT_FALSE(QFile::exists(file));
    // Deleting the form's only template also removes the form from the form-type box.
    EXPECT_EQ(load.cmbFormType->count(), 0);
    // With no row left, load and delete do nothing.
    const int shown = prompt.shown().size();
    load.KillClicked();
    load.LoadClicked();
    EXPECT_EQ(prompt.shown().size(), shown);
    EXPECT_EQ(window->caption, QStringLiteral("Ferrovant"));
}

// Any member of the data folder's group can write into the templates folder.
TEST_F(TemplateLoad, LinkInTheTemplatesFolderIsNoTemplate)
{
    ASSERT_TRUE(engine->docOpen(installForm(3)));
    const QString own = saveTemplate(QStringLiteral("Eigen"), 4711, 3, 12);
    const QString outside = path(QStringLiteral("fremd/Fremd.fvt"));
    QDir().mkpath(path(QStringLiteral("fremd")));
    // The link's target is a copy of a valid template, so the link is excluded for being a link
    // and not for its content.
    ASSERT_TRUE(QFile::copy(own, outside));
    ASSERT_TRUE(fvtest::plant(fvtest::Planted::LinkToVictim, TemplateFolder::fileOf(QStringLiteral("Fremd")), outside,
                              QString()));
    // Only the regular file is listed; the link planted under the name Fremd.fvt is left out.
    EXPECT_EQ(TemplateFolder::templates(), QStringList {own});
}

// Runs the delete test once for each kind of entry that can be planted where a listed template
// file was.
class TemplateKillOverPlanted : public TemplateLoad, public ::testing::WithParamInterface<fvtest::Planted> {};

TEST_P(TemplateKillOverPlanted, EntryPutInTheTemplatesPlaceStaysAndTheDeleteFails)
{
    ASSERT_TRUE(engine->docOpen(installForm(3)));
    const QString file = saveTemplate(QStringLiteral("Einzig"), 4711, 3, 12);
    frmTemplateLoad load;
    ASSERT_EQ(load.lstTemplates->count(), 1);
    // The row is selected before the file is replaced, so the window still believes it is deleting
    // the template it listed.
    load.lstTemplates->setCurrentRow(0);
    const fvtest::Victim victim = fvtest::Victim::make(path(QStringLiteral("fremd/vorlage.fvt")));
    // Replaces the template file with the entry of the case's kind; victim.path is the file a link
    // may point to.
    ASSERT_TRUE(fvtest::plant(GetParam(), file, victim.path, path(QStringLiteral("fremd/neu"))));
    // lstat describes the entry itself and does not follow a link, so the inode identifies the
    // planted entry and not its target.
    struct stat before {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &before), 0);
    prompt.answer(platform::vbYes);
    load.KillClicked();
    // The delete is reported as failed, naming the template.
    EXPECT_EQ(prompt.shown().last().text, QStringLiteral("Die Vorlage \"Einzig\" konnte nicht gelöscht werden."));
    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &after), 0) << "the planted entry was removed";
    // The same inode afterwards shows the planted entry was neither removed nor replaced.
    EXPECT_EQ(after.st_ino, before.st_ino);
    // The file a link points to is unchanged, and the list keeps its row.
    EXPECT_EQ(victim.changes(), "");
    EXPECT_EQ(load.lstTemplates->count(), 1);
}

// Three planted kinds: a link to an existing file, a link to nothing, and a named pipe.
INSTANTIATE_TEST_SUITE_P(Planted, TemplateKillOverPlanted,
                         ::testing::Values(fvtest::Planted::LinkToVictim, fvtest::Planted::DanglingLink,
                                           fvtest::Planted::Pipe),
                         [](const auto& info) { return std::string(fvtest::plantedName(info.param)); });

} // namespace

} // namespace template_load_test
