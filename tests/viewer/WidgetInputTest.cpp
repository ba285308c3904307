/*
 * Drives the viewer widget with mouse and key events sent through Qt on an open full test form,
 * and checks what reaches the document model and its flags. Clicks go to the viewport at a field's
 * rectangle. Text, combo and list fields then get a Qt editor widget, reached through
 * activeEditor(), while check boxes, radio buttons and push buttons act on the view itself. The
 * tests check when the editor's text becomes the field's value: at Enter, Tab, a click outside, or
 * a read of the flags. Scripts set through the bridge can refuse, change or hide the field being
 * edited.
 */
#include "ViewerFixture.h"
#include "support/CasePrinter.h"

#include "viewer/ViewerFlags.h"
#include "viewer/ViewerPDDoc.h"

#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

namespace widget_input_test {

using namespace fvtest;

namespace {

using fvtest::PrintTo;

// Types any text, also characters without a key of their own on the test
// keyboard ("ö", "€"), as the keyboard layout would deliver them.
void typeText(QWidget* target, const QString& text)
{
    // Each character goes as a press and a release with key code 0 and the character as the event
    // text, so no key mapping is needed. sendEvent delivers both at once, so the editor holds the
    // text when the call returns.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
}

// Every test of this fixture starts with the full form open and its window active; the
// parameterised button cases further down derive from ViewerFixture instead and open their own
// form.
class WidgetInputTest : public ViewerFixture {
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        // A fatal failure here makes gtest skip the test body, so no test runs against a missing
        // form.
        ASSERT_TRUE(open(TestForms::FullForm));
        // The window must be active and its pending events handled before the first click, or
        // focus and key events may not reach the view.
        container->activateWindow();
        QApplication::processEvents();
    }

    // Looks the field up by name on every call, so it reads the document's committed value, never
    // the text still in an editor.
    QString value(const QString& field) { return doc().valueAsString(doc().fieldIndex(field)); }

    // Returns an empty string when no field has the focus, because field() then gives null.
    QString focusedField()
    {
        const auto* f = doc().field(doc().focusField());
        return f ? f->name : QString();
    }

    // The occurrence picks one widget of a field that appears more than once, such as the buttons
    // of one radio group. An empty rectangle means the field is not laid out on screen, and the
    // test fails here.
    void click(const QString& field, int occurrence = 0)
    {
        const QRect r = widget()->fieldRect(field, occurrence);
        ASSERT_FALSE(r.isEmpty()) << field.toStdString();
        QTest::mouseClick(widget()->viewport(), Qt::LeftButton, {}, r.center());
    }

