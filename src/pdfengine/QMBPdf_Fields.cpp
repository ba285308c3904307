// Form fields and the form's document functions, through the JavaScript bridge.
#include "pdfengine/QMBPdf.h"

#include "pdfengine/BridgeAccess.h"
#include "pdfengine/VariantText.h"
#include "viewer/JsBridge.h"
#include "viewer/JsField.h"

using BridgeAccess::bridge;
using BridgeAccess::field;
using BridgeAccess::quietly;
using BridgeAccess::kDisplay;
using BridgeAccess::kNthFieldName;
using BridgeAccess::kNumFields;
using BridgeAccess::kValue;

namespace {

// Reads and changes the open form's fields through the JavaScript bridge held in AcroJSO, either
// by index or by name, and gets or sets a few document-wide switches. Index-based methods first
// pass CheckFieldNumber, then turn the index into a name through the bridge's nth-field call and
// work on the field object for that name. The value accessors by index hand over to their by-name
// counterparts. Nearly every bridge access is wrapped in quietly, so a failing lookup gives that
// call's fallback result instead of an exception. Display changes by name also read the result
// back and can pass the change to the form's own script.
const QString kHidden = QStringLiteral("hidden");
const QString kReadOnly = QStringLiteral("ReadOnly");
const QString kFunctionCall = QStringLiteral("FunctionCall");

// The document's display constants, reached through its "display" object.
QString displayConstant(const char* name)
{
    // The result is kDisplay, a dot and the constant name, so "hidden" becomes kDisplay +
    // ".hidden"; the bridge resolves that path to the document's numeric constant.
    return kDisplay + QLatin1Char('.') + QLatin1String(name);
}

// Compares two variants as numbers, so a display read back as the string "2" equals the int 2; if
// either side does not convert, such as an empty variant, the result is false, even when both
// sides are empty.
bool sameNumber(const QVariant& a, const QVariant& b)
{
    bool okA = false;
    bool okB = false;
    const double x = a.toDouble(&okA);
    const double y = b.toDouble(&okB);
    return okA && okB && x == y;
}

} // namespace

// --- by number ------------------------------------------------------------------

bool QMBPdf::CheckFieldNumber(qint32 n)
{
    // Valid indices run from 0 to docNumFields() minus one; with 3 fields, n = 3 or n = -1 fails.
    // The count is fetched again on every check, so each by-index call costs an extra bridge round
    // trip.
    if (n >= 0 && n < docNumFields())
        return true;
    // Reports error 1 before returning false, so no by-index caller needs to raise its own report.
    ReportAcroError(1);
    return false;
}

qint32 QMBPdf::docNumFields()
{
    // A failed read gives quietly's fallback instead of an exception.
    return quietly<qint32>([&] { return bridge(AcroJSO).get(kNumFields).toInt(); });
}

QString QMBPdf::docGetNthFieldName(qint32 n)
{
    if (!CheckFieldNumber(n))
        return {};
    return quietly<QString>([&] { return bridge(AcroJSO).call(kNthFieldName, {n}).toString(); });
}

qint32 QMBPdf::docGetNthFieldDisplay(qint32 n)
{
    if (!CheckFieldNumber(n))
        return 0;
    return quietly<qint32>([&] {
        // The index is turned into a name first because field objects are only looked up by name.
        const QString name = bridge(AcroJSO).call(kNthFieldName, {n}).toString();
        return field(AcroJSO, name)->get(kDisplay).toInt();
    });
}

namespace {

// Shared by the four by-index display setters: resolves the name, reads the numeric constant
// through displayConstant and writes it to the field's display property, all inside one quietly,
// so a failed name or constant lookup skips the write.
void setNthDisplay(const std::shared_ptr<viewer::JsBridge>& jso, qint32 n, const char* constant)
{
    quietly([&] {
        viewer::JsBridge& b = bridge(jso);
        const QString name = b.call(kNthFieldName, {n}).toString();
        field(jso, name)->set(kDisplay, b.get(displayConstant(constant)));
    });
}

} // namespace

