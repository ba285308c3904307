/*
 * Drives the script bridge of an open viewer document through GoogleTest and checks both results
 * and error numbers. Each BridgeTest opens the full test form in SetUp. It then reads, sets and
 * calls document and field members by name through `bridge` and the field handles it returns, and
 * failures arrive as platform::RuntimeError numbers. Parameterised suites repeat one check over
 * spellings, field kinds, values and display commands. Later tests set ScriptHost's time and
 * memory limits, run endless or memory-hungry form code, and check that the run stops, the fields
 * stay usable and the document's own code no longer runs. The last tests cover the spare engine
 * ScriptHost prepares between documents, and opening with no engine waiting.
 */
#include "ViewerFixture.h"

#include "platform/RuntimeError.h"
#include "support/ScriptedSeams.h"
#include "viewer/ScriptHost.h"
#include "viewer/ScriptWatchdog.h"
#include "viewer/ViewerError.h"
#include "viewer/ViewerFlags.h"
#include "viewer/ViewerSession.h"

#include <QElapsedTimer>
#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>

#include "support/CasePrinter.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace bridge_test {

using namespace fvtest;
using viewer::ViewerError::NoSuchMember;
using viewer::ViewerError::ObjectNotSet;
using viewer::ViewerError::ScriptFailed;
using StopCause = viewer::ScriptHost::StopCause;

namespace {

// A cap below the program's 512 MiB keeps the test light on a small machine.
constexpr int kTestMemoryCapMiB = 128;

// Runs the call and returns the number of any platform::RuntimeError it throws, so a failure can
// be compared to an expected error number in one expression. A call that returns normally gives 0.
// Any other exception type passes through and fails the test.
int errorNumber(const std::function<void()>& call)
{
    try {
        call();
    } catch (const platform::RuntimeError& e) {
        return e.number();
    }
    return 0;
}

// Every test in this fixture starts with the full form open and a bridge to it. SetUp uses ASSERT,
// so a failed open ends the test before any bridge member is touched.
class BridgeTest : public ViewerFixture {
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        ASSERT_TRUE(open(TestForms::FullForm));
        ASSERT_NE(bridge, nullptr);
    }

    // Looks a field up by name and records a non-fatal failure carrying the name when none is
    // found. EXPECT rather than ASSERT lets it return a value, so tests that must not go on with a
    // null handle check it again with ASSERT_NE.
    viewer::JsFieldPtr field(const QString& name)
    {
        auto f = bridge->field(name);
        EXPECT_NE(f, nullptr) << name.toStdString();
        return f;
    }
};