    // Null when there is no active editor or when it is of another widget type, so each caller
    // checks for null before typing.
    template <typename T>
    T* editor()
    {
        return qobject_cast<T*>(widget()->activeEditor());
    }
};

TEST_F(WidgetInputTest, TextField_TypedAndEntered_IsCommitted)
{
    click(QStringLiteral("Name"));
    auto* e = editor<QLineEdit>();
    ASSERT_NE(e, nullptr);
    // The text holds characters such as "ö" and "€" that the test keyboard has no keys for;
    // typeText delivers them as event text.
    typeText(e, QStringLiteral("Größe 12 €"));
    // Typed text stays in the editor, and the field's value is still empty until a commit.
    EXPECT_EQ(value(QStringLiteral("Name")), QString()); // not before Enter
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(value(QStringLiteral("Name")), QStringLiteral("Größe 12 €"));
    // The bridge's GetLastFieldName reports the field that the Enter just committed.
    EXPECT_EQ(bridge->call(QStringLiteral("GetLastFieldName")).toString(), QStringLiteral("Name"));
}

// Whoever asks whether the form changed (a save question, an output, a
// template) asks while the user may still be typing in a field.
TEST_F(WidgetInputTest, TextField_StillBeingTyped_CountsAsAChangeWhenTheFlagsAreRead)
{
    // NeedsSave is cleared first, so the Modified bit read below can only come from the text still
    // being typed.
    doc().clearFlags(viewer::DocFlags::NeedsSave);
    click(QStringLiteral("Name"));
    auto* e = editor<QLineEdit>();
    ASSERT_NE(e, nullptr);
    typeText(e, QStringLiteral("Erika"));
    ASSERT_EQ(value(QStringLiteral("Name")), QString());

    // Reading the flags through pddoc commits the editor's pending text. The next two checks show
    // that the value arrived and that the editor stayed open on the same field.
    EXPECT_NE(pddoc->GetFlags() & viewer::DocFlags::Modified, 0);
    EXPECT_EQ(value(QStringLiteral("Name")), QStringLiteral("Erika"));
    EXPECT_EQ(widget()->activeEditor(), e) << "the user goes on typing in the same field";

    // Clearing takes nothing typed later for saved: its commit marks the form again.
    typeText(e, QStringLiteral(" Muster"));
    // The clearing happens after " Muster" is typed but before Enter, so the Enter commit alone
    // must set Modified again.
    doc().clearFlags(viewer::DocFlags::NeedsSave);
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(value(QStringLiteral("Name")), QStringLiteral("Erika Muster"));
    EXPECT_NE(doc().flags() & viewer::DocFlags::Modified, 0);
}

TEST_F(WidgetInputTest, MultiLineField_KeepsLineBreaks_AndTabCommitsAndMovesOn)
{
    click(QStringLiteral("Bemerkung"));
    auto* e = editor<QPlainTextEdit>();
    ASSERT_NE(e, nullptr);
    typeText(e, QStringLiteral("erste Zeile"));
    QTest::keyClick(e, Qt::Key_Return);
    typeText(e, QStringLiteral("zweite Zeile"));
    QTest::keyClick(e, Qt::Key_Tab);
    // The line break from Return comes out as "\r" in the field value, and Tab commits the whole
    // text.
    EXPECT_EQ(value(QStringLiteral("Bemerkung")), QStringLiteral("erste Zeile\rzweite Zeile"));
    // Zustimmung is a check box, so moving there by Tab leaves no active editor.
    EXPECT_EQ(focusedField(), QStringLiteral("Zustimmung"));
    EXPECT_EQ(widget()->activeEditor(), nullptr);
}

TEST_F(WidgetInputTest, CheckBox_ClickAndSpace_Toggle)
{
    click(QStringLiteral("Zustimmung"));
    // A click sets the check box to "Ja", the next click sets it back to "Off", and Space on the
    // view toggles the field that has the focus.
    EXPECT_EQ(value(QStringLiteral("Zustimmung")), QStringLiteral("Ja"));
    click(QStringLiteral("Zustimmung"));
    EXPECT_EQ(value(QStringLiteral("Zustimmung")), QStringLiteral("Off"));
    QTest::keyClick(widget(), Qt::Key_Space);
    EXPECT_EQ(value(QStringLiteral("Zustimmung")), QStringLiteral("Ja"));
    // After the toggles at least one document flag is set.
    EXPECT_NE(doc().flags(), 0);
}

TEST_F(WidgetInputTest, RadioButton_Click_SelectsThatButtonOnly)
{
    // Occurrences 1 and 2 are two buttons of the same field Zahlart. The value names the chosen
    // button, "Karte" and "Rechnung" here.
    click(QStringLiteral("Zahlart"), 1);
    EXPECT_EQ(value(QStringLiteral("Zahlart")), QStringLiteral("Karte"));
    click(QStringLiteral("Zahlart"), 2);
    EXPECT_EQ(value(QStringLiteral("Zahlart")), QStringLiteral("Rechnung"));
    // Clicking the selected button keeps it.
    click(QStringLiteral("Zahlart"), 2);
    EXPECT_EQ(value(QStringLiteral("Zahlart")), QStringLiteral("Rechnung"));
}

TEST_F(WidgetInputTest, ComboBox_Choice_IsCommitted)
{
    click(QStringLiteral("Land"));
    auto* e = editor<QComboBox>();
    ASSERT_NE(e, nullptr);
    // The combo box opens showing the field's current value. Key_Down changes the choice, and the
    // value is committed without Enter.
    EXPECT_EQ(e->currentText(), QStringLiteral("Deutschland"));
    QTest::keyClick(e, Qt::Key_Down);
    EXPECT_EQ(value(QStringLiteral("Land")), QStringLiteral("Österreich"));
}

TEST_F(WidgetInputTest, ListBox_SelectionAndEnter_IsCommitted)
{
    click(QStringLiteral("Anlagen"));
    auto* e = editor<QListWidget>();
    ASSERT_NE(e, nullptr);
    // Row 2 is the third entry of the list. Unlike the combo box, the list's choice is committed
    // only by Enter.
    e->setCurrentRow(2);
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(value(QStringLiteral("Anlagen")), QStringLiteral("Rechnung"));
}

TEST_F(WidgetInputTest, PushButton_Click_RunsItsAction)
{
    click(QStringLiteral("Senden"));
    // The push button's action writes into another field, Bemerkung, which is how the test sees
    // that the action ran.
    EXPECT_EQ(value(QStringLiteral("Bemerkung")), QStringLiteral("Senden gedrückt"));
}

TEST_F(WidgetInputTest, Tab_VisitsShownEditableFieldsInPageOrder)
{
    click(QStringLiteral("Name"));
    // Sixteen Tabs from Name. Zahlart comes three times, once per button. The hidden and read-only
    // fields tested below never appear, and the last Tab wraps round to Name.
    const QStringList expected = {
        QStringLiteral("Bemerkung"), QStringLiteral("Zustimmung"), QStringLiteral("Zahlart"), QStringLiteral("Zahlart"),
        QStringLiteral("Zahlart"), QStringLiteral("Land"), QStringLiteral("Anlagen"), QStringLiteral("Senden"),
        QStringLiteral("Entwurf"), QStringLiteral("Betrag"), QStringLiteral("_Hilfsfeld"), QStringLiteral("Datum"),
        QStringLiteral("Ort"), QStringLiteral("Anzahl"), QStringLiteral("Einzelpreis"), QStringLiteral("Name")};
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
        // A Tab goes to the open editor when a text, combo or list field has the focus; otherwise
        // it goes to the view, as for check boxes, radio buttons and the push button.
        QWidget* target = widget()->activeEditor() ? widget()->activeEditor() : static_cast<QWidget*>(widget());
        QTest::keyClick(target, Qt::Key_Tab);
        visited.append(focusedField());
    }
    EXPECT_EQ(visited, expected);
    // After the wrap-around Name has an open editor, and Backtab from it returns to the last field
    // before it in the order.
    QTest::keyClick(widget()->activeEditor(), Qt::Key_Backtab);
    EXPECT_EQ(focusedField(), QStringLiteral("Einzelpreis"));
}