void QMBPdf::docSetNthFieldDisplay_Hidden(qint32 n)
{
    if (CheckFieldNumber(n))
        setNthDisplay(AcroJSO, n, "hidden");
}

void QMBPdf::docSetNthFieldDisplay_Visible(qint32 n)
{
    if (CheckFieldNumber(n))
        setNthDisplay(AcroJSO, n, "Visible");
}

void QMBPdf::docSetNthFieldDisplay_NoView(qint32 n)
{
    if (CheckFieldNumber(n))
        setNthDisplay(AcroJSO, n, "NoView");
}

void QMBPdf::docSetNthFieldDisplay_NoPrint(qint32 n)
{
    if (CheckFieldNumber(n))
        setNthDisplay(AcroJSO, n, "NoPrint");
}

bool QMBPdf::docGetNthFieldEditable(qint32 n)
{
    if (!CheckFieldNumber(n))
        return false;
    return quietly<bool>([&] {
        const viewer::JsFieldPtr f = field(AcroJSO, bridge(AcroJSO).call(kNthFieldName, {n}).toString());
        // A field counts as editable only when it is neither read-only nor hidden; both properties
        // are read from the same field object, so only one lookup is made.
        return !f->get(kReadOnly).toBool() && !f->get(kHidden).toBool();
    });
}

bool QMBPdf::docGetNthFieldHidden(qint32 n)
{
    if (!CheckFieldNumber(n))
        return false;
    return quietly<bool>([&] {
        return field(AcroJSO, bridge(AcroJSO).call(kNthFieldName, {n}).toString())->get(kHidden).toBool();
    });
}

bool QMBPdf::docGetNthFieldReadOnly(qint32 n)
{
    if (!CheckFieldNumber(n))
        return false;
    return quietly<bool>([&] {
        return field(AcroJSO, bridge(AcroJSO).call(kNthFieldName, {n}).toString())->get(kReadOnly).toBool();
    });
}

QVariant QMBPdf::docGetNthFieldValue(qint32 n)
{
    const QString name = docGetNthFieldName(n);
    // An empty name means an out-of-range index, which CheckFieldNumber has already reported, or a
    // lookup that gave no name; either way the result is an invalid QVariant.
    return name.isEmpty() ? QVariant() : docGetFieldValue(name);
}

QString QMBPdf::docGetNthFieldValueStr(qint32 n)
{
    const QString name = docGetNthFieldName(n);
    return name.isEmpty() ? QString() : docGetFieldValueStr(name);
}

QString QMBPdf::docGetNthFieldTypeStr(qint32 n)
{
    const QString name = docGetNthFieldName(n);
    return name.isEmpty() ? QString() : docGetFieldTypeStr(name);
}

void QMBPdf::docSetNthFieldValue(qint32 n, const QVariant& Value)
{
    const QString name = docGetNthFieldName(n);
    // VariantText::valueText turns the variant into the text the field is given, so the by-index
    // and by-name setters store values in the same form.
    if (!name.isEmpty())
        quietly([&] { field(AcroJSO, name)->set(kValue, VariantText::valueText(Value)); });
}

// --- by name ----------------------------------------------------------------------

void QMBPdf::docSetFieldDisplay(const QString& sFieldName, qint32 DisplayValue)
{
    // Writes the raw number without checking that the field exists or that the change took;
    // SetFieldDisplayWithFallback is the checked variant.
    quietly([&] { field(AcroJSO, sFieldName)->set(kDisplay, DisplayValue); });
}

