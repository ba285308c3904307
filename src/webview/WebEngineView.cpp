#include "platform/ProgramSettings.h"
#include "webview/WebEngineView.h"

#include "server/RequestTransport.h"
#include "webview/EngineTrust.h"
#include "startup/Registry.h"

#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineCertificateError>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

bool webScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Pages open only web addresses: a link to a file, a script or a program
// address goes nowhere.
class WebPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (!webScheme(url) && url.scheme() != QLatin1String("about") && url.scheme() != QLatin1String("data"))
            return false;
        if (url.scheme() == QLatin1String("data") && type == NavigationTypeLinkClicked)
            return false;
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

    QWebEnginePage* createWindow(WebWindowType) override
    {
        // Links that ask for a new window open in this one.
        return this;
    }
};

QString extraCaFile()
{
    return Registry::GetValueText(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey,
                                  RequestTransport::ExtraCaValueName)
        .trimmed();
}

// The engine keeps its own trust store, which the extra CA joins before the
// first request (EngineTrust). Should it not have joined, the program's extra CA
// (tests and the demo only) is still honoured by asking Qt's TLS, with that CA
// added, whether the host's certificate verifies, and accepting exactly the
// certificate it saw.
void checkWithExtraCa(QObject* owner, QWebEngineCertificateError error)
{
    const QString caFile = extraCaFile();
    const QList<QSslCertificate> cas = caFile.isEmpty() ? QList<QSslCertificate>()
                                                        : QSslCertificate::fromPath(caFile, QSsl::Pem);
    const QUrl url = error.url();
    if (cas.isEmpty() || url.scheme() != QLatin1String("https") || error.certificateChain().isEmpty()) {
        error.rejectCertificate();
        return;
    }
    error.defer();
    auto* socket = new QSslSocket(owner);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(cas);
    socket->setSslConfiguration(ssl);
    const QSslCertificate leaf = error.certificateChain().first();
    auto decided = std::make_shared<bool>(false);
    auto decide = [socket, error, decided](bool accept) mutable {
        if (*decided)
            return;
        *decided = true;
        if (accept)
            error.acceptCertificate();
        else
            error.rejectCertificate();
        socket->abort();
        socket->deleteLater();
    };
    QObject::connect(socket, &QSslSocket::encrypted, socket,
                     [socket, leaf, decide]() mutable { decide(socket->peerCertificate() == leaf); });
    QObject::connect(socket, &QSslSocket::errorOccurred, socket, [decide]() mutable { decide(false); });
    QObject::connect(socket, &QSslSocket::sslErrors, socket, [decide]() mutable { decide(false); });
    socket->connectToHostEncrypted(url.host(), static_cast<quint16>(url.port(443)));
}

} // namespace

WebEngineView::WebEngineView(QWidget* parent) : WebPageView(parent)
{
    // Before the engine's first request: a CA it learns only when it refuses
    // a certificate would have the refusal logged first.
    const QString caFile = extraCaFile();
    EngineTrust::setExtraCas(caFile.isEmpty() ? QList<QSslCertificate>()
                                              : QSslCertificate::fromPath(caFile, QSsl::Pem));
    // No storage name: the profile is off the record and keeps nothing on disk.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_view = new QWebEngineView(parent);
    auto* page = new WebPage(m_profile, m_view);
    m_view->setPage(page);

    connect(page, &QWebEnginePage::loadProgress, this, [this](int p) { Q_EMIT ProgressChange(p, 100); });
    connect(page, &QWebEnginePage::linkHovered, this, [this](const QString& url) { Q_EMIT StatusTextChange(url); });
    connect(page, &QWebEnginePage::titleChanged, this, [this](const QString& t) { Q_EMIT TitleChange(t); });
    connect(page, &QWebEnginePage::certificateError, this,
            [this](const QWebEngineCertificateError& error) { checkWithExtraCa(this, error); });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            m_failure = platform::NetworkFailure::Other;
        else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            m_failure = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain
                ? platform::NetworkFailure::Other
                : platform::failureOfEngineError(info.errorCode());
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) {
        if (!ok) {
            // The failure's details may come just after its end.
            QTimer::singleShot(0, this, [this] { Q_EMIT NavigateError(m_failure); });
            return;
        }
        QPointer<WebEngineView> self(this);
        page->toHtml([self](const QString& html) {
            if (!self)
                return;
            static const QRegularExpression body(QStringLiteral("<body[^>]*>(.*)</body>"),
                                                 QRegularExpression::CaseInsensitiveOption
                                                     | QRegularExpression::DotMatchesEverythingOption);
            const QRegularExpressionMatch m = body.match(html);
            Q_EMIT self->DocumentComplete(m.hasMatch() ? m.captured(1) : QString());
        });
    });
}

WebEngineView::~WebEngineView()
{
    // The page must go before its profile.
    delete m_view.data();
}

QWidget* WebEngineView::widget()
{
    return m_view;
}

void WebEngineView::Navigate(const QUrl& url, bool bypassCache)
{
    if (!webScheme(url))
        return;
    QWebEngineHttpRequest request(url);
    if (bypassCache) {
        request.setHeader("Cache-Control", "no-cache");
        request.setHeader("Pragma", "no-cache");
    }
    m_view->page()->load(request);
}

void WebEngineView::GoBack()
{
    m_view->back();
}

void WebEngineView::GoForward()
{
    m_view->forward();
}

void WebEngineView::Refresh()
{
    m_view->reload();
}

QString WebEngineView::Title() const
{
    return m_view->title();
}

WebPageView* WebEngineView::create(QWidget* parent)
{
    return new WebEngineView(parent);
}
