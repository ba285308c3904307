#pragma once

#include "datastore/clsFVF.h"
#include "platform/Roles.h"

#include <QDialog>
#include <QString>

#include <array>

class QLabel;
class QPushButton;

/// What the support window's buttons do beyond the window, as roles the
/// program's wiring registers (`SupportServices::Program`). A button whose
/// role nobody registered stays disabled, and the restart is then left out.
namespace SupportServices {

/// A fresh search for viewer installations, then their list shown (without
/// asking to continue), owned by the given window.
class ViewerSearch {
public:
    static constexpr const char* kRoleName = "SupportServices::ViewerSearch";
    class Nothing;
    virtual ~ViewerSearch() = default;
    virtual void ShowViewerInstallations(QWidget* owner) = 0;
};

/// Writes the support report (data folder "Fvl/FVF.rsl"); 0 or the write's
/// error number (the old report then stays).
class ReportWriter {
public:
    static constexpr const char* kRoleName = "SupportServices::ReportWriter";
    class Nothing;
    virtual ~ReportWriter() = default;
    virtual qint32 WriteSupportReport() = 0;
};

/// Runs the program's start again after the forms folder was emptied.
class Restart {
public:
    static constexpr const char* kRoleName = "SupportServices::Restart";
    class Nothing;
    virtual ~Restart() = default;
    virtual void RestartProgram() = 0;
};

class ViewerSearch::Nothing final : public ViewerSearch {
public:
    void ShowViewerInstallations(QWidget*) override {}
};
class ReportWriter::Nothing final : public ReportWriter {
public:
    qint32 WriteSupportReport() override { return 0; }
};
class Restart::Nothing final : public Restart {
public:
    void RestartProgram() override {}
};

/// The program's own: the registry's viewer search, the support report of the
/// data store, and `modMain::Main()` followed by `frmStart::Unload()`.
/// Registered by the wiring for as long as the run that made it lasts.
class Program final : public ViewerSearch, public ReportWriter, public Restart {
public:
    ~Program() override;
    void ShowViewerInstallations(QWidget* owner) override;
    qint32 WriteSupportReport() override;
    void RestartProgram() override;
};

} // namespace SupportServices

/// The support window "Support-Funktionen": the activity log, the list of
/// installed forms, the viewer installations, the server status and
/// connection test, the system information, a status mail to the support
/// address and the renewal of all form files. The main window makes it and
/// shows it modally; it stays open below the windows its buttons open.
class frmSupport : public QDialog {
    Q_OBJECT
public:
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
