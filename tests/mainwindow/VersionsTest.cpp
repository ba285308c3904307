// Form versions, templates, the information page and the manual of the main window.

#include "MainWindowFixture.h"
#include "RecordingPage.h"

#include "datastore/StoreTables.h"
#include "pdfengine/TemplateFolder.h"
#include "pdfengine/frmTemplate.h"
#include "platform/AtomicFile.h"
#include "platform/SafeFile.h"
#include "server/UrlEncoding.h"
#include "support/PlantedEntries.h"
#include "support/ScopedFolderWatch.h"
#include "support/ScopedWriteFailure.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <poppler-qt6.h>

#include <memory>
#include <optional>

namespace versions_test {

using namespace fvtest;

namespace {

// Every form-data file the main window's engine writes is damaged as soon as it is written.
void damageWrittenData(mdfMain* w)
{
    // Each time the engine reports that it finished writing a form-data file, that file is
    // truncated and overwritten with a few bytes that are not form data, so any later read of it
    // fails. Passing w as the context object ends the connection when the window is destroyed.
    QObject::connect(w->PDFqmb(), &QMBPdf::AcroWriteDataFinished, w, [](const QString& file, qint32) {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write("kaputt");
    });
}

// The tests compare these box titles and texts word for word, so a change of wording in the
// program must be repeated here.
const QString kOlderTitle = QStringLiteral("Ältere Formularversion");
const QString kNotOpened =
    QStringLiteral("Das aktuelle Formular konnte nicht geöffnet werden. Die Daten wurden nicht übertragen.");
const QString kNotRead = QStringLiteral("Die Formulardaten konnten nicht in die aktuelle Version übertragen werden.");

// Fixture for form versions, templates, the information page and the manual. The global
// ProgramName is saved and restored around each test because the manual tests assign it.
// Information pages the window opens are recorded into pages.
class VersionsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_programName = ProgramName;
        // The recorder keeps the address of pages, so pages must outlive it; TearDown drops the
        // recorder first.
        pageWindows = std::make_unique<RecordingPages>(&pages);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the recorder goes before the base teardown,
        // and ProgramName is restored last.
        pageWindows.reset();
        MainWindowTest::TearDown();
        ProgramName = m_programName;
    }

    mdfMain* startDemo()
    {
        // Writes the demo forms before starting, because the start reads them; the result is
        // nullptr when the start failed, so callers assert on it.
        writeDemo();
        return start({QStringLiteral("/IDH~1~")});
    }

    /// The stock entry of form `id` (version `version`) written to the forms folder.
    LocalFormEntry stock(qint32 id, qint32 version)
    {
        // The table may store the version negative; the file carries it plain.
        FormFileHeader h = header(id);
        // The file gets the absolute version while the table entry keeps the signed one. For
        // example, stock(7, -3) writes s7v-3.fvf with header version 3, and the entry's
        // Header.Version stays -3.
        h.Version = std::abs(version);
        LocalFormEntry e;
        // The signed version goes into the file name, so stock(7, 3) and stock(7, -3) write
        // different files.
        e.FilePath = writeForm(h, TestForms::OnePage, formsFolder() + QStringLiteral("/s%1v%2.fvf").arg(id).arg(version));
        h.Version = version;
        e.Header = h;
        return e;
    }

    /// The user's own form file of form `id` at `version`, filled in.
    QString own(qint32 id, qint32 version)
    {
        // Every call writes the same path, eigen.fvf, so a second call in one test overwrites the
        // first.
        FormFileHeader h = header(id);
        h.Version = version;
        return writeForm(h, TestForms::OnePage, path(QStringLiteral("eigen.fvf")));
    }

    /// The started window with the user's version 2 of form 7 loaded (the stock
    /// holds 3, the older-version question answered No), and every form-data file
    /// its engine writes damaged; nullptr when that could not be set up.
    mdfMain* olderVersionWithDamagedData()
    {
        mdfMain* w = startDemo();
        if (!w)
            return nullptr;
        LocalForms = {stock(7, 3)};
        QString p = own(7, 2);
        // The No answer is queued before the load because the older-version question is shown
        // during LoadForm itself; without it, the load would have no answer to that box.
        prompt.answer(platform::vbNo);
        if (!w->LoadForm(p, false))
            return nullptr;
        // The damage is hooked in only after the load, so only data files written from here on are
        // spoiled.
        damageWrittenData(w);
        return w;
    }

