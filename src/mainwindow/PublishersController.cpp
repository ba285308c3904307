// The publishers menu and the publisher entries of the information and
// contact menus.
#include "mainwindow/PublishersController.h"

#include "mainwindow/mdfMain.h"
#include "platform/CaughtError.h"

#include "clientui/frmVerlagInfo.h"
#include "datastore/ProgramState.h"
#include "datastore/SystemDataFile.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "pdfengine/QMBPdf.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "startup/Processes.h"
#include "server/modHTTP.h"
#include "startup/modGen.h"
#include "startup/modMain.h"

#include <QAction>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

namespace {

// A configuration item replaced by a new value.
void setItem(qint32 key, const QVariant& value)
{
    // A RuntimeError from Remove, such as for a key not yet stored, is logged and swallowed, so
    // the Add below still runs and setItem acts as insert-or-replace.
    try {
        SystemData.Remove(key, true);
    } catch (const platform::RuntimeError& e) {
        // not there yet
        platform::logCaught(e, Q_FUNC_INFO);
    }
    SystemData.Add(value, key);
}

} // namespace

// Parented to the window as a QObject, so the window's destruction deletes the controller and
// m_window never outlives its referent.
PublishersController::PublishersController(mdfMain& window) : QObject(&window), m_window(window) {}

QString PublishersController::PageWithUserData(const QString& address)
{
    // Names, addresses and the customer key travel only encrypted.
    if (!QUrl(address).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive))
        return address + modHTTP::BuildUserDataQuery();
    return address;
}

void PublishersController::msVerlage_Click(qint32 index)
{
    // The open form stays open, and the title keeps naming it.
    QMBPdf* engine = m_window.PDFqmb();
    // Taken before the switch, because Caption below replaces the window title with the issuer's
    // name.
    const bool documentOpen = engine && engine->DocIsLoaded();
    const QString documentTitle = m_window.windowTitle();
    modMain::InitHerausgeber(-1);
    const QList<VerlagMenuEntry> rows = m_window.VerlagMenuRows();
    // value() gives a default entry for an index outside the rows, so its tag is empty and
    // converts to 0.
    const QString tag = rows.value(index).tag;
    const QList<VerlagRecord>& issuers = modMain::IssuerTable();
    if (issuers.isEmpty())
        return;
    // The first issuer stands in when no VerlagID equals the tag's number; e.g. tag "12" with no
    // issuer 12 selects issuers.first().
    VerlagRecord issuer = issuers.first();
    for (const VerlagRecord& r : issuers) {
        if (r.VerlagID == tag.toInt()) {
            issuer = r;
            break;
        }
    }
    // A negative VerlagID is stored as its absolute value: -12 becomes 12.
    const qint32 id = std::abs(issuer.VerlagID);
    setItem(27, issuer.Name1);
    setItem(7, id);
    try {
        // Both items are replaced before they are saved; a failed save only shows its message, and
        // the switch goes on.
        modFileOperationsPart2::SaveSystemData();
    } catch (const platform::RuntimeError& e) {
        platform::MsgBox(e.description(), platform::vbExclamation, QStringLiteral("Fehler"));
    }
    const QString name = modFileOperations::GetVerlagName(IssuerVerlagId.toInt());
    // The "Open-" prefix appears only while IssuerNumber is below 1.
    m_window.Caption((IssuerNumber < 1 ? QStringLiteral("Open-") : QString()) + ProgramName + QStringLiteral(" - ")
                     + issuer.Name1);
    modGen::FillFormsList(id, CommandLine);
    IssuerVerlagId = QString::number(id);
    m_window.mVerlagData(QStringLiteral("Über ") + name, tag, true);
    QAction* contact = m_window.menuAction(QStringLiteral("mKontaktVerlag"));
    contact->setText(QStringLiteral("Email an ") + name);
    const qint32 found = modFileOperationsPart2::FindVerlagIndex(id);
    // The address and visibility change only when the publisher is found; otherwise the entry
    // keeps what it had, with only its text renamed.
    if (found >= 0 && found < Verlage.size()) {
        contact->setData(Verlage.at(found).EMail);
        contact->setVisible(true);
    }
    modMain::ShowVerlagInfo(QString::number(id));
    // The saved title comes back only when a document was loaded before the switch and is still
    // loaded after it.
    if (documentOpen && engine->DocIsLoaded())
        m_window.setWindowTitle(documentTitle);
}

