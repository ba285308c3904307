#pragma once

#include "settings/WebPageView.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace fvtest {

/// A page view without a browser engine: records what the window asks of it;
/// a test raises the view's events by emitting its signals.
class FakePageView final : public WebPageView {
public:
    explicit FakePageView(QWidget* parent) : WebPageView(parent), m_widget(new QWidget(parent)) {}

    QWidget* widget() override { return m_widget; }
    void Navigate(const QUrl& url, bool bypassCache) override { navigations.append({url, bypassCache}); }
    void GoBack() override { ++backs; }
    void GoForward() override { ++forwards; }
    void Refresh() override { ++refreshes; }
    QString Title() const override { return title; }

    struct Navigation {
        QUrl url;
        bool bypassCache = false;
    };
    QList<Navigation> navigations;
    int backs = 0;
    int forwards = 0;
    int refreshes = 0;
    QString title;

    /// The view the last browser window made (null when it is gone).
    static QPointer<FakePageView>& last()
    {
        static QPointer<FakePageView> view;
        return view;
    }
    /// The factory to install with frmBrowser::install.
    static WebPageView* create(QWidget* parent)
    {
        auto* view = new FakePageView(parent);
        last() = view;
        return view;
    }

private:
    QWidget* m_widget;
};

} // namespace fvtest
