#pragma once

#include "settings/WebPageView.h"

#include <QPointer>

class QWebEngineProfile;
class QWebEngineView;

/// The browser window's page view on QtWebEngine: a profile of its own that
/// keeps nothing (off the record, no HTTP cache, no cookies on disk), only
/// http and https navigations, and the engine's events in the window's terms.
/// A certificate the engine does not trust is accepted only when the
/// program's own extra CA (the settings value the request layer reads)
/// verifies it for the page's host.
class WebEngineView final : public WebPageView {
    Q_OBJECT
public:
    explicit WebEngineView(QWidget* parent);
    ~WebEngineView() override;

    QWidget* widget() override;
    void Navigate(const QUrl& url, bool bypassCache) override;
    void GoBack() override;
    void GoForward() override;
    void Refresh() override;
    QString Title() const override;

    QWebEngineProfile* profile() const { return m_profile; }

    /// The factory to install with frmBrowser::install.
    static WebPageView* create(QWidget* parent);

private:
    QWebEngineProfile* m_profile = nullptr;
    /// Placed in the window's layout, so the window may delete it first.
    QPointer<QWebEngineView> m_view;
    /// The cause of the last failed load, for its navigation error.
    platform::NetworkFailure m_failure = platform::NetworkFailure::Other;
};
