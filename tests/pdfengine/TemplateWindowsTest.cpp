/*
 * Tests the save-template window frmTemplate and the text-blocks window frmTxTemplate. WindowsTest
 * sets fixed cipher keys, empties the global stores, sets issuer 5 and creates the data and
 * template folders; writeTemplate builds two-part templates directly. The save-template tests
 * check which templates are listed, how a typed name selects one and fills its header, what Save
 * and Cancel give, which names are refused, and the layout at two screen sizes. The text-block
 * tests go through the TextBlocks store and its file: which blocks are listed for the open form,
 * how a block goes into a field or the clipboard, and when the window asks before typed text is
 * lost. Stored values have the form "text|…|form id".
 */
#include "FieldsViewFixture.h"

#include "datastore/CipherKeys.h"
#include "datastore/ProgramState.h"
#include "datastore/clsDataCollection.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "pdfengine/TemplateFolder.h"
#include "pdfengine/frmTemplate.h"
#include "pdfengine/frmTxTemplate.h"
#include "support/CasePrinter.h"
#include "support/LayoutChecks.h"
#include "support/RoleDefaults.h"
#include "support/ScreenSize.h"
#include "support/ScriptedSeams.h"
#include "viewer/ViewerWidget.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>

namespace template_windows_test {

namespace {

// Fixture shared by both windows' tests, built on the fields-view fixture that provides the open
// document and the viewer.
class WindowsTest : public fvtest::FieldsViewFixture {
protected:
    // Global program state (keys, file-format state, system data, text blocks, issuer, data path)
    // is set afresh for each test and cleared in TearDown, so no test reads another's files or
    // blocks.
    void SetUp() override
    {
        FieldsViewFixture::SetUp();
        // Fixed keys so that the files written and read back within one test are encrypted and
        // decrypted alike; CipherKeys::reset undoes this in TearDown.
        CipherKeys::setKeys(QStringLiteral("TestFileKey-0123456789"),
                            QStringLiteral("TestPasswordKey-0123456789abcdefghijklm"));
        ResetFVF();
        SystemData.Clear();
        TextBlocks.Clear();
        IssuerNumber = 5;
        DataPath = path(QStringLiteral("data"));
        // The Fvs folder under the data path is created alongside the templates folder.
        QDir().mkpath(DataPath + QStringLiteral("/Fvs"));
        QDir().mkpath(TemplateFolder::path());
    }
    // Clears in roughly the reverse order of SetUp, with the keys reset last before the base
    // fixture.
    void TearDown() override
    {
        TextBlocks.Clear();
        SystemData.Clear();
        DataPath.clear();
        IssuerNumber = -1;
        ResetFVF();
        CipherKeys::reset();
        FieldsViewFixture::TearDown();
    }

    /// A template of two parts with the given header keys.
    void writeTemplate(const QString& name, qint32 formId, qint32 version, const QString& description)
    {
        clsDataCollection header;
        header.Add(formId, QStringLiteral("0"));
        header.Add(name, QStringLiteral("1"));
        header.Add(description, QStringLiteral("2"));
        header.Add(QStringLiteral("Notiz ") + name, QStringLiteral("3"));
        header.Add(QStringLiteral("Eva"), QStringLiteral("4"));
        header.Add(QDateTime(QDate(2026, 1, 2), QTime(3, 4)), QStringLiteral("5"));
        header.Add(version, QStringLiteral("6"));
        const QString h = path(QStringLiteral("work/h-") + name);
        QDir().mkpath(path(QStringLiteral("work")));
        ASSERT_EQ(header.Save(h), 0);
        // The data part is never decrypted by the save-template window, which reads only the
        // headers.
        const QString data = writeFile(QStringLiteral("work/d-") + name, "data");
        const QString file = TemplateFolder::fileOf(name);
        const QString tag = QStringLiteral("Template001|%1|%2|12").arg(formId).arg(version);
        ASSERT_EQ(FVF().FilesCombineSerial(h, file, tag), 0);
        ASSERT_EQ(FVF().FilesCombineSerial(data, file, QString()), 0);
    }

    // The combo's item texts in order, for comparing whole lists.
    static QStringList items(const QComboBox& box)
    {
        QStringList list;
        for (int i = 0; i < box.count(); ++i)
            list << box.itemText(i);
        return list;
    }

    // Scripted answers for the windows' message boxes and a record of every box shown.
    fvtest::ScriptedPrompt prompt;
};

// --- save-template window ---------------------------------------------------------

TEST_F(WindowsTest, SaveTemplateListsOnlyTheTemplatesOfTheOpenForm)
{
    // Two templates of form 4711 at different versions and one of form 4712.
    writeTemplate(QStringLiteral("Muster"), 4711, 3, QStringLiteral("erste"));
    writeTemplate(QStringLiteral("Anderes"), 4712, 3, QStringLiteral("zweite"));
    writeTemplate(QStringLiteral("Alt"), 4711, 2, QStringLiteral("dritte"));
    // Only form 4711's templates are listed, sorted by name, so "Alt" comes before "Muster"; Save
    // starts disabled because no name is set.
    frmTemplate window(4711, -3);
    EXPECT_EQ(items(*window.cmbBezeichnung), (QStringList{QStringLiteral("Alt"), QStringLiteral("Muster")}));
    EXPECT_FALSE(window.cmdSave->isEnabled());
    EXPECT_FALSE(window.cmdHelpTemplates->isVisible());
}

TEST_F(WindowsTest, TypingAListedNameInOtherCaseSelectsItAndFillsItsHeader)
{
    writeTemplate(QStringLiteral("Muster"), 4711, 3, QStringLiteral("erste"));
    writeTemplate(QStringLiteral("Alt"), 4711, 2, QStringLiteral("dritte"));
    // Form version 3, so "Muster" (version 3) gets no version note and "Alt" (version 2) does.
    frmTemplate window(4711, 3);
    // Leading and trailing blanks and a different case still match "Muster", which sits at index 1
    // after "Alt"; its header keys "2", "3" and "4" fill the three fields.
    window.cmbBezeichnung->setEditText(QStringLiteral("  mUSTER "));
    EXPECT_EQ(window.cmbBezeichnung->currentIndex(), 1);
    EXPECT_EQ(window.txBeschreibung->text(), QStringLiteral("erste"));
    EXPECT_EQ(window.txHinweis->text(), QStringLiteral("Notiz Muster"));
    EXPECT_EQ(window.txMadeBy->text(), QStringLiteral("Eva"));
    EXPECT_TRUE(window.lblVersionInfo->text().isEmpty());
    window.cmbBezeichnung->setEditText(QStringLiteral("Alt"));
    EXPECT_EQ(window.lblVersionInfo->text(), QStringLiteral("Diese Vorlage entspricht einer älteren Formularversion."));
    // A name of blanks only selects nothing: Save is disabled and the header fields are cleared.
    window.cmbBezeichnung->setEditText(QStringLiteral("   "));
    EXPECT_FALSE(window.cmdSave->isEnabled());
    EXPECT_TRUE(window.txBeschreibung->text().isEmpty());
}

TEST_F(WindowsTest, SaveWritesTheHeaderAndCancelGivesNothing)
{
    // The constructor's ids are replaced through the setters before saving; the header written
    // must carry the setter values 4711 and 3.
    frmTemplate saved(1, 1);
    saved.SetID_Form(4711);
    saved.SetVersionNumber(3);
    saved.cmbBezeichnung->setEditText(QStringLiteral("Neu"));
    saved.txBeschreibung->setText(QStringLiteral("Beschreibung"));
    ASSERT_TRUE(saved.cmdSave->isEnabled());
    saved.cmdSave->click();
    // Save gives result 1 and a header file whose keys "0", "1", "2" and "6" hold what was set,
    // and whose key "5" holds a valid creation time.
    EXPECT_EQ(saved.GetResult(), 1);
    clsDataCollection header;
    header.Load(saved.GetHeaderFileName());
    EXPECT_EQ(header.Item(QStringLiteral("0"), true).toInt(), 4711);
    EXPECT_EQ(header.Item(QStringLiteral("1"), true).toString(), QStringLiteral("Neu"));
    EXPECT_EQ(header.Item(QStringLiteral("2"), true).toString(), QStringLiteral("Beschreibung"));
    EXPECT_EQ(header.Item(QStringLiteral("6"), true).toInt(), 3);
    EXPECT_TRUE(header.Item(QStringLiteral("5"), true).toDateTime().isValid());

    // Cancel gives result 0, even with a name typed.
    frmTemplate cancelled(1, 1);
    cancelled.cmbBezeichnung->setEditText(QStringLiteral("Neu"));
    cancelled.cmdAbort->click();
    EXPECT_EQ(cancelled.GetResult(), 0);
}

// Runs one refused template name per case.
class RefusedName : public WindowsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedName, IsRefusedAndTheWindowStays)
{
    frmTemplate window(1, 1);
    // Shown first, so the check that the window is still visible after Save means something.
    window.show();
    window.cmbBezeichnung->setEditText(QString::fromUtf8(GetParam()));
    window.cmdSave->click();
    EXPECT_EQ(window.GetResult(), 0);
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(prompt.shown().size(), 1);
    // Each case, the tab case included, gets this one message and result 0.
    EXPECT_EQ(prompt.shown().first().text, QStringLiteral("Der Name der Vorlage darf die Zeichen / und \\ nicht enthalten."));
}

// The cases are a parent-folder step, a slash, a backslash and a tab; spelled gives each one a
// readable test name.
INSTANTIATE_TEST_SUITE_P(Names, RefusedName, ::testing::Values("../x", "a/b", "a\\b", "a\tb"),
                         [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param)); });

