/*
 * Carries a forms-server request from its fetch to its answer. InetSendAndWait marks a request
 * active and calls InetStartDownload. That function checks the address scheme, fetches the body
 * through RequestTransport, decodes and normalises it into AnswerText, and has ProcessServerAnswer
 * turn it into a token and a delivered body, a configuration update, form news or a rejection.
 * Each failure becomes a numbered German message through internetErrorText and is shown once,
 * either by the connection-state handler or as "Internet-Fehler", or it is logged while failures
 * go unshown. readQuietly makes the same check for requests the program sends by itself, and it
 * logs instead of showing anything.
 */
#include "server/modWeb.h"

#include "datastore/ProgramState.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/EventPump.h"
#include "platform/NumberText.h"
#include "platform/ProgramSettings.h"
#include "platform/Prompt.h"
#include "platform/RegistryStore.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "server/Logging.h"
#include "server/RequestTransport.h"
#include "server/ServerErrorKeyword.h"
#include "server/clsHTML.h"
#include "server/modHTTP.h"
#include "server/modWebInternal.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <QMetaObject>
#include <QUrl>

#include <cmath>

using modFileOperationsPart2::configText;
using modFileOperationsPart2::webTimeoutMs;

namespace ServerLayer {

// Each byte first becomes the code unit of the same value. Each unit from 0x80 to 0x9F is then
// replaced by the table entry at its offset from 0x80, so 0x85 takes entry 5. Every other unit
// stays as it is.
QString decodeAnswer(const QByteArray& body)
{
    // Windows-1252 is Latin-1 but for 0x80-0x9F; decoding Latin-1 and fixing
    // those few is several times faster than the general decoder on a long answer.
    static const char16_t k80[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };
    QString text = QString::fromLatin1(body);
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && u <= 0x9F)
            c = QChar(k80[u - 0x80]);
    }
    return text;
}

} // namespace ServerLayer

namespace modDefinitions {
namespace {

// The raw answer while it is checked.
QString AnswerText;
// The message of the last transfer or reading failure, including its "Fehler-Nummer" line, kept
// after its box has closed.
QString g_lastInetErrorText;

} // namespace

const QString& LastInetErrorText()
{
    return g_lastInetErrorText;
}

} // namespace modDefinitions

namespace {

using namespace ServerLayer;

const QString kCrLf = QStringLiteral("\r\n");

// Maps a known error number to its German message; any other number gives an empty string, so
// internetErrorText falls back to the transport's own text. 35761 and 35768 share one message.
QString fetchMessage(int number)
{
    switch (number) {
    case 10:
        return QStringLiteral("Verbindung unterbrochen");
    case 12057:
        return QStringLiteral("Kein Zugriff auf die notwendigen Serverdomains.") + kCrLf + kCrLf
            + QStringLiteral("Bitte prüfen Sie die Freigabe der notwendigen Internetadressen in Ihrem Virenscanner. "
                             "Weitere Informationen finden Sie unter ")
            + configText(ConfigItem::HomePage, modFileOperationsPart2::Fixed().webSite);
    case 35750:
        return QStringLiteral("Internetverbindung konnte nicht geöffnet werden");
    case 35751:
        return QStringLiteral("Verbindung zum Webserver ist blockiert konnte nicht hergestellt werden");
    case 35754:
        return QStringLiteral("Verbindung nicht möglich");
    case 35756:
        return QStringLiteral("Verbindungsanfrage ist gescheitert");
    case 35761:
    case 35768:
        return QStringLiteral("Die Zeit für diese Abfrage ist abgelaufen");
    case 35771:
        return QStringLiteral("Ungültige Abfrage");
    case 35795:
        return QStringLiteral("Herstellung der Verbindung nicht möglich");
    case 35796:
        return QStringLiteral("Verbindung wurde unterbrochen");
    case 35797:
        return QStringLiteral("Verbindung wurde zurückgesetzt");
    case 35918:
        return QStringLiteral("Fehlerhafte Antwort vom Server");
    case 35930:
        return QStringLiteral("Der Server ist nicht erreichbar");
    case 35935:
        return QStringLiteral("Ungültiges Zertifikat");
    case 35936:
        return QStringLiteral("Abgelaufenes Zertifikat");
    case 35937:
        return QStringLiteral("Sicherheitsüberprüfung nicht erfolgreich");
    default:
        return {};
    }
}

// Builds the box text: the message, a blank line, then the number. For example, 35930 gives "Der
// Server ist nicht erreichbar", CR LF CR LF, "Fehler-Nummer: 35930". An unlisted number 999 with
// the info "x" gives "x" followed by the same kind of number line.
QString internetErrorText(int number, const QString& responseInfo)
{
    QString message = fetchMessage(number);
    if (message.isEmpty())
        message = responseInfo;
    return message + kCrLf + kCrLf + QStringLiteral("Fehler-Nummer: ") + QString::number(number);
}

// Puts the answer's data into the current frame's answer and marks it delivered; with no current
// frame the text is dropped.
void deliver(const QString& text)
{
    if (Frame* own = current()) {
        own->answer.body = text;
        own->answer.delivered = true;
    }
}

/// The text of the last transfer failure, for the connection error's box.
struct TransferFailureText {
    QString text;
};

// Kept through platform::runObject, so the text InetStartDownload stores before calling the state
// handler is the text the time-out box quotes.
QString& currentRequestErrorText()
{
    return platform::runObject<TransferFailureText>().text;
}

} // namespace