// numFields must equal the count TestForms lists, and getnthfieldname for each index 0 to n-1 must
// give the names in that same order. The lower-case call name also relies on member names
// resolving without regard to case.
TEST_F(BridgeTest, FieldNames_InPageOrder_MatchTheForm)
{
    const QStringList expected = TestForms::fieldNames(TestForms::FullForm);
    ASSERT_EQ(bridge->get(QStringLiteral("numFields")).toInt(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(bridge->call(QStringLiteral("getnthfieldname"), {i}).toString(), expected.at(i)) << i;
}

// numFields is 18 for this form, so valid indices run 0 to 17, and -1 and 18 sit just outside on
// either side. Because the function itself exists, an out-of-range index gives ScriptFailed, not
// NoSuchMember.
TEST_F(BridgeTest, GetNthFieldName_OutOfRange_FailsAsScriptError)
{
    EXPECT_EQ(errorNumber([&] { bridge->call(QStringLiteral("getNthFieldName"), {-1}); }), ScriptFailed);
    EXPECT_EQ(errorNumber([&] { bridge->call(QStringLiteral("getNthFieldName"), {18}); }), ScriptFailed);
}

// These answers come from the form's own document functions. "*" is what getlastfieldname gives
// while no field has taken focus; the throwing-function test below checks it is still "*" after a
// failed call.
TEST_F(BridgeTest, DocumentFunctions_AnswerAsTheFormDefinesThem)
{
    EXPECT_EQ(bridge->call(QStringLiteral("GetMadeForVersion")).toString(), QStringLiteral("7;8;9;10;11"));
    EXPECT_EQ(bridge->call(QStringLiteral("getlastfieldname")).toString(), QStringLiteral("*"));
    EXPECT_EQ(bridge->call(QStringLiteral("FlattenEnabled")), QVariant(true));
    EXPECT_EQ(bridge->call(QStringLiteral("PDFOutputEnabled")), QVariant(true));
    EXPECT_EQ(bridge->call(QStringLiteral("ViewerVersion")).toInt(), 11);
}

// An unknown member name fails with NoSuchMember for get, call and set, on the document and on a
// field alike. An unknown field name is handled differently: field() returns null and getField
// returns an invalid QVariant, with no error raised.
TEST_F(BridgeTest, UnknownNames_FailWithNoSuchMember)
{
    EXPECT_EQ(errorNumber([&] { bridge->get(QStringLiteral("noSuchThing")); }), NoSuchMember);
    EXPECT_EQ(errorNumber([&] { bridge->call(QStringLiteral("NoSuchFunction")); }), NoSuchMember);
    EXPECT_EQ(errorNumber([&] { bridge->set(QStringLiteral("noSuchThing"), 1); }), NoSuchMember);
    EXPECT_EQ(errorNumber([&] { field(QStringLiteral("Name"))->get(QStringLiteral("colour")); }), NoSuchMember);
    EXPECT_EQ(bridge->field(QStringLiteral("Gibtsnicht")), nullptr);
    EXPECT_FALSE(bridge->call(QStringLiteral("getField"), {QStringLiteral("Gibtsnicht")}).isValid());
}

TEST_F(BridgeTest, GetFieldThroughCall_GivesAFieldHandle)
{
    // The result of getField arrives wrapped in a QVariant that converts to a JsFieldPtr, so a
    // field obtained through call behaves like one from field(). The all-caps name again shows
    // that calls are matched without regard to case.
    const QVariant v = bridge->call(QStringLiteral("GETFIELD"), {QStringLiteral("Kundennummer")});
    ASSERT_TRUE(v.canConvert<viewer::JsFieldPtr>());
    EXPECT_EQ(v.value<viewer::JsFieldPtr>()->get(QStringLiteral("value")).toString(), QStringLiteral("K-4711"));
}

// Pairs one spelling of a document property with one of a field property, so three cases cover
// mixed, upper and lower case for both.
struct Spelling {
    QString document;
    QString field;
};

class BridgeSpellingTest : public BridgeTest, public ::testing::WithParamInterface<Spelling> {};

TEST_P(BridgeSpellingTest, Names_ResolveWithoutRegardToCase)
{
    // 18 is the full form's field count, and K-4711 is Kundennummer's initial value.
    EXPECT_EQ(bridge->get(GetParam().document).toInt(), 18);
    EXPECT_EQ(field(QStringLiteral("Kundennummer"))->get(GetParam().field).toString(), QStringLiteral("K-4711"));
}

INSTANTIATE_TEST_SUITE_P(Spellings, BridgeSpellingTest,
                         ::testing::Values(Spelling{QStringLiteral("numFields"), QStringLiteral("Value")},
                                           Spelling{QStringLiteral("NUMFIELDS"), QStringLiteral("value")},
                                           Spelling{QStringLiteral("numfields"), QStringLiteral("VALUE")}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.document); });

// The expected state of one field on a freshly opened form. display follows the document constants
// checked below: 0 visible, 1 hidden, 2 NoPrint, 3 NoView.
struct FieldFacts {
    QString name;
    QString type;
    QString valueAsString;
    int display;
    bool readOnly;
};

class BridgeFieldFactsTest : public BridgeTest, public ::testing::WithParamInterface<FieldFacts> {};

TEST_P(BridgeFieldFactsTest, FreshForm_ReportsTypeValueDisplayAndReadOnly)
{
    const FieldFacts& p = GetParam();
    auto f = field(p.name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->get(QStringLiteral("type")).toString(), p.type);
    EXPECT_EQ(f->get(QStringLiteral("valueAsString")).toString(), p.valueAsString);
    EXPECT_EQ(f->get(QStringLiteral("display")).toInt(), p.display);
    // hidden is true only when display is 1, so Entwurf, at 2, reads as not hidden.
    EXPECT_EQ(f->get(QStringLiteral("hidden")).toBool(), p.display == 1);
    // Read-only state can be read three ways: ReadOnly and isReadOnly give it directly, isEditable
    // gives its negation.
    EXPECT_EQ(f->get(QStringLiteral("ReadOnly")).toBool(), p.readOnly);
    EXPECT_EQ(f->get(QStringLiteral("isReadOnly")).toBool(), p.readOnly);
    EXPECT_EQ(f->get(QStringLiteral("isEditable")).toBool(), !p.readOnly);
}

// The checkbox and the radio group read "Off" when nothing is chosen. Intern and FunctionCall
// start hidden and Entwurf starts at 2. Kundennummer and Gesamt are read-only.
INSTANTIATE_TEST_SUITE_P(
    FullForm, BridgeFieldFactsTest,
    ::testing::Values(FieldFacts{QStringLiteral("Name"), QStringLiteral("text"), QString(), 0, false},
                      FieldFacts{QStringLiteral("Bemerkung"), QStringLiteral("text"), QString(), 0, false},
                      FieldFacts{QStringLiteral("Zustimmung"), QStringLiteral("checkbox"), QStringLiteral("Off"), 0, false},
                      FieldFacts{QStringLiteral("Zahlart"), QStringLiteral("radiobutton"), QStringLiteral("Off"), 0, false},
                      FieldFacts{QStringLiteral("Land"), QStringLiteral("combobox"), QStringLiteral("Deutschland"), 0, false},
                      FieldFacts{QStringLiteral("Anlagen"), QStringLiteral("listbox"), QString(), 0, false},
                      FieldFacts{QStringLiteral("Senden"), QStringLiteral("button"), QString(), 0, false},
                      FieldFacts{QStringLiteral("Kundennummer"), QStringLiteral("text"), QStringLiteral("K-4711"), 0, true},
                      FieldFacts{QStringLiteral("Intern"), QStringLiteral("text"), QStringLiteral("geheim"), 1, false},
                      FieldFacts{QStringLiteral("Entwurf"), QStringLiteral("text"), QStringLiteral("ENTWURF"), 2, false},
                      FieldFacts{QStringLiteral("FunctionCall"), QStringLiteral("text"), QString(), 1, false},
                      FieldFacts{QStringLiteral("Gesamt"), QStringLiteral("text"), QString(), 0, true}),
    fvtest::CaseName{});

// set is what the script writes; value is what "Value" must return, compared with its type;
// asString is what valueAsString must then return.
struct ValueCase {
    QString field;
    QVariant set;
    QVariant value; // what "Value" gives back, with its type
    QString asString;
};

class BridgeValueTest : public BridgeTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(BridgeValueTest, SetValue_ReadsBackWithTheTypeAScriptSees)
{
    const ValueCase& p = GetParam();
    auto f = field(p.field);
    ASSERT_NE(f, nullptr);
    f->set(QStringLiteral("Value"), p.set);
    const QVariant v = f->get(QStringLiteral("Value"));
    // The type is checked on its own, with its name printed on a mismatch, because the cases
    // differ in which type Value returns for similar text.
    EXPECT_EQ(v.typeId(), p.value.typeId()) << v.typeName();
    EXPECT_EQ(v, p.value);
    EXPECT_EQ(f->get(QStringLiteral("valueAsString")).toString(), p.asString);
}

// Worked cases. Anzahl takes "0012" and reads back the int 12, while valueAsString keeps "0012".
// Einzelpreis reads "1.5" as the double 1.5, but Betrag keeps "1,5" as a string. Zustimmung given
// "Nein" reads "Off". Land given "Frankreich" reads empty. Kundennummer, though read-only, still
// takes a value set by script.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, BridgeValueTest,
    ::testing::Values(
        ValueCase{QStringLiteral("Name"), QStringLiteral("Grüße aus Köln €"), QStringLiteral("Grüße aus Köln €"),
                  QStringLiteral("Grüße aus Köln €")},
        ValueCase{QStringLiteral("Name"), QStringLiteral("abc"), QStringLiteral("abc"), QStringLiteral("abc")},
        ValueCase{QStringLiteral("Name"), QString(), QString(), QString()},
        ValueCase{QStringLiteral("Anzahl"), QStringLiteral("0012"), 12, QStringLiteral("0012")},
        ValueCase{QStringLiteral("Anzahl"), 7, 7, QStringLiteral("7")},
        ValueCase{QStringLiteral("Einzelpreis"), QStringLiteral("1.5"), 1.5, QStringLiteral("1.5")},
        ValueCase{QStringLiteral("Betrag"), QStringLiteral("1,5"), QStringLiteral("1,5"), QStringLiteral("1,5")},
        ValueCase{QStringLiteral("Zustimmung"), QStringLiteral("Ja"), QStringLiteral("Ja"), QStringLiteral("Ja")},
        ValueCase{QStringLiteral("Zustimmung"), QStringLiteral("Off"), QStringLiteral("Off"), QStringLiteral("Off")},
        ValueCase{QStringLiteral("Zustimmung"), QStringLiteral("Nein"), QStringLiteral("Off"), QStringLiteral("Off")},
        ValueCase{QStringLiteral("Zahlart"), QStringLiteral("Karte"), QStringLiteral("Karte"), QStringLiteral("Karte")},
        ValueCase{QStringLiteral("Land"), QStringLiteral("Österreich"), QStringLiteral("Österreich"),
                  QStringLiteral("Österreich")},
        ValueCase{QStringLiteral("Land"), QStringLiteral("Frankreich"), QString(), QString()},
        ValueCase{QStringLiteral("Anlagen"), QStringLiteral("Vollmacht"), QStringLiteral("Vollmacht"),
                  QStringLiteral("Vollmacht")},
        ValueCase{QStringLiteral("Kundennummer"), QStringLiteral("K-1"), QStringLiteral("K-1"), QStringLiteral("K-1")}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.field, info.param.set); });

