#pragma once

#include "platform/Roles.h"
#include "startup/modMain.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace fvtest {

/// What the browser window was asked to show.
struct ShownPage {
    QString url;
    QString caption;
    bool modal = false;
    bool sync = false;
};

/// The browser window as the web-page service sees it: records what it was asked to show.
class RecordingPage final : public modMain::WebPageWindow {
public:
    explicit RecordingPage(QList<ShownPage>* out) : m_out(out) {}
    void Caption(const QString& caption) override { m_page.caption = caption; }
    void SetUrl(QString& u) override { m_page.url = u; }
    void ShowSyncroButton(bool What) override { m_page.sync = What; }
    void Show(bool modal, std::function<void()> left) override
    {
        m_page.modal = modal;
        m_out->append(m_page);
        if (left)
            left();
        if (!modal)
            delete this;
    }
    bool SyncroActivated() override { return false; }

private:
    QList<ShownPage>* m_out;
    ShownPage m_page;
};

/// Browser windows that record into `out`, registered for as long as it lives.
class RecordingPages final : public modMain::WebPageWindows {
public:
    explicit RecordingPages(QList<ShownPage>* out)
        : m_out(out)
    {
    }
    std::unique_ptr<modMain::WebPageWindow> MakeWebPageWindow() override
    {
        return std::make_unique<RecordingPage>(m_out);
    }

private:
    QList<ShownPage>* m_out;
    platform::RegisteredRoles<modMain::WebPageWindows> m_registered {this};
};

} // namespace fvtest
