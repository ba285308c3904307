#pragma once

#include "clientui/TransferResolution.h"
#include "server/modHTTP.h"

#include <QDateTime>
#include <QString>

/// What the user learns of transfers a former run left in flight once the
/// login has settled them: the main window's counter shows the form's counts
/// as they are now, and one line in the counter's message row and one entry
/// in the activity log say what was settled.
namespace TransferReport {

/// The line that says what a settlement did; empty when it settled nothing.
QString settledText(const TransferResolution::Outcome& outcome);

/// The same, short enough for the counter's message row, counts first
/// ("Abgeglichen: 2 Übertragungen gebucht, 1 nicht ausgeführt").
QString settledLine(const TransferResolution::Outcome& outcome);

/// When the server's list decides |record| at the earliest: once the server
/// can no longer apply it.
QDateTime decidedFrom(const TransferRecords::Record& record);

/// The logged-in user's transfers the settlement kept because the server may
/// still apply them at |now|: their copies are in flight until then.
QList<TransferRecords::Record> waitingOf(const TransferResolution::Outcome& outcome, const QDateTime& now);

/// What those transfers are (copies, form, direction, the time from which
/// they are decided, and for a move booked ahead that its copies count
/// nowhere until then); empty without any.
QString waitingText(const QList<TransferRecords::Record>& records);

/// The counter's line for them: copies and the latest such time.
QString waitingLine(const QList<TransferRecords::Record>& records);

/// Reports a login's settlement and the transfers it left waiting (nothing
/// when there is neither): the counter's message row gets one line, the
/// activity log one entry with the whole text. After a settlement the open
/// form's counts are read again: the PC's from its list, the quota from the
/// server, or the quota is shown as not known when the server does not answer.
void afterLogin(const TransferResolution::Outcome& outcome);

/// Asks the server's purchase list for the quota of form |formId| and shows
/// it in the counter while that form is still shown; the quota is shown as
/// not known when the server does not answer.
void showQuotaOnServer(qint32 formId);

/// Shows the quota that the server's purchase list in |answer| tells for form
/// |formId| in the counter, while that form is still shown; a list that did
/// not come or cannot be counted shows the quota as not known. True when the
/// counter shows the server's count now.
bool showQuotaOf(qint32 formId, const modHTTP::RequestAnswer& answer);

/// The transfers whose booking on this PC is unclear that concern form
/// |formId| of |list|: the logged-in user's own, or any of the shared stock;
/// and the logged-in user's of the other list, which change the quota the
/// counter shows for that user.
QList<TransferRecords::Record> unclearOf(CopyBooking::List list, qint32 formId);

/// The counter's line for the unclear transfers of one form (copies, the first
/// one's day; short enough for its row); empty without any.
QString unclearLine(const QList<TransferRecords::Record>& records);

/// The transfers of form |formId| of |list| still in flight: not booked here,
/// and the server may have applied them or not (of the logged-in user, or any
/// of the shared stock; the logged-in user's of the other list too). Until
/// they are settled, the form's quota is not what the stores last noted.
QList<TransferRecords::Record> inFlightOf(CopyBooking::List list, qint32 formId);

/// The direction of a transfer as the user reads it.
QString directionText(const TransferRecords::Record& record);

/// The program run that wrote the record as the user reads it: this PC or
/// another, and whether its program still runs.
QString ownerText(const TransferRecords::Record& record);

/// What is known of an unclear transfer: the counts the server's list showed
/// since the request, another open transfer of the purchase, a list of this
/// PC that did not read.
QString knownText(const TransferRecords::Record& record);

/// The counter's line for transfers in flight at |now|: while the server
/// may still apply one, the time from which they are decided (`waitingLine`);
/// once it no longer can, that the next connection settles them. Empty
/// without any.
QString inFlightLine(const QList<TransferRecords::Record>& records, const QDateTime& now);

/// Shows the unclear transfers of the open form |formId| in the counter's
/// message row, else those still in flight (`inFlightLine`, "Offen: ...");
/// true when there were any (the row is then taken).
bool showUnclear(CopyBooking::List list, qint32 formId);

/// The same for the main window's open form and the list its counter shows
/// (after the counter drew its rows again).
bool showUnclearOfOpenForm();

} // namespace TransferReport
