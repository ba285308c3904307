#pragma once

#include "platform/NetworkFailure.h"

#include <QObject>
#include <QString>
#include <QUrl>

class QWidget;

/// The page view of the browser window: what the window asks of an embedded
/// browser and the events it answers. The program's view is QtWebEngine
/// (library webview); tests use a fake, so the window's own logic runs
/// without a browser engine.
class WebPageView : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WebPageView() override = default;

    /// The widget that shows the page.
    virtual QWidget* widget() = 0;
    /// Loads the address; `bypassCache` asks for no history entry and a fresh copy.
    virtual void Navigate(const QUrl& url, bool bypassCache) = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    /// Loads the current page again.
    virtual void Refresh() = 0;
    /// The title of the shown document.
    virtual QString Title() const = 0;

Q_SIGNALS:
    /// A document finished loading; bodyHtml is its body's inner HTML.
    void DocumentComplete(const QString& bodyHtml);
    /// The page could not be loaded, for the cause given.
    void NavigateError(platform::NetworkFailure cause);
    void ProgressChange(qint32 Progress, qint32 ProgressMax);
    void StatusTextChange(const QString& text);
    void TitleChange(const QString& text);
};

/// Makes the page view of a browser window (parent: the window): a plain
/// function, since the view needs nothing but its window.
using WebPageViewFactory = WebPageView* (*)(QWidget* parent);