TEST_F(BridgeTest, SettingAValue_MarksTheDocumentModified)
{
    // A fresh form has no flags set. After one value change both NeedsSave and Modified are set;
    // masking leaves any other bits free.
    ASSERT_EQ(pddoc->GetFlags(), 0);
    field(QStringLiteral("Name"))->set(QStringLiteral("value"), QStringLiteral("x"));
    EXPECT_EQ(pddoc->GetFlags() & (viewer::DocFlags::NeedsSave | viewer::DocFlags::Modified),
              viewer::DocFlags::NeedsSave | viewer::DocFlags::Modified);
}

// The display constants live on the document object and are reached by a dotted path, matched
// without regard to case. display and hidden stay in step: setting hidden to false brings display
// back to visible, 0.
TEST_F(BridgeTest, Display_TakesTheDocumentConstants)
{
    const int hidden = bridge->get(QStringLiteral("display.hidden")).toInt();
    const int visible = bridge->get(QStringLiteral("Display.Visible")).toInt();
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(bridge->get(QStringLiteral("display.NoPrint")).toInt(), 2);
    EXPECT_EQ(bridge->get(QStringLiteral("display.NoView")).toInt(), 3);
    auto f = field(QStringLiteral("Name"));
    f->set(QStringLiteral("display"), hidden);
    EXPECT_EQ(f->get(QStringLiteral("display")).toInt(), hidden);
    EXPECT_TRUE(f->get(QStringLiteral("hidden")).toBool());
    f->set(QStringLiteral("hidden"), false);
    EXPECT_EQ(f->get(QStringLiteral("display")).toInt(), visible);
}

// Both an out-of-range number (7, beyond 0 to 3) and a non-number fail with ScriptFailed. Either
// way the field keeps its previous display, 0.
TEST_F(BridgeTest, Display_OutsideTheFourStates_IsRefusedAndKept)
{
    auto f = field(QStringLiteral("Name"));
    EXPECT_EQ(errorNumber([&] { f->set(QStringLiteral("display"), 7); }), ScriptFailed);
    EXPECT_EQ(errorNumber([&] { f->set(QStringLiteral("display"), QStringLiteral("x")); }), ScriptFailed);
    EXPECT_EQ(f->get(QStringLiteral("display")).toInt(), 0);
}