    // Counts every box shown so far in the test whose title matches exactly. Two warnings give 2,
    // and boxes with other titles are ignored.
    int boxesTitled(const QString& title) const
    {
        int n = 0;
        for (const platform::PromptRequest& r : prompt.shown())
            n += r.title == title;
        return n;
    }

    QList<ShownPage> pages;

    std::unique_ptr<RecordingPages> pageWindows;
    QString m_programName;
};

// --- the versions table ----------------------------------------------------------------------

struct VersionCase {
    // Also names the test instance through the lambda in INSTANTIATE_TEST_SUITE_P.
    const char* name;
    // The header fields describe the user's own file; the local fields describe the single stock
    // entry in LocalForms.
    qint32 headerId;
    qint32 headerVersion;
    qint32 localId;
    qint32 localVersion;
    bool marker;      ///< the older-version marker and its question
    bool transfers;   ///< Yes carries the data over (else "Kein passendes ...")
};

class VersionTable : public VersionsTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTable, MarkerQuestionAndTransferFollowTheLocalForms)
{
    const VersionCase c = GetParam();
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    const LocalFormEntry entry = stock(c.localId, c.localVersion);
    LocalForms = {entry};
    const QString mine = own(c.headerId, c.headerVersion);
    // This No answers the older-version question when that question appears during the load.
    prompt.answer(platform::vbNo);
    QString p = mine;
    ASSERT_TRUE(w->LoadForm(p, false));
    // The reported version is the opened file's version, even when the stock holds a newer one.
    EXPECT_EQ(w->versionsController().GetActualFormVersion(), c.headerVersion);
    // On failure the message lists every box text joined by '|', so the unexpected box can be
    // seen.
    EXPECT_EQ(boxesTitled(kOlderTitle), c.marker ? 1 : 0) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w->versionsController().FormIsCurrent(), !c.marker);
    EXPECT_EQ(w->cmdVAktuell()->isVisibleTo(w), c.marker);
    // Without the marker the button's text is empty, not merely hidden.
    EXPECT_EQ(w->cmdVAktuell()->text(), c.marker ? QStringLiteral("Ältere\nFormularversion!") : QString());
    if (!c.marker)
        return;
    // Up to here the question during the load is the only box.
    ASSERT_EQ(prompt.shown().size(), 1) << prompt.texts().join(QLatin1Char('|')).toStdString();
    const platform::PromptRequest question = prompt.shown().last();
    EXPECT_EQ(question.buttons(), platform::vbYesNo);
    EXPECT_EQ(question.defaultButton(), 1) << "No is the default";

    // The field is filled so the carried-over data can be checked afterwards; it also makes the
    // form changed, which is why the No to saving is queued just before the click.
    w->PDFqmb()->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Erika"));
    QString dataFile;
    // Captures the name of the data file written during the transfer, so the test can later check
    // that the file is removed.
    QObject::connect(w->PDFqmb(), &QMBPdf::AcroWriteDataFinished, w,
                     [&dataFile](const QString& file, qint32) { dataFile = file; });
    prompt.answer(platform::vbNo); // the changed form is not saved first
    w->cmdVAktuell()->click();
    // The click on the marker adds exactly one box to the one shown during the load.
    ASSERT_EQ(prompt.shown().size(), 2) << prompt.texts().join(QLatin1Char('|')).toStdString();
    // When nothing can be carried over, the user's own file stays the loaded document.
    if (!c.transfers) {
        EXPECT_TRUE(prompt.texts().contains(QStringLiteral("Kein passendes aktuelles Formular vorhanden.")));
        EXPECT_EQ(w->PDFqmb()->docLastFileName(), mine);
        return;
    }
    // Both sides are compared as absolute values because the stock entry may carry its version
    // negative.
    EXPECT_EQ(std::abs(w->PDFqmb()->CurrentFormHeader.Version), std::abs(c.localVersion));
    EXPECT_EQ(w->PDFqmb()->docGetFieldValueStr(QStringLiteral("Vorname")), QStringLiteral("Erika"));
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(" (aktualisiert)"))) << w->windowTitle().toStdString();
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("[eigen] - "))) << w->windowTitle().toStdString();
    EXPECT_EQ(w->PDFqmb()->docLastFileName(), QStringLiteral("eigen.fvf")) << "no folder: only the picker's proposal";
    // After the transfer the current document file is the stock entry's path, not the user's file.
    EXPECT_EQ(w->CurrentDocFile(), entry.FilePath);
    EXPECT_FALSE(w->cmdVAktuell()->isVisibleTo(w));
    ASSERT_FALSE(dataFile.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dataFile)) << "the data file is gone";
}

