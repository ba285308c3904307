#pragma once

#include <QObject>
#include <QString>

class mdfMain;

/// The publishers menu and the publisher entries of the information and
/// contact menus: switching the issuer, the publisher's details and messages,
/// the mail to the publisher of the selected form. The window owns it; the
/// menu table binds its commands, and the window's publishers-menu role
/// forwards the issuer switch here.
class PublishersController final : public QObject {
public:
    explicit PublishersController(mdfMain& window);

    /// Switches to the issuer of publishers-menu entry `index`; the open form
    /// stays open and the title keeps naming it.
    void msVerlage_Click(qint32 index);
    /// The first issuer entry (the menu table's row; later entries carry their index).
    void msVerlageFirst_Click() { msVerlage_Click(0); }
    void mVerlagData_Click();
    void mVerlagMessage_Click();
    /// Opens the contact menu: its publisher entry mails the selected form's
    /// publisher, when that one has a plain address.
    void mKontakt_Click();
    void mKontaktVerlag_Click();
    void mKontaktQMB_Click();

    /// The address followed by the user-data query, only for an https address.
    static QString PageWithUserData(const QString& address);

private:
    mdfMain& m_window;
};
