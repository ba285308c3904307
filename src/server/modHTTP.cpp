/*
 * Request layer for the forms server. modDefinitions holds login and session values for the
 * process, with writes going through small setters. ServerLayer keeps a per-run stack of request
 * frames, so the innermost request's error, failure and answer can be read and set from anywhere.
 * modHTTP sends requests: Send and sendFor block and allow one at a time, push a frame, build the
 * address from the kind's shape and hand it to modWeb, and return the answer from that frame;
 * SendInBackground starts a transfer whose answer goes to a callback instead. ShowServerError
 * turns server keywords into messages, which are left out when the requesting window is gone or
 * failures are kept quiet, and InstallServices registers the run's downloader and configuration
 * source.
 */
#include "server/modHTTP.h"

#include "datastore/ProgramState.h"
#include "datastore/TransferSign.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/BusyPointer.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/Prompt.h"
#include "platform/Roles.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "server/Logging.h"
#include "server/LoginValuesWrite.h"
#include "server/RequestTransport.h"
#include "server/ServerErrorKeyword.h"
#include "server/modWeb.h"
#include "server/modWebInternal.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <optional>

using modFileOperationsPart2::configText;
using modFileOperationsPart2::webTimeoutMs;

namespace modDefinitions {

bool FirstRequestDone = false;
bool RequestActive = false;
bool PublisherLoop = false;
// Counted down in ShowServerError for each keyword marked as a login attempt, and passed into that
// message.
qint32 LoginAttempts = -1;
namespace {
QString g_loginUserName;
QDateTime g_loginTime;
qint32 g_customerNumber = 0;
} // namespace
// Read-only views of file-local values; LoginNameWrite, LoginTimeWrite and CustomerNumberWrite are
// the only writers.
const QString& LoginUserName = g_loginUserName;
const QDateTime& LoginTime = g_loginTime;
QString PostalCode;
QString PendingFormNewsAddress;
qint32 PublisherCount = 0;
QString PublisherListText;
const qint32& CustomerNumber = g_customerNumber;

void LoginNameWrite::set(const QString& name)
{
    g_loginUserName = name;
}

void LoginTimeWrite::set(const QDateTime& time)
{
    g_loginTime = time;
}

void CustomerNumberWrite::set(qint32 number)
{
    g_customerNumber = number;
}

void RemoveSessionTempFiles()
{
    // Removes the temporary files listed under each of the two prefixes.
    FVF().TempFileListRemoveFiles(QStringLiteral("~1r"));
    FVF().TempFileListRemoveFiles(QStringLiteral("~2r"));
}

namespace {
// Reached only through LoginPassword.
QString g_loginPassword;
} // namespace

void LoginPassword::set(const QString& password)
{
    g_loginPassword = password;
}

void LoginPassword::clear()
{
    g_loginPassword.clear();
}

bool LoginPassword::isEmpty()
{
    return g_loginPassword.isEmpty();
}

QString LoginPassword::value()
{
    return g_loginPassword;
}

} // namespace modDefinitions

namespace ServerServices {

// Returns the registered Services role when there is one, else the run's do-nothing object, so
// callers always get a usable reference.
Services& services()
{
    if (platform::hasRole<Services>())
        return platform::role<Services>();
    return platform::runObject<Services::Nothing>();
}

} // namespace ServerServices

