#pragma once

#include "datastore/clsFVF.h"
#include "platform/Roles.h"

#include <QColor>
#include <QDialog>
#include <QPointer>

#include <optional>

class QKeyEvent;
class QLabel;
class QPushButton;

/// The information window: program name and version, the version resource's
/// texts, the support telephone number, the selected issuer, the current
/// user's account status and whether a newer program version is offered.
/// Ctrl+Shift+Alt+F12 (released) shows the configuration items that name the
/// server and the program's web pages, fetching the server's configuration
/// first when this run has not applied it yet. Its texts are computed once,
/// when the window is made.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    /// `requester` is the window that asks the server for its configuration
    /// (the main window); it also becomes the parent.
    explicit frmAbout(QWidget* requester = nullptr);
    ~frmAbout() override;

    /// Makes the window for `requester`, shows it modally and removes it:
    /// what the main window's program-version command calls.
    static void ShowAbout(QWidget* requester);

    /// How the activity-log viewer is shown (modally) from the window: while
    /// nobody registered the role, the window's own `frmShowLog`.
    class LogViewer {
    public:
        static constexpr const char* kRoleName = "frmAbout::LogViewer";
        class Nothing;
        virtual ~LogViewer() = default;
        virtual void ShowLogViewer() = 0;
    };
    /// Hides this window, shows the activity-log viewer, then closes this window.
    void ShowLog();

    /// The caption: "Info zu <name> Version <version>".
    static QString CaptionText();
    /// The block of program texts, its lines separated by "\n" (a label's line break).
    static QString InfoText();
    /// What the update label says for a program-update state and its colour
    /// (none: as designed); nothing for a state outside 0 to 4.
    struct UpdateLine {
        QString text;
        std::optional<QColor> colour;
    };
    static std::optional<UpdateLine> UpdateTextFor(qint32 state);
    /// The first word of the current issuer's name; "" while no issuer is set.
    static QString IssuerText();
    /// The current user's account status, its sentences on lines of their
    /// own; "Unbekannt." when nobody is logged in. Never adds a user.
    static QString UserStatusLabel();
    /// The 23 lines of the configuration dump, CR LF between them.
    static QString ConfigurationDumpText();
    /// True for the release of F12 with exactly Shift, Ctrl and Alt held.
    static bool IsDumpKey(const QKeyEvent& event);

    /// Fetches the configuration when this run has not applied it, then shows the dump.
    void ShowConfigurationDump();

    QLabel* ImgLogo(int index) const { return m_logos[index]; }
    QLabel* lblVersion() const { return m_lblVersion; }
    QLabel* lblUpdate() const { return m_lblUpdate; }
    QLabel* lblUpdateTxt() const { return m_lblUpdateTxt; }
    QLabel* lblHerausgeber() const { return m_lblHerausgeber; }
    QLabel* lblBenutzerstatus() const { return m_lblBenutzerstatus; }
    QLabel* lblInfo() const { return m_lblInfo; }
    QLabel* lblDisclaimer() const { return m_lblDisclaimer; }
    QPushButton* cmdClose() const { return m_cmdClose; }
    /// The file reserved while the window lives.
    QString reservedFile() const { return m_reserved.path(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void build();
    void fill();

    QPointer<QWidget> m_requester;
    ScopedTempFile m_reserved {nullptr};
    QLabel* m_logos[2] {};
    QLabel* m_lblVersion = nullptr;
    QLabel* m_lblUpdate = nullptr;
    QLabel* m_lblUpdateTxt = nullptr;
    QLabel* m_lblHerausgeber = nullptr;
    QLabel* m_lblBenutzerstatus = nullptr;
    QLabel* m_lblInfo = nullptr;
    QLabel* m_lblDisclaimer = nullptr;
    QPushButton* m_cmdClose = nullptr;
};

class frmAbout::LogViewer::Nothing final : public frmAbout::LogViewer {
public:
    void ShowLogViewer() override {}
};
