/*
 * Exercises the form-field members of QMBPdf on test forms opened through FieldsViewFixture. It
 * covers readers and writers by name and by number, the range check on field numbers, how written
 * values are stored, the display, editable and read-only marks, and the fallback that hands a
 * refused display change to the form's command field. It also covers focus, actions, flattening,
 * and what the members give without a bridge or after closing. Most suites are
 * value-parameterized: a case struct, a PrintTo for readable failure output, a fixture mixing in
 * WithParamInterface, and an INSTANTIATE_TEST_SUITE_P with a name generator. Reports from QMBPdf
 * collect in the fixture's errors list, so tests clear it before the calls they judge.
 */
#include "FieldsViewFixture.h"

#include "pdfengine/VariantText.h"
#include "platform/RuntimeError.h"
#include "support/CasePrinter.h"
#include "viewer/FieldValue.h"
#include "viewer/JsBridge.h"

#include <QObject>

#include <functional>

namespace qmb_pdf_fields_test {

using namespace fvtest;
namespace VarType = VariantText::VarType;
namespace Display = viewer::Display;

namespace {

// Error number every numbered member is expected to report for a number outside the form's fields;
// tests check it both in the collected report and in pdf->LastErrorNumber.
constexpr qint32 kInvalidFieldNumber = 80001;
// Name of the form's command field. A by-name display change that the viewer refuses is written
// here as a command such as "display,Name,1", so tests read this field to tell whether that
// fallback ran.
const QString kFunctionCall = QStringLiteral("FunctionCall");

// Base fixture for most tests: the full form, opened with modification allowed and with no reports
// left over from opening.
class FieldsTest : public FieldsViewFixture {
protected:
    void SetUp() override
    {
        FieldsViewFixture::SetUp();
        // An ASSERT in SetUp ends the test before its body runs, so no test body works on a form
        // that failed to open.
        ASSERT_TRUE(open(TestForms::FullForm));
        ASSERT_TRUE(pdf->docCanModify());
        // Opening may report through the same list; clearing here lets each test expect an empty
        // list for its own calls.
        errors.clear();
    }