namespace ServerLayer {

namespace {

/// What the request layer keeps between requests for the run.
struct RequestState {
    /// The requests under way, the innermost last.
    QList<Frame> frames;
    /// The kind of the request that ran last.
    qint32 lastKind = 0;
    /// How many `modHTTP::QuietTransferFailures` are open.
    int quietDepth = 0;
    /// Requests sent this run.
    quint64 sent = 0;
};

// One RequestState per run, made on first use by runObject.
RequestState& state()
{
    return platform::runObject<RequestState>();
}

QList<Frame>& frames()
{
    return state().frames;
}

} // namespace

Frame* current()
{
    // The innermost request under way, or null between requests; the pointer is valid only until
    // the frame list changes.
    return frames().isEmpty() ? nullptr : &frames().last();
}

void setError(bool value)
{
    if (Frame* f = current()) {
        f->error = value;
        // Clearing the error also resets the failure reason; setting it leaves the reason as it
        // was.
        if (!value)
            f->answer.failure = modHTTP::RequestAnswer::Failure::None;
    }
}

void fail(modHTTP::RequestAnswer::Failure why)
{
    if (Frame* f = current()) {
        // The first reason given is kept; later failures only set the error flag.
        if (f->answer.failure == modHTTP::RequestAnswer::Failure::None)
            f->answer.failure = why;
        f->error = true;
    }
}

void endTransfer()
{
    // Cancels the transport first, then marks no request as active.
    RequestTransport::cancel();
    modDefinitions::RequestActive = false;
}

void restore(const Frame& f)
{
    // Only the frame's kind is restored, into lastKind.
    lastKind() = f.kind;
}

qint32& lastKind()
{
    return state().lastKind;
}

bool requesterGone()
{
    const Frame* f = current();
    // A window that was not on screen when its request went out never counts as gone; one that no
    // longer exists or is no longer visible does.
    if (!f || !f->requesterShown)
        return false;
    // The layer links no widgets: a window's visibility is its property.
    return !f->requester || !f->requester->property("visible").toBool();
}

namespace {
int& quietDepth()
{
    return state().quietDepth;
}
} // namespace

bool transferFailureUnshown()
{
    // A failure goes unshown either when its window is gone or when at least one
    // QuietTransferFailures is open.
    return requesterGone() || quietDepth() > 0;
}

void logDropped(const QString& what)
{
    // The quiet reason is logged only when the window is still there; a closed window takes
    // precedence in the log text.
    if (quietDepth() > 0 && !requesterGone()) {
        const Frame* f = current();
        qCInfo(lcServer).noquote() << "request of kind" << (f ? f->kind : lastKind())
                                   << "failed as its caller's last one did;" << what << "not shown";
        return;
    }
    const Frame* f = current();
    qCInfo(lcServer).noquote() << "request of kind" << (f ? f->kind : lastKind()) << "ended after its window was closed;"
                               << what << "not shown";
}

void writeLog(qint32 code, qint32 A, qint32 B, qint32 C, qint32 D, const QString& text, qint32 E, qint32 F)
{
    ServerServices::services().writeLog(code, A, B, C, D, text, E, F, QString());
}

FrameScope::FrameScope(qint32 kind, QObject* requester, bool requesterShown)
{
    // A new frame starts without error and with a default answer; restore then sets lastKind to
    // the new kind.
    frames().append(Frame {kind, requester, requesterShown, false, {}});
    restore(frames().last());
}

FrameScope::~FrameScope()
{
    // Popping and restoring leaves lastKind at the kind of the request that just ended, not at the
    // enclosing one.
    const Frame own = frames().takeLast();
    restore(own);
}

} // namespace ServerLayer