// Kundennummer starts read-only. The three names write one shared state, and each change is read
// back through a different name to show that.
TEST_F(BridgeTest, EditableAndReadOnlyMarks_ChangeTheReadOnlyState)
{
    auto f = field(QStringLiteral("Kundennummer"));
    f->set(QStringLiteral("isEditable"), true);
    EXPECT_FALSE(f->get(QStringLiteral("ReadOnly")).toBool());
    f->set(QStringLiteral("isReadOnly"), true);
    EXPECT_TRUE(f->get(QStringLiteral("ReadOnly")).toBool());
    f->set(QStringLiteral("readonly"), false);
    EXPECT_TRUE(f->get(QStringLiteral("isEditable")).toBool());
}

// A colour is an array of a colour-space name followed by its components: "RGB" with three, "G"
// with one, "T" with none. Betrag's fill comes from the form as RGB 1,1,0.6. An unknown space,
// "XYZ", fails with ScriptFailed and leaves the previous colour in place.
TEST_F(BridgeTest, FillColor_IsAColourArray)
{
    EXPECT_EQ(field(QStringLiteral("Betrag"))->get(QStringLiteral("fillColor")),
              QVariant(QVariantList{QStringLiteral("RGB"), 1, 1, 0.6}));
    auto name = field(QStringLiteral("Name"));
    EXPECT_EQ(name->get(QStringLiteral("fillColor")), QVariant(QVariantList{QStringLiteral("T")}));
    name->set(QStringLiteral("fillColor"), QVariantList{QStringLiteral("G"), 0.5});
    EXPECT_EQ(name->get(QStringLiteral("fillColor")), QVariant(QVariantList{QStringLiteral("G"), 0.5}));
    EXPECT_EQ(errorNumber([&] { name->set(QStringLiteral("fillColor"), QVariantList{QStringLiteral("XYZ"), 1}); }),
              ScriptFailed);
    EXPECT_EQ(name->get(QStringLiteral("fillColor")), QVariant(QVariantList{QStringLiteral("G"), 0.5}));
}

// The text written into FunctionCall's value, the field to inspect afterwards, and the display
// that field must then have.
struct CommandCase {
    QString command;
    QString field;
    int display;
};

class FunctionCallTest : public BridgeTest, public ::testing::WithParamInterface<CommandCase> {};

// Writing a "display,<field>,<state>" string into FunctionCall's value makes the form set that
// field's display.
TEST_P(FunctionCallTest, ValueOfFunctionCall_AppliesDisplayCommands)
{
    auto fc = field(QStringLiteral("FunctionCall"));
    fc->set(QStringLiteral("Value"), GetParam().command);
    EXPECT_EQ(field(GetParam().field)->get(QStringLiteral("display")).toInt(), GetParam().display);
}

// Rejected commands change nothing. An unknown field name is checked on Name, which must stay at
// 0; the unknown verb "hide" likewise leaves Name at 0.
INSTANTIATE_TEST_SUITE_P(
    Commands, FunctionCallTest,
    ::testing::Values(CommandCase{QStringLiteral("display,Name,1"), QStringLiteral("Name"), 1},
                      CommandCase{QStringLiteral("display,Intern,0"), QStringLiteral("Intern"), 0},
                      CommandCase{QStringLiteral("display,Betrag,3"), QStringLiteral("Betrag"), 3},
                      CommandCase{QStringLiteral("display,Unbekannt,1"), QStringLiteral("Name"), 0},
                      CommandCase{QStringLiteral("hide,Name,1"), QStringLiteral("Name"), 0}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.command); });

// The same command text written twice must run twice. Name is set back to 0 between the two writes
// so that the second run shows up as a change back to 1.
TEST_F(BridgeTest, FunctionCall_SameCommandTwice_AppliesItAgain)
{
    auto fc = field(QStringLiteral("FunctionCall"));
    auto name = field(QStringLiteral("Name"));
    fc->set(QStringLiteral("Value"), QStringLiteral("display,Name,1"));
    name->set(QStringLiteral("display"), 0);
    fc->set(QStringLiteral("Value"), QStringLiteral("display,Name,1"));
    EXPECT_EQ(name->get(QStringLiteral("display")).toInt(), 1);
}

// SetFocus must run the field's focus action, so the form's own last-field record names Bemerkung.
// The viewer's focus index and its active editor must follow as well.
TEST_F(BridgeTest, SetFocus_RunsTheFocusActionSoTheFormKnowsTheLastField)
{
    field(QStringLiteral("Bemerkung"))->call(QStringLiteral("SetFocus"));
    EXPECT_EQ(bridge->call(QStringLiteral("GetLastFieldName")).toString(), QStringLiteral("Bemerkung"));
    EXPECT_EQ(doc().focusField(), doc().fieldIndex(QStringLiteral("Bemerkung")));
    ASSERT_NE(widget()->activeEditor(), nullptr);
}

// Gesamt is computed from Anzahl times Einzelpreis: 3 × 2.5 = 7.5. Once calculate is off, with
// "Calculate" read back in another case, setting Anzahl to 4 would give 10, yet Gesamt must stay
// at 7.5.
TEST_F(BridgeTest, Calculation_RunsAfterValueChanges_UnlessSwitchedOff)
{
    field(QStringLiteral("Anzahl"))->set(QStringLiteral("value"), 3);
    field(QStringLiteral("Einzelpreis"))->set(QStringLiteral("value"), QStringLiteral("2.5"));
    EXPECT_EQ(field(QStringLiteral("Gesamt"))->get(QStringLiteral("value")), QVariant(7.5));

    bridge->set(QStringLiteral("calculate"), false);
    EXPECT_EQ(bridge->get(QStringLiteral("Calculate")), QVariant(false));
    field(QStringLiteral("Anzahl"))->set(QStringLiteral("value"), 4);
    EXPECT_EQ(field(QStringLiteral("Gesamt"))->get(QStringLiteral("value")), QVariant(7.5));
}