// The window as the user meets it: in its own modal loop, at the size it gives
// itself on a screen of the case's size.
struct TemplateScreen {
    // Case name used as the test name's suffix.
    const char* name;
    QSize screen; // empty: the headless screen as it is
};

// Runs the save-template window in its own modal loop, as the user meets it.
class TemplateWindowShown : public WindowsTest, public ::testing::WithParamInterface<TemplateScreen> {
protected:
    /// Runs `inside` once the window shows in its loop, then the loop's result.
    static int execWith(frmTemplate& window, const std::function<void()>& inside)
    {
        QTimer::singleShot(0, &window, [&window, inside] {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
            inside();
            // What `inside` left open is cancelled, so the loop always ends.
            if (window.isVisible())
                window.cmdAbort->click();
        });
        // Blocks until the window closes and gives the loop's result.
        return window.exec();
    }
};

TEST_P(TemplateWindowShown, NameFieldAndEveryControlShowWhole)
{
    // A screen size is forced only for the sized case, and only for this test's scope; the empty
    // case uses the headless screen as it is.
    std::optional<fvtest::ScopedScreenSize> screen;
    if (!GetParam().screen.isEmpty())
        screen.emplace(GetParam().screen);
    writeTemplate(QStringLiteral("Alt"), 4711, 2, QStringLiteral("dritte"));
    frmTemplate window(4711, 3);
    // A long form title, to check it does not crowd out the controls.
    window.SetHeaderText(QStringLiteral("Antrag auf Erstattung von Reise- und Übernachtungskosten für "
                                        "Dienstreisen im Inland und Ausland"));
    const QString name = QStringLiteral("Firma Müller, Rechnung Dezember");
    bool looked = false;
    const int result = execWith(window, [&] {
        // The older template's note shows too.
        window.cmbBezeichnung->setEditText(QStringLiteral("Alt"));
        // An ASSERT inside the lambda returns only from the lambda; looked then stays false, and
        // the callback still cancels the window.
        ASSERT_FALSE(window.lblVersionInfo->text().isEmpty());
        window.cmbBezeichnung->setEditText(name);
        // Lets the layout settle after the text changes before geometry is measured.
        QCoreApplication::processEvents();
        // The name field's rectangle in window coordinates must lie wholly inside the window.
        const QRect field(window.cmbBezeichnung->mapTo(&window, QPoint(0, 0)), window.cmbBezeichnung->size());
        EXPECT_TRUE(window.rect().contains(field)) << fvtest::describe(window.cmbBezeichnung).toStdString();
        QLineEdit* edit = window.cmbBezeichnung->lineEdit();
        // The edit's width less 8 must still hold the whole name at the current font.
        EXPECT_GE(edit->width() - 8, edit->fontMetrics().horizontalAdvance(name)) << "a name as users write them shows whole";
        for (QWidget* input : std::initializer_list<QWidget*> {window.cmbBezeichnung, window.txBeschreibung,
                                                               window.txHinweis, window.txMadeBy, window.cmdSave,
                                                               window.cmdAbort}) {
            // No input or button may be smaller than its own size hint in either direction.
            EXPECT_GE(input->width(), input->sizeHint().width()) << fvtest::describe(input).toStdString();
            EXPECT_GE(input->height(), input->sizeHint().height()) << fvtest::describe(input).toStdString();
        }
        const QStringList problems = fvtest::layoutProblems(&window);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        looked = true;
    });
    // Set only at the end of the lambda, so it proves every check inside ran.
    EXPECT_TRUE(looked);
    // The loop ended through cmdAbort, so exec reports Rejected and the window's result is 0.
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(window.GetResult(), 0);
}

