#pragma once

#include "settings/WebPageView.h"
#include "startup/modMain.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

/// The program's own web-browser window: one page named by its opener
/// (modMain::ShowWebPage), four navigation buttons, progress bar, status
/// line, wait animation and time-out message, and on request a frame with
/// two buttons that reconcile the forms with the server. Keeps its geometry
/// in configuration items 8 (height), 9 (width), 10 (left), 11 (top), in
/// twips.
class frmBrowser : public QDialog, public modMain::WebPageWindow {
    Q_OBJECT
public:
    /// The window with the page view the registered factory makes; the view
    /// is made when the window is first shown.
    explicit frmBrowser(QWidget* parent = nullptr);
    ~frmBrowser() override;

    /// Installs the page view factory of every browser window and registers
    /// the window with modMain::ShowWebPage. An empty factory unregisters.
    static void install(WebPageViewFactory viewFactory);
    /// The installed page view factory (tests).
    static WebPageViewFactory viewFactory();

    /// The text shown when the browser engine cannot run (as root without
    /// the engine's sandbox switched off by its variable).
    static QString RootRefusalText();
    /// True when the browser engine may start: not root, or root with
    /// QTWEBENGINE_DISABLE_SANDBOX set by whoever started the program.
    static bool BrowserEngineAllowed();

    // modMain::WebPageWindow
    void Caption(const QString& caption) override;
    void SetUrl(QString& u) override;
    void ShowSyncroButton(bool What) override;
    void Show(bool modal, std::function<void()> left) override;
    bool SyncroActivated() override;

    void AnimationActiv(bool What);
    /// Saves the geometry in items 8 to 11 unless the window is minimised or
    /// maximised, then the configuration file.
    void SaveWindowPosition();

    /// The status line's text for a browser status text.
    static QString StatusLineText(const QString& t);
    /// Reloads after navigation errors, at most this many times in a row.
    static constexpr int MaxReloads = 3;
    static QString TimeoutText();

    // The window's parts, for its opener's tests.
    WebPageView* view() const { return m_view; }
    QLabel* lblMsg() const { return m_lblMsg; }
    QLabel* lblStatus() const { return m_lblStatus; }
    QProgressBar* pBar() const { return m_pBar; }
    QLabel* aniWait() const { return m_aniWait; }
    QPushButton* cmdNav(int index) const { return m_cmdNav[index]; }
    QPushButton* cmdClose() const { return m_cmdClose; }
    QPushButton* cmdSyncro() const { return m_cmdSyncro; }
    QPushButton* Command1() const { return m_command1; }
    QFrame* frameSyncro() const { return m_frameSyncro; }
    QTimer* Timer1() const { return m_timer1; }
    /// Reloads after navigation errors since the last document with content.
    int reloadCount() const { return m_reloads; }

    /// The time-out check of Timer1 (every 500 ms from the first activation).
    void Timer1_Timer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void FirstActivation();
    void Web_DocumentComplete(const QString& bodyHtml);
    void Web_NavigateError(platform::NetworkFailure cause);
    void Web_ProgressChange(qint32 Progress, qint32 ProgressMax);
    void Web_StatusTextChange(const QString& t);
    void Web_TitleChange(const QString& t);
    void cmdNav_Click(int index);
    void cmdClose_Click();
    void cmdSyncro_Click();
    void Command1_Click();
    /// Every way out: geometry saved, animation stopped, window hidden, the
    /// opener's step run once.
    void Leave();
    void ApplyStoredGeometry();
    void StopAnimation();
    bool MakeView();

    QString m_address;
    QDateTime m_navigationStart;
    bool m_activated = false;
    bool m_animation = true;
    bool m_syncro = false;
    bool m_modal = true;
    bool m_left = false;
    int m_reloads = 0;
    std::function<void()> m_onLeft;

    WebPageView* m_view = nullptr;
    QWidget* m_viewArea = nullptr;
    QLabel* m_lblMsg = nullptr;
    QLabel* m_lblStatus = nullptr;
    QProgressBar* m_pBar = nullptr;
    QLabel* m_aniWait = nullptr;
    QPushButton* m_cmdNav[4] = {};
    QPushButton* m_cmdClose = nullptr;
    QFrame* m_frameSyncro = nullptr;
    QPushButton* m_cmdSyncro = nullptr;
    QPushButton* m_command1 = nullptr;
    QTimer* m_timer1 = nullptr;
};