// With delay on, the changes to Name and Datum emit no pagesChanged. Turning delay off must emit
// exactly one signal, whose page list includes pages 0 and 1.
TEST_F(BridgeTest, Delay_HoldsRedrawsUntilSwitchedOff)
{
    QSignalSpy redraws(&doc(), &viewer::ViewerDocument::pagesChanged);
    bridge->set(QStringLiteral("delay"), true);
    field(QStringLiteral("Name"))->set(QStringLiteral("value"), QStringLiteral("x"));
    field(QStringLiteral("Datum"))->set(QStringLiteral("value"), QStringLiteral("1.1.2024"));
    EXPECT_EQ(redraws.count(), 0);
    bridge->set(QStringLiteral("delay"), false);
    ASSERT_EQ(redraws.count(), 1);
    // The first first() picks the argument list of the first emission; the second picks its first
    // argument, the list of pages.
    const auto pages = redraws.first().first().value<QList<int>>();
    EXPECT_TRUE(pages.contains(0));
    EXPECT_TRUE(pages.contains(1));
}

// QMBSetAction takes a trigger, a script, a field type and a field name, and QMBLastAction echoes
// all four joined by "|". The installed Validate script then runs on the next value change, with
// event.value set to the new value, and stores it in a global that the bridge reads back.
TEST_F(BridgeTest, QMBSetAction_InstallsAFieldActionThatRuns)
{
    bridge->call(QStringLiteral("QMBSetAction"),
                 {QStringLiteral("Validate"), QStringLiteral("Geprueft = event.value;"), QStringLiteral("text"),
                  QStringLiteral("Name")});
    EXPECT_EQ(bridge->get(QStringLiteral("QMBLastAction")).toString(),
              QStringLiteral("Validate|Geprueft = event.value;|text|Name"));
    field(QStringLiteral("Name"))->set(QStringLiteral("value"), QStringLiteral("Meier"));
    EXPECT_EQ(bridge->get(QStringLiteral("Geprueft")).toString(), QStringLiteral("Meier"));
}

// An unknown trigger name fails the whole call with ScriptFailed.
TEST_F(BridgeTest, QMBSetAction_UnknownTrigger_FailsTheCall)
{
    EXPECT_EQ(errorNumber([&] {
                  bridge->call(QStringLiteral("QMBSetAction"),
                               {QStringLiteral("Sometimes"), QStringLiteral("x = 1;"), QString(), QString()});
              }),
              ScriptFailed);
}

TEST_F(BridgeTest, DocumentFunctionThatThrows_FailsTheCallWithItsMessage)
{
    // Defines a throwing function in the document's engine and calls it by a lower-case name. The
    // thrown message must reach the error description, and afterwards the bridge must still answer
    // with "*" as the last field name.
    doc().scripts().engine().evaluate(QStringLiteral("function Wirft() { throw new Error('kaputt'); }"));
    try {
        bridge->call(QStringLiteral("wirft"));
        FAIL() << "no error";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.number(), ScriptFailed);
        EXPECT_TRUE(e.description().contains(QStringLiteral("kaputt"))) << e.description().toStdString();
    }
    EXPECT_EQ(bridge->call(QStringLiteral("GetLastFieldName")).toString(), QStringLiteral("*"));
}

TEST_F(BridgeTest, RunawayDocumentFunction_IsInterruptedAndTheBridgeStaysUsable)
{
    // With a 150 ms limit, the endless call must fail well inside 1500 ms. After the stop, field
    // access through the bridge keeps working, but document functions such as GetMadeForVersion
    // fail with ScriptFailed.
    viewer::ScriptHost::setTimeLimit(150);
    doc().scripts().engine().evaluate(QStringLiteral("function Endlos() { while (true) {} }"));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(errorNumber([&] { bridge->call(QStringLiteral("Endlos")); }), ScriptFailed);
    EXPECT_LT(t.elapsed(), 1500);
    // The fields still read and take values; the form's own code, which
    // looped once, no longer runs.
    EXPECT_EQ(bridge->get(QStringLiteral("numFields")).toInt(), 18);
    auto name = field(QStringLiteral("Name"));
    name->set(QStringLiteral("value"), QStringLiteral("Meier"));
    EXPECT_EQ(name->get(QStringLiteral("value")).toString(), QStringLiteral("Meier"));
    EXPECT_EQ(errorNumber([&] { bridge->call(QStringLiteral("GetMadeForVersion")); }), ScriptFailed);
}

// The runs of one action share its limit, each at the cost of its own time:
// thousands of short reads (a page of formats, a form read through the
// bridge) must not each cost a millisecond of it.
TEST_F(BridgeTest, ManyShortRunsInOneAction_CostOnlyTheirOwnTime)
{
    // The limit is 1000 ms, and 3000 reads must finish in under 800 ms. The ASSERT ends the test
    // without a verdict on a machine too slow for that. If the reads drew time from the script
    // limit beyond their own, scripts would be stopped by the end, which the last check rules out.
    viewer::ScriptHost::setTimeLimit(1000);
    auto name = field(QStringLiteral("Name"));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 3000; ++i)
        name->get(QStringLiteral("value"));
    ASSERT_LT(t.elapsed(), 800) << "too slow a machine to tell";
    EXPECT_FALSE(doc().scripts().scriptsStopped());
}

