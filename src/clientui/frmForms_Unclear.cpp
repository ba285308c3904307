// The reconciliation window's rows of unclear transfers: whether the server
// applied them the data folder cannot tell, so the user settles each one
// with the support here instead of deleting files by hand.
#include "clientui/TransferReport.h"
#include "clientui/frmForms.h"
#include "datastore/TransferRecords.h"
#include "datastore/UserRecord.h"
#include "platform/Prompt.h"
#include "startup/MainWindowRoles.h"
#include "startup/modLog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

enum UnclearColumn { ColForm,
                     ColCopies,
                     ColDirection,
                     ColDay,
                     ColOwner,
                     ColKnown,
                     ColumnCount };

// Shows the numeric FormID when the record has no FormName. For example, an unnamed record with
// FormID 42 shows "42".
QString formOf(const TransferRecords::Record& r)
{
    return r.FormName.isEmpty() ? QString::number(r.FormID) : r.FormName;
}

// Only exactly 1 takes the singular, so 0 gives "0 Formulare", 1 gives "1 Formular" and 2 gives "2
// Formulare".
QString copiesOf(qint32 copies)
{
    return QString::number(copies) + (copies == 1 ? QStringLiteral(" Formular") : QStringLiteral(" Formulare"));
}

} // namespace

// Builds the group box hidden and with both buttons disabled. It must run before showUnclearRows
// or settleUnclear, because both use m_frmUnclear, m_tblUnclear and the two buttons created here.
void frmForms::buildUnclearRows(QVBoxLayout* outer)
{
    m_frmUnclear = new QGroupBox(QStringLiteral("Ungeklärte Formularübertragungen"), this);
    auto* box = new QVBoxLayout(m_frmUnclear);
    auto* note = new QLabel(QStringLiteral("Ob der Formularserver diese Übertragungen ausgeführt hat, lässt sich hier "
                                           "nicht feststellen. Klären Sie sie mit dem Support und geben Sie dann an, ob "
                                           "die Übertragung gebucht wurde."),
                            m_frmUnclear);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    box->addWidget(note);
    // The column order in UnclearColumn must match these header labels and the cell array in
    // showUnclearRows, because ColumnCount sets the size of both the table and that array.
    m_tblUnclear = new QTableWidget(0, ColumnCount, m_frmUnclear);
    m_tblUnclear->setHorizontalHeaderLabels({QStringLiteral("Formular"), QStringLiteral("Anzahl"),
                                             QStringLiteral("Richtung"), QStringLiteral("Tag"),
                                             QStringLiteral("Übertragen von"), QStringLiteral("Bekannt")});
    m_tblUnclear->verticalHeader()->hide();
    // The table is read-only and allows one whole-row selection, so settleUnclear can take the
    // first selected row as the only chosen transfer.
    m_tblUnclear->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tblUnclear->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tblUnclear->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tblUnclear->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every column fits its content except the Known column, which stretches to fill the remaining
    // width.
    m_tblUnclear->horizontalHeader()->setSectionResizeMode(ColKnown, QHeaderView::Stretch);
    m_tblUnclear->setMaximumHeight(120);
    box->addWidget(m_tblUnclear);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cmdGebucht = new QPushButton(QStringLiteral("gebucht"), m_frmUnclear);
    m_cmdGebucht->setToolTip(QStringLiteral("Die Übertragung wurde ausgeführt: Die Formulare zählen, wo sie hin sollten"));
    m_cmdNichtGebucht = new QPushButton(QStringLiteral("nicht gebucht"), m_frmUnclear);
    m_cmdNichtGebucht->setToolTip(QStringLiteral("Die Übertragung wurde nicht ausgeführt: Die Formulare bleiben, wo "
                                                 "sie vorher waren"));
    for (QPushButton* b : {m_cmdGebucht, m_cmdNichtGebucht}) {
        // With autoDefault off, focusing a button does not make it the default one that Enter
        // would press. Each button stays disabled until a row is selected.
        b->setAutoDefault(false);
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    box->addLayout(buttons);
    outer->addWidget(m_frmUnclear);
    // The box stays hidden until showUnclearRows finds at least one unclear record.
    m_frmUnclear->hide();
    connect(m_cmdGebucht, &QPushButton::clicked, this, [this] { settleUnclear(true); });
    connect(m_cmdNichtGebucht, &QPushButton::clicked, this, [this] { settleUnclear(false); });
    // Both buttons follow the selection: they are enabled exactly while a row is selected and
    // disabled again when the selection is cleared.
    connect(m_tblUnclear, &QTableWidget::itemSelectionChanged, this, [this] {
        const bool chosen = !m_tblUnclear->selectionModel()->selectedRows().isEmpty();
        m_cmdGebucht->setEnabled(chosen);
        m_cmdNichtGebucht->setEnabled(chosen);
    });
}

// Rereads the current user's unclear records and rebuilds the table from them. It keeps
// m_unclearIds index-parallel to the rows, so with three records, row 2 maps to the third record's
// id.
void frmForms::showUnclearRows()
{
    const QList<TransferRecords::Record> records = TransferRecords::Unclear(CurrentUserID());
    m_unclearIds.clear();
    m_tblUnclear->clearSelection();
    // setRowCount grows or shrinks the table to the new list, and setItem then fills every cell of
    // each row, so no cell of a kept row shows old content.
    m_tblUnclear->setRowCount(int(records.size()));
    for (int i = 0; i < records.size(); ++i) {
        const TransferRecords::Record& r = records.at(i);
        m_unclearIds << r.id;
        const QString cells[ColumnCount] = {
            formOf(r),
            copiesOf(r.Copies),
            TransferReport::directionText(r),
            r.time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")),
            TransferReport::ownerText(r),
            TransferReport::knownText(r),
        };
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setToolTip(cells[c]);
            m_tblUnclear->setItem(i, c, item);
        }
    }
    // The selection was cleared above, so both buttons start disabled, whatever the selection
    // signal did.
    m_cmdGebucht->setEnabled(false);
    m_cmdNichtGebucht->setEnabled(false);
    // Hides the whole box when nothing is left to settle.
    m_frmUnclear->setVisible(!records.isEmpty());
}

