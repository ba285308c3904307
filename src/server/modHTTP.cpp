#include "server/modHTTP.h"

#include "datastore/MainWindowRoles.h"
#include "datastore/ProgramState.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/BusyPointer.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "server/RequestTransport.h"
#include "server/ServerErrorKeyword.h"
#include "server/modWeb.h"
#include "server/modWebInternal.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace modDefinitions {

qint32 CurrentRequestKind = 0;
QPointer<QObject> RequestingWindow;
bool FirstRequestDone = false;
bool RequestActive = false;
bool RequestError = false;
QString AnswerText;
QString LastAnswerToken;
QString LastErrorKeyword;
QString LastInetErrorText;
bool PublisherLoop = false;
qint32 LoginAttempts = -1;
QString LoginUserName;
QString LoginPassword;
QDateTime LoginTime;
QString PostalCode;
QString PendingFormNewsAddress;
qint32 PublisherCount = 0;
QString PublisherListText;
qint16 StatusRowIndex = 0;
qint32 CustomerNumber = 0;

void RemoveSessionTempFiles()
{
    FVF().TempFileListRemoveFiles(QStringLiteral("~1r"));
    FVF().TempFileListRemoveFiles(QStringLiteral("~2r"));
}

} // namespace modDefinitions

namespace ServerServices {

Hooks& hooks()
{
    static Hooks h;
    return h;
}

} // namespace ServerServices

namespace ServerLayer {

namespace {

QList<Frame>& frames()
{
    static QList<Frame> f;
    return f;
}

// Requests the layer sends for itself (form news, configuration) go to it.
class OwnRequester final : public QObject, public ServerRequester {
public:
    void DoResult(QString& Result) override { (void)Result; }
};

} // namespace

Frame* current()
{
    return frames().isEmpty() ? nullptr : &frames().last();
}

void setError(bool value)
{
    modDefinitions::RequestError = value;
    if (Frame* f = current())
        f->error = value;
}

void restore(const Frame& f)
{
    modDefinitions::CurrentRequestKind = f.kind;
    modDefinitions::RequestingWindow = f.requester;
    modDefinitions::RequestError = f.error;
}

QObject* ownRequester()
{
    static OwnRequester own;
    return &own;
}

void writeLog(qint32 code, qint32 A, qint32 B, qint32 C, qint32 D, const QString& text, qint32 E, qint32 F)
{
    if (ServerServices::hooks().writeLog)
        ServerServices::hooks().writeLog(code, A, B, C, D, text, E, F, QString());
}

QString itemText(qint32 key, const QString& fallback)
{
    try {
        return SystemData.Item(key, true, fallback).toString();
    } catch (const std::exception&) {
        return fallback;
    }
}

FrameScope::FrameScope(qint32 kind, QObject* requester)
{
    frames().append(Frame { kind, requester, false });
    restore(frames().last());
}

FrameScope::~FrameScope()
{
    const Frame own = frames().takeLast();
    restore(own);
}

} // namespace ServerLayer