    // The expected field number is the position of the name in the form's declared name list, or
    // -1 when the name is not in it (QStringList::indexOf). This holds only while the document
    // numbers its fields in that order, which FieldNamesByNumber_FollowTheDocumentsFieldOrder
    // checks.
    int fieldNumber(const QString& name) const
    {
        return static_cast<int>(TestForms::fieldNames(TestForms::FullForm).indexOf(name));
    }
};

// --- what every field kind reports, by name and by number -----------------------------

struct FieldCase {
    // Field name in the full form, used both for by-name calls and, through fieldNumber, for
    // by-number calls.
    const char* name;
    // Expected type text from docGetFieldTypeStr, such as "text" or "checkbox".
    const char* type;
    // Expected value text on opening, before any write.
    const char* valueText;
    // Expected VarType code from docGetFieldType for the value on opening.
    qint32 typeCode;
    bool editable;
    bool hidden;
    bool readOnly;
    int display;
    // The button case passes nullptr, so its value writes are skipped.
    const char* written; // a value the field takes; null when it takes none
};

// Lets gtest print a failing case by its field name instead of its raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os)
{
    *os << c.name;
}

class FieldKindTest : public FieldsTest, public ::testing::WithParamInterface<FieldCase> {};

// Each property is read by name and by number, and both are compared with the case, so a mix-up
// between the two lookup paths shows up on at least one kind of field.
TEST_P(FieldKindTest, ReadersByNameAndByNumber_ReportTheFieldAsTheFormDefinesIt)
{
    const FieldCase& c = GetParam();
    const QString name = QString::fromUtf8(c.name);
    const int n = fieldNumber(name);
    // A name missing from the declared list would give -1 and turn every numbered read below into
    // an invalid-number report.
    ASSERT_GE(n, 0);

    EXPECT_EQ(pdf->docGetNthFieldName(n), name);
    EXPECT_EQ(pdf->docGetFieldTypeStr(name), QLatin1String(c.type));
    EXPECT_EQ(pdf->docGetNthFieldTypeStr(n), QLatin1String(c.type));
    EXPECT_EQ(pdf->docGetFieldValueStr(name), QString::fromUtf8(c.valueText));
    EXPECT_EQ(pdf->docGetNthFieldValueStr(n), QString::fromUtf8(c.valueText));
    EXPECT_EQ(pdf->docGetFieldType(name), c.typeCode);
    // The case holds only text and type code, so the numbered value is compared with the by-name
    // value rather than with a fixed QVariant.
    EXPECT_EQ(pdf->docGetNthFieldValue(n), pdf->docGetFieldValue(name));
    EXPECT_EQ(pdf->docGetFieldEditable(name), c.editable);
    EXPECT_EQ(pdf->docGetNthFieldEditable(n), c.editable);
    EXPECT_EQ(pdf->docGetFieldHidden(name), c.hidden);
    EXPECT_EQ(pdf->docGetNthFieldHidden(n), c.hidden);
    EXPECT_EQ(pdf->docGetFieldReadOnly(name), c.readOnly);
    EXPECT_EQ(pdf->docGetNthFieldReadOnly(n), c.readOnly);
    EXPECT_EQ(pdf->docGetNthFieldDisplay(n), c.display);
    EXPECT_TRUE(errors.isEmpty());
}

// Writes value, display and editable marks on each kind, then restores display and editability so
// the last checks can compare against the case's starting state.
TEST_P(FieldKindTest, WriteMembers_TakeEffectOnEveryKind)
{
    const FieldCase& c = GetParam();
    const QString name = QString::fromUtf8(c.name);
    const int n = fieldNumber(name);
    // Calculated fields would be recalculated over what is written here.
    pdf->appCalculate(false);

    if (c.written) {
        pdf->docSetFieldValue(name, QString::fromUtf8(c.written));
        EXPECT_EQ(pdf->docGetFieldValueStr(name), QString::fromUtf8(c.written));
        // Clearing by number first makes the next check see the numbered write, not the value left
        // by the by-name write above.
        pdf->docSetNthFieldValue(n, QString());
        pdf->docSetNthFieldValue(n, QString::fromUtf8(c.written));
        EXPECT_EQ(pdf->docGetNthFieldValueStr(n), QString::fromUtf8(c.written));
    }

    pdf->docSetFieldDisplay_Hidden(name);
    EXPECT_TRUE(pdf->docGetFieldHidden(name));
    pdf->docSetNthFieldDisplay_NoPrint(n);
    EXPECT_EQ(pdf->docGetNthFieldDisplay(n), Display::NoPrint);
    // Restores the case's own display, so Intern and FunctionCall end up hidden again and the
    // editability check below depends on that.
    pdf->docSetFieldDisplay(name, c.display);
    EXPECT_EQ(pdf->docGetNthFieldDisplay(n), c.display);

    pdf->docSetFieldEditable(name, false);
    EXPECT_TRUE(pdf->docGetFieldReadOnly(name));
    pdf->docSetFieldEditable(name, true);
    EXPECT_FALSE(pdf->docGetFieldReadOnly(name));
    // With the original display back, a field counts as editable exactly when it is not hidden.
    // For example, Intern (hidden) gives false and Kundennummer (shown, made writable above) gives
    // true.
    EXPECT_EQ(pdf->docGetFieldEditable(name), !c.hidden);

    // Only the FunctionCall case wrote into the command field itself, as "kein Befehl". For every
    // other case the field must still be empty, which shows that docSetFieldDisplay_Hidden went
    // through the viewer and did not use the fallback.
    const QString command = name == kFunctionCall ? QString::fromUtf8(c.written) : QString();
    EXPECT_EQ(pdf->docGetFieldValueStr(kFunctionCall), command);
    EXPECT_TRUE(errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    FullForm, FieldKindTest,
    ::testing::Values(
        FieldCase{"Name", "text", "", VarType::String, true, false, false, Display::Visible, "Meier"},
        FieldCase{"Bemerkung", "text", "", VarType::String, true, false, false, Display::Visible, "Zeile 1\rZeile 2"},
        FieldCase{"Zustimmung", "checkbox", "Off", VarType::String, true, false, false, Display::Visible, "Ja"},
        FieldCase{"Zahlart", "radiobutton", "Off", VarType::String, true, false, false, Display::Visible, "Rechnung"},
        FieldCase{"Land", "combobox", "Deutschland", VarType::String, true, false, false, Display::Visible,
                  "Österreich"},
        FieldCase{"Anlagen", "listbox", "", VarType::String, true, false, false, Display::Visible, "Ausweis"},
        FieldCase{"Senden", "button", "", VarType::String, true, false, false, Display::Visible, nullptr},
        FieldCase{"Kundennummer", "text", "K-4711", VarType::String, false, false, true, Display::Visible, "K-1"},
        FieldCase{"Intern", "text", "geheim", VarType::String, false, true, false, Display::Hidden, "offen"},
        FieldCase{"Entwurf", "text", "ENTWURF", VarType::String, true, false, false, Display::NoPrint, "FINAL"},
        FieldCase{"_Hilfsfeld", "text", "intern", VarType::String, true, false, false, Display::Visible, "extern"},
        FieldCase{"FunctionCall", "text", "", VarType::String, false, true, false, Display::Hidden, "kein Befehl"},
        FieldCase{"Gesamt", "text", "", VarType::String, false, false, true, Display::Visible, "99"}),
    [](const auto& info) {
        // Builds the test name from the field name with underscores removed, so the case
        // _Hilfsfeld is listed as Hilfsfeld.
        QString n = QString::fromUtf8(info.param.name);
        n.remove(QLatin1Char('_'));
        return n.toStdString();
    });

// Every numbered member relies on numbers matching the declared name order, and this test pins
// that order and the field count.
TEST_F(FieldsTest, FieldNamesByNumber_FollowTheDocumentsFieldOrder)
{
    const QStringList names = TestForms::fieldNames(TestForms::FullForm);
    ASSERT_EQ(pdf->docNumFields(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(pdf->docGetNthFieldName(i), names.at(i)) << i;
    EXPECT_TRUE(errors.isEmpty());
}

// --- the field-number check -----------------------------------------------------------------

struct NumberedMember {
    // Member name, used only to name and print the case.
    const char* member;
    // Calls the member with the given number. Readers return their result as a QVariant, and
    // setters return an invalid QVariant so that isDefault accepts them.
    std::function<QVariant(QMBPdf&, qint32)> call;
};

void PrintTo(const NumberedMember& m, std::ostream* os)
{
    *os << m.member;
}

// Every numbered reader and setter, so each one is run against each out-of-range number in
// FieldNumberCheckTest.
const NumberedMember kNumberedMembers[] = {
    {"docGetNthFieldName", [](QMBPdf& p, qint32 n) { return QVariant(p.docGetNthFieldName(n)); }},
    {"docGetNthFieldDisplay", [](QMBPdf& p, qint32 n) { return QVariant(p.docGetNthFieldDisplay(n)); }},
    {"docGetNthFieldEditable", [](QMBPdf& p, qint32 n) { return QVariant(p.docGetNthFieldEditable(n)); }},
    {"docGetNthFieldHidden", [](QMBPdf& p, qint32 n) { return QVariant(p.docGetNthFieldHidden(n)); }},
    {"docGetNthFieldReadOnly", [](QMBPdf& p, qint32 n) { return QVariant(p.docGetNthFieldReadOnly(n)); }},
    {"docGetNthFieldValue", [](QMBPdf& p, qint32 n) { return p.docGetNthFieldValue(n); }},
    {"docGetNthFieldValueStr", [](QMBPdf& p, qint32 n) { return QVariant(p.docGetNthFieldValueStr(n)); }},
    {"docGetNthFieldTypeStr", [](QMBPdf& p, qint32 n) { return QVariant(p.docGetNthFieldTypeStr(n)); }},
    {"docSetNthFieldValue",
     [](QMBPdf& p, qint32 n) {
         p.docSetNthFieldValue(n, QStringLiteral("x"));
         return QVariant();
     }},
    {"docSetNthFieldDisplay_Hidden",
     [](QMBPdf& p, qint32 n) {
         p.docSetNthFieldDisplay_Hidden(n);
         return QVariant();
     }},
    {"docSetNthFieldDisplay_Visible",
     [](QMBPdf& p, qint32 n) {
         p.docSetNthFieldDisplay_Visible(n);
         return QVariant();
     }},
    {"docSetNthFieldDisplay_NoView",
     [](QMBPdf& p, qint32 n) {
         p.docSetNthFieldDisplay_NoView(n);
         return QVariant();
     }},
    {"docSetNthFieldDisplay_NoPrint",
     [](QMBPdf& p, qint32 n) {
         p.docSetNthFieldDisplay_NoPrint(n);
         return QVariant();
     }},
};

// Tells whether a result is the type's empty value: invalid, empty string, false, or a number
// whose toInt is 0. For example, QVariant(0) from a display reader counts as default, while
// QVariant("x") does not.
bool isDefault(const QVariant& v)
{
    if (!v.isValid())
        return true;
    if (v.typeId() == QMetaType::QString)
        return v.toString().isEmpty();
    if (v.typeId() == QMetaType::Bool)
        return !v.toBool();
    return v.toInt() == 0;
}

class FieldNumberCheckTest : public FieldsTest,
                             public ::testing::WithParamInterface<std::tuple<NumberedMember, qint32>> {};

// Checks four things for a bad number: the result is a default, exactly one report is made, that
// report carries the invalid-number code and text, and no field's value or display changed.
TEST_P(FieldNumberCheckTest, NumberOutOfRange_ReportsInvalidFieldNumberOnceAndGivesTheDefault)
{
    const auto& [member, n] = GetParam();
    // Snapshot of every field as value text plus display number, in declared order, so entry i
    // belongs to field number i.
    const QStringList before = [&] {
        QStringList values;
        for (const QString& name : TestForms::fieldNames(TestForms::FullForm))
            values << pdf->docGetFieldValueStr(name) + QString::number(pdf->docGetNthFieldDisplay(fieldNumber(name)));
        return values;
    }();
    // The snapshot reads above run before this point, so only the call under test can add reports
    // after the clear.
    errors.clear();

    const QVariant result = member.call(*pdf, n);

    EXPECT_TRUE(isDefault(result)) << result.toString().toStdString();
    // Exactly one report, which catches a member that reports twice or not at all.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().number, kInvalidFieldNumber);
    EXPECT_EQ(errors.first().text, QStringLiteral("Ungültige Feldnummer"));
    EXPECT_EQ(pdf->LastErrorNumber, kInvalidFieldNumber);
    // A setter given a bad number must not fall back to a neighbouring field, so every field is
    // compared with its snapshot.
    for (const QString& name : TestForms::fieldNames(TestForms::FullForm)) {
        const int i = fieldNumber(name);
        EXPECT_EQ(pdf->docGetFieldValueStr(name) + QString::number(pdf->docGetNthFieldDisplay(i)), before.at(i))
            << name.toStdString();
    }
}

// 18 is the first number past the last accepted one (17, see LastFieldNumber_IsAccepted). -1 and
// 100000 cover both directions.
INSTANTIATE_TEST_SUITE_P(Members, FieldNumberCheckTest,
                         ::testing::Combine(::testing::ValuesIn(kNumberedMembers), ::testing::Values(-1, 18, 100000)),
                         [](const auto& info) {
                             // A minus sign is not valid in a gtest name, so -1 is spelled
                             // "Minus1", giving for example "docGetNthFieldName_Minus1".
                             const qint32 n = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).member) + "_"
                                    + (n < 0 ? "Minus" + std::to_string(-n) : std::to_string(n));
                         });

// The upper boundary: 17 is still valid and names the last field, so the range check must not be
// off by one.
TEST_F(FieldsTest, LastFieldNumber_IsAccepted)
{
    EXPECT_EQ(pdf->docGetNthFieldName(17), QStringLiteral("Gesamt"));
    EXPECT_TRUE(errors.isEmpty());
}

// --- writing values ------------------------------------------------------------------------------

struct ValueCase {
    const char* label;
    // The value as handed to the setter. Its QVariant type decides how the value is turned into
    // text.
    QVariant written;
    // Text the field holds afterwards. Fractions appear with a comma as decimal mark.
    const char* stored;
    // Type code read back afterwards. It follows the stored text, not the written variant: the
    // double 1.5 is stored as "1,5" and reads back as String, while the text "1.5" reads back as
    // Double.
    qint32 typeCode;
};

void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.label;
}

class SetValueTest : public FieldsTest, public ::testing::WithParamInterface<ValueCase> {};

// The same value goes by name into Name and by number into Ort, so both write paths must convert
// it the same way.
TEST_P(SetValueTest, ByNameAndByNumber_WriteTheValueAsTextInTheUsersLocale)
{
    const ValueCase& c = GetParam();

    pdf->docSetFieldValue(QStringLiteral("Name"), c.written);
    pdf->docSetNthFieldValue(fieldNumber(QStringLiteral("Ort")), c.written);

    for (const QString& name : {QStringLiteral("Name"), QStringLiteral("Ort")}) {
        EXPECT_EQ(pdf->docGetFieldValueStr(name), QString::fromUtf8(c.stored)) << name.toStdString();
        EXPECT_EQ(pdf->docGetFieldType(name), c.typeCode) << name.toStdString();
    }
    EXPECT_TRUE(errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, SetValueTest,
    ::testing::Values(ValueCase{"Text", QVariant(QStringLiteral("abc")), "abc", VarType::String},
                      ValueCase{"Umlauts", QVariant(QStringLiteral("Müller & Söhne")), "Müller & Söhne", VarType::String},
                      ValueCase{"Whole", QVariant(42), "42", VarType::Long},
                      ValueCase{"Negative", QVariant(-7), "-7", VarType::Long},
                      ValueCase{"Fraction", QVariant(1.5), "1,5", VarType::String},
                      ValueCase{"LargeFraction", QVariant(1234567.25), "1234567,25", VarType::String},
                      ValueCase{"PointText", QVariant(QStringLiteral("1.5")), "1.5", VarType::Double},
                      ValueCase{"Empty", QVariant(), "", VarType::String}),
    [](const auto& info) { return std::string(info.param.label); });

// Each choice field is set to one of its export values and must read that value back unchanged.
TEST_F(FieldsTest, ChoiceFields_TakeTheirExportValues)
{
    pdf->docSetFieldValue(QStringLiteral("Zustimmung"), QStringLiteral("Ja"));
    pdf->docSetFieldValue(QStringLiteral("Zahlart"), QStringLiteral("Karte"));
    pdf->docSetFieldValue(QStringLiteral("Land"), QStringLiteral("Schweiz"));
    pdf->docSetFieldValue(QStringLiteral("Anlagen"), QStringLiteral("Vollmacht"));

    EXPECT_EQ(pdf->docGetFieldValueStr(QStringLiteral("Zustimmung")), QStringLiteral("Ja"));
    EXPECT_EQ(pdf->docGetFieldValueStr(QStringLiteral("Zahlart")), QStringLiteral("Karte"));
    EXPECT_EQ(pdf->docGetFieldValueStr(QStringLiteral("Land")), QStringLiteral("Schweiz"));
    EXPECT_EQ(pdf->docGetFieldValueStr(QStringLiteral("Anlagen")), QStringLiteral("Vollmacht"));
}

// Calculation: with 3 and 2 Gesamt becomes 6. With calculation off, writing 4 leaves 6. With it on
// again, writing 5 gives 10. appCalculate() without an argument reads the switch, and with one it
// sets it.
TEST_F(FieldsTest, Calculation_RunsOnlyWhileCalculateIsOn)
{
    ASSERT_TRUE(pdf->appCalculate());
    pdf->docSetFieldValue(QStringLiteral("Anzahl"), 3);
    pdf->docSetFieldValue(QStringLiteral("Einzelpreis"), 2);
    EXPECT_EQ(pdf->docGetFieldValue(QStringLiteral("Gesamt")), QVariant(6));

    pdf->appCalculate(false);
    EXPECT_FALSE(pdf->appCalculate());
    pdf->docSetFieldValue(QStringLiteral("Anzahl"), 4);
    EXPECT_EQ(pdf->docGetFieldValue(QStringLiteral("Gesamt")), QVariant(6));

    pdf->appCalculate(true);
    pdf->docSetFieldValue(QStringLiteral("Anzahl"), 5);
    EXPECT_EQ(pdf->docGetFieldValue(QStringLiteral("Gesamt")), QVariant(10));
}

// DocDelay is a read-write property that is expected to mirror the viewer document's own delay
// flag.
TEST_F(FieldsTest, DocDelay_IsTheDocumentsDelayProperty)
{
    EXPECT_FALSE(pdf->DocDelay());
    pdf->DocDelay(true);
    EXPECT_TRUE(pdf->DocDelay());
    EXPECT_TRUE(document()->delay());
    pdf->DocDelay(false);
    EXPECT_FALSE(pdf->DocDelay());
}

// --- display, editable, read-only ------------------------------------------------------------

struct DisplayCase {
    const char* label;
    // By-name setter of one display constant, bound from a QMBPdf member pointer.
    std::function<void(QMBPdf&, const QString&)> byName;
    // By-number setter of the same constant.
    std::function<void(QMBPdf&, qint32)> byNumber;
    int display;
    // Whether the field is expected to read as hidden once the constant is set. Only Hidden gives
    // true.
    bool hidden;
};

void PrintTo(const DisplayCase& c, std::ostream* os)
{
    *os << c.label;
}

class DisplayTest : public FieldsTest, public ::testing::WithParamInterface<DisplayCase> {};

// Entwurf starts as NoPrint. The setter runs against a different starting state, and the test then
// checks display, hidden, editable and the untouched command field.
TEST_P(DisplayTest, ByName_SetsTheDisplayConstantWithoutTheFallback)
{
    const DisplayCase& c = GetParam();
    // Start from a state that differs from every target.
    pdf->docSetFieldDisplay(QStringLiteral("Entwurf"), c.display == Display::Hidden ? Display::Visible : Display::Hidden);

    c.byName(*pdf, QStringLiteral("Entwurf"));

    EXPECT_EQ(pdf->docGetNthFieldDisplay(fieldNumber(QStringLiteral("Entwurf"))), c.display);
    EXPECT_EQ(pdf->docGetFieldHidden(QStringLiteral("Entwurf")), c.hidden);
    // Entwurf is writable, so its editability depends only on whether it is hidden.
    EXPECT_EQ(pdf->docGetFieldEditable(QStringLiteral("Entwurf")), !c.hidden);
    // The viewer took the change, so the form's command field stays untouched.
    EXPECT_EQ(pdf->docGetFieldValueStr(kFunctionCall), QString());
    EXPECT_TRUE(errors.isEmpty());
}

// The same constants through the numbered setters, on Name, whose number is 0.
TEST_P(DisplayTest, ByNumber_SetsTheDisplayConstant)
{
    const DisplayCase& c = GetParam();
    const int n = fieldNumber(QStringLiteral("Name"));
    pdf->docSetFieldDisplay(QStringLiteral("Name"), c.display == Display::Hidden ? Display::Visible : Display::Hidden);

    c.byNumber(*pdf, n);

    EXPECT_EQ(pdf->docGetNthFieldDisplay(n), c.display);
    EXPECT_EQ(pdf->docGetNthFieldHidden(n), c.hidden);
    EXPECT_TRUE(errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Constants, DisplayTest,
    ::testing::Values(
        DisplayCase{"Visible", &QMBPdf::docSetFieldDisplay_Visible, &QMBPdf::docSetNthFieldDisplay_Visible,
                    Display::Visible, false},
        DisplayCase{"Hidden", &QMBPdf::docSetFieldDisplay_Hidden, &QMBPdf::docSetNthFieldDisplay_Hidden,
                    Display::Hidden, true},
        DisplayCase{"NoView", &QMBPdf::docSetFieldDisplay_NoView, &QMBPdf::docSetNthFieldDisplay_NoView,
                    Display::NoView, false},
        DisplayCase{"NoPrint", &QMBPdf::docSetFieldDisplay_NoPrint, &QMBPdf::docSetNthFieldDisplay_NoPrint,
                    Display::NoPrint, false}),
    [](const auto& info) { return std::string(info.param.label); });

// A display number the viewer does not accept (7) leaves the previous NoView in place, makes no
// report and does not fall back to the command field.
TEST_F(FieldsTest, SetFieldDisplay_TakesAnyNumberTheViewerAccepts)
{
    pdf->docSetFieldDisplay(QStringLiteral("Name"), Display::NoView);
    EXPECT_EQ(pdf->docGetNthFieldDisplay(0), Display::NoView);

    pdf->docSetFieldDisplay(QStringLiteral("Name"), 7);
    EXPECT_EQ(pdf->docGetNthFieldDisplay(0), Display::NoView);
    EXPECT_EQ(pdf->docGetFieldValueStr(kFunctionCall), QString());
    EXPECT_TRUE(errors.isEmpty());
}

// A viewer that does not take a display change directly: the first change of
// the watched field is undone at once, as such a viewer would leave it (or
// every change, for a viewer that keeps the field as it is).
class RefusingViewerTest : public FieldsTest {
protected:
    // Connects to the document's pagesChanged signal. When the watched field's display differs
    // from the value captured here, the slot sets it back. Without always, only the first such
    // change is undone. With always, every change is undone. The display == before check also
    // makes the slot ignore signals where the field did not change.
    void refuseNextDisplayChangeOf(const QString& name, bool always = false)
    {
        viewer::ViewerDocument* doc = document();
        // The field is looked up once and its starting display captured now, so "before" is the
        // state at the time of the call, not at the time of the signal.
        const int field = doc->fieldIndex(name);
        const int before = doc->display(field);
        // doc is the connection context, so the slot is disconnected once the document is
        // destroyed.
        QObject::connect(doc, &viewer::ViewerDocument::pagesChanged, doc, [this, doc, field, before, always] {
            if ((m_refused && !always) || doc->display(field) == before)
                return;
            // Set before setDisplay, so a signal emitted while restoring sees a refusal already
            // recorded.
            m_refused = true;
            doc->setDisplay(field, before);
        });
    }
    // True once the slot has undone a change. Tests assert it to prove the viewer really refused
    // before judging the outcome.
    bool m_refused = false;
};

// --- what a display change by name came to -----------------------------------------------------

using Change = QMBPdf::DisplayChange;
using fvtest::PrintTo;

struct ChangeCase {
    const char* name;
    const char* field;
    // How the simulated viewer treats the display change: take it, undo it once, or undo every
    // attempt.
    enum Viewer { Takes,
                  RefusesOnce,
                  RefusesAlways } viewer;
    // Result expected from docSetFieldDisplay_NoView.
    Change outcome;
    /// The field's display afterwards (-1: no such field).
    int displayAfter;
};

class DisplayChangeTest : public RefusingViewerTest, public ::testing::WithParamInterface<ChangeCase> {};

// The four outcomes: taken directly, Set. Refused once, Set, because the form's script applies the
// fallback command. Refused every time, NotSet, with the field still Visible. Field not in the
// form, NoSuchField.
TEST_P(DisplayChangeTest, TellsAMissingFieldApartFromOneThatKeptItsState)
{
    const ChangeCase& c = GetParam();
    const QString name = QString::fromLatin1(c.field);
    // Without a refusal hook, the viewer takes the change as it would normally.
    if (c.viewer != ChangeCase::Takes)
        refuseNextDisplayChangeOf(name, c.viewer == ChangeCase::RefusesAlways);

    EXPECT_EQ(pdf->docSetFieldDisplay_NoView(name), c.outcome);

    const int n = fieldNumber(name);
    // A missing field has number -1. Reading its display by number would add an invalid-number
    // report and fail the check below, so -1 stands in directly.
    EXPECT_EQ(n < 0 ? -1 : pdf->docGetNthFieldDisplay(n), c.displayAfter);
    EXPECT_TRUE(errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, DisplayChangeTest,
    ::testing::Values(ChangeCase {"ViewerTakesIt", "Name", ChangeCase::Takes, Change::Set, Display::NoView},
                      ChangeCase {"FormScriptSetsWhatTheViewerRefused", "Name", ChangeCase::RefusesOnce, Change::Set,
                                  Display::NoView},
                      ChangeCase {"FieldKeepsItsState", "Name", ChangeCase::RefusesAlways, Change::NotSet,
                                  Display::Visible},
                      ChangeCase {"FormWithoutTheField", "Gibtsnicht", ChangeCase::Takes, Change::NoSuchField, -1}),
    fvtest::CaseName {});

// The by-name constant setter falls back when the viewer refuses once. The command lands in the
// command field with the action, the field name and the display value, and the form's script then
// hides the field.
TEST_F(RefusingViewerTest, DisplayWithFallback_HandsTheChangeToTheFormsCommandField)
{
    refuseNextDisplayChangeOf(QStringLiteral("Name"));

    pdf->docSetFieldDisplay_Hidden(QStringLiteral("Name"));

    EXPECT_TRUE(m_refused);
    EXPECT_EQ(pdf->docGetFieldValueStr(kFunctionCall), QStringLiteral("display,Name,1"));
    // The form's own script applied the command.
    EXPECT_TRUE(pdf->docGetFieldHidden(QStringLiteral("Name")));
}

// The free-number setter has no fallback: after the refusal the field stays shown and the command
// field stays empty.
TEST_F(RefusingViewerTest, SetFieldDisplay_HasNoFallback)
{
    refuseNextDisplayChangeOf(QStringLiteral("Name"));

    pdf->docSetFieldDisplay(QStringLiteral("Name"), Display::Hidden);

    EXPECT_TRUE(m_refused);
    EXPECT_EQ(pdf->docGetFieldValueStr(kFunctionCall), QString());
    EXPECT_FALSE(pdf->docGetFieldHidden(QStringLiteral("Name")));
}

// Numbered constant setters likewise leave the command field empty when refused.
TEST_F(RefusingViewerTest, NumberedDisplayMembers_HaveNoFallback)
{
    refuseNextDisplayChangeOf(QStringLiteral("Name"));

    pdf->docSetNthFieldDisplay_NoView(fieldNumber(QStringLiteral("Name")));

    EXPECT_TRUE(m_refused);
    EXPECT_EQ(pdf->docGetFieldValueStr(kFunctionCall), QString());
}

// For a shown field, editable and read-only are opposite marks, and setting either one moves the
// other.
TEST_F(FieldsTest, SetFieldEditable_SetsTheEditableAndReadOnlyMarks)
{
    const QString name = QStringLiteral("Name");
    pdf->docSetFieldEditable(name, false);
    EXPECT_TRUE(pdf->docGetFieldReadOnly(name));
    EXPECT_FALSE(pdf->docGetFieldEditable(name));

    pdf->docSetFieldEditable(name, true);
    EXPECT_FALSE(pdf->docGetFieldReadOnly(name));
    EXPECT_TRUE(pdf->docGetFieldEditable(name));

    pdf->docSetFieldReadOnly(QStringLiteral("Kundennummer"), false);
    EXPECT_TRUE(pdf->docGetFieldEditable(QStringLiteral("Kundennummer")));
    pdf->docSetFieldReadOnly(QStringLiteral("Kundennummer"), true);
    EXPECT_TRUE(pdf->docGetNthFieldReadOnly(fieldNumber(QStringLiteral("Kundennummer"))));
}

// Intern is hidden, so making it writable does not make it editable. Only showing it does.
TEST_F(FieldsTest, HiddenField_IsNotEditableEvenWhenWritable)
{
    pdf->docSetFieldReadOnly(QStringLiteral("Intern"), false);
    EXPECT_FALSE(pdf->docGetFieldEditable(QStringLiteral("Intern")));
    pdf->docSetFieldDisplay_Visible(QStringLiteral("Intern"));
    EXPECT_TRUE(pdf->docGetFieldEditable(QStringLiteral("Intern")));
}

// --- unknown names ----------------------------------------------------------------------------------

TEST_F(FieldsTest, UnknownFieldName_GivesDefaultsAndReportsNothing)
{
    // An unknown name gives defaults from every reader, and every writer does nothing. No report
    // is made and no command is written, not even by the fallback-capable display setter.
    const QString name = QStringLiteral("Gibtsnicht");
    EXPECT_FALSE(pdf->docGetFieldValue(name).isValid());
    EXPECT_EQ(pdf->docGetFieldValueStr(name), QString());
    EXPECT_EQ(pdf->docGetFieldTypeStr(name), QString());
    EXPECT_EQ(pdf->docGetFieldType(name), VarType::Empty);
    EXPECT_FALSE(pdf->docGetFieldEditable(name));
    EXPECT_FALSE(pdf->docGetFieldHidden(name));
    EXPECT_FALSE(pdf->docGetFieldReadOnly(name));
    pdf->docSetFieldValue(name, QStringLiteral("x"));
    pdf->docSetFieldDisplay(name, Display::Hidden);
    pdf->docSetFieldDisplay_Hidden(name);
    pdf->docSetFieldEditable(name, false);
    pdf->docSetFocus(name);
    EXPECT_EQ(pdf->docGetFieldValueStr(kFunctionCall), QString());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(FieldsTest, FieldNames_AreExact_WhileBridgeNamesIgnoreCase)
{
    pdf->docSetFieldValue(QStringLiteral("Name"), QStringLiteral("Meier"));
    // A name differing only in case does not find the field, so the read gives an empty value.
    EXPECT_EQ(pdf->docGetFieldValueStr(QStringLiteral("NAME")), QString());
    EXPECT_EQ(pdf->docGetFieldValueStr(QStringLiteral("Name")), QStringLiteral("Meier"));
}

// --- focus, actions, document functions -----------------------------------------------------------

TEST_F(FieldsTest, LastFieldName_FollowsTheFocus)
{
    // "*" is reported before any field has had the focus.
    EXPECT_EQ(pdf->docGetLastFieldName(), QStringLiteral("*"));
    pdf->docSetFocus(QStringLiteral("Ort"));
    EXPECT_EQ(pdf->docGetLastFieldName(), QStringLiteral("Ort"));
    // Fields whose names start with an underscore are reported like any other.
    pdf->docSetFocus(QStringLiteral("_Hilfsfeld"));
    EXPECT_EQ(pdf->docGetLastFieldName(), QStringLiteral("_Hilfsfeld"));
}

TEST_F(FieldsTest, SetAction_PassesAllFourTextsToTheForm)
{
    // The four texts are expected in the JavaScript variable QMBLastAction joined by '|'. The
    // script then sets QMBLastField on focus, and docGetLastFieldName reports "gesetzt" instead of
    // the field name.
    pdf->docSetAction(QStringLiteral("OnFocus"), QStringLiteral("QMBLastField = 'gesetzt';"), QStringLiteral("text"),
                      QStringLiteral("Name"));

    EXPECT_EQ(pdf->AcroJSO->get(QStringLiteral("QMBLastAction")).toString(),
              QStringLiteral("OnFocus|QMBLastField = 'gesetzt';|text|Name"));
    pdf->docSetFocus(QStringLiteral("Name"));
    EXPECT_EQ(pdf->docGetLastFieldName(), QStringLiteral("gesetzt"));
}

TEST_F(FieldsTest, SetAction_OmittedTextsAreEmpty)
{
    // Omitted trigger type and field name appear as empty parts, leaving two trailing separators.
    pdf->docSetAction(QStringLiteral("WillSave"), QStringLiteral("1;"));
    EXPECT_EQ(pdf->AcroJSO->get(QStringLiteral("QMBLastAction")).toString(), QStringLiteral("WillSave|1;||"));
}

// The full form allows flattening and PDF output. After flattening it has no fields left, so a
// former field reads as empty.
TEST_F(FieldsTest, FlattenPagesAll_FlattensAnAllowedForm)
{
    EXPECT_TRUE(pdf->docFlattenEnabled());
    EXPECT_TRUE(pdf->docPDFOutputEnabled());

    pdf->docFlattenPagesAll();

    EXPECT_EQ(pdf->docNumFields(), 0);
    EXPECT_EQ(pdf->docGetFieldValueStr(QStringLiteral("Kundennummer")), QString());
    EXPECT_TRUE(errors.isEmpty());
}

struct DocumentFunctionsCase {
    // Which test form the case opens.
    TestForms::Kind kind;
    bool flattenEnabled;
    bool outputEnabled;
    // Expected docGetLastFieldName right after opening.
    const char* lastField;
};

void PrintTo(const DocumentFunctionsCase& c, std::ostream* os)
{
    *os << TestForms::name(c.kind).toStdString();
}

// Derives from FieldsViewFixture rather than FieldsTest because each case opens its own form, and
// these forms are not expected to allow modification.
class DocumentFunctionsTest : public FieldsViewFixture,
                              public ::testing::WithParamInterface<DocumentFunctionsCase> {};

// Forms without the permission, or without the form functions, report both switches off, and
// flattening must leave their field count unchanged and make no report.
TEST_P(DocumentFunctionsTest, FormsWithoutPermissionOrFunctions_KeepTheirFields)
{
    const DocumentFunctionsCase& c = GetParam();
    ASSERT_TRUE(open(c.kind));
    const qint32 fields = pdf->docNumFields();

    EXPECT_EQ(pdf->docFlattenEnabled(), c.flattenEnabled);
    EXPECT_EQ(pdf->docPDFOutputEnabled(), c.outputEnabled);
    EXPECT_EQ(pdf->docGetLastFieldName(), QLatin1String(c.lastField));
    pdf->docFlattenPagesAll();

    EXPECT_EQ(pdf->docNumFields(), fields);
    EXPECT_TRUE(errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Forms, DocumentFunctionsTest,
                         ::testing::Values(DocumentFunctionsCase{TestForms::NotAllowed, false, false, "*"},
                                           DocumentFunctionsCase{TestForms::Plain, false, false, "*"}),
                         [](const auto& info) { return TestForms::name(info.param.kind).toStdString(); });

// --- without a bridge ------------------------------------------------------------------------------------

TEST_F(FieldsViewFixture, WithoutDocument_DisplayConstantMembersFailForTheCaller)
{
    // No document is open. The display-constant setter throws RuntimeError to the caller, while
    // docSetFieldDisplay with a number returns quietly, and neither adds a report.
    EXPECT_EQ(pdf->docGetLastFieldName(), QStringLiteral("*"));
    EXPECT_EQ(pdf->docNumFields(), 0);
    EXPECT_THROW(pdf->docSetFieldDisplay_Hidden(QStringLiteral("Name")), platform::RuntimeError);
    EXPECT_NO_THROW(pdf->docSetFieldDisplay(QStringLiteral("Name"), 1));
    EXPECT_TRUE(errors.isEmpty());
}

// SetUp calls presentViewerAs(true) before opening the full form. The tests below then expect
// docCanModify to be false and the members to act as if there were no bridge.
class ReaderFieldsTest : public FieldsViewFixture {
protected:
    void SetUp() override
    {
        FieldsViewFixture::SetUp();
        presentViewerAs(true);
        ASSERT_TRUE(open(TestForms::FullForm));
        errors.clear();
    }
};

TEST_F(ReaderFieldsTest, NoBridge_NameMembersGiveDefaultsWithoutErrors)
{
    // No bridge: name members give defaults, writers and actions do nothing, and nothing is
    // reported.
    EXPECT_FALSE(pdf->docCanModify());
    EXPECT_EQ(pdf->docNumFields(), 0);
    EXPECT_FALSE(pdf->docGetFieldValue(QStringLiteral("Kundennummer")).isValid());
    EXPECT_EQ(pdf->docGetFieldValueStr(QStringLiteral("Kundennummer")), QString());
    EXPECT_FALSE(pdf->docGetFieldReadOnly(QStringLiteral("Kundennummer")));
    EXPECT_EQ(pdf->docGetLastFieldName(), QStringLiteral("*"));
    EXPECT_FALSE(pdf->docFlattenEnabled());
    EXPECT_FALSE(pdf->appCalculate());
    pdf->docSetFieldValue(QStringLiteral("Name"), QStringLiteral("x"));
    pdf->docSetAction(QStringLiteral("OnFocus"), QStringLiteral("1;"), QString(), QStringLiteral("Name"));
    pdf->docFlattenPagesAll();
    EXPECT_TRUE(errors.isEmpty());
    // Reads the value straight from the viewer document, confirming that the ignored write never
    // reached the field.
    EXPECT_EQ(document()->valueAsString(document()->fieldIndex(QStringLiteral("Name"))), QString());
}

TEST_F(ReaderFieldsTest, NoBridge_DisplayConstantMembersFailForTheCallerAndLeaveTheField)
{
    const int field = document()->fieldIndex(QStringLiteral("Name"));
    // Each display-constant setter must throw, and the loop calls each through a member pointer.
    for (const auto member : {&QMBPdf::docSetFieldDisplay_Hidden, &QMBPdf::docSetFieldDisplay_Visible,
                              &QMBPdf::docSetFieldDisplay_NoView, &QMBPdf::docSetFieldDisplay_NoPrint}) {
        EXPECT_THROW((pdf.get()->*member)(QStringLiteral("Name")), platform::RuntimeError);
    }
    // None of the throwing calls may have changed the field before failing.
    EXPECT_EQ(document()->display(field), Display::Visible);
}

TEST_F(ReaderFieldsTest, NoBridge_NumberMembersReportInvalidFieldNumber)
{
    // Unlike name members, numbered members report even number 0 as invalid when there is no
    // bridge.
    EXPECT_EQ(pdf->docGetNthFieldName(0), QString());
    EXPECT_EQ(errorNumbers(), QList<qint32>{kInvalidFieldNumber});
}

// --- after the viewer was shut -----------------------------------------------------------------------------

TEST_F(FieldsTest, AfterAppClose_NameReadersGiveDefaultsAndNumberMembersReportInvalidNumbers)
{
    // Writes a value first, so the later empty reads show that the value is not served from the
    // closed session.
    pdf->docSetFieldValue(QStringLiteral("Name"), QStringLiteral("Meier"));
    ASSERT_TRUE(pdf->appClose());
    errors.clear();

    EXPECT_FALSE(pdf->docGetFieldValue(QStringLiteral("Name")).isValid());
    EXPECT_EQ(pdf->docGetFieldValueStr(QStringLiteral("Name")), QString());
    EXPECT_EQ(pdf->docGetFieldTypeStr(QStringLiteral("Name")), QString());
    EXPECT_EQ(pdf->docGetFieldType(QStringLiteral("Name")), VarType::Empty);
    EXPECT_FALSE(pdf->docGetFieldEditable(QStringLiteral("Name")));
    EXPECT_FALSE(pdf->docGetFieldHidden(QStringLiteral("Name")));
    EXPECT_FALSE(pdf->docGetFieldReadOnly(QStringLiteral("Kundennummer")));
    EXPECT_EQ(pdf->docGetLastFieldName(), QStringLiteral("*"));
    // Name readers give defaults silently after appClose.
    EXPECT_TRUE(errors.isEmpty());

    EXPECT_EQ(pdf->docGetNthFieldName(0), QString());
    EXPECT_FALSE(pdf->docGetNthFieldValue(0).isValid());
    EXPECT_FALSE(pdf->docGetNthFieldEditable(0));
    // One invalid-number report for each of the three numbered calls above, in call order.
    EXPECT_EQ(errorNumbers(), (QList<qint32>{kInvalidFieldNumber, kInvalidFieldNumber, kInvalidFieldNumber}));
}

TEST_F(FieldsTest, AfterDocClose_MembersGiveDefaults)
{
    // After docClose the field count is 0, name reads are empty, the last field name is back to
    // "*", and no report is made.
    ASSERT_TRUE(pdf->docClose(true));
    errors.clear();

    EXPECT_EQ(pdf->docNumFields(), 0);
    EXPECT_EQ(pdf->docGetFieldValueStr(QStringLiteral("Kundennummer")), QString());
    EXPECT_EQ(pdf->docGetLastFieldName(), QStringLiteral("*"));
    EXPECT_TRUE(errors.isEmpty());
}

} // namespace

} // namespace qmb_pdf_fields_test