// Reading what a document function gave back can run the form's code too
// (an element that is a getter): it once ran unwatched, for as long as the
// form liked.
TEST_F(BridgeTest, DocumentFunctionWhoseResultRunsCodeWhenRead_IsInterruptedAtTheLimit)
{
    // Falle returns an array whose element 0 is a getter that spins for 3000 ms. Turning the
    // result into a QVariant reads that getter, and the 150 ms limit must cut it off. So the call
    // ends within 1500 ms, element 0 is not 1, scripts are stopped, and the bridge still reads
    // fields.
    viewer::ScriptHost::setTimeLimit(150);
    doc().scripts().engine().evaluate(
        QStringLiteral("function Falle() { var a = [];"
                       "  Object.defineProperty(a, 0, { get: function () {"
                       "    var t = Date.now(); while (Date.now() - t < 3000) {} return 1; } });"
                       "  return a; }"));
    QElapsedTimer t;
    t.start();
    const QVariant result = bridge->call(QStringLiteral("Falle"));
    EXPECT_LT(t.elapsed(), 1500);
    EXPECT_NE(result.toList().value(0), QVariant(1));
    EXPECT_TRUE(doc().scripts().scriptsStopped());
    EXPECT_EQ(bridge->get(QStringLiteral("numFields")).toInt(), 18);
}

TEST_F(BridgeTest, RunawayDocumentScript_CallingTheLibraryInALoop_IsInterruptedOnOpening)
{
    // Time spent flattening counts: a loop around it gets no fresh budget.
    viewer::ScriptHost::setTimeLimit(300);
    QElapsedTimer t;
    t.start();
    // Closes the fixture's document and opens a form whose script loops around flattening, under a
    // 300 ms limit. The open must end within 5000 ms. A field count of 0 shows that flattening did
    // run before the loop was stopped.
    avdoc->Close(-1);
    ASSERT_TRUE(openFile(writeForm(TestForms::FlattenLoop, QStringLiteral("schleife.pdf"))));
    doc().scripts();
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(doc().fieldCount(), 0);
}

