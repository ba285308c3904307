#pragma once

#include "datastore/StoreLock.h"
#include "platform/EventPump.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <optional>

class frmTemplateRunning;
class QWidget;

namespace MainWindow {
class CounterView;
}

/// How the main window waits for a data file another program holds: the
/// window stays alive (it draws, timers and the network go on) while the
/// user's input waits, as in every run that holds the window; a small window
/// names the file and its holder and offers "Abbrechen", which ends the wait
/// at once, and the counter shows the wait in its row. The window owns it
/// and installs it as the locks' wait (`StoreLock::setWaiting`) while it lives.
class StoreWait final : public StoreLock::Waiting {
public:
    StoreWait(QWidget& window, MainWindow::CounterView& counter);
    ~StoreWait() override;
    StoreWait(const StoreWait&) = delete;
    StoreWait& operator=(const StoreWait&) = delete;

    void begins(const QString& file, int mostMs) override;
    bool pass(int ms) override;
    void ends() override;

private:
    QWidget& m_window;
    MainWindow::CounterView& m_counter;
    std::optional<platform::RunGuard> m_run;
    QPointer<frmTemplateRunning> m_shown;
    QElapsedTimer m_since;
    int m_mostMs = 0;
    bool m_givenUp = false;
};
