#pragma once

#include "datastore/modFileOperations.h"
#include "server/ServerRecords.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

/// The rows of the forms reconciliation window as plain data: what each row
/// shows, its status colour and which of its three boxes may be ticked. The
/// window's table model shows them; everything here is testable without it.
namespace FormsRows {

/// Status colours as OLE colour values (low byte red).
enum Colour : qint32 {
    NoColour = -1,
    Green = 0x00C000,     ///< the current version is on this PC
    DarkRed = 0x000080,   ///< no longer delivered, no paid copies left
    Grey = 0x808080,      ///< not available now, or paid copies left of a withdrawn form
    LightRed = 0x8080FF,  ///< new form, loadable
    LightBlue = 0xFF8080, ///< another version is on this PC
};

/// One row. Texts from the server are shown as plain text only.
struct Row {
    qint32 formId = 0;
    /// Index of the row's record in the server forms list; -1 for a row of a
    /// form that exists only on this PC.
    qint32 recordIndex = -1;
    /// For a local-only row: index of its entry in the local forms table.
    qint32 localIndex = -1;
    QString name;
    QString price;
    /// Paid copies of the current user on this PC, as a number.
    qint32 count = 0;
    QString countText;
    /// The article name (FormName) of a server row; the load box's tool tip
    /// is made from it when shown (loadTip), not for every row of a list.
    QString article;
    /// "Klicken für Information über Änderung" or the lock notice; empty otherwise.
    QString nameTip;
    bool changeButton = false;
    qint32 colour = NoColour;

    bool load = false;
    bool loadEnabled = false;
    QString loadCaption;
    bool quota = false;
    bool quotaEnabled = false;
    /// Local-only rows have no quota box.
    bool quotaVisible = true;
    QString quotaCaption;
    /// Copies the last quota transfer could not place.
    qint32 quotaRest = 0;
    bool del = false;
    bool delEnabled = false;
    QString delCaption;
};

/// Paid copies of the current user on this PC, by form.
class PrintCounts {
public:
    virtual ~PrintCounts() = default;
    virtual qint32 printCount(qint32 formId) const = 0;
};

/// What the rows are built from.
struct Input {
    const QList<ServerFormRecord>* forms = nullptr;
    const QList<LocalFormEntry>* local = nullptr;
    /// Issuer number; below 1 lists every publisher of the answer.
    qint32 issuer = 0;
    /// The publisher chosen in the window.
    qint32 selectedPublisher = 0;
    /// The form open in the main window (its delete box stays disabled).
    qint32 currentFormId = -1;
    /// Paid copies of the current user on this PC; none when null.
    const PrintCounts* printCounts = nullptr;
    /// Collect the trace lines.
    bool trace = false;
};

struct Result {
    QList<Row> rows;
    /// The trace file's lines in order (only with Input::trace).
    QStringList traceLines;
};

/// Builds the rows of a forms list and runs the three colour passes.
Result build(const Input& input);

/// "12,50 € ": the unit price (ten-thousandths) with German grouping.
QString priceText(qint64 price);
/// "1.234 ", and a single blank for 0.
QString countText(qint32 count);
/// "1 Formular auf dem Client verfügbar" and its plural.
QString countTip(qint32 count);
/// The load box's tool tip of a server row; empty for a local-only row.
QString loadTip(const Row& row);

/// The trace code and the information frame's status sentence of a colour;
/// the sentence is red for grey and dark red rows.
QString traceCode(qint32 colour);
QString statusSentence(qint32 colour);
bool statusSentenceRed(qint32 colour);

/// Whether the load and the delete box of a row of this colour may be ticked.
bool loadEnabledFor(qint32 colour);
bool deleteEnabledFor(qint32 colour, qint32 formId, qint32 currentFormId);

/// The tool tip of the execute button for the ticked load, delete and quota boxes.
QString sendToolTip(qint32 load, qint32 del, qint32 quota);

/// The security question when a row with paid copies is ticked for deletion.
QString deleteQuestion(const QString& name, const QString& countCaption, qint32 n);

/// Lowest row index of form fid; -1 when none.
qint32 existsInList(const QList<Row>& rows, qint32 fid);

/// Paid copies of form fid in a counter list (the first record of that form).
qint32 counterOf(const FormCounterList& list, qint32 fid);

/// The purchase allocation: spreads count over the purchases of formId from
/// the last to the first, each taking what it has free (bought − in quota).
/// Returns what no purchase could take.
qint32 allocate(QList<UmsatzRecord>& purchases, qint32 formId, qint32 count);

/// Writes the trace file "Fvl/DebugFormload.txt" of the data folder with
/// these lines (CR LF), mode 0600, replacing what was there (a link in its
/// place is replaced, never followed). Failures are ignored.
void writeTrace(const QString& dataPath, const QStringList& lines);

} // namespace FormsRows
