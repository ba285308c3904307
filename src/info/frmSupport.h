#pragma once

#include "datastore/clsFVF.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>

class QLabel;
class QPushButton;

/// The support window "Support-Funktionen": the activity log, the list of
/// installed forms, the viewer installations, the server status and
/// connection test, the system information, a status mail to the support
/// address and the renewal of all form files. The main window makes it and
/// shows it modally; it stays open below the windows its buttons open.
class frmSupport : public QDialog {
    Q_OBJECT
public:
    /// Services that other parts of the program register at start; a button
    /// whose service is unset stays disabled.
    struct Hooks {
        /// A fresh search for viewer installations, then their list shown
        /// (without asking to continue), owned by the given window.
        std::function<void(QWidget*)> ShowViewerInstallations;
        /// Writes the support report (data folder "Fvl/FVF.rsl"); 0 or the
        /// write's error number (the old report then stays).
        std::function<qint32()> WriteSupportReport;
        /// Runs the program's start again after the forms folder was emptied;
        /// by default `modMain::Main()` and then `frmStart::Unload()`.
        std::function<void()> RestartProgram;
    };
    static Hooks& hooks();

    explicit frmSupport(QWidget* parent = nullptr);
    ~frmSupport() override;

    /// Makes the window, shows it modally (through the modal seam) and destroys it.
    static void Show(QWidget* parent);

    /// Shows the program's own system facts (the support report's lines) in
    /// the window "Systeminformationen"; no other program is started.
    void StartSysInfo();
    /// One text value of the settings store, read only: true with `KeyVal`
    /// set, or false with `KeyVal` empty.
    static bool GetKeyValue(quint32 KeyRoot, const QString& KeyName, const QString& SubKeyRef, QString& KeyVal);

    /// The descriptions shown in `lblInfo`, by button.
    static QString Description(int index);
    /// The status mail's file, the mail program's attachment: "Fvl/FVF.eml"
    /// beside the report. It stays after the window, since the mail program
    /// may read it only when the message is sent, and the user may need to
    /// attach it by hand.
    static QString MailFile();

    QLabel* lblServer = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblAcrobat = nullptr;
    QLabel* Label2 = nullptr;
    std::array<QPushButton*, 10> cmdSupport{};
    QPushButton* cmdClose = nullptr;
    QLabel* lblWorkDir = nullptr;
    QLabel* lblInfo = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void cmdSupport_Click(int index);
    void ShowLogViewer();
    void ShowFormVersionList();
    void ShowAcrobatVersions();
    void ShowServerStatus();
    void StartRepair();
    void ShowSystemInfo();
    void SendStatusMail();
    void RenewFormTemplates();
    void SetInfo(const QString& text);

};