TEST_P(TemplateWindowShown, RefusedNameKeepsTheLoopAndEscapeCancels)
{
    std::optional<fvtest::ScopedScreenSize> screen;
    if (!GetParam().screen.isEmpty())
        screen.emplace(GetParam().screen);
    frmTemplate window(4711, 3);
    bool stayed = false;
    // A refused name keeps the window in its loop; Escape then rejects it.
    const int result = execWith(window, [&] {
        window.cmbBezeichnung->setEditText(QStringLiteral("a/b"));
        window.cmdSave->click();
        QCoreApplication::processEvents();
        stayed = window.isVisible();
        QTest::keyClick(window.cmbBezeichnung, Qt::Key_Escape);
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(window.GetResult(), 0);
    // Exactly one box, the refusal, with no further question on Escape.
    ASSERT_EQ(prompt.shown().size(), 1);
}

// Two screens: the headless screen as it is and a small one of 952 by 653.
INSTANTIATE_TEST_SUITE_P(Screens, TemplateWindowShown,
                         ::testing::Values(TemplateScreen {"AsItIs", QSize()},
                                           TemplateScreen {"Small", QSize(952, 653)}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- text-blocks window -------------------------------------------------------------

class TextBlocksWindow : public WindowsTest {
protected:
    // TextBlocks takes the value first and the key second; the value holds the text followed by
    // "|" separated fields.
    void addBlock(const QString& name, const QString& value) { TextBlocks.Add(value, name); }
    // Writes the in-memory blocks to the blocks file, which the window reads when activated.
    void saveBlocks() { ASSERT_TRUE(modFileOperations::SaveTextBlocks(false, true, 0, 0)); }

    /// The form open, with the focus recorded on `field` ("*" for none).
    void openForm(const QString& field = QStringLiteral("*"))
    {
        ASSERT_TRUE(open(fvtest::TestForms::FullForm));
        pdf->CurrentFormId = 77;
        if (field != QStringLiteral("*"))
            pdf->docSetFocus(field);
        ASSERT_EQ(pdf->docGetLastFieldName(), field);
    }

    // Sets the index and then emits activated, since QComboBox emits activated only on user
    // interaction and the window acts on that signal.
    void choose(frmTxTemplate& window, const QString& name)
    {
        const int index = window.coTxBausteine->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        window.coTxBausteine->setCurrentIndex(index);
        Q_EMIT window.coTxBausteine->activated(index);
    }
};

// With form 77 open, blocks ending in "0" and "77" match and the one ending in "78" does not;
// option 1 lists all three.
TEST_F(TextBlocksWindow, ListsMatchingBlocksAndAllOnRequest)
{
    addBlock(QStringLiteral("A"), QStringLiteral("Text A|0|0"));
    addBlock(QStringLiteral("B"), QStringLiteral("Text B|5|77"));
    addBlock(QStringLiteral("C"), QStringLiteral("Text C|5|78"));
    saveBlocks();
    openForm();
    frmTxTemplate window(pdf.get());
    window.Form_Activate();
    EXPECT_EQ(items(*window.coTxBausteine), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    window.optBausteine[1]->click();
    EXPECT_EQ(items(*window.coTxBausteine), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
}

// The main window shows the busy pointer while the blocks are read, and takes
// it back also when there is no file to read.
TEST_F(TextBlocksWindow, TheMainWindowIsBusyWhileTheBlocksAreRead)
{
    // Records each mouse-pointer value the window frame is given.
    struct PointerFrame : fvtest::WindowFrameDefaults {
        void MousePointer(qint32 pointer) override { pointers << pointer; }
        QList<qint32> pointers;
    } frame;
    // Registers the frame as the main window's frame role for this test only.
    const MainWindow::ScopedRoles<MainWindow::WindowFrame> role(&frame);
    addBlock(QStringLiteral("A"), QStringLiteral("Text A|0|0"));
    saveBlocks();
    frmTxTemplate window(pdf.get());
    window.Form_Activate();
    EXPECT_EQ(items(*window.coTxBausteine), QStringList {QStringLiteral("A")});
    // One busy value and then 0 per activation, in that order.
    EXPECT_EQ(frame.pointers, (QList<qint32> {11, 0}));

    // With the blocks file gone, the next activation still sets the pointer back to 0.
    ASSERT_TRUE(QFile::remove(modFileOperations::TextBlocksFile()));
    window.Form_Activate();
    EXPECT_EQ(frame.pointers, (QList<qint32> {11, 0, 11, 0}));
}

// No form is opened here, so matching has nothing to compare with: its option is disabled, the
// all-blocks option is checked, and every block is listed.
TEST_F(TextBlocksWindow, WithoutAFormEveryBlockIsListedAndMatchingIsOff)
{
    addBlock(QStringLiteral("A"), QStringLiteral("Text A|0|0"));
    addBlock(QStringLiteral("C"), QStringLiteral("Text C|5|78"));
    saveBlocks();
    frmTxTemplate window(pdf.get());
    window.Form_Activate();
    EXPECT_FALSE(window.optBausteine[0]->isEnabled());
    EXPECT_TRUE(window.optBausteine[1]->isChecked());
    EXPECT_EQ(items(*window.coTxBausteine), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
}

// One insertion case: the field's text before, the block's text, and the field's text expected
// afterwards.
struct InsertCase {
    const char* name;
    const char* before;
    const char* block;
    const char* after;
};

// Gives gtest the case name when it prints a parameter.
void PrintTo(const InsertCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs each insertion case on the text-blocks fixture.
class TextBlockInsert : public TextBlocksWindow, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(TextBlockInsert, GoesBehindTheFieldsTextWithOneBlank)
{
    addBlock(QStringLiteral("Gruss"), QString::fromUtf8(GetParam().block) + QStringLiteral("|0|0"));
    saveBlocks();
    // Focus on "Name" makes the window insert into that field instead of using the clipboard.
    openForm(QStringLiteral("Name"));
    pdf->docSetFieldValue(QStringLiteral("Name"), QString::fromUtf8(GetParam().before));
    frmTxTemplate window(pdf.get());
    window.show();
    window.Form_Activate();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Textbausteine"));
    // The "&" marks the button's keyboard mnemonic.
    EXPECT_EQ(window.coZW->text(), QStringLiteral("Baustein dem Text im Feld &hinzufügen"));
    choose(window, QStringLiteral("Gruss"));
    window.coZW->click();
    // The field's leading blanks and the block's trailing blanks go while the inner ones stay, and
    // one blank joins the two: "  Hallo  " and "Welt  " give "Hallo   Welt"; an empty field takes
    // the block alone.
    EXPECT_EQ(pdf->docGetFieldValueStr(QStringLiteral("Name")), QString::fromUtf8(GetParam().after));
    // The window hides once the block is inserted.
    EXPECT_FALSE(window.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Cases, TextBlockInsert,
                         ::testing::Values(InsertCase{"IntoText", "Sehr geehrte", "Damen und Herren", "Sehr geehrte Damen und Herren"},
                                           InsertCase{"IntoEmpty", "", "Grüße €", "Grüße €"},
                                           InsertCase{"BlanksAtTheEndsGo", "  Hallo  ", "Welt  ", "Hallo   Welt"}),
    fvtest::CaseName{});

// The form is open but no field ever had focus, so the block goes to the clipboard; the title says
// so and the overwrite button is hidden.
TEST_F(TextBlocksWindow, WithoutAFocusedFieldTheBlockGoesToTheClipboard)
{
    addBlock(QStringLiteral("Gruss"), QStringLiteral("Mit freundlichen Grüßen|0|0"));
    saveBlocks();
    openForm();
    // A known clipboard value, so the check afterwards shows the block replaced it.
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
    frmTxTemplate window(pdf.get());
    window.show();
    window.Form_Activate();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Textbausteine (über Zwischenablage)"));
    EXPECT_FALSE(window.coOverwrite->isVisibleTo(&window));
    choose(window, QStringLiteral("Gruss"));
    window.coZW->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Mit freundlichen Grüßen"));
    EXPECT_FALSE(window.isVisible());
}

// F4 in the text box puts the clipboard's text into the box and proposes its first word as the
// name, or the whole text when it is one word.
TEST_F(TextBlocksWindow, F4ProposesTheFirstWordOfTheClipboardAsName)
{
    openForm();
    frmTxTemplate window(pdf.get());
    window.show();
    // Key clicks reach the window only once it is the active window.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const auto& [clip, name] : {std::pair{QStringLiteral("Erstes Wort und mehr"), QStringLiteral("Erstes")},
                                     std::pair{QStringLiteral("Einwort"), QStringLiteral("Einwort")}}) {
        QGuiApplication::clipboard()->setText(clip);
        QTest::keyClick(window.txBaustein, Qt::Key_F4);
        EXPECT_EQ(window.coTxBausteine->currentText(), name);
        EXPECT_EQ(window.txBaustein->toPlainText(), clip);
    }
}

// "|" separates the stored fields, so both the name and the text have it replaced by ";" before
// saving, and the form's fields are appended to the text.
TEST_F(TextBlocksWindow, BarsBecomeSemicolonsAndASecondSaveInOtherCaseOverwrites)
{
    openForm();
    frmTxTemplate window(pdf.get());
    window.show();
    window.Form_Activate();
    window.coTxBausteine->setEditText(QStringLiteral("Na|me"));
    window.txBaustein->setPlainText(QStringLiteral("Te|xt"));
    window.cmdAdd->click();
    ASSERT_EQ(TextBlocks.count(), 1);
    EXPECT_EQ(TextBlocks.Key(1), QStringLiteral("Na;me"));
    EXPECT_EQ(TextBlocks.Item(1).toString(), QStringLiteral("Te;xt|5|77"));
    // The same name in another case replaces the stored block instead of adding a second one.
    window.coTxBausteine->setEditText(QStringLiteral("NA;ME"));
    window.txBaustein->setPlainText(QStringLiteral("neu"));
    window.cmdAdd->click();
    ASSERT_EQ(TextBlocks.count(), 1);
    EXPECT_EQ(TextBlocks.Item(1).toString(), QStringLiteral("neu|5|77"));
    // Written to the file at once.
    TextBlocks.Clear();
    ASSERT_TRUE(modFileOperations::LoadTextBlocks(-1, -1));
    EXPECT_EQ(TextBlocks.Item(1).toString(), QStringLiteral("neu|5|77"));
}

// Cancel to the delete question keeps both blocks; OK removes "A" from the list and from the file.
TEST_F(TextBlocksWindow, DeleteAsksAndRemovesTheBlockFromTheFile)
{
    addBlock(QStringLiteral("A"), QStringLiteral("Text A|0|0"));
    addBlock(QStringLiteral("B"), QStringLiteral("Text B|0|0"));
    saveBlocks();
    openForm();
    frmTxTemplate window(pdf.get());
    window.Form_Activate();
    choose(window, QStringLiteral("A"));
    prompt.answer(platform::vbCancel);
    window.coDelete->click();
    EXPECT_EQ(TextBlocks.count(), 2);
    prompt.answer(platform::vbOK);
    window.coDelete->click();
    EXPECT_EQ(prompt.shown().last().text, QStringLiteral("Diesen Baustein löschen?"));
    EXPECT_EQ(items(*window.coTxBausteine), QStringList{QStringLiteral("B")});
    TextBlocks.Clear();
    ASSERT_TRUE(modFileOperations::LoadTextBlocks(-1, -1));
    EXPECT_EQ(TextBlocks.count(), 1);
    EXPECT_EQ(TextBlocks.Key(1), QStringLiteral("B"));
}

// A name typed over the chosen block's names a new block: the stored one it
// replaced in the field is not the one "Baustein löschen" removes.
TEST_F(TextBlocksWindow, DeleteRemovesOnlyTheBlockTheNameFieldShows)
{
    addBlock(QStringLiteral("A"), QStringLiteral("Text A|0|0"));
    addBlock(QStringLiteral("B"), QStringLiteral("Text B|0|0"));
    saveBlocks();
    openForm();
    frmTxTemplate window(pdf.get());
    window.show();
    window.Form_Activate();
    choose(window, QStringLiteral("A"));
    // Selecting all and typing replaces the chosen name "A" with "Neu", which names no stored
    // block.
    QLineEdit* name = window.coTxBausteine->lineEdit();
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, QStringLiteral("Neu"));
    prompt.answer(platform::vbOK);
    // No question is asked and the delete button is disabled, because "Neu" is not listed; "A"
    // stays in the list and in the file.
    QTest::mouseClick(window.coDelete, Qt::LeftButton);
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(window.coDelete->isEnabled());
    EXPECT_EQ(items(*window.coTxBausteine), (QStringList {QStringLiteral("A"), QStringLiteral("B")}));
    TextBlocks.Clear();
    ASSERT_TRUE(modFileOperations::LoadTextBlocks(-1, -1));
    EXPECT_EQ(TextBlocks.Item(QStringLiteral("A"), true, QString()).toString(), QStringLiteral("Text A|0|0"));
}

// One line-break case: the target field, whether the block is appended or overwrites, and the
// field's value expected afterwards.
struct LineBreakCase {
    const char* name;
    const char* target;
    bool append;
    const char* expected;
};

// Gives gtest the case name when it prints a parameter.
void PrintTo(const LineBreakCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs each line-break case on the text-blocks fixture.
class LineBreakBlock : public TextBlocksWindow, public ::testing::WithParamInterface<LineBreakCase> {};

// A block made from a multi-line field goes into another field through the
// window: a single-line field holds, shows and saves it on one line.
TEST_P(LineBreakBlock, SingleLineFieldTakesBlanksMultiLineKeepsBreaks)
{
    // The first window makes a block from the multi-line field "Bemerkung"; the second puts it
    // into the case's target.
    const LineBreakCase& c = GetParam();
    const QString target = QString::fromLatin1(c.target);
    openForm(QStringLiteral("Bemerkung"));
    // Mixes "\r\n", "\r" and "\n" breaks, so every kind of line end is converted.
    pdf->docSetFieldValue(QStringLiteral("Bemerkung"), QStringLiteral("Erste Zeile\r\nZweite Zeile\rDritte\nVierte"));
    // Each window as the user meets it: shown and active.
    auto showActive = [](frmTxTemplate& window) {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    };
    {
        // The block is created in its own scope, so this window is destroyed before the second one
        // is made.
        frmTxTemplate window(pdf.get());
        showActive(window);
        // Takes the focused field's text into the text box; the block is then saved under its
        // first word, "Erste".
        window.cmdInsertNew->click();
        window.cmdAdd->click();
    }
    ASSERT_EQ(TextBlocks.count(), 1);
    ASSERT_EQ(TextBlocks.Key(1), QStringLiteral("Erste"));

    pdf->docSetFocus(target);
    // An append starts from "Vorher", an overwrite from an empty field.
    pdf->docSetFieldValue(target, c.append ? QStringLiteral("Vorher") : QString());
    frmTxTemplate window(pdf.get());
    showActive(window);
    choose(window, QStringLiteral("Erste"));
    (c.append ? window.coZW : window.coOverwrite)->click();
    const QString expected = QString::fromUtf8(c.expected);
    // A single-line target turns each break into a blank, a multi-line target keeps each break as
    // "\r", and an append joins with one blank.
    EXPECT_EQ(pdf->docGetFieldValueStr(target), expected);

    // The field's editor shows what it holds.
    viewer::ViewerWidget* view = pdf->AcroAVDoc->widget();
    // Clicking the field opens its editor, which must show the stored value.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->fieldRect(target).center());
    QWidget* editor = view->activeEditor();
    ASSERT_NE(editor, nullptr);
    const QString shown = qobject_cast<QLineEdit*>(editor) ? qobject_cast<QLineEdit*>(editor)->text()
                                                           : qobject_cast<QPlainTextEdit*>(editor)->toPlainText();
    // The editor shows "\n" where the value holds "\r", so the text is converted before comparing.
    EXPECT_EQ(QString(shown).replace(QLatin1Char('\n'), QLatin1Char('\r')), expected);

    // And the saved file holds the same.
    const QString saved = path(QStringLiteral("gespeichert.pdf"));
    // Saving and reopening the document proves the file holds the same value.
    ASSERT_TRUE(document()->save(saved, true));
    const auto reopened = viewer::ViewerDocument::open(saved);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->valueAsString(reopened->fieldIndex(target)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineBreakBlock,
    ::testing::Values(
        LineBreakCase{"OverwriteSingleLine", "Name", false, "Erste Zeile Zweite Zeile Dritte Vierte"},
        LineBreakCase{"AppendSingleLine", "Name", true, "Vorher Erste Zeile Zweite Zeile Dritte Vierte"},
        LineBreakCase{"OverwriteMultiLine", "Bemerkung", false, "Erste Zeile\rZweite Zeile\rDritte\rVierte"},
        LineBreakCase{"AppendMultiLine", "Bemerkung", true, "Vorher Erste Zeile\rZweite Zeile\rDritte\rVierte"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextBlocksWindow, OverwriteInReaderModeChangesNothingAndHides)
{
    // Switches the viewer to reader mode, where the overwrite button must still be visible.
    presentViewerAs(true);
    addBlock(QStringLiteral("A"), QStringLiteral("Text A|0|0"));
    saveBlocks();
    // Opened without recording a focused field and without setting a form id.
    ASSERT_TRUE(open(fvtest::TestForms::FullForm));
    frmTxTemplate window(pdf.get());
    window.show();
    window.Form_Activate();
    EXPECT_TRUE(window.coOverwrite->isVisibleTo(&window));
    window.optBausteine[1]->click();
    choose(window, QStringLiteral("A"));
    window.coOverwrite->click();
    // Overwrite hides the window.
    EXPECT_FALSE(window.isVisible());
}

// --- closing with a typed block ----------------------------------------------------------

struct CloseCase {
    // Case name used as the test name's suffix.
    const char* name;
    const char* block; ///< name typed ("" none); "A" is the stored block
    const char* text;  ///< text typed, nullptr: the stored block chosen and left as it is
    int answer;        ///< to the question, when it comes
    bool asked;
    bool closed;        ///< by the first "Schließen"
    const char* stored; ///< the block "B" in the file afterwards, "" none
};

// Gives gtest the case name when it prints a parameter.
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

// Runs each closing case on the text-blocks fixture.
class TextBlockClosing : public TextBlocksWindow, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(TextBlockClosing, AsksBeforeATypedBlockIsLostAndKeepsItWhenTold)
{
    const CloseCase& c = GetParam();
    addBlock(QStringLiteral("A"), QStringLiteral("Text A|0|0"));
    saveBlocks();
    openForm();
    frmTxTemplate window(pdf.get());
    // Checked before the window is shown, so activation lists every block.
    window.optBausteine[1]->setChecked(true);
    // An answer is scripted only for cases where the question is expected.
    if (c.asked)
        prompt.answer(c.answer);
    bool visibleAfterClose = false;
    // Runs once exec has started the window's loop, so the window is in the state the user meets.
    QTimer::singleShot(0, &window, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.Form_Activate();
        if (c.text) {
            window.coTxBausteine->setEditText(QString::fromUtf8(c.block));
            window.txBaustein->insertPlainText(QString::fromUtf8(c.text));
        } else {
            choose(window, QStringLiteral("A"));
        }
        // First "Schließen": closes at once when nothing unsaved was typed, otherwise asks whether
        // to save.
        window.cmdClose->click();
        QCoreApplication::processEvents();
        visibleAfterClose = window.isVisible();
        // A window that stayed is left without saving.
        if (window.isVisible()) {
            // A window left open after the first close is closed without saving, so exec returns.
            prompt.answer(platform::vbNo);
            window.cmdClose->click();
        }
    });
    // Closing through "Schließen" always ends the loop as Rejected.
    EXPECT_EQ(window.exec(), QDialog::Rejected);
    EXPECT_EQ(!visibleAfterClose, c.closed);
    // The question comes only for typed, unsaved text; the message text joins the texts shown on
    // failure.
    ASSERT_EQ(prompt.shown().isEmpty(), !c.asked) << prompt.texts().join(QLatin1Char('|')).toStdString();
    if (c.asked) {
        EXPECT_EQ(prompt.shown().first().text,
                  QStringLiteral("Dieser Baustein wurde geändert.\r\nDie Änderungen gehen beim Schließen verloren. "
                                 "Möchten Sie den Baustein speichern?"));
        EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Textbausteine"));
        EXPECT_EQ(prompt.shown().first().buttons(), int(platform::vbYesNoCancel));
    }
    TextBlocks.Clear();
    ASSERT_TRUE(modFileOperations::LoadTextBlocks(-1, -1));
    EXPECT_EQ(TextBlocks.Item(QStringLiteral("A"), true).toString(), QStringLiteral("Text A|0|0"));
    // Yes saves "Grüße" with the form's fields, No drops it, Cancel keeps the window open; Yes
    // without a name leaves the window open and saves nothing, and "A" stays as it was in every
    // case.
    EXPECT_EQ(TextBlocks.Item(QStringLiteral("B"), true, QString()).toString(), QString::fromUtf8(c.stored));
}

// Answers given where no question is expected do not matter, since no box comes to take them.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBlockClosing,
    ::testing::Values(
        CloseCase {"NothingTyped", "", "", platform::vbCancel, false, true, ""},
        CloseCase {"StoredBlockUnchanged", "A", nullptr, platform::vbCancel, false, true, ""},
        CloseCase {"TypedAndSaved", "B", "Grüße", platform::vbYes, true, true, "Grüße|5|77"},
        CloseCase {"TypedAndDropped", "B", "Grüße", platform::vbNo, true, true, ""},
        CloseCase {"TypedAndKeptOpen", "B", "Grüße", platform::vbCancel, true, false, ""},
        CloseCase {"TypedWithoutNameStaysToBeNamed", "", "Grüße", platform::vbYes, true, false, ""}),
    fvtest::CaseName {});

// --- another list with a typed block ---------------------------------------------------

// The question before typed text goes on a switch (`when` names it), or
// none where nothing was typed.
void expectQuestionBeforeTheTextGoes(const fvtest::ScriptedPrompt& prompt, bool asked, const char* when)
{
    // An ASSERT in this helper returns only from the helper, so callers check HasFatalFailure
    // before going on.
    ASSERT_FALSE(prompt.shown().isEmpty() && asked) << "no question before the text went";
    if (asked)
        EXPECT_EQ(prompt.shown().first().text,
                  QStringLiteral("Dieser Baustein wurde geändert.\r\nDie Änderungen gehen beim ")
                      + QString::fromUtf8(when) + QStringLiteral(" verloren. Möchten Sie den Baustein speichern?"));
    else
        EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
}

// One list-switch case; option 0 lists the matching blocks and option 1 lists all.
struct ListSwitchCase {
    const char* name;
    const char* text; ///< typed under the name "B" ("" nothing typed)
    int clicked;      ///< the option clicked; "Passende Bausteine" (0) is chosen before
    int answer;       ///< to the question, when it comes
    bool asked;
    int chosenAfter;       ///< the option checked afterwards
    const char* textAfter; ///< in the text box afterwards
    const char* stored;    ///< the block "B" in the file afterwards, "" none
};

// Gives gtest the case name when it prints a parameter.
void PrintTo(const ListSwitchCase& c, std::ostream* os) { *os << c.name; }

// Runs each list-switch case on the text-blocks fixture.
class TextBlockListSwitch : public TextBlocksWindow, public ::testing::WithParamInterface<ListSwitchCase> {};

TEST_P(TextBlockListSwitch, DropsATypedBlockOnlyWhenTheUserLetsIt)
{
    const ListSwitchCase& c = GetParam();
    addBlock(QStringLiteral("A"), QStringLiteral("Text A|0|0"));
    addBlock(QStringLiteral("C"), QStringLiteral("Text C|5|78"));
    saveBlocks();
    openForm();
    frmTxTemplate window(pdf.get());
    // Scripted before the window opens, since the question comes during the click inside the loop.
    prompt.answer(c.answer);
    int chosenAfter = -1;
    QString textAfter;
    QTimer::singleShot(0, &window, [&] {
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Form 77 is open, so the window starts on the matching-blocks option.
        ASSERT_TRUE(window.optBausteine[0]->isChecked());
        window.coTxBausteine->setEditText(QStringLiteral("B"));
        QTest::mouseClick(window.txBaustein->viewport(), Qt::LeftButton);
        QTest::keyClicks(window.txBaustein, QString::fromUtf8(c.text));
        // A real mouse click, so the window's own handling of the switch runs as it would for the
        // user.
        QTest::mouseClick(window.optBausteine[c.clicked], Qt::LeftButton);
        chosenAfter = window.optBausteine[0]->isChecked() ? 0 : 1;
        textAfter = window.txBaustein->toPlainText();
        // Closing answers No to any further question, so nothing more is saved.
        prompt.answer(platform::vbNo);
        window.cmdClose->click();
    });
    EXPECT_EQ(window.exec(), QDialog::Rejected);
    expectQuestionBeforeTheTextGoes(prompt, c.asked, "Wechsel der Liste");
    // Stops when the helper's ASSERT failed, since the values below would then say nothing.
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_EQ(chosenAfter, c.chosenAfter);
    EXPECT_EQ(textAfter, QString::fromUtf8(c.textAfter));
    TextBlocks.Clear();
    ASSERT_TRUE(modFileOperations::LoadTextBlocks(-1, -1));
    EXPECT_EQ(TextBlocks.Item(QStringLiteral("B"), true, QString()).toString(), QString::fromUtf8(c.stored));
}

// Cancel keeps the text and the list checked before, even after clicking the other option; No
// switches and empties the box; Yes saves "B" and switches; with nothing typed the switch asks
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBlockListSwitch,
    ::testing::Values(
        ListSwitchCase {"NothingTyped", "", 1, platform::vbCancel, false, 1, "", ""},
        ListSwitchCase {"OtherListCancelKeepsTextAndList", "Viele Gruesse", 1, platform::vbCancel, true, 0, "Viele Gruesse", ""},
        ListSwitchCase {"SameListCancelKeepsText", "Viele Gruesse", 0, platform::vbCancel, true, 0, "Viele Gruesse", ""},
        ListSwitchCase {"OtherListDropped", "Viele Gruesse", 1, platform::vbNo, true, 1, "", ""},
        ListSwitchCase {"OtherListSaved", "Viele Gruesse", 1, platform::vbYes, true, 1, "", "Viele Gruesse|5|77"}),
    fvtest::CaseName {});

// --- another block chosen with a typed block -----------------------------------------------

struct BlockSwitchCase {
    // Case name used as the test name's suffix.
    const char* name;
    const char* typedName; ///< typed into the name field as a new block; nullptr: the listed block "A" chosen first
    const char* added;     ///< typed at the end of the text box ("" nothing)
    int answer;            ///< to the question, when it comes
    bool asked;
    const char* nameAfter; ///< in the name field afterwards
    const char* textAfter; ///< in the text box afterwards
    const char* storedA;   ///< the block "A" in the file afterwards
    const char* storedB;   ///< the block "B" in the file afterwards, "" none
};

// Gives gtest the case name when it prints a parameter.
void PrintTo(const BlockSwitchCase& c, std::ostream* os) { *os << c.name; }

// Runs each block-switch case on the text-blocks fixture.
class TextBlockChoice : public TextBlocksWindow, public ::testing::WithParamInterface<BlockSwitchCase> {
protected:
    /// The user opens the list of names and clicks `name`.
    static void clickInTheList(frmTxTemplate& window, const QString& name)
    {
        QComboBox* box = window.coTxBausteine;
        const int row = box->findText(name);
        ASSERT_GE(row, 0) << name.toStdString();
        box->showPopup();
        QAbstractItemView* list = box->view();
        // The popup must be exposed before the click can reach its rows.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
        QCoreApplication::processEvents();
    }
};

// The question names the shown block before its text is replaced by another block's.
TEST_P(TextBlockChoice, AsksForTheShownBlockBeforeItsTextGoes)
{
    const BlockSwitchCase& c = GetParam();
    addBlock(QStringLiteral("A"), QStringLiteral("Text A|0|0"));
    addBlock(QStringLiteral("C"), QStringLiteral("Text C|0|0"));
    saveBlocks();
    openForm();
    frmTxTemplate window(pdf.get());
    // All blocks are listed, so both "A" and "C" are found.
    window.optBausteine[1]->setChecked(true);
    prompt.answer(c.answer);
    QString nameAfter;
    QString textAfter;
    QTimer::singleShot(0, &window, [&] {
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        if (c.typedName) {
            QTest::mouseClick(window.coTxBausteine->lineEdit(), Qt::LeftButton);
            QTest::keyClicks(window.coTxBausteine->lineEdit(), QString::fromUtf8(c.typedName));
        } else {
            clickInTheList(window, QStringLiteral("A"));
        }
        QTest::mouseClick(window.txBaustein->viewport(), Qt::LeftButton);
        // Ctrl+End moves to the end, so the keys are appended to the existing text.
        QTest::keyClick(window.txBaustein, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(window.txBaustein, QString::fromUtf8(c.added));
        // Choosing "C" is the switch that may ask the question.
        clickInTheList(window, QStringLiteral("C"));
        nameAfter = window.coTxBausteine->currentText();
        textAfter = window.txBaustein->toPlainText();
        // Closing answers No to any further question, so only the switch's answer shows in the
        // file.
        prompt.answer(platform::vbNo);
        window.cmdClose->click();
    });
    EXPECT_EQ(window.exec(), QDialog::Rejected);
    expectQuestionBeforeTheTextGoes(prompt, c.asked, "Wechsel des Bausteins");
    // Stops when the helper's ASSERT failed.
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_EQ(nameAfter, QString::fromUtf8(c.nameAfter));
    EXPECT_EQ(textAfter, QString::fromUtf8(c.textAfter));
    TextBlocks.Clear();
    ASSERT_TRUE(modFileOperations::LoadTextBlocks(-1, -1));
    EXPECT_EQ(TextBlocks.Item(QStringLiteral("A"), true, QString()).toString(), QString::fromUtf8(c.storedA));
    EXPECT_EQ(TextBlocks.Item(QStringLiteral("B"), true, QString()).toString(), QString::fromUtf8(c.storedB));
    // "C" is chosen but never changed, so it stays as stored in every case.
    EXPECT_EQ(TextBlocks.Item(QStringLiteral("C"), true, QString()).toString(), QStringLiteral("Text C|0|0"));
}

// A changed "A" saved with Yes is stored with the form's fields ("Text A und mehr|5|77"); Cancel
// keeps the typed name and text in place of "C"; an unchanged block switches without a question.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBlockChoice,
    ::testing::Values(
        BlockSwitchCase {"UnchangedGoesWithoutAQuestion", nullptr, "", platform::vbCancel, false, "C", "Text C",
                         "Text A|0|0", ""},
        BlockSwitchCase {"ChangedAndSavedUnderItsOwnName", nullptr, " und mehr", platform::vbYes, true, "C", "Text C",
                         "Text A und mehr|5|77", ""},
        BlockSwitchCase {"ChangedAndDropped", nullptr, " und mehr", platform::vbNo, true, "C", "Text C", "Text A|0|0",
                         ""},
        BlockSwitchCase {"ChangedAndKept", nullptr, " und mehr", platform::vbCancel, true, "A", "Text A und mehr",
                         "Text A|0|0", ""},
        BlockSwitchCase {"NewBlockSavedUnderItsTypedName", "B", "Viele Gruesse", platform::vbYes, true, "C", "Text C",
                         "Text A|0|0", "Viele Gruesse|5|77"},
        BlockSwitchCase {"NewBlockKeptWithItsName", "B", "Viele Gruesse", platform::vbCancel, true, "B", "Viele Gruesse", "Text A|0|0",
                         ""}),
    fvtest::CaseName {});

// --- what was typed across activations -----------------------------------------------

// The window becomes active again after every message box and after every
// visit to another program (to copy a text from it).
struct TypedCase {
    // Case name used as the test name's suffix.
    const char* name;
    const char* block; ///< name typed ("" none)
    int answer;        ///< to the question on "Schließen"; -1: no "Schließen", only a visit elsewhere
    bool askedForName;
};

// Gives gtest the case name when it prints a parameter.
void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

// Runs each activation case on the text-blocks fixture.
class TextBlockTyped : public TextBlocksWindow, public ::testing::WithParamInterface<TypedCase> {
protected:
    /// Another window takes the activation and gives it back, as a message
    /// box or a switch to another program does.
    static void activateElsewhereAndBack(frmTxTemplate& window)
    {
        QWidget elsewhere;
        elsewhere.resize(200, 100);
        elsewhere.show();
        elsewhere.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        elsewhere.hide();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST_P(TextBlockTyped, StaysUntilTheUserDiscardsIt)
{
    const TypedCase& c = GetParam();
    addBlock(QStringLiteral("A"), QStringLiteral("Text A|0|0"));
    saveBlocks();
    openForm();
    // Two lines, so the text kept across activations includes a line break.
    const QString typed = QStringLiteral("Mit freundlichen Grüßen\nErika Muster");
    frmTxTemplate window(pdf.get());
    QString nameAfter;
    QString textAfter;
    bool visibleAfter = false;
    QTimer::singleShot(0, &window, [&] {
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        window.coTxBausteine->setEditText(QString::fromUtf8(c.block));
        window.txBaustein->setFocus();
        window.txBaustein->insertPlainText(typed);
        // A negative answer means the test only visits another window and never closes.
        if (c.answer < 0) {
            activateElsewhereAndBack(window);
        } else {
            prompt.answer(c.answer);
            // While the question is shown, the activation leaves and comes back, as it does when a
            // message box is shown.
            prompt.whileShown([&](const platform::PromptRequest&) { activateElsewhereAndBack(window); });
            window.cmdClose->click();
            // Clears the callback so later boxes do not move the activation.
            prompt.whileShown({});
            window.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        }
        // Read before the user names and saves the block, so the typed text is checked as it was
        // left.
        visibleAfter = window.isVisible();
        nameAfter = window.coTxBausteine->currentText();
        textAfter = window.txBaustein->toPlainText();
        // The user names the block where it had none, and saves it.
        if (window.coTxBausteine->currentText().trimmed().isEmpty())
            window.coTxBausteine->setEditText(QStringLiteral("B"));
        window.cmdAdd->click();
        window.cmdClose->click();
    });
    EXPECT_EQ(window.exec(), QDialog::Rejected);
    // In every case the window is still open, its name field is unchanged and the typed text is
    // still in the box.
    EXPECT_TRUE(visibleAfter);
    EXPECT_EQ(nameAfter, QString::fromUtf8(c.block));
    EXPECT_EQ(textAfter, typed);
    // Only the Yes-without-name case asks for a name; no visit elsewhere asks.
    const bool askedForName = std::any_of(prompt.shown().cbegin(), prompt.shown().cend(), [](const auto& box) {
        return box.text == QStringLiteral("Bitte geben Sie dem Baustein einen Namen, damit er gespeichert werden kann.");
    });
    EXPECT_EQ(askedForName, c.askedForName) << prompt.texts().join(QLatin1Char('|')).toStdString();
    TextBlocks.Clear();
    ASSERT_TRUE(modFileOperations::LoadTextBlocks(-1, -1));
    // The typed text finally saved under "B" with the form's fields shows it survived every
    // activation.
    EXPECT_EQ(TextBlocks.Item(QStringLiteral("B"), true, QString()).toString(), typed + QStringLiteral("|5|77"));
}

INSTANTIATE_TEST_SUITE_P(Cases, TextBlockTyped,
                         ::testing::Values(TypedCase {"YesWithoutNameAsksForIt", "", platform::vbYes, true},
                                           TypedCase {"CancelKeepsTheText", "B", platform::vbCancel, false},
                                           TypedCase {"VisitElsewhereWithoutName", "", -1, false},
                                           TypedCase {"VisitElsewhereWithName", "B", -1, false}),
                         fvtest::CaseName {});

// --- which commands can act -----------------------------------------------------------

// A command is offered only where it can act: a block to save needs a name and
// a text and something not stored yet, one to delete a listed name, one to
// insert a chosen block with its text.
struct Commands {
    // Whether the save button is enabled.
    bool save;
    // Whether the delete button is enabled.
    bool remove;
    // Whether the append-to-field button is enabled.
    bool insert;
    // Whether the overwrite button is enabled.
    bool overwrite;

    // Defaulted comparison, so EXPECT_EQ compares all four flags at once.
    bool operator==(const Commands&) const = default;
};

// Prints all four flags when a comparison fails.
void PrintTo(const Commands& c, std::ostream* os)
{
    *os << "save " << c.save << ", delete " << c.remove << ", insert " << c.insert << ", overwrite " << c.overwrite;
}

// Reads the four buttons' enabled states at the moment of the call.
Commands commandsOf(const frmTxTemplate& window)
{
    return {window.cmdAdd->isEnabled(), window.coDelete->isEnabled(), window.coZW->isEnabled(),
            window.coOverwrite->isEnabled()};
}

// Case name used as the test name's suffix.
struct CommandsCase {
    const char* name;
    /// What the user does in the shown window ("A" is a stored block).
    std::function<void(frmTxTemplate&, fvtest::ScriptedPrompt&)> act;
    // The buttons' states expected once act has run.
    Commands expected;
};

// Gives gtest the case name when it prints a parameter.
void PrintTo(const CommandsCase& c, std::ostream* os) { *os << c.name; }

// Selecting all first makes the typed name replace whatever the field held.
void typeName(frmTxTemplate& window, const char* name)
{
    QTest::mouseClick(window.coTxBausteine->lineEdit(), Qt::LeftButton);
    window.coTxBausteine->lineEdit()->selectAll();
    QTest::keyClicks(window.coTxBausteine->lineEdit(), QString::fromUtf8(name));
}

// Clicks into the text box and moves to its end, so the text is appended.
void typeText(frmTxTemplate& window, const char* text)
{
    QTest::mouseClick(window.txBaustein->viewport(), Qt::LeftButton);
    QTest::keyClick(window.txBaustein, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(window.txBaustein, QString::fromUtf8(text));
}

// Emits activated explicitly, since setCurrentIndex alone does not.
void chooseA(frmTxTemplate& window)
{
    const int row = window.coTxBausteine->findText(QStringLiteral("A"));
    ASSERT_GE(row, 0);
    window.coTxBausteine->setCurrentIndex(row);
    Q_EMIT window.coTxBausteine->activated(row);
}

// Changes block "A", then clicks the matching-blocks option with the given answer to the question
// that follows.
void switchListAnswering(frmTxTemplate& window, fvtest::ScriptedPrompt& prompt, int answer)
{
    chooseA(window);
    typeText(window, " und mehr");
    prompt.answer(answer);
    QTest::mouseClick(window.optBausteine[0], Qt::LeftButton);
    // The window is active again after the question, as after every box.
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

class TextBlockCommands : public TextBlocksWindow, public ::testing::WithParamInterface<CommandsCase> {};

// Each case's actions run in the shown window, and then the four buttons' states are read.
TEST_P(TextBlockCommands, AreOfferedOnlyWhereTheyCanAct)
{
    const CommandsCase& c = GetParam();
    addBlock(QStringLiteral("A"), QStringLiteral("Text A|0|0"));
    saveBlocks();
    openForm();
    frmTxTemplate window(pdf.get());
    // All blocks are listed, so "A" can be chosen.
    window.optBausteine[1]->setChecked(true);
    std::optional<Commands> seen;
    QTimer::singleShot(0, &window, [&] {
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        c.act(window, prompt);
        // Read before closing, since closing may show a question.
        seen = commandsOf(window);
        prompt.answer(platform::vbNo);
        window.cmdClose->click();
    });
    EXPECT_EQ(window.exec(), QDialog::Rejected);
    // Fails when the callback never reached the point of reading the buttons.
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, c.expected);
}

// A new named and typed block can be saved or overwrite a field; a chosen stored block can be
// deleted, appended or used to overwrite; changing it also enables save; once deleted or after a
// list switch, nothing is enabled.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBlockCommands,
    ::testing::Values(
        CommandsCase {"NothingTyped", [](frmTxTemplate&, fvtest::ScriptedPrompt&) {}, {false, false, false, false}},
        CommandsCase {"NameOnly", [](frmTxTemplate& w, fvtest::ScriptedPrompt&) { typeName(w, "B"); }, {false, false, false, false}},
        CommandsCase {"TextOnly", [](frmTxTemplate& w, fvtest::ScriptedPrompt&) { typeText(w, "Viele Gruesse"); }, {false, false, false, false}},
        CommandsCase {"TextTypedAndRemoved",
                      [](frmTxTemplate& w, fvtest::ScriptedPrompt&) {
                          typeName(w, "B");
                          typeText(w, "x");
                          QTest::keyClick(w.txBaustein, Qt::Key_Backspace);
                      },
                      {false, false, false, false}},
        CommandsCase {"NewBlockNamedAndTyped",
                      [](frmTxTemplate& w, fvtest::ScriptedPrompt&) {
                          typeName(w, "B");
                          typeText(w, "Viele Gruesse");
                      },
                      {true, false, false, true}},
        CommandsCase {"StoredBlockChosen", [](frmTxTemplate& w, fvtest::ScriptedPrompt&) { chooseA(w); }, {false, true, true, true}},
        CommandsCase {"StoredBlockChanged",
                      [](frmTxTemplate& w, fvtest::ScriptedPrompt&) {
                          chooseA(w);
                          typeText(w, " und mehr");
                      },
                      {true, true, true, true}},
        CommandsCase {"StoredBlockDeleted",
                      [](frmTxTemplate& w, fvtest::ScriptedPrompt& prompt) {
                          chooseA(w);
                          prompt.answer(platform::vbOK);
                          w.coDelete->click();
                      },
                      {false, false, false, false}},
        CommandsCase {"OtherListAfterSaving",
                      [](frmTxTemplate& w, fvtest::ScriptedPrompt& prompt) {
                          switchListAnswering(w, prompt, platform::vbYes);
                      },
                      {false, false, false, false}},
        CommandsCase {"OtherListAfterDropping",
                      [](frmTxTemplate& w, fvtest::ScriptedPrompt& prompt) {
                          switchListAnswering(w, prompt, platform::vbNo);
                      },
                      {false, false, false, false}}),
    fvtest::CaseName {});

} // namespace

} // namespace template_windows_test