// Maps the selected row to its record id and rereads that record. It asks for confirmation,
// settles through TransferRecords::SettleByUser, then logs the answer and redraws the rows and
// counters.
void frmForms::settleUnclear(bool booked)
{
    const QModelIndexList rows = m_tblUnclear->selectionModel()->selectedRows();
    // The bounds check keeps the row index inside m_unclearIds if the table and the id list ever
    // differ in size.
    if (rows.isEmpty() || rows.first().row() >= m_unclearIds.size())
        return;
    const qint64 id = m_unclearIds.at(rows.first().row());
    std::optional<TransferRecords::Record> found;
    // The record is looked up in a freshly read list rather than taken from the table cells, so
    // the question and the settlement use the current data. If the id appeared twice, the last
    // match would win.
    for (const TransferRecords::Record& r : TransferRecords::Unclear(CurrentUserID())) {
        if (r.id == id)
            found = r;
    }
    if (!found) {
        // Settled meanwhile (the server's list, another program).
        showUnclearRows();
        return;
    }
    const TransferRecords::Record r = *found;
    const QString what = QStringLiteral("Formular ") + formOf(r) + QStringLiteral(": ") + copiesOf(r.Copies)
        + QLatin1Char(' ') + TransferReport::directionText(r) + QStringLiteral(" vom ")
        + r.time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
    // Picks the effect from the answer and the transfer kind. A booked load is counted on this PC,
    // any other booked kind is no longer counted, an unbooked load is not counted, and any other
    // unbooked kind is counted again.
    const QString effect = booked
        ? (r.kind == TransferRecords::Kind::Load ? QStringLiteral("Die Formulare werden auf diesem PC gezählt.")
                                                 : QStringLiteral("Die Formulare werden auf diesem PC nicht mehr "
                                                                  "gezählt."))
        : (r.kind == TransferRecords::Kind::Load ? QStringLiteral("Die Formulare werden auf diesem PC nicht gezählt.")
                                                 : QStringLiteral("Die Formulare werden auf diesem PC wieder "
                                                                  "gezählt."));
    const QString question = what + QStringLiteral("\r\n\r\nHaben Sie mit dem Support geklärt, dass diese Übertragung ")
        + (booked ? QStringLiteral("gebucht") : QStringLiteral("nicht gebucht")) + QStringLiteral(" wurde? ") + effect
        + QStringLiteral(" Dies lässt sich nicht rückgängig machen.");
    // Default button 2 makes "No" the preselected answer, so a stray Enter declines. Any answer
    // other than Yes returns with nothing changed.
    if (platform::MsgBox(question, platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2,
                         QStringLiteral("Formularübertragung klären"))
        != platform::vbYes)
        return;
    QString error;
    bool settledElsewhere = false;
    SettlementNotes::Settlement how;
    // On failure the error is shown and the rows are reread, since the records may have changed in
    // the meantime.
    if (!TransferRecords::SettleByUser(r.id, booked, &error, &settledElsewhere, &how)) {
        platform::MsgBox(QStringLiteral("Die Übertragung wurde nicht geklärt: ") + error, platform::vbExclamation,
                         QStringLiteral("Formularübertragung klären"));
        showUnclearRows();
        return;
    }
    if (settledElsewhere) {
        // The first answer stands: the record is gone from the data folder.
        platform::MsgBox(what + QStringLiteral("\r\n\r\nDiese Übertragung wurde inzwischen an anderer Stelle geklärt, "
                                               "zum Beispiel in einem anderen Programm im selben Datenordner. ")
                             + SettlementNotes::Text(how)
                             + QStringLiteral(" Ihre Angabe wurde nicht gebucht; es bleibt bei der ersten Klärung."),
                         platform::vbInformation, QStringLiteral("Formularübertragung klären"));
        showUnclearRows();
        // The counters are refreshed only when the settled form is the one currently shown in the
        // main window.
        if (r.FormID == MainWindow::currentForm().CurrentFormID())
            MainWindow::counterView().RefreshCounterValues(r.FormID);
        ShowForms();
        return;
    }
    // Trimming turns a user with no first or last name into an empty string, and the log text then
    // has no "name: " prefix. For example, an empty first name and "Meier" give "Meier".
    const QString name = (CurrentUser().FirstName + QLatin1Char(' ') + CurrentUser().LastName).trimmed();
    // The answer is logged as 1 for booked and 0 for not booked, next to the form id and the
    // number of copies.
    modLog::WriteLog(modLog::logTransferSettledByUser, CurrentUser().UserID, r.FormID, r.Copies, booked ? 1 : 0,
                     (name.isEmpty() ? QString() : name + QStringLiteral(": ")) + what + QStringLiteral(" als ")
                         + (booked ? QStringLiteral("gebucht") : QStringLiteral("nicht gebucht"))
                         + QStringLiteral(" geklärt"),
                     -1, -1, QString());
    if (r.FormID == MainWindow::currentForm().CurrentFormID())
        MainWindow::counterView().RefreshCounterValues(r.FormID);
    // The rows' counts and what may be moved changed: drawn again from the
    // list already read (ticks go with them).
    ShowForms();
}