TEST_F(WidgetInputTest, HiddenAndReadOnlyFields_CannotBeFocusedByClick)
{
    // A hidden field and two read-only ones: a click on each must leave no field focused and no
    // editor open.
    for (const QString& name : {QStringLiteral("Intern"), QStringLiteral("Kundennummer"), QStringLiteral("Gesamt")}) {
        click(name);
        EXPECT_EQ(doc().focusField(), -1) << name.toStdString();
        EXPECT_EQ(widget()->activeEditor(), nullptr);
    }
}

TEST_F(WidgetInputTest, KeystrokeScriptThatRefuses_KeepsTheOldValue)
{
    // The Keystroke script refuses any value longer than three characters by setting event.rc to
    // false.
    bridge->field(QStringLiteral("Name"))
        ->call(QStringLiteral("setAction"),
               {QStringLiteral("Keystroke"), QStringLiteral("event.rc = String(event.value).length <= 3;")});
    click(QStringLiteral("Name"));
    auto* e = editor<QLineEdit>();
    ASSERT_NE(e, nullptr);
    typeText(e, QStringLiteral("abc"));
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(value(QStringLiteral("Name")), QStringLiteral("abc"));
    // "defg" is appended to the "abc" already in the editor, giving seven characters. The script
    // refuses them, so both the value and the editor's text stay "abc".
    typeText(e, QStringLiteral("defg"));
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(value(QStringLiteral("Name")), QStringLiteral("abc"));
    EXPECT_EQ(e->text(), QStringLiteral("abc"));
}

TEST_F(WidgetInputTest, Escape_RestoresTheEditorText)
{
    // The value is set before the click, so the editor opens with "Bonn". Escape throws the typed
    // "xyz" away and shows that value again.
    bridge->field(QStringLiteral("Ort"))->set(QStringLiteral("value"), QStringLiteral("Bonn"));
    click(QStringLiteral("Ort"));
    auto* e = editor<QLineEdit>();
    ASSERT_NE(e, nullptr);
    typeText(e, QStringLiteral("xyz"));
    QTest::keyClick(e, Qt::Key_Escape);
    EXPECT_EQ(e->text(), QStringLiteral("Bonn"));
}