namespace {

// The largest resident size of the process while it lives, looked at every
// millisecond beside the script's thread.
class PeakResident {
public:
    // Records the resident size at construction and starts a thread that raises m_peak to each 1
    // ms sample until m_stop is set.
    PeakResident()
        : m_start(viewer::ScriptWatchdog::residentBytes())
        , m_thread([this] {
            while (!m_stop) {
                m_peak = std::max<std::int64_t>(m_peak, viewer::ScriptWatchdog::residentBytes());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    // Setting m_stop and joining ends sampling; growth must be read before this runs, which is why
    // the tests call growthMiB inside the object's scope.
    ~PeakResident()
    {
        m_stop = true;
        m_thread.join();
    }
    // Integer division rounds down to whole MiB. m_peak starts at 0, so the result is negative
    // until the thread has taken its first sample.
    std::int64_t growthMiB() const { return (m_peak - m_start) / (1024 * 1024); }

private:
    std::int64_t m_start;
    std::atomic<std::int64_t> m_peak {0};
    std::atomic<bool> m_stop {false};
    // Declared last so that m_start and both atomics are initialised before the thread, started in
    // the initialiser list, first reads them.
    std::thread m_thread;
};

} // namespace

TEST_F(BridgeTest, ScriptThatDoublesATextForEver_IsStoppedAtItsMemoryCap)
{
    // The time limit is far away: only the memory cap can stop the run.
    viewer::ScriptHost::setTimeLimit(60000);
    // The cap is 128 MiB. Each loop turn doubles the string, so without a cap memory would climb
    // until the 60 s time limit.
    viewer::ScriptHost::setMemoryLimit(kTestMemoryCapMiB);
    doc().scripts().engine().evaluate(QStringLiteral("function Verdoppeln() { var s = \"x\"; for (;;) s += s; }"));
    QElapsedTimer t;
    t.start();
    std::int64_t growth = 0;
    {
        const PeakResident peak;
        EXPECT_EQ(errorNumber([&] { bridge->call(QStringLiteral("Verdoppeln")); }), ScriptFailed);
        // Growth is read while the sampler still runs, after the call has returned.
        growth = peak.growthMiB();
    }
    // Stopped by the cap, long before the time limit could have ended it.
    EXPECT_LT(t.elapsed(), 45000);
    // The step under way when the cap is passed still completes: here one
    // doubling, so the run ends below twice the cap (without it: gigabytes).
    EXPECT_LT(growth, 2 * kTestMemoryCapMiB);
    // The document stays usable; its own code, which took the memory, no
    // longer runs.
    EXPECT_EQ(bridge->get(QStringLiteral("numFields")).toInt(), 18);
    // The memory stop also stops the document's own code, so GetMadeForVersion now fails with
    // ScriptFailed.
    EXPECT_TRUE(doc().scripts().scriptsStopped());
    EXPECT_EQ(errorNumber([&] { bridge->call(QStringLiteral("GetMadeForVersion")); }), ScriptFailed);
}

// Each script keeps about half the cap: one by one they stay below it, six
// of them took gigabytes when each run was counted on its own.
TEST_F(BridgeTest, DocumentScriptsThatEachKeepMemory_StopTogetherAtTheCapAndTheFormStaysUsable)
{
    // Six scripts each keep 400000 strings in a global. The first runs alone and must stay below
    // the cap; the other five then run together and pass it, so memory is counted across scripts,
    // not per run. Because `var kept5 = []` is the first thing the sixth script does, kept5 being
    // "undefined" shows that script never began.
    viewer::ScriptHost::setTimeLimit(60000);
    viewer::ScriptHost::setMemoryLimit(kTestMemoryCapMiB);
    // ScriptedPrompt collects the texts of notes shown to the user. qWait(50) gives a queued note
    // time to appear before the texts are compared.
    fvtest::ScriptedPrompt prompt;
    QStringList scripts;
    for (int i = 0; i < 6; ++i)
        scripts << QStringLiteral("var kept%1 = []; for (var i = 0; i < 400000; ++i) kept%1.push('k%1-' + i);").arg(i);
    std::int64_t growth = 0;
    {
        const PeakResident peak;
        doc().scripts().start(scripts.mid(0, 1));
        ASSERT_FALSE(doc().scripts().scriptsStopped()) << "one of them alone stays below the cap";
        doc().scripts().start(scripts.mid(1));
        growth = peak.growthMiB();
    }
    EXPECT_TRUE(doc().scripts().scriptsStopped());
    EXPECT_LT(growth, 2 * kTestMemoryCapMiB);
    EXPECT_EQ(doc().scripts().engine().evaluate(QStringLiteral("typeof kept5")).toString(), QStringLiteral("undefined"));
    QTest::qWait(50);
    EXPECT_EQ(prompt.texts(), QStringList {viewer::ScriptHost::scriptsStoppedText(StopCause::Memory)}) << "told once";

    // The fields still read and take values; the document's own code no
    // longer runs, and no second note comes.
    auto name = field(QStringLiteral("Name"));
    name->set(QStringLiteral("value"), QStringLiteral("Meier"));
    EXPECT_EQ(name->get(QStringLiteral("value")).toString(), QStringLiteral("Meier"));
    EXPECT_EQ(bridge->get(QStringLiteral("numFields")).toInt(), 18);
    EXPECT_EQ(errorNumber([&] { bridge->call(QStringLiteral("GetMadeForVersion")); }), ScriptFailed);
    // Scripts started after the stop run nothing, so late stays undefined, and no second note
    // appears.
    doc().scripts().start({QStringLiteral("var late = 1;")});
    EXPECT_EQ(doc().scripts().engine().evaluate(QStringLiteral("typeof late")).toString(), QStringLiteral("undefined"));
    QTest::qWait(50);
    EXPECT_EQ(prompt.texts().size(), 1);
}

// The document scripts run before the form shows: together they get one
// script's time, so a form of many endless ones holds the window once.
TEST_F(BridgeTest, EndlessDocumentScripts_ShareOneTimeLimit)
{
    // Six endless scripts share one 400 ms limit. With a limit of their own each they would take 6
    // × 400 = 2400 ms, beyond the 1500 ms bound. ran5 being undefined shows the sixth never began,
    // and the note must name the time cause.
    viewer::ScriptHost::setTimeLimit(400);
    fvtest::ScriptedPrompt prompt;
    QStringList scripts;
    for (int i = 0; i < 6; ++i)
        scripts << QStringLiteral("var ran%1 = true; while (true) {}").arg(i);
    QElapsedTimer t;
    t.start();
    doc().scripts().start(scripts);
    EXPECT_LT(t.elapsed(), 1500);
    EXPECT_EQ(doc().scripts().engine().evaluate(QStringLiteral("typeof ran5")).toString(), QStringLiteral("undefined"));
    EXPECT_TRUE(doc().scripts().scriptsStopped());
    QTest::qWait(50);
    EXPECT_EQ(prompt.texts(), QStringList {viewer::ScriptHost::scriptsStoppedText(StopCause::Time)});
    EXPECT_EQ(bridge->get(QStringLiteral("numFields")).toInt(), 18);
}

TEST_F(BridgeTest, RunawayValidateAction_FailsTheCallAndKeepsTheOldValue)
{
    // An endless Validate action makes the value change fail with ScriptFailed within 1500 ms.
    // Name keeps its previous value, the fresh form's empty text, rather than "y".
    viewer::ScriptHost::setTimeLimit(150);
    auto name = field(QStringLiteral("Name"));
    name->call(QStringLiteral("setAction"), {QStringLiteral("Validate"), QStringLiteral("while (true) {}")});
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(errorNumber([&] { name->set(QStringLiteral("value"), QStringLiteral("y")); }), ScriptFailed);
    EXPECT_LT(t.elapsed(), 1500);
    // A validate action that never finishes cannot vouch for the value.
    EXPECT_EQ(name->get(QStringLiteral("value")).toString(), QString());
    EXPECT_EQ(bridge->get(QStringLiteral("numFields")).toInt(), 18);
}

// Each name must evaluate to "undefined" in the document's engine, so none of these host objects
// or helpers is present there.
TEST_F(BridgeTest, Scripts_HaveNoWayOutOfTheDocument)
{
    // Nothing beyond the language, the document, its fields and app.
    for (const char* name : {"Qt", "console", "print", "XMLHttpRequest", "require", "process", "gc"})
        EXPECT_EQ(doc().scripts().engine().evaluate(QStringLiteral("typeof %1").arg(QLatin1String(name))).toString(),
                  QStringLiteral("undefined"))
            << name;
}

TEST_F(BridgeTest, ClosedDocument_HandlesFailWithObjectNotSet)
{
    // A handle taken while the document was open becomes invalid when it closes, and any access
    // then fails with ObjectNotSet, for the document bridge and for a field alike.
    auto f = field(QStringLiteral("Name"));
    avdoc->Close(-1);
    EXPECT_FALSE(bridge->isValid());
    EXPECT_FALSE(f->isValid());
    EXPECT_EQ(errorNumber([&] { bridge->get(QStringLiteral("numFields")); }), ObjectNotSet);
    EXPECT_EQ(errorNumber([&] { f->get(QStringLiteral("value")); }), ObjectNotSet);
}

} // namespace

// The engine made ahead for the next document has run nothing of the last one.
TEST_F(BridgeTest, EngineMadeAheadForTheNextDocument_KeepsDocumentsApart)
{
    // Leaves globals in the current engine, including a function named like one of the form's own.
    // Closing and then running the event loop lets ScriptHost prepare a spare engine. The next
    // open takes that spare, which must hold none of those globals and answer with the form's own
    // GetMadeForVersion. A further pass of the loop prepares the next spare.
    doc().scripts().engine().evaluate(QStringLiteral("var Uebrig = 'A'; globalThis.NochEins = 1; "
                                                     "function GetMadeForVersion() { return 'fremd'; }"));
    avdoc->Close(-1);
    QCoreApplication::processEvents();
    ASSERT_TRUE(viewer::ScriptHost::spareEngineReady());

    ASSERT_TRUE(open(TestForms::FullForm));
    QJSEngine& engine = doc().scripts().engine();
    EXPECT_FALSE(viewer::ScriptHost::spareEngineReady()) << "the document took the waiting engine";
    EXPECT_EQ(engine.evaluate(QStringLiteral("typeof Uebrig + ',' + typeof NochEins")).toString(),
              QStringLiteral("undefined,undefined"));
    // The new document's own scripts ran in it.
    EXPECT_EQ(bridge->call(QStringLiteral("GetMadeForVersion")).toString(), QStringLiteral("7;8;9;10;11"));
    EXPECT_EQ(bridge->get(QStringLiteral("numFields")).toInt(), 18);

    QCoreApplication::processEvents();
    EXPECT_TRUE(viewer::ScriptHost::spareEngineReady()) << "the next one is made once the loop comes round";
}

// Starting the viewer makes no engine ahead (the program's start comes round
// its event loop before its window shows); the first form makes its own.
TEST_F(BridgeTest, StartingTheViewerMakesNoEngineAhead)
{
    // The close plus the event-loop pass leave a spare engine, which releaseSpareEngine discards.
    // The session is then restarted, and the event-loop pass that follows must not prepare a new
    // one.
    avdoc->Close(-1);
    QCoreApplication::processEvents();
    viewer::ScriptHost::releaseSpareEngine();
    viewer::ViewerSession::instance().stop();
    viewer::ViewerSession::instance().start();
    QCoreApplication::processEvents();
    EXPECT_FALSE(viewer::ScriptHost::spareEngineReady());

    ASSERT_TRUE(open(TestForms::FullForm));
    EXPECT_EQ(bridge->call(QStringLiteral("GetMadeForVersion")).toString(), QStringLiteral("7;8;9;10;11"));
}

// One form to open directly: name labels the test case, kind picks the form to write.
struct NoEngineCase {
    const char* name;
    TestForms::Kind kind;
    /// Fields of the first page have formats, which need the engine to show.
    bool firstPageFormatted;
};

class OpenWithNoEngineWaiting : public ViewerFixture, public ::testing::WithParamInterface<NoEngineCase> {};

// A plain open waits for the form alone: with no engine waiting it makes
// none, the first page shows without one unless its formats need it, and the
// document makes its own when its scripts start. Its first page's fields
// read as the rest.
TEST_P(OpenWithNoEngineWaiting, TheFirstPageShowsWithAnEngineOnlyWhereItsFormatsNeedOne)
{
    // Opens through ViewerDocument::open, not the fixture. After the open, no spare engine exists
    // and scripts have not started. Rendering page 0 at 72 dpi starts scripts only for a form
    // whose first page has formats. scripts() then brings up an engine that provides
    // AFNumber_Format, and the first page's first widget maps to the form's first field name.
    const NoEngineCase& c = GetParam();
    viewer::ScriptHost::releaseSpareEngine();
    std::shared_ptr<viewer::ViewerDocument> d = viewer::ViewerDocument::open(writeForm(c.kind));
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(viewer::ScriptHost::spareEngineReady()) << "the open made an engine";
    EXPECT_FALSE(d->scriptsStarted());
    EXPECT_FALSE(d->renderPage(0, 72, 72, viewer::ViewerDocument::Purpose::Screen).isNull());
    EXPECT_EQ(d->scriptsStarted(), c.firstPageFormatted);

    const QList<int> firstPage = d->widgetsOnPage(0);
    ASSERT_FALSE(firstPage.isEmpty());
    const QStringList names = TestForms::fieldNames(c.kind);
    EXPECT_EQ(d->field(d->widget(firstPage.first())->field)->name, names.first());
    EXPECT_EQ(d->scripts().engine().evaluate(QStringLiteral("typeof AFNumber_Format")).toString(),
              QStringLiteral("function"));
    EXPECT_EQ(d->fieldCount(), names.size());
    EXPECT_EQ(d->fieldIndex(names.first()), d->widget(firstPage.first())->field);
}

// ManyFields has no formats on its first page and OrderForm has them, covering both outcomes of
// the render check.
INSTANTIATE_TEST_SUITE_P(Forms, OpenWithNoEngineWaiting,
                         ::testing::ValuesIn(std::vector<NoEngineCase> {
                             {"NoFormats", TestForms::ManyFields, false},
                             {"FormatsOnTheFirstPage", TestForms::OrderForm, true},
                         }),
                         fvtest::CaseName {});

} // namespace bridge_test