namespace frmInet {

// Lets pending events run, then ignores every state but 11. It returns whether the user has been
// told, which InetStartDownload uses to avoid showing a second box for the same failure.
bool Inet1_StateChanged(qint16 State, qint32 ResponseCode, const QString& ResponseInfo)
{
    const platform::RunGuard run;
    run.letEventsRun();
    if (State != 11)
        return false;
    // The window the request was for decides after the request whether it goes.
    if (Frame* own = current())
        own->answer.connectionFailed = true;
    fail(modHTTP::RequestAnswer::Failure::Transfer);
    // For these six codes the failure is recorded but nothing is said. Returning false lets
    // InetStartDownload show its own "Internet-Fehler" box.
    switch (ResponseCode) {
    case 12005:
    case 12007:
    case 12024:
    case 12029:
    case 12037:
    case 12152:
        return false;
    default:
        break;
    }
    // While failures go unshown the error is only logged, yet it counts as told, so no box
    // follows.
    if (transferFailureUnshown()) {
        logDropped(QStringLiteral("the connection error ") + QString::number(ResponseCode) + QStringLiteral(" was"));
        return true;
    }
    // 12002 gets the time-out box, which quotes the text InetStartDownload stored just before this
    // call.
    if (ResponseCode == 12002) {
        platform::MsgBox(QStringLiteral("Zeitüberschreitung beim Warten auf eine Antwort aus dem Internet. ")
                             + currentRequestErrorText() + kCrLf + kCrLf
                             + QStringLiteral("Die Wartezeit kann unter DATEI EINSTELLUNGEN eingestellt werden."),
                         platform::vbOKOnly | platform::vbExclamation, QStringLiteral("Keine Antwort"));
        return true;
    }
    const QString text = ResponseInfo + QStringLiteral(".") + kCrLf + kCrLf
        + QStringLiteral("Sollte dieser Fehler häufig auftreten, wenden Sie sich bitte an Ihren Systemadministrator "
                         "oder an den ")
        + configText(ConfigItem::ProgramName, QString()) + QStringLiteral("-Support") + kCrLf + kCrLf
        + QStringLiteral("Bei bestehender Internetverbindung können Sie den aktuellen Status des Formularservers "
                         "abfragen.")
        + kCrLf + kCrLf + QStringLiteral("Möchten Sie den Serverstatus jetzt abfragen?");
    const int answer = platform::MsgBox(text, platform::vbYesNo | platform::vbExclamation,
                                        QStringLiteral("Verbindungsfehler (") + QString::number(ResponseCode)
                                            + QStringLiteral(")"));
    // Yes opens the server status window; either answer returns true.
    if (answer == platform::vbYes)
        ServerServices::window().showServerStatus();
    return true;
}

// Runs one fetch for the current frame, or for the last kind when there is no frame, and leaves
// the outcome in the frame's answer. The token is cleared before processing so a failed check
// leaves none, and pending events run only after processing and before any failure box.
void InetStartDownload(const QString& Url, qint32 Protocol)
{
    const platform::RunGuard run;
    // Pending events run in the fetch's own loop, right after it starts.
    RequestTransport::cancel();
    const int timeoutMs = webTimeoutMs();
    modDefinitions::AnswerText.clear();

    const Frame* frame = current();
    // The kind decides which answer token the normalisation and the check expect.
    const qint32 kind = frame ? frame->kind : lastKind();
    const QUrl url(Url);
    const QString scheme = url.scheme();
    // Names and passwords travel in the query: the server kinds go over TLS
    // only, and nothing but http and https is fetched at all.
    const bool allowed = Protocol == 5 ? RequestTransport::isSecureAddress(url)
                                       : (scheme == QLatin1String("https") || scheme == QLatin1String("http"));

    // 0 means success; any other number ends in the failure path at the bottom.
    int number = 0;
    QString responseInfo;
    // The state handler told the user already: the fetch's failure is not told twice.
    bool told = false;
    // A refused scheme or an invalid address is never fetched and is reported as 35937, like any
    // other failure below.
    if (!allowed || !url.isValid()) {
        number = 35937;
    } else {
        RequestTransport::Result r = RequestTransport::fetch(url, timeoutMs, kMaxAnswerBytes);
        if (r.error == -1) {
            // Given up by its window's StopTransfer (its abort button): no message.
            fail(modHTTP::RequestAnswer::Failure::Cancelled);
            modDefinitions::RequestActive = false;
            return;
        }
        number = r.error;
        responseInfo = r.errorText;
        // A non-zero response code means the connection itself failed. The message text is stored
        // first because the time-out box quotes it, and told then keeps the handler's verdict.
        if (r.responseCode != 0) {
            currentRequestErrorText() = internetErrorText(number, responseInfo);
            told = Inet1_StateChanged(11, r.responseCode, responseInfo);
        }
        // Only a successful fetch is decoded; the normalisation uses both the kind's answer token
        // and kind 8's token.
        if (number == 0) {
            const QString answer = decodeAnswer(r.body);
            modDefinitions::AnswerText = modWeb::NormaliseAnswerStart(answer, modHTTP::GetExpectedAnswerToken(kind),
                                                                      modHTTP::GetExpectedAnswerToken(8));
        }
    }
    if (Frame* own = current())
        own->answer.token.clear();

    if (number == 0) {
        // ProcessServerAnswer may throw while it checks the answer. A run-time error keeps its own
        // number, or 35750 when it has none, and any other standard exception becomes 51, so both
        // go down the same failure path.
        try {
            const QString token = modWeb::ProcessServerAnswer();
            if (Frame* own = current())
                own->answer.token = token;
            const Frame* own = current();
            // A page or text that is none of the server's words (garbage, an
            // HTTP error page) says nothing about the login: the user stays in.
            if (kind != 998 && kind != 999 && own && own->error
                && ServerErrorKeyword::lookup(own->answer.errorKeyword, {}).showAs.isEmpty())
                ServerServices::window().loginEnded();
        } catch (const platform::RuntimeError& e) {
            number = e.number() != 0 ? e.number() : 35750;
            responseInfo = e.description();
        } catch (const std::exception& e) {
            number = 51;
            responseInfo = QString::fromLocal8Bit(e.what());
        }
    }

    // Runs after the answer has been processed and before any failure box is shown.
    run.letEventsRun();
    // The text is always kept as the last error. It is shown unless the state handler already
    // spoke, or it is logged while failures go unshown. In every case the request is then marked
    // as a transfer failure and no longer active.
    if (number != 0) {
        const QString text = internetErrorText(number, responseInfo);
        modDefinitions::g_lastInetErrorText = text;
        if (!told) {
            if (transferFailureUnshown())
                logDropped(QStringLiteral("\"Internet-Fehler\" ") + QString::number(number) + QStringLiteral(" was"));
            else
                platform::MsgBox(text, platform::vbOKOnly, QStringLiteral("Internet-Fehler"));
        }
        fail(modHTTP::RequestAnswer::Failure::Transfer);
        modDefinitions::RequestActive = false;
    } else {
        // On success the raw answer is dropped, since the delivered body already sits in the
        // frame.
        modDefinitions::AnswerText.clear();
    }
}

} // namespace frmInet