namespace modHTTP {

namespace {

using namespace ServerLayer;

QString serverBase()
{
    return ServerAddress.isEmpty() ? itemText(20, modFileOperationsPart2::DefaultServerAddress()) : ServerAddress;
}

QString statusPageAddress()
{
    return itemText(47, modFileOperationsPart2::Fixed().webSite + QStringLiteral("/ServerStatus/index_window.htm"));
}

} // namespace

QString ServerRequest(QObject* Requester, qint32& Kind, const QString& Params)
{
    if (RequestTransport::busy()) {
        // Started from an event while another request waits: it would take
        // over the transfer and receive the other's answer.
        modDefinitions::RequestError = true;
        return {};
    }
    modDefinitions::LoginTime = platform::now();

    if (!modDefinitions::FirstRequestDone) {
        modDefinitions::FirstRequestDone = true;
        for (qint32 first : { 998, 999 }) {
            qint32 kind = first;
            ServerRequest(ownRequester(), kind, QString());
        }
    }

    const FrameScope frame(Kind, Requester);
    QString result;
    {
        const platform::BusyPointer busy;
        modDefinitions::RequestActive = true;
        MainWindow::transferIndicator().ShowZert(true);
        writeLog(100, -1, -1, -1, -1, Kind == 2 ? Params : QString(), Kind, 0);

        const std::optional<RequestKinds::Info> row = RequestKinds::info(Kind);
        const RequestKinds::Shape shape = row ? row->shape : RequestKinds::Shape::NoPage;
        QString address;
        switch (shape) {
        case RequestKinds::Shape::PageParams:
        case RequestKinds::Shape::IssuerList:
        case RequestKinds::Shape::TokenOnly:
            address = RequestKinds::pageAddress(Kind, serverBase(), Params, IssuerNumber);
            break;
        case RequestKinds::Shape::DownloadOnly: {
            const QString download = RequestKinds::pageAddress(Kind, serverBase(), Params, IssuerNumber);
            if (RequestTransport::isSecureAddress(QUrl(download, QUrl::StrictMode)))
                result = download;
            else
                address = download; // refused below without a transfer, as every kind that needs TLS
            break;
        }
        case RequestKinds::Shape::FormNews:
            address = RequestKinds::formNewsAddress(itemText(400, QString()), IssuerNumber);
            break;
        case RequestKinds::Shape::Configuration:
            address = RequestKinds::configurationAddress(Params, itemText(12, QString()),
                                                         modFileOperationsPart2::Fixed().webSite,
                                                         itemText(19, QStringLiteral("ferrovant")));
            break;
        case RequestKinds::Shape::NoPage:
            break;
        }
        if (address.isEmpty())
            modDefinitions::RequestActive = false; // nothing goes out: nothing stays active
        else
            modWeb::InetSendAndWait(address, RequestKinds::needsHttps(Kind) ? 5 : 4);
    }
    QCoreApplication::processEvents();
    MainWindow::transferIndicator().ShowZert(false);
    return result;
}

QVariant GetDownloadUrl(qint16 Kind, QString& Params)
{
    if (Kind != 12)
        return {};
    // A form package over plain http could be swapped on the way: no address.
    const QString address = RequestKinds::pageAddress(12, serverBase(), Params, IssuerNumber);
    if (!RequestTransport::isSecureAddress(QUrl(address, QUrl::StrictMode)))
        return {};
    return address;
}

qint32 DownloadUrlToFile(const QString& Url, const QString& FileName)
{
    if (!RequestTransport::isSecureAddress(QUrl(Url, QUrl::StrictMode)))
        return 35937;
    Downloader* d = Downloads::downloader();
    if (!d)
        return 35750;
    bool ok = false;
    const int seconds = itemText(31, QStringLiteral("150")).toInt(&ok);
    constexpr qint64 cap = 64LL * 1024 * 1024;
    return d->download(Url, FileName, cap, (ok && seconds > 0 ? seconds : 150) * 1000) ? 0 : 35750;
}

void StopTransfer()
{
    RequestTransport::cancel();
    modDefinitions::RequestActive = false;
}

void ShowServerError(const QString& Keyword)
{
    const QString key = Keyword.toLower();
    ServerErrorKeyword::Context ctx;
    ctx.kind = modDefinitions::CurrentRequestKind;
    ctx.programName = itemText(18, QString());
    ctx.programFile = InstallPath + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    ctx.serverBase = serverBase();
    const ServerErrorKeyword::View view = ServerErrorKeyword::lookup(key, ctx);
    if (view.silent)
        return;
    if (view.loginAttempt)
        --modDefinitions::LoginAttempts;

    QString message = view.message;
    int icon = view.icon;
    if (!view.known && !view.showAs.isEmpty()) {
        ShowServerError(view.showAs);
        message.clear();
    }
    if (!message.trimmed().isEmpty()) {
        message = ServerErrorKeyword::withAttempts(message, modDefinitions::LoginAttempts, icon);
        if (ServerServices::hooks().expandPlaceholders)
            message = ServerServices::hooks().expandPlaceholders(message);
        if (view.statusQuestion) {
            const int answer = platform::MsgBox(message + ServerErrorKeyword::statusQuestionSuffix(),
                                                platform::vbYesNo | platform::vbQuestion, view.title);
            if (answer == platform::vbYes && ServerServices::hooks().showWebPage)
                ServerServices::hooks().showWebPage(statusPageAddress(), QStringLiteral("Ferrovant Serverstatus"), true,
                                                    true, false);
            return;
        }
        platform::MsgBox(message, platform::vbOKOnly | icon, view.title);
    }
    modDefinitions::LastErrorKeyword = key;
    const auto& h = ServerServices::hooks();
    writeLog(200, h.currentUserId ? h.currentUserId() : -1, h.currentFormId ? h.currentFormId() : -1, -1, -1, key,
             modDefinitions::CurrentRequestKind, 0);
}

QString InfoPageAddress(qint32 PageNumber)
{
    const QString site = modFileOperationsPart2::Fixed().webSite;
    switch (PageNumber) {
    case 407:
    case 408:
    case 499:
        return RequestKinds::formNewsAddress(itemText(PageNumber, QString()), IssuerNumber);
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
        if (ServerServices::hooks().startBrowserWithURL)
            ServerServices::hooks().startBrowserWithURL(address);
    };
    const QString configured = itemText(PageNumber, QString());
    if (!configured.isEmpty()) {
        open(RequestKinds::formNewsAddress(configured, IssuerNumber));
        return;
    }
    open(InfoPageAddress(PageNumber));
}

void RefreshAdsPanel()
{
    if (modDefinitions::RequestError)
        return;
    if (modDefinitions::PostalCode.isEmpty())
        modDefinitions::PostalCode = QStringLiteral("10000");
    const QString source = itemText(302, QString());
    if (!modDefinitions::FirstRequestDone || source.trimmed().isEmpty())
        return;
    const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
    const QString remote = slash >= 0 ? source.left(slash + 1) : QString();
    MainWindow::adsPanel().FetchPublics(DataPath + QStringLiteral("/adp"), source, remote, modDefinitions::PostalCode,
                                       true);
    QCoreApplication::processEvents();
}

void InstallServices()
{
    static RequestTransport::NetworkDownloader downloader;
    Downloads::setDownloader(&downloader);
    modFileOperationsPart2::hooks().requestServerConfiguration = [] {
        // The answer comes back to the configuration store through its own
        // loop; the layer's check applies only texts it fetched itself.
        const QString address = itemText(12, QString());
        if (address.trimmed().isEmpty() || RequestTransport::busy())
            return QString();
        const QUrl url(address);
        if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            return QString();
        bool ok = false;
        const int seconds = itemText(31, QStringLiteral("150")).toInt(&ok);
        const RequestTransport::Result r
            = RequestTransport::fetch(url, (ok && seconds > 0 ? seconds : 150) * 1000, ServerLayer::kMaxAnswerBytes);
        return r.error == 0 && r.httpStatus >= 200 && r.httpStatus <= 299 ? ServerLayer::decodeAnswer(r.body) : QString();
    };
}

} // namespace modHTTP