namespace modHTTP {

QuietTransferFailures::QuietTransferFailures()
{
    // A nesting counter: quiet scopes can overlap, and failures stay quiet until the outermost one
    // ends.
    ++ServerLayer::quietDepth();
}

QuietTransferFailures::~QuietTransferFailures()
{
    --ServerLayer::quietDepth();
}

namespace {

using namespace ServerLayer;

QString serverBase()
{
    // A non-empty ServerAddress wins over the configured one, which falls back to the default
    // address.
    return ServerAddress.isEmpty()
        ? configText(ConfigItem::ServerAddress, modFileOperationsPart2::DefaultServerAddress())
        : ServerAddress;
}

quint64& requestsSent()
{
    return ServerLayer::state().sent;
}

QString statusPageAddress()
{
    return configText(ConfigItem::ServerStatusWindow,
                      modFileOperationsPart2::Fixed().webSite + QStringLiteral("/ServerStatus/index_window.htm"));
}

} // namespace

namespace {

// One request for a window that was on screen (`shown`) when its caller sent it.
RequestAnswer sendFor(QObject* Requester, bool shown, RequestKind Kind, const RequestValues& Values)
{
    // The guard is held through the whole request; events are let run only at the end.
    const platform::RunGuard run;
    if (RequestTransport::busy()) {
        // Started from an event while another request waits: it would take
        // over the transfer and receive the other's answer. A window's
        // command says why nothing happens; a request of no window (a
        // timer's, a check in the background) goes again later by itself.
        qCInfo(lcServer) << "request of kind" << kindNumber(Kind) << "not sent: another request waits";
        // Only a request with a window reports the refusal; a refusal is returned either way.
        if (Requester)
            platform::MsgBox(RequestWaitsText(), platform::vbInformation, QStringLiteral("Formularserver"));
        RequestAnswer refused;
        refused.failure = RequestAnswer::Failure::Refused;
        return refused;
    }
    modDefinitions::LoginTimeWrite::set(platform::now());

    std::optional<RequestAnswer> unreachable;
    // Set before recursing, so the FormNews and Configuration requests sent here do not send them
    // again. They go out in that order, and the first one whose connection fails stops the loop
    // and gives its answer to this request as well.
    if (!modDefinitions::FirstRequestDone) {
        modDefinitions::FirstRequestDone = true;
        for (RequestKind first : {RequestKind::FormNews, RequestKind::Configuration}) {
            // A server that cannot be reached has been reported once: the
            // requests behind this one would only wait and report it again.
            RequestAnswer firstAnswer = sendFor(Requester, shown, first, {});
            if (firstAnswer.connectionFailed) {
                unreachable = std::move(firstAnswer);
                break;
            }
        }
    }

    const qint32 kind = kindNumber(Kind);
    const QString params = Values.query();
    // The frame is pushed after the first requests, which had frames of their own, so errors they
    // set do not show in this one.
    const FrameScope frame(kind, Requester, shown);
    if (requesterGone()) {
        // Closed while the layer's own first requests waited: its errand is over.
        logDropped(QStringLiteral("the request itself was"));
        fail(RequestAnswer::Failure::Cancelled);
        return current()->answer;
    }
    // Returned after the frame check, so a closed window still gets Cancelled rather than the
    // connection failure.
    if (unreachable)
        return *unreachable;
    {
        const platform::BusyPointer busy;
        modDefinitions::RequestActive = true;
        TransferSign::show(true);
        // The publisher's id is the one value worth finding in the log.
        writeLog(kLogServerCall, -1, -1, -1, -1,
                 Kind == RequestKind::PublisherDetails ? EncodeValue(Values.value(QStringLiteral("ID_Verlag"))) : QString(),
                 kind, 0);

        const std::optional<RequestKinds::Info> row = RequestKinds::info(kind);
        // A kind missing from the table counts as NoPage: no address, so nothing is sent.
        const RequestKinds::Shape shape = row ? row->shape : RequestKinds::Shape::NoPage;
        QString address;
        switch (shape) {
        case RequestKinds::Shape::PageParams:
        case RequestKinds::Shape::IssuerList:
        case RequestKinds::Shape::TokenOnly:
            address = RequestKinds::pageAddress(kind, serverBase(), params, IssuerNumber);
            break;
        case RequestKinds::Shape::DownloadOnly: {
            const QString download = RequestKinds::pageAddress(kind, serverBase(), params, IssuerNumber);
            if (RequestTransport::isSecureAddress(QUrl(download, QUrl::StrictMode)))
                current()->answer.body = download;
            else
                address = download; // refused below without a transfer, as every kind that needs TLS
            break;
        }
        case RequestKinds::Shape::FormNews:
            address = RequestKinds::formNewsAddress(configText(ConfigItem::FormNewsAddress, QString()), IssuerNumber);
            break;
        case RequestKinds::Shape::Configuration:
            address = RequestKinds::configurationAddress(
                QString(), configText(ConfigItem::ConfigurationAddress, QString()),
                modFileOperationsPart2::Fixed().webSite,
                configText(ConfigItem::ProgramNameLower, QStringLiteral("ferrovant")));
            break;
        case RequestKinds::Shape::NoPage:
            break;
        }
        if (address.isEmpty()) {
            modDefinitions::RequestActive = false; // nothing goes out: nothing stays active
        } else {
            ++requestsSent();
            // The second argument depends on whether the kind needs https.
            modWeb::InetSendAndWait(address, RequestKinds::needsHttps(kind) ? 5 : 4);
        }
    }
    // Events run only after the busy pointer is gone, then the transfer sign is hidden.
    run.letEventsRun();
    TransferSign::show(false);
    // The answer is whatever the transfer and its handlers left in this frame.
    return current()->answer;
}

} // namespace

RequestAnswer Send(QObject* Requester, RequestKind Kind, const RequestValues& Values)
{
    // A window that is not on screen (the automatic update's) is never "closed by the user".
    const bool shown = Requester && Requester->property("visible").toBool();
    return sendFor(Requester, shown, Kind, Values);
}

bool SendInBackground(QObject* Receiver, RequestKind Kind, const RequestValues& Values,
                      std::function<void(const RequestAnswer&)> Done)
{
    const qint32 kind = kindNumber(Kind);
    const std::optional<RequestKinds::Info> row = RequestKinds::info(kind);
    const RequestKinds::Shape shape = row ? row->shape : RequestKinds::Shape::NoPage;
    // Only page kinds can go in the background; false means nothing was sent and Done will never
    // be called.
    if (!Receiver
        || (shape != RequestKinds::Shape::PageParams && shape != RequestKinds::Shape::IssuerList
            && shape != RequestKinds::Shape::TokenOnly))
        return false;
    const QUrl url(RequestKinds::pageAddress(kind, serverBase(), Values.query(), IssuerNumber), QUrl::StrictMode);
    // Names and passwords travel in the query, as in every request.
    const bool allowed = RequestKinds::needsHttps(kind)
        ? RequestTransport::isSecureAddress(url)
        : url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
    if (!allowed) {
        qCInfo(lcServer) << "request of kind" << kind << "not sent by itself: the server's address is not https";
        return false;
    }
    modDefinitions::LoginTimeWrite::set(platform::now());
    writeLog(kLogServerCall, -1, -1, -1, -1, QString(), kind, 0);
    ++requestsSent();
    // Each request waits on an object of its own below the receiver: gone
    // with it, and one request's answer never takes another's turn.
    auto* pending = new QObject(Receiver);
    RequestTransport::start(url, webTimeoutMs(), kMaxAnswerBytes, pending,
                            [pending, kind, Done = std::move(Done)](const RequestTransport::Result& result) {
                                // The answer is read quietly once the run is idle; pending is
                                // released before Done runs.
                                platform::RunGuard::whenIdle(pending, [pending, kind, Done, result] {
                                    const RequestAnswer answer = ServerLayer::readQuietly(kind, result);
                                    pending->deleteLater();
                                    Done(answer);
                                });
                            });
    return true;
}

quint64 RequestsSent()
{
    return requestsSent();
}

bool ReadAnswer(RequestAnswer& Answer, const std::function<void()>& Read)
{
    int number = 0;
    QString info;
    try {
        Read();
        return true;
    } catch (const platform::RuntimeError& e) {
        // A runtime error with number 0 is reported as 35750; any other std::exception as 51.
        number = e.number() != 0 ? e.number() : 35750;
        info = e.description();
    } catch (const std::exception& e) {
        number = 51;
        info = QString::fromLocal8Bit(e.what());
    }
    modWeb::ShowInternetError(number, info);
    // Transfer is set only if no earlier failure reason was recorded.
    if (Answer.failure == RequestAnswer::Failure::None)
        Answer.failure = RequestAnswer::Failure::Transfer;
    return false;
}

RequestValues LoginValues()
{
    // Both values go in the plain form, as typed.
    return RequestValues()
        .add(QStringLiteral("Username"), modDefinitions::LoginUserName)
        .add(QStringLiteral("Password"), modDefinitions::LoginPassword::value());
}

QString DownloadUrl(const RequestValues& Values)
{
    // A form package over plain http could be swapped on the way: no address.
    const QString address
        = RequestKinds::pageAddress(kindNumber(RequestKind::Download), serverBase(), Values.query(), IssuerNumber);
    // An address that is not secure gives an empty string and not a plain-http link.
    if (!RequestTransport::isSecureAddress(QUrl(address, QUrl::StrictMode)))
        return {};
    return address;
}

qint32 DownloadUrlToFile(const QString& Url, const QString& FileName)
{
    // Returns 0 on success, 35937 when the address is not secure, and 35750 when there is no
    // downloader or the download fails; the download is capped at 64 MiB.
    if (!RequestTransport::isSecureAddress(QUrl(Url, QUrl::StrictMode)))
        return 35937;
    Downloader* d = Downloads::downloader();
    if (!d)
        return 35750;
    constexpr qint64 cap = 64LL * 1024 * 1024;
    return d->download(Url, FileName, cap, webTimeoutMs()) ? 0 : 35750;
}

bool StopTransfer(const QObject* Owner)
{
    // While a transfer is busy, only the window that owns the current frame may stop it. When
    // nothing is busy, the transfer is ended without that check.
    if (RequestTransport::busy()) {
        const Frame* waiting = current();
        if (!Owner || !waiting || waiting->requester.data() != Owner) {
            qCInfo(lcServer) << "a window asked to stop a request that is not its own; the request goes on";
            return false;
        }
    }
    ServerLayer::endTransfer();
    return true;
}

QString RequestWaitsText()
{
    return QStringLiteral("Ferrovant wartet noch auf die Antwort des Formularservers zu einem anderen Auftrag; "
                          "bitte versuchen Sie es danach noch einmal.");
}

void ShowServerError(const QString& Keyword)
{
    // Lower-cased once; the same key is used for the lookup, the log text and the log entry.
    const QString key = Keyword.toLower();
    ServerErrorKeyword::Context ctx;
    ctx.kind = current() ? current()->kind : lastKind();
    ctx.programName = configText(ConfigItem::ProgramName, QString());
    ctx.programFile = InstallPath + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    ctx.serverBase = serverBase();
    const ServerErrorKeyword::View view = ServerErrorKeyword::lookup(key, ctx);
    if (view.silent)
        return;
    // Counted down before the message is built, so withAttempts sees the new count.
    if (view.loginAttempt)
        --modDefinitions::LoginAttempts;

    QString message = view.message;
    int icon = view.icon;
    // A closed window's refusal is only logged; an unknown keyword with a showAs shows that
    // keyword's message through a second call (which writes its own log entry), and this one is
    // then only logged.
    if (requesterGone()) {
        logDropped(QStringLiteral("the server's refusal \"") + key + QStringLiteral("\" was"));
        message.clear();
    } else if (!view.known && !view.showAs.isEmpty()) {
        ShowServerError(view.showAs);
        message.clear();
    }
    if (!message.trimmed().isEmpty()) {
        message = ServerErrorKeyword::withAttempts(message, modDefinitions::LoginAttempts, icon);
        message = ServerServices::services().expandPlaceholders(message);
        // After a status question the function returns whatever the answer, so no log entry is
        // written for that keyword; "yes" opens the status page.
        if (view.statusQuestion) {
            const int answer = platform::MsgBox(message + ServerErrorKeyword::statusQuestionSuffix(),
                                                platform::vbYesNo | platform::vbQuestion, view.title);
            if (answer == platform::vbYes)
                ServerServices::services().showWebPage(statusPageAddress(), QStringLiteral("Ferrovant Serverstatus"),
                                                       true, true, false);
            return;
        }
        platform::MsgBox(message, platform::vbOKOnly | icon, view.title);
    }
    // Reached with an empty message as well, so refusals that were not shown are still logged;
    // only silent keywords leave no entry.
    ServerServices::Services& services = ServerServices::services();
    writeLog(kLogServerError, services.currentUserId(), services.currentFormId(), -1, -1, key,
             current() ? current()->kind : lastKind(), 0);
}

QString InfoPageAddress(qint32 PageNumber)
{
    const QString site = modFileOperationsPart2::Fixed().webSite;
    switch (PageNumber) {
    case 407:
    case 408:
    case 499:
        // These page numbers are read as config items and passed through formNewsAddress.
        return RequestKinds::formNewsAddress(configText(PageNumber, QString()), IssuerNumber);
    case 14:
        return site + QStringLiteral("/download/index.htm");
    case 15:
    case 17:
        return site + QStringLiteral("/news/index.htm");
    case 23:
        return site + QStringLiteral("/meinung.htm");
    case 25:
        return site + QStringLiteral("/versionen/index.htm");
    case 32:
        return site + QStringLiteral("/download/FerrovantSetup.exe");
    case 35:
        return site + QStringLiteral("/ServerStatus/index.htm");
    case 36:
        return site + QStringLiteral("/datenschutz/sicherheit.htm");
    case 37:
    case 38:
        // The certificate authority's page and the system maker's start page
        // have no counterpart here: both open the product's start page.
        return site + QLatin1Char('/');
    case 39:
        return site + QStringLiteral("/download/AcroReader51_DEU.exe");
    case 40:
        return site + QStringLiteral("/faq.htm");
    case 42:
        return site + QStringLiteral("/kontingente.htm");
    case 51:
        return site + QStringLiteral("/datenschutz/lizenz.htm");
    case 201:
        return site + QStringLiteral("/faq/NoReader6.htm");
    default:
        return site + QLatin1Char('/');
    }
}

void OpenInfoPage(qint32 PageNumber)
{
    const auto open = [](const QString& address) {
        ServerServices::services().startBrowserWithURL(address);
    };
    // A configured address for the page number takes precedence over the built-in one.
    const QString configured = configText(PageNumber, QString());
    if (!configured.isEmpty()) {
        open(RequestKinds::formNewsAddress(configured, IssuerNumber));
        return;
    }
    open(InfoPageAddress(PageNumber));
}

void RefreshAdsPanel(bool LastRequestFailed)
{
    const platform::RunGuard run;
    if (LastRequestFailed)
        return;
    if (modDefinitions::PostalCode.isEmpty())
        modDefinitions::PostalCode = QStringLiteral("10000");
    const QString source = configText(ConfigItem::AdsDefinitionAddress, QString());
    // No ads before the first request or without an ads definition address.
    if (!modDefinitions::FirstRequestDone || source.trimmed().isEmpty())
        return;
    const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
    const QString remote = slash >= 0 ? source.left(slash + 1) : QString();
    ServerServices::window().fetchAds(DataPath + QStringLiteral("/adp"), source, remote, modDefinitions::PostalCode,
                                      true);
    run.letEventsRun();
}

namespace {

/// The layer's downloader of form packages, installed for the data store for
/// as long as the run that made it lasts.
struct InstalledDownloader {
    ~InstalledDownloader()
    {
        // Unset only if it is still the installed downloader, so a later replacement is left in
        // place.
        if (Downloads::downloader() == &downloader)
            Downloads::setDownloader(nullptr);
    }
    RequestTransport::NetworkDownloader downloader;
};

// Asks the server for its configuration again, for the configuration store.
// The run owns it; it is registered for as long as it lives.
class ConfigurationFetch final : public modFileOperationsPart2::ConfigurationSource {
public:
    ConfigurationFetch() = default;
    ConfigurationFetch(const ConfigurationFetch&) = delete;
    ConfigurationFetch& operator=(const ConfigurationFetch&) = delete;
    // Unregistered when it is destroyed, so the store never keeps a pointer to a dead source.
    ~ConfigurationFetch() override { platform::unregisterRole<ConfigurationSource>(this); }