namespace ServerLayer {

// Checks a background request's answer without showing anything. A transfer error gives
// Failure::Transfer, with connectionFailed set when a response code came. An accepted answer gives
// its token and data, marked delivered. A rejection gives Failure::Rejected, still delivered, with
// the lower-case keyword. Any other verdict counts as a transfer failure.
modHTTP::RequestAnswer readQuietly(qint32 kind, const RequestTransport::Result& result)
{
    using Failure = modHTTP::RequestAnswer::Failure;
    modHTTP::RequestAnswer answer;
    if (result.error != 0) {
        // The failure is kept as the last error text even though it is not shown.
        modDefinitions::g_lastInetErrorText = internetErrorText(result.error, result.errorText);
        answer.failure = Failure::Transfer;
        answer.connectionFailed = result.responseCode != 0;
        qCInfo(lcServer) << "request of kind" << kind << "sent by the program itself failed with" << result.error
                         << "; not shown";
        return answer;
    }
    const QString expected = modHTTP::GetExpectedAnswerToken(kind);
    const QString text
        = modWeb::NormaliseAnswerStart(decodeAnswer(result.body), expected, modHTTP::GetExpectedAnswerToken(8));
    const modWeb::AnswerVerdict v = modWeb::CheckAnswer(text, kind, expected);
    switch (v.action) {
    case modWeb::AnswerVerdict::Action::Deliver:
        answer.token = v.token;
        answer.body = v.data;
        answer.delivered = true;
        break;
    case modWeb::AnswerVerdict::Action::Reject: {
        answer.failure = Failure::Rejected;
        answer.delivered = true;
        answer.errorKeyword = v.token.toLower();
        const ServerErrorKeyword::View view = ServerErrorKeyword::lookup(answer.errorKeyword, {});
        // Silent keywords are not written to the server-error log.
        if (!view.silent) {
            ServerServices::Services& services = ServerServices::services();
            writeLog(kLogServerError, services.currentUserId(), services.currentFormId(), -1, -1, answer.errorKeyword,
                     kind, 0);
        }
        qCInfo(lcServer).noquote() << "request of kind" << kind << "sent by the program itself was refused with \""
                                   << answer.errorKeyword << "\"; not shown";
        // Garbage or an HTTP error page says nothing about the login.
        if (view.showAs.isEmpty())
            ServerServices::window().loginEnded();
        break;
    }
    default:
        answer.failure = Failure::Transfer;
        break;
    }
    return answer;
}

} // namespace ServerLayer