// Worked cases: Newer (file 7 v2, stock 7 v3) shows the marker and transfers. EqualNegativeLocal
// (stock -3 counts as 3) shows no marker. OpenIsNewer (4 against 3) shows none. OtherForm (id 7
// against stock 8) shows none. NegativeHeaderId (-7 against 7) shows the marker, but Yes finds no
// matching form.
INSTANTIATE_TEST_SUITE_P(
    Versions, VersionTable,
    ::testing::Values(VersionCase {"Newer", 7, 2, 7, 3, true, true},
                      VersionCase {"Equal", 7, 3, 7, 3, false, false},
                      VersionCase {"EqualNegativeLocal", 7, 3, 7, -3, false, false},
                      VersionCase {"NewerNegativeLocal", 7, 2, 7, -3, true, true},
                      VersionCase {"OpenIsNewer", 7, 4, 7, 3, false, false},
                      VersionCase {"OtherForm", 7, 2, 8, 3, false, false},
                      VersionCase {"NegativeHeaderId", -7, 2, 7, 3, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An older viewer than the form was made for is told once per load, though
// the load's own check and the list click both ask for it.
TEST_F(VersionsTest, OlderViewerIsWarnedOncePerListClick)
{
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    // Only the version is set; the warning text names just its leading number, 6.
    viewer::ViewerIdentity old;
    old.version = QStringLiteral("6.0.1");
    viewer::ViewerApp::setIdentity(old);
    // The first list entry is loaded. The load's own check and the list click each ask for the
    // warning, yet only one box is expected.
    click(*w, 0);
    EXPECT_EQ(boxesTitled(QStringLiteral("Warnung")), 1) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompt.shown().last().text.startsWith(QStringLiteral("Sie arbeiten mit PDF-Viewer Version 6\r\n")));
    // A second load warns again, so the count is per load and not per session.
    click(*w, 1);
    EXPECT_EQ(boxesTitled(QStringLiteral("Warnung")), 2);
}

TEST_F(VersionsTest, ReaderIsToldThatTheDataCannotBeCarriedOver)
{
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    LocalForms = {stock(7, 3)};
    viewer::ViewerIdentity reader;
    reader.reader = true;
    // With a reader identity the older-version box is shown with OK only, so no answer is queued
    // before the load.
    viewer::ViewerApp::setIdentity(reader);
    QString p = own(7, 2);
    w->LoadForm(p, false);
    ASSERT_EQ(boxesTitled(kOlderTitle), 1) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(prompt.shown().first().buttons(), platform::vbOKOnly);
    EXPECT_TRUE(prompt.shown().first().text.endsWith(QStringLiteral("Hierzu ist eine PDF-Viewer-Vollversion notwendig.")));
    EXPECT_TRUE(w->cmdVAktuell()->isVisibleTo(w));
    // Closing the document hides the marker and makes the controller report the form as current
    // again.
    w->msCloseDoc_Click();
    EXPECT_FALSE(w->cmdVAktuell()->isVisibleTo(w)) << "closing hides the marker";
    EXPECT_TRUE(w->versionsController().FormIsCurrent());
}

// A target that does not open (damaged, or another form under that number)
// carries nothing over.
class UnopenedTarget : public VersionsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UnopenedTarget, NothingIsReadAndTheUserIsTold)
{
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    LocalFormEntry entry = stock(7, 3);
    // With true, the stock file is overwritten with bytes that are no form. With false, a valid
    // form with id 8 and version 3 lies at the path the table lists for form 7.
    if (GetParam()) {
        ASSERT_TRUE(platform::AtomicFile::writeAll(entry.FilePath, QByteArray("kein Formular")));
    } else {
        FormFileHeader other = header(8);
        other.Version = 3;
        writeForm(other, TestForms::OnePage, entry.FilePath);
    }
    LocalForms = {entry};
    QString p = own(7, 2);
    prompt.answer(platform::vbNo);
    ASSERT_TRUE(w->LoadForm(p, false));
    QString dataFile;
    QObject::connect(w->PDFqmb(), &QMBPdf::AcroWriteDataFinished, w,
                     [&dataFile](const QString& file, qint32) { dataFile = file; });
    // Calls the controller's action directly instead of clicking the marker button.
    w->versionsController().msFormActualize_Click();
    EXPECT_TRUE(prompt.texts().contains(kNotOpened)) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(w->windowTitle().contains(QStringLiteral("(aktualisiert)")));
    // The data is written before the target fails to open, and the expectation below requires that
    // file to be removed again.
    ASSERT_FALSE(dataFile.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dataFile)) << "the data file is gone";
}