    QString requestServerConfiguration() override
    {
        // The answer comes back to the configuration store through its own
        // loop; the layer's check applies only texts it fetched itself.
        const QString address = configText(ConfigItem::ConfigurationAddress, QString());
        // Empty, with nothing sent, when no address is configured or another transfer is busy.
        if (address.trimmed().isEmpty() || RequestTransport::busy())
            return QString();
        // Only over https: the configuration sets where the forms server is.
        const QUrl url(address);
        if (url.scheme() != QLatin1String("https")) {
            qCWarning(lcServer, "Server configuration not fetched: its address is not https");
            return QString();
        }
        const RequestTransport::Result r = RequestTransport::fetch(url, webTimeoutMs(), ServerLayer::kMaxAnswerBytes);
        // Only a transfer without error and with a 2xx status gives a decoded body; anything else
        // gives an empty string.
        return r.error == 0 && r.httpStatus >= 200 && r.httpStatus <= 299 ? ServerLayer::decodeAnswer(r.body) : QString();
    }
};

} // namespace

void InstallServices()
{
    // Both objects belong to the run and are removed from their registries when the run destroys
    // them.
    Downloads::setDownloader(&platform::runObject<InstalledDownloader>().downloader);
    platform::registerRole<modFileOperationsPart2::ConfigurationSource>(&platform::runObject<ConfigurationFetch>());
}

} // namespace modHTTP