QMBPdf::DisplayChange QMBPdf::SetFieldDisplayWithFallback(const QString& sFieldName, qint32 DisplayValue)
{
    // Whether the form has the field at all; a lookup that fails says
    // nothing of it, so the change counts as not made.
    viewer::JsFieldPtr found;
    try {
        // getField is called directly, not through field(), so a missing field comes back as a
        // null pointer rather than a failure, and NoSuchField can be told apart from NotSet.
        found = bridge(AcroJSO).call(QStringLiteral("getField"), {sFieldName}).value<viewer::JsFieldPtr>();
    } catch (const std::exception& e) {
        platform::logCaught(e, Q_FUNC_INFO, QtDebugMsg);
        return DisplayChange::NotSet;
    }
    if (!found)
        return DisplayChange::NoSuchField;
    // The direct write is tried first and its failure is swallowed, because the read-back below
    // decides the outcome.
    quietly([&] { field(AcroJSO, sFieldName)->set(kDisplay, DisplayValue); });
    // A viewer that does not take the change directly leaves it to the form's
    // own script behind the "FunctionCall" field.
    quietly([&] {
        // The script path is used only when the read-back differs: for field "Name1" and value 1
        // the FunctionCall field receives "display,Name1,1".
        if (!sameNumber(field(AcroJSO, sFieldName)->get(kDisplay), DisplayValue)) {
            field(AcroJSO, kFunctionCall)
                ->set(kValue, QStringLiteral("display,") + sFieldName + QLatin1Char(',') + QString::number(DisplayValue));
        }
    });
    const QVariant now = quietly<QVariant>([&] { return field(AcroJSO, sFieldName)->get(kDisplay); });
    // Set is returned only if the value read back after both attempts matches numerically; a read
    // that does not give a number counts as NotSet.
    return sameNumber(now, DisplayValue) ? DisplayChange::Set : DisplayChange::NotSet;
}

// These four read the constant without shielding: with no bridge the failure
// is the caller's to handle, and the field stays as it was.
QMBPdf::DisplayChange QMBPdf::docSetFieldDisplay_Visible(const QString& sFieldName)
{
    return SetFieldDisplayWithFallback(sFieldName, bridge(AcroJSO).get(displayConstant("Visible")).toInt());
}

QMBPdf::DisplayChange QMBPdf::docSetFieldDisplay_Hidden(const QString& sFieldName)
{
    return SetFieldDisplayWithFallback(sFieldName, bridge(AcroJSO).get(displayConstant("hidden")).toInt());
}

QMBPdf::DisplayChange QMBPdf::docSetFieldDisplay_NoView(const QString& sFieldName)
{
    return SetFieldDisplayWithFallback(sFieldName, bridge(AcroJSO).get(displayConstant("NoView")).toInt());
}

QMBPdf::DisplayChange QMBPdf::docSetFieldDisplay_NoPrint(const QString& sFieldName)
{
    return SetFieldDisplayWithFallback(sFieldName, bridge(AcroJSO).get(displayConstant("NoPrint")).toInt());
}

void QMBPdf::docSetFieldEditable(const QString& sFieldName, bool Value)
{
    quietly([&] { field(AcroJSO, sFieldName)->set(QStringLiteral("isEditable"), Value); });
    // Editable and read-only are kept opposite: after isEditable is set, isReadOnly gets the
    // negation, so docSetFieldEditable(name, true) also clears read-only.
    docSetFieldReadOnly(sFieldName, !Value);
}

void QMBPdf::docSetFieldReadOnly(const QString& sFieldName, bool Value)
{
    quietly([&] { field(AcroJSO, sFieldName)->set(QStringLiteral("isReadOnly"), Value); });
}

void QMBPdf::docSetAction(const QString& ActionType, const QString& ActionCode, const QString& FieldType,
                          const QString& FieldName)
{
    quietly([&] { bridge(AcroJSO).call(QStringLiteral("QMBSetAction"), {ActionType, ActionCode, FieldType, FieldName}); });
}

