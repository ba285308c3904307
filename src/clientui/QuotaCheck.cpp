#include "clientui/QuotaCheck.h"

#include "clientui/ClientWindowRoles.h"
#include "clientui/TransferReport.h"
#include "formscounter/FormsCounterControl.h"
#include "server/ServerState.h"
#include "server/modHTTP.h"
#include "startup/MainWindowRoles.h"

#include <utility>

namespace {

const QString kQuotaAsked = QStringLiteral("Kontingent wird abgefragt ...");
const QString kQuotaNotRead = QStringLiteral("Kontingent konnte nicht abgefragt werden");

FormsCounterControl* shownCounter()
{
    return MainWindow::counterControl().FormsCounter();
}

} // namespace

QuotaCheck::QuotaCheck(QObject* parent)
    : QObject(parent)
{
}

bool QuotaCheck::start(qint32 formId)
{
    // The answer of a check given up would speak of a form no longer shown.
    delete m_asking.data();
    const QString user = modDefinitions::LoginUserName.trimmed();
    if (formId <= 0 || user.isEmpty())
        return false;
    auto* asking = new QObject(this);
    const bool sent = modHTTP::SendInBackground(
        asking, RequestKind::QuotaList, modHTTP::LoginValues().add(QStringLiteral("Leer"), QStringLiteral("true")),
        [this](const modHTTP::RequestAnswer& answer) { take(answer); });
    if (!sent) {
        delete asking;
        return false;
    }
    m_asking = asking;
    m_formId = formId;
    m_user = user;
    m_sentAt = modHTTP::RequestsSent();
    if (FormsCounterControl* counter = shownCounter())
        counter->MeldungShow(kQuotaAsked, 1);
    return true;
}

void QuotaCheck::take(const modHTTP::RequestAnswer& answer)
{
    if (QObject* asked = m_asking.data()) {
        m_asking = nullptr;
        asked->deleteLater();
    }
    const bool sameForm = m_formId == MainWindow::currentForm().CurrentFormID();
    FormsCounterControl* counter = shownCounter();
    if (!sameForm || !counter)
        return;
    const bool current = m_sentAt == modHTTP::RequestsSent() && m_user == modDefinitions::LoginUserName.trimmed();
    if (!current) {
        // Whatever went out since told the counter what it knows; the row
        // no longer says that the quota is being asked.
        if (!counter->KontingentKnown())
            counter->KontingentUnknown();
        return;
    }
    if (!TransferReport::showQuotaOf(m_formId, answer))
        counter->MeldungShow(kQuotaNotRead, 1);
    // The count drew the rows again: an unclear transfer of the form is said again.
    TransferReport::showUnclearOfOpenForm();
}