namespace modWeb {

// The active flag is set and the error state reset before the fetch, so the fetch's failure path
// can clear the flag again.
void InetSendAndWait(const QString& Url, qint32 Protocol)
{
    modDefinitions::RequestActive = true;
    setError(false);
    // The fetch waits in its own event loop (other events run there): when it
    // returns, the transfer has ended and nothing is left to wait for.
    frmInet::InetStartDownload(Url, Protocol);
}

// Turns AnswerText into the token the caller records: empty for Action::None. Configuration
// settings are applied, form news is checked, and a delivered answer's data goes to the frame. A
// rejection stops the publisher loop, stores the lower-case keyword, shows the server's message,
// marks the answer rejected and delivers an empty body.
QString ProcessServerAnswer()
{
    const Frame* frame = current();
    const qint32 kind = frame ? frame->kind : lastKind();
    QString answer = modDefinitions::AnswerText;
    // A kind-998 answer that is a whole HTML page is treated as the form news page before the
    // check.
    if (kind == 998 && IsHtmlPage(answer)) {
        CheckFormNews(answer);
        endTransfer();
    }
    const AnswerVerdict v = CheckAnswer(answer, kind, modHTTP::GetExpectedAnswerToken(kind));
    QString result;
    switch (v.action) {
    case AnswerVerdict::Action::None:
        break;
    case AnswerVerdict::Action::Configuration:
        result = v.token;
        modFileOperationsPart2::ApplyServerSettings(v.answer);
        break;
    case AnswerVerdict::Action::FormNews: {
        result = v.token;
        // CheckFormNews may clear its argument, so it gets a copy of the page.
        QString page = v.answer;
        CheckFormNews(page);
        break;
    }
    case AnswerVerdict::Action::Deliver:
        result = v.token;
        deliver(v.data);
        break;
    case AnswerVerdict::Action::Reject:
        modDefinitions::PublisherLoop = false;
        if (Frame* own = current())
            own->answer.errorKeyword = v.token.toLower();
        modHTTP::ShowServerError(v.token);
        fail(modHTTP::RequestAnswer::Failure::Rejected);
        deliver(QString());
        break;
    }
    endTransfer();
    return result;
}

// Compares the page's formnewsnumber meta tag with the NewsCode stored under the product key and
// asks the user only when the page's number is higher. For example, with tag "12" and stored "10",
// 10 < 12, so the box appears. On yes, NewsCode becomes "12" and the news address is queued; on
// no, Html is cleared and nothing is stored, so the same number asks again later.
void CheckFormNews(QString& Html)
{
    clsHTML html;
    html.HTMLString(Html);
    const double pageNumber = platform::leadingNumber(html.MetaTagContent(QStringLiteral("formnewsnumber"), false, QString()));
    // A value that is not finite, or whose magnitude reaches 1e15, counts as 0. With no stored
    // value, known is 0.0, so a page without a usable number returns without asking.
    const qint64 news = std::isfinite(pageNumber) && std::fabs(pageNumber) < 1e15 ? qint64(std::nearbyint(pageNumber)) : 0;

    namespace Store = platform::RegistryStore;
    const QString key = ProgramSettings::ProductKey + QString::number(IssuerNumber);
    const std::optional<Store::Value> stored = Store::value(Store::HKEY_LOCAL_MACHINE, key, QStringLiteral("NewsCode"));
    const double known = stored ? platform::leadingNumber(stored->text()) : 0.0;
    if (known >= double(news))
        return;

    const QString text = QStringLiteral("Es sind neue Informationen über Formulare oder das Programm verfügbar.") + kCrLf
        + kCrLf
        + QStringLiteral("Es wird dringend empfohlen diese Informationen zu lesen, da Änderungen von Formularen "
                         "möglicherweise durch Änderungen der aktuellen Rechtslage verbunden sind.")
        + kCrLf + kCrLf
        + QStringLiteral("Dieses Fenster erscheint nach einem Neustart des Programms bei der ersten Internetaktion "
                         "(Kauf, Aktualisierung etc.) wieder, wenn Sie jetzt NEIN klicken.")
        + kCrLf + kCrLf + QStringLiteral("Möchten Sie die aktuellen Formularinformationen jetzt lesen?");
    if (platform::MsgBox(text, platform::vbYesNo | platform::vbExclamation, QStringLiteral("WICHTIGE FORMULARÄNDERUNGEN!"))
        != platform::vbYes) {
        Html.clear();
        return;
    }
    // The key is created before the value is written, so the write also works when the key does
    // not exist yet.
    Store::createKey(Store::HKEY_LOCAL_MACHINE, key);
    Store::setValue(Store::HKEY_LOCAL_MACHINE, key, QStringLiteral("NewsCode"), Store::Value::fromText(QString::number(news)));
    modDefinitions::PendingFormNewsAddress
        = RequestKinds::formNewsAddress(configText(ConfigItem::FormNewsAddress, QString()), IssuerNumber);
}

} // namespace modWeb

namespace modWeb {

// Shows an error the same way the fetch does and keeps its text as the last error, but it does not
// check whether failures go unshown.
void ShowInternetError(int number, const QString& responseInfo)
{
    const QString text = internetErrorText(number, responseInfo);
    modDefinitions::g_lastInetErrorText = text;
    platform::MsgBox(text, platform::vbOKOnly, QStringLiteral("Internet-Fehler"));
}

} // namespace modWeb