bool QMBPdf::docGetFieldEditable(const QString& FieldName)
{
    return quietly<bool>([&] {
        const viewer::JsFieldPtr f = field(AcroJSO, FieldName);
        return !f->get(kReadOnly).toBool() && !f->get(kHidden).toBool();
    });
}

bool QMBPdf::docGetFieldHidden(const QString& FieldName)
{
    return quietly<bool>([&] {
        // Unlike docGetNthFieldHidden, which reads a boolean hidden property, this compares the
        // field's display number with the document's hidden constant.
        return sameNumber(field(AcroJSO, FieldName)->get(kDisplay), bridge(AcroJSO).get(displayConstant("hidden")));
    });
}

bool QMBPdf::docGetFieldReadOnly(const QString& FieldName)
{
    return quietly<bool>([&] { return field(AcroJSO, FieldName)->get(kReadOnly).toBool(); });
}

QVariant QMBPdf::docGetFieldValue(const QString& FieldName)
{
    return quietly<QVariant>([&] { return field(AcroJSO, FieldName)->get(kValue); });
}

QString QMBPdf::docGetFieldValueStr(const QString& FieldName)
{
    // Reads the valueAsString property rather than value and converts it to text.
    return quietly<QString>([&] { return field(AcroJSO, FieldName)->get(QStringLiteral("valueAsString")).toString(); });
}

void QMBPdf::docSetFieldValue(const QString& FieldName, const QVariant& FieldValue)
{
    quietly([&] { field(AcroJSO, FieldName)->set(kValue, VariantText::valueText(FieldValue)); });
}

QString QMBPdf::docGetFieldTypeStr(const QString& FieldName)
{
    return quietly<QString>([&] { return field(AcroJSO, FieldName)->get(QStringLiteral("type")).toString(); });
}

qint32 QMBPdf::docGetFieldType(const QString& FieldName)
{
    // The type code comes from the value's variant type, not from the type property that
    // docGetFieldTypeStr reads.
    return VariantText::typeCode(docGetFieldValue(FieldName));
}

void QMBPdf::docSetFocus(const QString& FieldName)
{
    quietly([&] { field(AcroJSO, FieldName)->call(QStringLiteral("SetFocus")); });
}

// --- document level ------------------------------------------------------------------

QString QMBPdf::docGetLastFieldName()
{
    // "*" is passed to quietly as the fallback result when the call fails.
    return quietly<QString>([&] { return bridge(AcroJSO).call(QStringLiteral("GetLastFieldName")).toString(); },
                            QStringLiteral("*"));
}

void QMBPdf::docFlattenPagesAll()
{
    // Flattening is requested only when the document reports it as enabled, which costs a separate
    // bridge call.
    if (docFlattenEnabled())
        quietly([&] { bridge(AcroJSO).call(QStringLiteral("FlattenDoc")); });
}

bool QMBPdf::docFlattenEnabled()
{
    return quietly<bool>([&] { return bridge(AcroJSO).call(QStringLiteral("FlattenEnabled")).toBool(); });
}

bool QMBPdf::docPDFOutputEnabled()
{
    return quietly<bool>([&] { return bridge(AcroJSO).call(QStringLiteral("PDFOutputEnabled")).toBool(); });
}

void QMBPdf::appCalculate(bool value)
{
    quietly([&] { bridge(AcroJSO).set(QStringLiteral("calculate"), value); });
}

bool QMBPdf::appCalculate()
{
    return quietly<bool>([&] { return bridge(AcroJSO).get(QStringLiteral("calculate")).toBool(); });
}

bool QMBPdf::DocDelay()
{
    return quietly<bool>([&] { return bridge(AcroJSO).get(QStringLiteral("delay")).toBool(); });
}

void QMBPdf::DocDelay(bool value)
{
    quietly([&] { bridge(AcroJSO).set(QStringLiteral("delay"), value); });
}

bool QMBPdf::docCanModify()
{
    // Returns the CanModify member as it is; no bridge call is made.
    return CanModify;
}