void PublishersController::mVerlagData_Click()
{
    // The QPointer becomes null if the dialog deletes itself during ShowModal, which turns the
    // delete below into a no-op.
    QPointer<frmVerlagInfo> w = new frmVerlagInfo(&m_window);
    w->ShowModal();
    delete w;
}

void PublishersController::mVerlagMessage_Click()
{
    QString address = modFileOperationsPart2::configText(ConfigItem::PublisherMailAddress);
    // Every "/_/" becomes the issuer number: ".../_/msg" with IssuerNumber 5 gives ".../5/msg".
    address.replace(QStringLiteral("/_/"), QStringLiteral("/%1/").arg(IssuerNumber));
    // The browser window refuses an empty or non-web address without a word.
    if (!modMain::IsShowableWebAddress(modMain::WebPageAddress(address.trimmed(), true))) {
        platform::MsgBox(QStringLiteral("Für Nachrichten an den Formular-Herausgeber ist keine Seite eingerichtet."),
                         platform::vbInformation, QStringLiteral("Nachricht an den Formular-Herausgeber"));
        return;
    }
    // User data is added only for an https address, as PageWithUserData decides.
    modMain::ShowWebPage(PageWithUserData(address), QString(), 1, true, false);
}

void PublishersController::mKontakt_Click()
{
    const qint32 row = m_window.FormsListIndex();
    const QList<FormsListRow> rows = m_window.FormsListRows();
    // Both the row and the LocalForms index it maps to are bounds-checked; with no valid selection
    // the current publisher id stays as it was.
    if (row >= 0 && row < rows.size()) {
        const qint32 entry = rows.at(row).index;
        if (entry >= 0 && entry < LocalForms.size())
            m_window.CurrentPublisherId(LocalForms.at(entry).Header.PublisherId);
    }
    QAction* contact = m_window.menuAction(QStringLiteral("mKontaktVerlag"));
    const qint32 found = modFileOperationsPart2::FindVerlagIndex(m_window.CurrentPublisherId());
    // An address the mail program would read as more than one recipient or
    // as extra header lines stays unused.
    if (found >= 0 && found < Verlage.size() && frmVerlagInfo::PlainMailAddress(Verlage.at(found).EMail.trimmed())) {
        // The trimmed, checked address is what mKontaktVerlag_Click later reads from the action's
        // data.
        contact->setData(Verlage.at(found).EMail.trimmed());
        contact->setEnabled(true);
    } else {
        contact->setEnabled(false);
    }
}

void PublishersController::mKontaktVerlag_Click()
{
    const QString address = m_window.menuAction(QStringLiteral("mKontaktVerlag"))->data().toString().trimmed();
    // Checked again here because msVerlage_Click stores the untrimmed, unchecked EMail in the same
    // action's data.
    if (!frmVerlagInfo::PlainMailAddress(address))
        return;
    // Built through QUrl and QUrlQuery, so the subject is percent-encoded as part of a mailto URL
    // rather than pasted into it.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("Subject"), QStringLiteral("Email aus ") + ProgramName);
    url.setQuery(query);
    Processes::OpenMailAddress(url);
}

void PublishersController::mKontaktQMB_Click()
{
    // The configured contact-window address is used; the second argument, the fixed web site plus
    // the status page path, serves as the fallback.
    modMain::ShowWebPage(modFileOperationsPart2::configItem(ConfigItem::ContactWindow,
                                                            modFileOperationsPart2::Fixed().webSite
                                                                + QStringLiteral("/ServerStatus/mail_window.htm")),
                         QStringLiteral("Ferrovant Email"), 1, true, false);
}
