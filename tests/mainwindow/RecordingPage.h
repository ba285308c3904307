#pragma once

#include "startup/modMain.h"

#include <QList>
#include <QString>

#include <functional>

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

} // namespace fvtest