TEST_F(WidgetInputTest, ScriptChangingTheEditedField_ShowsInTheEditor)
{
    click(QStringLiteral("Datum"));
    auto* e = editor<QLineEdit>();
    ASSERT_NE(e, nullptr);
    // A script write to the field being edited shows in the open editor at once, without a new
    // click.
    bridge->field(QStringLiteral("Datum"))->set(QStringLiteral("value"), QStringLiteral("01.02.2025"));
    EXPECT_EQ(e->text(), QStringLiteral("01.02.2025"));
}

TEST_F(WidgetInputTest, ClickOutsideFields_CommitsAndTakesTheFocusAway)
{
    click(QStringLiteral("Ort"));
    auto* e = editor<QLineEdit>();
    ASSERT_NE(e, nullptr);
    typeText(e, QStringLiteral("Bonn"));
    const QRect page = widget()->pageRect(0);
    // Five pixels inside the page's top-left corner is a spot with no field, so the click commits
    // "Bonn" and clears the focus.
    QTest::mouseClick(widget()->viewport(), Qt::LeftButton, {}, page.topLeft() + QPoint(5, 5));
    EXPECT_EQ(value(QStringLiteral("Ort")), QStringLiteral("Bonn"));
    EXPECT_EQ(doc().focusField(), -1);
}

TEST_F(WidgetInputTest, FieldHiddenByScript_LosesItsEditor)
{
    click(QStringLiteral("Betrag"));
    ASSERT_NE(widget()->activeEditor(), nullptr);
    // Writing "display,Betrag,1" to the form's FunctionCall field hides Betrag through the form's
    // own handling. The editor of the hidden field goes away and the focus is cleared.
    bridge->field(QStringLiteral("FunctionCall"))->set(QStringLiteral("value"), QStringLiteral("display,Betrag,1"));
    EXPECT_EQ(widget()->activeEditor(), nullptr);
    EXPECT_EQ(doc().focusField(), -1);
}

// A button clicked on a form that asks for appearances made from the
// values: the view paints the click, then the form is saved and reopened.
struct ClickedButton {
    // The case name used by CaseName for the test's printed name.
    const char* name;
    // The test form to open, one that asks for appearances built from the values.
    TestForms::Kind kind;
    // The button field to click, by name.
    QString field;
    // Which widget of the field is clicked, as in click().
    int occurrence;
    // The value the field must hold after the click and again after the reopen.
    QString value;
};

class ClickedButtonTest : public ViewerFixture, public ::testing::WithParamInterface<ClickedButton> {};

TEST_P(ClickedButtonTest, ClickedPaintedAndSaved_ReopensWithTheValue)
{
    const ClickedButton& c = GetParam();
    // This fixture has no SetUp of its own that opens a form, so each case opens its own form and
    // activates the window.
    ASSERT_TRUE(open(c.kind));
    container->activateWindow();
    QApplication::processEvents();
    const QRect r = widget()->fieldRect(c.field, c.occurrence);
    ASSERT_FALSE(r.isEmpty());
    QTest::mouseClick(widget()->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(doc().valueAsString(doc().fieldIndex(c.field)), c.value);
    // Grabbing the viewport paints it, so the clicked appearance is drawn before the form is
    // saved.
    ASSERT_FALSE(widget()->viewport()->grab().isNull());
    const QString out = path(QStringLiteral("geklickt.pdf"));
    // -1 is the result every successful call here expects, as with ShowInWindowEx.
    ASSERT_EQ(pddoc->Save(35, out), -1);
    // The bridge and the document wrapper are released before the window's document is closed, and
    // then the saved copy is opened anew.
    bridge.reset();
    pddoc.reset();
    avdoc->Close(-1);
    ASSERT_TRUE(openFile(out));
    EXPECT_EQ(doc().valueAsString(doc().fieldIndex(c.field)), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    NeedAppearances, ClickedButtonTest,
    ::testing::Values(
        ClickedButton {"CheckBox", TestForms::NarrowAutoSize, QStringLiteral("Ledig"), 0, QStringLiteral("Ja")},
        ClickedButton {"Radio", TestForms::EscapedNames, QStringLiteral("Zahlung"), 2, QStringLiteral("bar")}),
    fvtest::CaseName {});

} // namespace

} // namespace widget_input_test