INSTANTIATE_TEST_SUITE_P(Targets, UnopenedTarget, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Damaged" : "OtherForm"; });

TEST_F(VersionsTest, UnreadableDataIsToldAndNotMarkedAsUpdated)
{
    mdfMain* w = olderVersionWithDamagedData();
    ASSERT_NE(w, nullptr);
    // The data file is damaged as soon as it is written, so reading it into the current version
    // fails, and the title gets no "(aktualisiert)".
    w->versionsController().msFormActualize_Click();
    EXPECT_TRUE(prompt.texts().contains(kNotRead)) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(w->windowTitle().contains(QStringLiteral("(aktualisiert)")));
}

// --- templates --------------------------------------------------------------------------------

class TemplateTest : public VersionsTest {
protected:
    /// The save dialog saves under `name`; `after` runs once it saved.
    void saveAs(const QString& name, std::function<void(frmTemplate&)> after = {})
    {
        // Queues a handler for the next modal dialog. It enters the name, presses save, runs
        // after, and reports Accepted. The dynamic_cast throws std::bad_cast if a dialog other
        // than frmTemplate comes first.
        modal.then([name, after](QDialog& d) {
            auto& t = dynamic_cast<frmTemplate&>(d);
            t.cmbBezeichnung->setEditText(name);
            t.cmdSave->click();
            if (after)
                after(t);
            return int(QDialog::Accepted);
        });
    }
    // Files ending in .tmp that are left in the templates folder. Every save test expects none to
    // remain, whether the save succeeded or failed.
    static QStringList asideFiles()
    {
        return QDir(TemplateFolder::path()).entryList({QStringLiteral("*.tmp")}, QDir::Files);
    }
};

TEST_F(TemplateTest, ASavedTemplateEnablesItsKeyWithoutTheMenuOpening)
{
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    click(*w, 0);
    ASSERT_GT(w->CurrentFormID(), 0);
    QAction* fromTemplate = w->menuAction(QStringLiteral("mLoadTemplateData"));
    // The menu was opened once while there was no template.
    w->mFormular_Click();
    ASSERT_TRUE(TemplateFolder::templates().isEmpty());
    ASSERT_FALSE(fromTemplate->isEnabled());
    saveAs(QStringLiteral("Meine"));
    w->versionsController().mSaveDataAsTemplate_Click();
    ASSERT_TRUE(QFileInfo::exists(TemplateFolder::fileOf(QStringLiteral("Meine"))));
    EXPECT_TRUE(fromTemplate->isEnabled()) << "F12 works without the menu opening first";
    fromTemplate->trigger();
    // Triggering the enabled entry opens the load dialog, which is recorded by its class name.
    EXPECT_EQ(modal.shown().last(), QStringLiteral("frmTemplateLoad"));
}

class TemplateIssuer : public TemplateTest, public ::testing::WithParamInterface<std::pair<qint32, qint32>> {};

TEST_P(TemplateIssuer, EqualVersionWritesThreePartsWithThePublisherSign)
{
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    click(*w, 0);
    ASSERT_GT(w->CurrentFormID(), 0);
    // Each pair is an IssuerNumber and the publisher value expected in the template's header: 0
    // gives -1, and 5 gives 1.
    IssuerNumber = GetParam().first;
    saveAs(QStringLiteral("Meine"));
    w->versionsController().mSaveDataAsTemplate_Click();
    const QString file = TemplateFolder::fileOf(QStringLiteral("Meine"));
    EXPECT_EQ(FVF().FilesInSerialCount(file), 3);
    EXPECT_EQ(TemplateFolder::readHeader(file).publisher, GetParam().second);
    // File version and stock version are equal, so no update question is asked.
    EXPECT_EQ(boxesTitled(QStringLiteral("Version aktualisieren")), 0);
    EXPECT_TRUE(asideFiles().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Issuers, TemplateIssuer, ::testing::Values(std::pair {0, -1}, std::pair {5, 1}),
                         [](const auto& info) { return "Issuer" + std::to_string(info.param.first); });

class TemplateOlder : public TemplateTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TemplateOlder, OlderVersionAsksAndBuildsFromTheCurrentOne)
{
    const bool yes = GetParam();
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    LocalForms = {stock(7, 3)};
    QString p = own(7, 2);
    // The queued answers are used in the order the boxes appear: No to the older-version question
    // during the load, then the update answer, then No to saving the changed form.
    prompt.answer(platform::vbNo);
    ASSERT_TRUE(w->LoadForm(p, false));
    w->PDFqmb()->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Erika"));
    prompt.answer(yes ? platform::vbYes : platform::vbNo);
    prompt.answer(platform::vbNo); // the changed form is not saved first
    saveAs(QStringLiteral("Alt"));
    w->versionsController().mSaveDataAsTemplate_Click();
    EXPECT_EQ(boxesTitled(QStringLiteral("Version aktualisieren")), 1);
    const QString file = TemplateFolder::fileOf(QStringLiteral("Alt"));
    // Declining the update shows no save dialog and writes no template file.
    if (!yes) {
        EXPECT_TRUE(modal.shown().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(file));
        return;
    }
    // The template is built from stock version 3, and the field typed into version 2 is kept.
    EXPECT_EQ(TemplateFolder::readHeader(file).version, 3);
    EXPECT_EQ(FVF().FilesInSerialCount(file), 3);
    EXPECT_EQ(w->PDFqmb()->docGetFieldValueStr(QStringLiteral("Vorname")), QStringLiteral("Erika"));
}

INSTANTIATE_TEST_SUITE_P(Answers, TemplateOlder, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Yes" : "No"; });

TEST_F(TemplateTest, OlderVersionWhoseDataCannotBeReadMakesNoTemplate)
{
    mdfMain* w = olderVersionWithDamagedData();
    ASSERT_NE(w, nullptr);
    // Yes to the update; the damaged data then stops the save before the save dialog appears.
    prompt.answer(platform::vbYes);
    saveAs(QStringLiteral("Alt"));
    w->versionsController().mSaveDataAsTemplate_Click();
    EXPECT_TRUE(prompt.texts().contains(kNotRead)) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(modal.shown().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(TemplateFolder::fileOf(QStringLiteral("Alt"))));
}

// Whether the engine's writer or the append fails, the old template stays.
class TemplateFailure : public TemplateTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TemplateFailure, OldTemplateStaysByteIdenticalAndTheBoxShows)
{
    const bool writerFails = GetParam();
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    click(*w, 0);
    saveAs(QStringLiteral("Meine"));
    w->versionsController().mSaveDataAsTemplate_Click();
    const QString file = TemplateFolder::fileOf(QStringLiteral("Meine"));
    // The first save creates the template whose bytes must survive the failing overwrite below.
    const QByteArray before = readBytes(file);
    ASSERT_FALSE(before.isEmpty());
    // Answers the overwrite question for the second save of the same name.
    prompt.answer(platform::vbYes); // overwrite
    std::unique_ptr<platform::ScopedWriteFailure> full;
    if (writerFails) {
        // The header data file vanishes: the engine's writer has nothing to build from.
        saveAs(QStringLiteral("Meine"), [](frmTemplate& t) { QFile::remove(t.GetHeaderFileName()); });
    } else {
        // Every smaller file is written; the appended template no longer fits.
        full = std::make_unique<platform::ScopedWriteFailure>(before.size() - 1);
        // The write limit is one byte less than the old template, so the smaller files still fit
        // and only the rebuilt template does not.
        saveAs(QStringLiteral("Meine"));
    }
    w->versionsController().mSaveDataAsTemplate_Click();
    // The limit is lifted before the file is read back; otherwise that read could also be affected
    // by the limit.
    full.reset();
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(boxesTitled(QStringLiteral("Fehler beim Speichern")), 1) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(asideFiles().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Steps, TemplateFailure, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Writer" : "Append"; });

// The template is built in a file beside it, and that file is removed from
// the folder it was made in: the templates folder swapped meanwhile for a
// link to another user's folder, where a file of that name lies, leads
// neither the copy nor the removal there.
TEST_F(TemplateTest, TheAsideFileIsNeverReachedThroughASwappedFolder)
{
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    click(*w, 0);
    saveAs(QStringLiteral("Meine"));
    // A normalised absolute path, so it can be compared with the folder path the hook reports.
    const QString folder = QDir::cleanPath(QFileInfo(TemplateFolder::path()).absoluteFilePath());
    const QString elsewhere = DataPath + QStringLiteral("/woanders");
    std::optional<Victim> victim;
    bool swapped = false;
    {
        // The hook runs after SafeFile opens a folder. It acts only once (victim set), only for
        // the templates folder, and only when a .tmp file already lies there. It then plants a
        // file of the same name in the other folder, moves the real folder aside and puts a
        // symbolic link to the other folder in its place.
        const platform::SafeFile::ScopedAfterOpeningFolder racer([&](const QString& opened) {
            if (victim || opened != folder)
                return;
            const QStringList aside = QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files);
            if (aside.isEmpty())
                return;
            victim = Victim::make(elsewhere + QLatin1Char('/') + aside.first());
            swapped = QDir().rename(folder, folder + QStringLiteral("-weg")) && QFile::link(elsewhere, folder);
        });
        // The save runs inside the block, so the hook is active only for this call.
        w->versionsController().mSaveDataAsTemplate_Click();
    }
    // If the swap did not happen, the test would prove nothing, so it must succeed.
    ASSERT_TRUE(swapped);
    // An empty string means the planted file was neither written to nor removed.
    EXPECT_EQ(victim->changes(), std::string());
    EXPECT_EQ(boxesTitled(QStringLiteral("Fehler beim Speichern")), 1) << prompt.texts().join(QLatin1Char('|')).toStdString();
}

// --- information page -------------------------------------------------------------------------

struct InfoCase {
    const char* name;
    const char* address;
    bool shown;
    bool withData;
};

class InfoPage : public VersionsTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(InfoPage, UserDataGoOnlyToAnHttpsPage)
{
    const InfoCase c = GetParam();
    writeDemo();
    FormFileHeader h = header(101);
    // The form's header names the information page, and the tests vary its address.
    h.InfoPage = QString::fromUtf8(c.address);
    writeForm(h);
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    UserRecord user = CurrentUser();
    // The umlauts and the '&' check the query's encoding: "Müller & Söhne" must become
    // M%FCller%20%26%20S%F6hne, with ü as %FC, spaces as %20 and & as %26.
    user.EMail = QStringLiteral("erika@example.de");
    user.Company = QStringLiteral("Müller & Söhne");
    user.UserID = 1001;
    StoreTables::SetCurrentUser(user);
    click(*w, 0);
    ASSERT_TRUE(w->findChild<QPushButton*>(QStringLiteral("cmdFormInfo"))->isEnabled());
    w->findChild<QPushButton*>(QStringLiteral("cmdFormInfo"))->click();
    // A file: address opens no page at all; http opens the page without user data; only https adds
    // the data.
    ASSERT_EQ(pages.size(), c.shown ? 1 : 0);
    if (!c.shown)
        return;
    EXPECT_EQ(pages.first().caption, QStringLiteral("Informationen zum Formular Nr 101 - Verlag Eins"));
    EXPECT_TRUE(pages.first().modal);
    const QString plain = QString::fromUtf8(c.address);
    if (!c.withData) {
        EXPECT_EQ(pages.first().url, plain);
        return;
    }
    // The full address is the plain one followed by the program's own user-data query.
    EXPECT_EQ(pages.first().url, plain + modHTTP::BuildUserDataQuery());
    EXPECT_TRUE(pages.first().url.contains(QStringLiteral("?firma=M%FCller%20%26%20S%F6hne&")))
        << pages.first().url.toStdString();
    EXPECT_TRUE(pages.first().url.endsWith(QStringLiteral("&email=erika%40example.de&id=1001")))
        << pages.first().url.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Addresses, InfoPage,
                         ::testing::Values(InfoCase {"Https", "https://verlag.example/info/101", true, true},
                                           InfoCase {"Http", "http://verlag.example/info/101", true, false},
                                           InfoCase {"File", "file:///etc/passwd", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- manual -------------------------------------------------------------------------------------

struct ManualCase {
    const char* name;
    bool issuerFile;
    bool programFile;
    const char* programName;
    const char* opened; ///< file name opened; "" for the box
    const char* named;  ///< the path the box names
};

class Manual : public VersionsTest, public ::testing::WithParamInterface<ManualCase> {};

TEST_P(Manual, OpensTheIssuersOrTheProgramsManualAsAFreeDocument)
{
    const ManualCase c = GetParam();
    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    ProgramName = QString::fromUtf8(c.programName);
    if (c.issuerFile) {
        // The issuer's manual is 1.pdf in the data folder; the program's manual is named after
        // ProgramName.
        ASSERT_TRUE(TestForms::write(TestForms::OnePage, DataPath + QStringLiteral("/1.pdf")));
    }
    if (c.programFile) {
        ASSERT_TRUE(TestForms::write(TestForms::OnePage, DataPath + QLatin1Char('/') + ProgramName + QStringLiteral(".pdf")));
    }
    // sub/x.pdf exists, so the case with ProgramName "sub/x" shows that a name containing a folder
    // does not lead to that file: the box names 1.pdf instead.
    QDir(DataPath).mkpath(QStringLiteral("sub"));
    ASSERT_TRUE(TestForms::write(TestForms::OnePage, DataPath + QStringLiteral("/sub/x.pdf")));
    click(*w, 0);
    w->menuAction(QStringLiteral("mHandbuch"))->trigger();
    const QString opened = QString::fromUtf8(c.opened);
    if (opened.isEmpty()) {
        ASSERT_EQ(boxesTitled(QStringLiteral("Handbuch nicht gefunden")), 1);
        // The box text ends with the searched path in parentheses, for example
        // "(<DataPath>/Ferrovant.pdf)".
        EXPECT_TRUE(prompt.shown().last().text.endsWith(QLatin1Char('(') + DataPath + QLatin1Char('/')
                                                        + QString::fromUtf8(c.named) + QLatin1Char(')')))
            << prompt.shown().last().text.toStdString();
        EXPECT_NE(QFileInfo(w->PDFqmb()->docLastFileName()).suffix(), QStringLiteral("pdf"));
        return;
    }
    // An opened manual is a free document: form id -1, no document file, no list entry selected.
    EXPECT_EQ(QFileInfo(w->PDFqmb()->docLastFileName()).fileName(), opened);
    EXPECT_EQ(w->label(QStringLiteral("lblBezeichnung"))->text(), ProgramName + QStringLiteral(" Handbuch"));
    EXPECT_EQ(w->CurrentFormID(), -1);
    EXPECT_TRUE(w->freeForm());
    EXPECT_TRUE(w->CurrentDocFile().isEmpty());
    EXPECT_EQ(w->LoadedListIndex(), -1);
    EXPECT_FALSE(w->Cmd(7)->isEnabled());
    EXPECT_FALSE(w->Cmd(20)->isEnabled());
}

// Both: 1.pdf wins over the program's file. ProgramOnly: Ferrovant.pdf. Neither: the box names
// Ferrovant.pdf. ProgramNameWithFolder: the box names 1.pdf, although sub/x.pdf exists.
INSTANTIATE_TEST_SUITE_P(
    Paths, Manual,
    ::testing::Values(ManualCase {"Both", true, true, "Ferrovant", "1.pdf", ""},
                      ManualCase {"ProgramOnly", false, true, "Ferrovant", "Ferrovant.pdf", ""},
                      ManualCase {"Neither", false, false, "Ferrovant", "", "Ferrovant.pdf"},
                      ManualCase {"ProgramNameWithFolder", false, false, "sub/x", "", "1.pdf"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VersionsTest, TheBuiltManualLiesBesideTheProgramAndTheManualCommandOpensIt)
{
    // The path comes from the build through FV_MANUAL_PDF.
    const QString built = QStringLiteral(FV_MANUAL_PDF);
    ASSERT_TRUE(QFileInfo(built).isFile()) << "the build makes the manual beside the program";
    // Poppler returns owning raw pointers for the document and its pages; unique_ptr frees them.
    std::unique_ptr<Poppler::Document> manual(Poppler::Document::load(built));
    ASSERT_TRUE(manual);
    EXPECT_GE(manual->numPages(), 4);
    QString text;
    for (int i = 0; i < manual->numPages(); ++i)
        text += std::unique_ptr<Poppler::Page>(manual->page(i))->text(QRectF());
    for (const char* chapter : {"1. Start", "2. Formulare", "3. Ausfüllen", "4. Vorlagen und Textbausteine",
                                "5. Drucken und PDF-Ausgabe", "6. Bestellen", "7. Abgleich mit dem Server",
                                "8. Einstellungen", "9. Hilfe und Support"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(chapter))) << chapter;

    mdfMain* w = startDemo();
    ASSERT_NE(w, nullptr);
    ProgramName = QStringLiteral("Ferrovant");
    // The data folder holds no manual: the one beside the program is shown.
    InstallPath = QFileInfo(built).absolutePath();
    ASSERT_FALSE(QFileInfo::exists(DataPath + QStringLiteral("/1.pdf")));
    ASSERT_FALSE(QFileInfo::exists(DataPath + QStringLiteral("/Ferrovant.pdf")));
    click(*w, 0);
    w->menuAction(QStringLiteral("mHandbuch"))->trigger();
    EXPECT_EQ(boxesTitled(QStringLiteral("Handbuch nicht gefunden")), 0);
    // Canonical paths are compared so that links or relative parts in either path do not matter.
    EXPECT_EQ(QFileInfo(w->PDFqmb()->docLastFileName()).canonicalFilePath(), QFileInfo(built).canonicalFilePath());
    EXPECT_EQ(w->label(QStringLiteral("lblBezeichnung"))->text(), QStringLiteral("Ferrovant Handbuch"));
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral("Ferrovant Handbuch"))) << w->windowTitle().toStdString();
    EXPECT_EQ(w->PDFqmb()->docGetNumPages(), manual->numPages());
}

TEST_F(VersionsTest, HandbuchButtonOpensTheManualWithTheSwitch)
{
    writeDemo();
    ASSERT_TRUE(TestForms::write(TestForms::OnePage, DataPath + QStringLiteral("/1.pdf")));
    mdfMain* w = start({QStringLiteral("/IDH~1~ ~IDH")});
    ASSERT_NE(w, nullptr);
    // With this start argument, Cmd_Click(7) opens the data folder's 1.pdf.
    w->Cmd_Click(7);
    EXPECT_EQ(QFileInfo(w->PDFqmb()->docLastFileName()).fileName(), QStringLiteral("1.pdf"));
}

} // namespace

} // namespace versions_test
