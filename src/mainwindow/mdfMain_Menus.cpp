/*
 * Builds the main window's menus from one static table and keeps the publisher entries up to date.
 * MenuTable gives each row a member name, parent, caption, shortcut, starting enabled and visible
 * state, handler name and a plain function that runs either a window method or a method of a
 * controller reached through the window. buildMenus walks the rows in table order: a row named as
 * some row's parent becomes a menu, the login state's own actions and menu are placed rather than
 * made, and the rest become actions. All of them land in m_actions under their member name, which
 * menuAction, mVerlage, mVerlagData, SetVerlagMenu and RefreshPublisherNames look up later, so
 * buildMenus has to run before any of them. SetVerlagMenu turns the table's single "msVerlage"
 * placeholder into a run of publisher entries, and RefreshPublisherNames renames captions and the
 * title once publisher names have changed.
 */
#include "mainwindow/mdfMain.h"

#include "clientui/LoginState.h"
#include "datastore/ProgramState.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "info/frmSupport.h"
#include "mainwindow/AccountController.h"
#include "mainwindow/PublishersController.h"
#include "mainwindow/UpdateController.h"
#include "mainwindow/VersionsController.h"
#include "platform/CaughtError.h"
#include "platform/RuntimeError.h"
#include "platform/ui/MenuKeys.h"
#include "settings/frmSetup.h"
#include "startup/modMain.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

using M = mdfMain;
using P = PublishersController;
using A = AccountController;
using V = VersionsController;
using U = UpdateController;

// A row's command: the window's own, or one of a controller beside it.
template <void (M::*Command)()>
void runWindow(mdfMain& w)
{
    (w.*Command)();
}

// Each instantiation is a plain function of the MenuCommand shape, so a table row can name a
// controller method without a capture; the controller is fetched from the window each time the row
// runs, as with the Account, Versions and Update runners below.
template <void (P::*Command)()>
void runPublishers(mdfMain& w)
{
    (w.publishersController().*Command)();
}

template <void (A::*Command)()>
void runAccount(mdfMain& w)
{
    (w.accountController().*Command)();
}

template <void (V::*Command)()>
void runVersions(mdfMain& w)
{
    (w.versionsController().*Command)();
}

template <void (U::*Command)()>
void runUpdate(mdfMain& w)
{
    (w.updateController().*Command)();
}

// A row without a handler of its own: a menu or popup that only holds its
// entries, or an entry whose owner (the login state) binds it.
constexpr mdfMain::MenuCommand kNoHandler = nullptr;

} // namespace

// Built once on first call as a function-local static and shared after that. A trailing true on a
// row is its separatorBefore flag, read in buildMenus. Order matters: a parent row has to come
// before its children, because buildMenus looks the parent menu up at the moment it reaches the
// child.
const QList<mdfMain::MenuRow>& mdfMain::MenuTable()
{
    // member, parent, caption, shortcut, enabled, visible, handler name, handler
    static const QList<MenuRow> table = {
        {"mDatei", "", QStringLiteral("&Datei"), {}, true, true, "mDatei_Click", &runWindow<&M::mDatei_Click>},
        {"msOpenDoc", "mDatei", QStringLiteral("Ö&ffnen"), QStringLiteral("Ctrl+O"), true, true, "msOpenDoc_Click", &runWindow<&M::msOpenDoc_Click>},
        {"msCloseDoc", "mDatei", QStringLiteral("Sch&ließen"), {}, false, true, "msCloseDoc_Click", &runWindow<&M::msCloseDoc_Click>},
        {"msSaveDoc", "mDatei", QStringLiteral("&Speichern"), QStringLiteral("Ctrl+S"), false, true, "msSaveDoc_Click", &runWindow<&M::msSaveDoc_Click>, true},
        {"msSaveDocAs", "mDatei", QStringLiteral("Speichern &unter ..."), {}, false, true, "msSaveDocAs_Click", &runWindow<&M::msSaveDocAs_Click>},
        {"msSavePDFAs", "mDatei", QStringLiteral("Als &PDF-Datei speichern unter ..."), {}, true, true, "msSavePDFAs_Click", &runWindow<&M::msSavePDFAs_Click>},
        {"msPrint", "mDatei", QStringLiteral("&Drucken"), QStringLiteral("Ctrl+P"), false, true, "msPrint_Click", &runWindow<&M::msPrint_Click>, true},
        {"msPrinterSelect", "mDatei", QStringLiteral("Drucker aus&wählen"), QStringLiteral("Ctrl+W"), true, true, "msPrinterSelect_Click", &runWindow<&M::msPrinterSelect_Click>},
        {"msSetup", "mDatei", QStringLiteral("&Einstellungen"), {}, true, true, "msSetup_Click", &runWindow<&M::msSetup_Click>, true},
        {"mBeenden", "mDatei", QStringLiteral("&Beenden"), QStringLiteral("Ctrl+Q"), true, true, "mBeenden_Click", &runWindow<&M::mBeenden_Click>, true},
        // The hidden anchor of the recent files; their entries follow it and carry mFiles_Click.
        {"mFiles", "mDatei", QString(), {}, true, false, "", kNoHandler, true},

        {"mFormular", "", QStringLiteral("&Formular"), {}, true, true, "mFormular_Click", &runWindow<&M::mFormular_Click>},
        {"mDrucken", "mFormular", QStringLiteral("&Drucken"), {}, false, true, "mDrucken_Click", &runWindow<&M::mDrucken_Click>},
        {"mBestellen", "mFormular", QStringLiteral("&Bestellen (Online)"), {}, false, true, "mBestellen_Click", &runWindow<&M::mBestellen_Click>},
        {"mFormularInfo", "mFormular", QStringLiteral("Hinweis zum angezeigten Formular anzeigen"), QStringLiteral("F1"), false, true, "mFormularInfo_Click", &runVersions<&V::mFormularInfo_Click>},
        {"mBeschreibung", "mFormular", QStringLiteral("Be&schreibung des aktuellen Formulars"), {}, false, true, "mBeschreibung_Click", &runWindow<&M::mBeschreibung_Click>},
        {"msFormActualize", "mFormular", QStringLiteral("Angezeigtes Formular a&ktualisieren"), {}, false, false, "msFormActualize_Click", &runVersions<&V::msFormActualize_Click>},
        {"mLoadTemplateData", "mFormular", QStringLiteral("Neues Formular aus &Vorlage öffnen"), QStringLiteral("F12"), true, true, "mLoadTemplateData_Click", &runWindow<&M::mLoadTemplateData_Click>, true},
        {"mSaveDataAsTemplate", "mFormular", QStringLiteral("&Formulardaten als Vorlage speichern"), {}, true, true, "mSaveDataAsTemplate_Click", &runVersions<&V::mSaveDataAsTemplate_Click>},
        {"mZwAb_TxBS", "mFormular", QStringLiteral("&Textbausteine"), QStringLiteral("F11"), true, true, "mZwAb_TxBS_Click", &runWindow<&M::mZwAb_TxBS_Click>},
        {"mShowKontingent", "mFormular", QStringLiteral("&Kontingent überprüfen (Online)"), {}, true, true, "mShowKontingent_Click", &runWindow<&M::mShowKontingent_Click>, true},
        {"mInsKontingent", "mFormular", QStringLiteral("Alle bezahlten Formulare in das Benutzerkontingen verschieben (Online)"), QStringLiteral("Shift+F3"), true, true, "mInsKontingent_Click", &runWindow<&M::mInsKontingent_Click>},
        {"mLoadFormsList", "mFormular", QStringLiteral("Einzelne &Formularvorlagen mit Server abgleichen (bedienergeführt, Online)"), QStringLiteral("F3"), true, true, "mLoadFormsList_Click", &runAccount<&A::mLoadFormsList_Click>},
        {"mLoadFormsListQuiet", "mFormular", QStringLiteral("Alle Formularvorlagen mit Server abgleichen (Online)"), QStringLiteral("Ctrl+F3"), true, true, "mLoadFormsListQuiet_Click", &runAccount<&A::mLoadFormsListQuiet_Click>},
        {"mVergroessern", "mFormular", QStringLiteral("&Vergrößeren"), QStringLiteral("F6"), false, true, "mVergroessern_Click", &runWindow<&M::mVergroessern_Click>, true},
        {"mVerkleinern", "mFormular", QStringLiteral("Ver&kleinern"), QStringLiteral("F5"), false, true, "mVerkleinern_Click", &runWindow<&M::mVerkleinern_Click>},
        {"mStandardansicht", "mFormular", QStringLiteral("&Standardansicht"), QStringLiteral("F7"), false, true, "mStandardansicht_Click", &runWindow<&M::mStandardansicht_Click>},
        {"mVollansicht", "mFormular", QStringLiteral("&Vollansicht"), {}, false, true, "mVollansicht_Click", &runWindow<&M::mVollansicht_Click>},

        {"mUserdata", "", QStringLiteral("&Benutzer"), {}, true, true, "mUserdata_Click", &runAccount<&A::mUserdata_Click>},
        {"msShowUserData", "mUserdata", QStringLiteral("Benutzer&daten anzeigen oder ändern"), {}, true, true, "msShowUserData_Click", &runAccount<&A::msShowUserData_Click>},
        {"msUserUsernamePasswordRequest", "mUserdata", QStringLiteral("Passwort und Benutzername vergessen"), {}, true, true, "msUserUsernamePasswordRequest_Click", &runAccount<&A::msUserUsernamePasswordRequest_Click>},
        {"msUserPasswordRequest", "mUserdata", QStringLiteral("Neues &Passwort anfordern (Username bekannt)"), {}, true, true, "msUserPasswordRequest_Click", &runWindow<&M::msUserPasswordRequest_Click>},
        {"msRegisterUser", "mUserdata", QStringLiteral("&Neuen Benutzer anmelden"), {}, true, false, "msRegisterUser_Click", &runAccount<&A::msRegisterUser_Click>},
        {"msStatistics", "mUserdata", QStringLiteral("&Umsatzübersicht (Käufe) abrufen"), {}, true, true, "msStatistics_Click", &runWindow<&M::msStatistics_Click>},
        {"mUserStatus", "mUserdata", QStringLiteral("&Status"), {}, true, true, "mUserStatus_Click", &runAccount<&A::mUserStatus_Click>},
        {"mUserliste", "mUserdata", QStringLiteral("Benutzerl&iste"), {}, true, true, "mUserliste_Click", &runAccount<&A::mUserliste_Click>},
        {"msLoginDataDelete", "mUserdata", QStringLiteral("&Login deaktivieren"), {}, false, true, "msLoginDataDelete_Click", &runWindow<&M::msLoginDataDelete_Click>, true},

        {"mVerlage", "", QStringLiteral("&Herausgeber"), {}, false, false, "mVerlage_Click", &runAccount<&A::mVerlage_Click>},
        {"msVerlage", "mVerlage", QStringLiteral(" "), {}, true, true, "msVerlage_Click", &runPublishers<&P::msVerlageFirst_Click>},
        {"mVerlageListe", "mVerlage", QStringLiteral("Übersicht aller Herausgeber (Online)"), {}, true, true, "mVerlageListe_Click", &runAccount<&A::mVerlageListe_Click>, true},

        {"mInfo", "", QStringLiteral("&Info"), {}, true, true, "mInfo_Click", &runAccount<&A::mInfo_Click>},
        {"mHandbuch", "mInfo", QStringLiteral("&Handbuch"), {}, true, true, "mHandbuch_Click", &runVersions<&V::mHandbuch_Click>},
        {"msFAQ", "mInfo", QStringLiteral("FAQ - Fragen && &Antworten (Online)"), {}, true, true, "msFAQ_Click", &runAccount<&A::msFAQ_Click>},
        {"mLatestFormNews", "mInfo", QStringLiteral("Neuigkeiten zu &Formularen (Online)"), QStringLiteral("Ctrl+F1"), true, false, "mLatestFormNews_Click", &runAccount<&A::mLatestFormNews_Click>},
        {"mFerrovantNews", "mInfo", QStringLiteral("&Neuigkeiten des Formularherausgebers (Online)"), {}, true, false, "mFerrovantNews_Click", &runAccount<&A::mFerrovantNews_Click>},
        {"mToFerrovant", "mInfo", QStringLiteral("Ferrovant &Homepage (Online)"), {}, true, true, "mToFerrovant_Click", &runAccount<&A::mToFerrovant_Click>},
        {"mFerrovantAktuell", "mInfo", QStringLiteral("Aktuelles von &Ferrovant (Online)"), {}, true, false, "mFerrovantAktuell_Click", &runAccount<&A::mFerrovantAktuell_Click>},
        {"mStoerungsmeldung", "mInfo", QStringLiteral("Störungsmeldung Ferrovant-S&ystem (Online)"), {}, true, true, "mStoerungsmeldung_Click", &runAccount<&A::mStoerungsmeldung_Click>},
        {"mServerStatus", "mInfo", QStringLiteral("&Serverstatus (Online)"), {}, true, false, "mServerStatus_Click", &runAccount<&A::mServerStatus_Click>},
        {"mInternetInfo", "mInfo", QStringLiteral("Internet &Verbindungs-Info"), {}, true, false, "mInternetInfo_Click", &runAccount<&A::mInternetInfo_Click>},
        {"mAcrobatInfo", "mInfo", QStringLiteral("PDF-Viewer Versions&information"), QStringLiteral("Shift+F1"), true, true, "mAcrobatInfo_Click", &runAccount<&A::mAcrobatInfo_Click>},
        {"mProgrammversion", "mInfo", QStringLiteral("&Programminformation und Versionsnummer"), {}, true, true, "mProgrammversion_Click", &runAccount<&A::mProgrammversion_Click>},
        {"msLizenz", "mInfo", QStringLiteral("&Lizenzbedingungen (Online)"), {}, true, true, "msLizenz_Click", &runAccount<&A::msLizenz_Click>},
        {"msSupport", "mInfo", QStringLiteral("Supportfunktionen"), {}, true, true, "msSupport_Click", &runWindow<&M::msSupport_Click>},
        {"msUpdate", "mInfo", QStringLiteral("&Update (Online)"), {}, true, false, "msUpdate_Click", &runUpdate<&U::lblUpdateInfo_Click>},
        {"mVerlagData", "mInfo", QString(), {}, true, false, "mVerlagData_Click", &runPublishers<&P::mVerlagData_Click>, true},
        {"mVerlagMessage", "mInfo", QStringLiteral("Nachricht an den Formular-Herausgeber"), {}, true, true, "mVerlagMessage_Click", &runPublishers<&P::mVerlagMessage_Click>},

        {"mKontakt", "", QStringLiteral("&Kontakt"), {}, true, true, "mKontakt_Click", &runPublishers<&P::mKontakt_Click>},
        {"mKontaktVerlag", "mKontakt", QString(), {}, true, false, "mKontaktVerlag_Click", &runPublishers<&P::mKontaktVerlag_Click>},
        {"mKontaktQMB", "mKontakt", QStringLiteral("Email an Ferrovant Support"), {}, true, true, "mKontaktQMB_Click", &runPublishers<&P::mKontaktQMB_Click>},

        {"mShop", "", QStringLiteral("&Shop (Online)"), {}, true, true, "mShop_Click", kNoHandler},
        {"mShopAcrobat", "mShop", QStringLiteral("Acrobat Vollversionen"), {}, true, true, "mShopAcrobat_Click", &runAccount<&A::mShopAcrobat_Click>},
        {"mShopBooks", "mShop", QStringLiteral("Bücher"), {}, true, true, "mShopBooks_Click", &runAccount<&A::mShopBooks_Click>},

        // Popups, hidden in the menu bar.
        {"m_SetLoginStatus", "popup", QString(), {}, true, false, "", kNoHandler},
        {"m_ChangeLoginStatusAbort", "m_SetLoginStatus", QStringLiteral("&Abbrechen"), {}, true, true, "", kNoHandler},
        {"m_ChangeLoginStatus", "m_SetLoginStatus", QString(), {}, true, true, "m_ChangeLoginStatus_Click", &runWindow<&M::m_ChangeLoginStatus_Click>},
        {"m_forms", "popup", QString(), {}, true, false, "", kNoHandler},
        {"m_fAnzeigen", "m_forms", QStringLiteral("Beschreibung anzeigen"), {}, true, true, "mBeschreibung_Click", &runWindow<&M::mBeschreibung_Click>},
    };
    // A reference to the static table, valid for the rest of the program.
    return table;
}

void mdfMain::buildMenus()
{
    // Menus by member name, filled as menu rows are met; each child row finds its parent here.
    QHash<QString, QMenu*> menus;
    const QList<MenuRow>& table = MenuTable();
    // The login state makes these entries and keeps their captions, states
    // and handlers itself; the table only places them.
    const QHash<QString, QAction*> adopted = {
        {QStringLiteral("msLoginDataDelete"), m_login->msLoginDataDelete()},
        {QStringLiteral("m_ChangeLoginStatusAbort"), m_login->m_ChangeLoginStatusAbort()},
        {QStringLiteral("m_ChangeLoginStatus"), m_login->m_ChangeLoginStatus()},
    };
    // The login state's popup: the table only gives it its title and its place among the menus.
    const QHash<QString, QMenu*> adoptedMenus = {{QStringLiteral("m_SetLoginStatus"), m_login->m_SetLoginStatus()}};
    // A row is a menu when another row names it as parent.
    QSet<QString> parents;
    // The empty parent of the top menus and "popup" also land here; no row has either as member,
    // so neither turns a row into a menu.
    for (const MenuRow& row : table)
        parents.insert(QString::fromLatin1(row.parent));
    for (const MenuRow& row : table) {
        const QString member = QString::fromLatin1(row.member);
        const QString parent = QString::fromLatin1(row.parent);
        QAction* action = nullptr;
        if (parents.contains(member)) {
            // An adopted menu keeps its owner; a menu without a parent goes into the menu bar, one
            // under "popup" is a free QMenu owned by the window and outside the menu bar.
            QMenu* menu = adoptedMenus.value(member);
            if (menu)
                menu->setTitle(row.caption);
            else if (parent.isEmpty())
                menu = menuBar()->addMenu(row.caption);
            else if (parent == QLatin1String("popup"))
                menu = new QMenu(this);
            else
                menu = menus.value(parent)->addMenu(row.caption);
            menu->setObjectName(member);
            menus.insert(member, menu);
            // A menu is represented by its own menu action, so setVisible and setEnabled on it act
            // on the whole menu: mVerlage's visible false in the table hides the entire
            // Herausgeber menu.
            action = menu->menuAction();
            if (row.handler) {
                const auto handler = row.handler;
                // A menu's handler runs on aboutToShow, every time just before the menu opens, not
                // on a click; mShop has no handler, so nothing runs when it opens.
                connect(menu, &QMenu::aboutToShow, this, [this, handler] { handler(*this); });
            }
        } else if (QAction* own = adopted.value(member)) {
            action = own;
            QMenu* menu = menus.value(parent);
            // The login state may already have put its action into that menu, so it is added only
            // when it is not there yet, which keeps it from appearing twice. No handler is
            // connected here: its owner binds it.
            if (!menu->actions().contains(own)) {
                if (row.separatorBefore)
                    menu->addSeparator();
                menu->addAction(own);
            }
        } else {
            QMenu* menu = menus.value(parent);
            if (row.separatorBefore)
                menu->addSeparator();
            // "&" in a caption marks the access letter, and "&&" shows a literal ampersand.
            action = menu->addAction(row.caption);
            // The shortcut text is parsed by QKeySequence, as in "Ctrl+O" or "Shift+F3"; rows
            // without one get no key.
            if (!row.shortcut.isEmpty())
                action->setShortcut(QKeySequence(row.shortcut));
            if (row.handler) {
                const auto handler = row.handler;
                // The window is the connection's context, so the connection ends with the window;
                // the lambda holds only the window and a function pointer.
                connect(action, &QAction::triggered, this, [this, handler] { handler(*this); });
            }
        }
        action->setObjectName(member);
        // Stored as the table writes it, an empty name included.
        action->setProperty("handlerName", QString::fromLatin1(row.handlerName));
        if (adopted.contains(member)) {
            // An adopted action counts as bound, and its enabled state is left to the login state.
            action->setProperty("bound", true);
        } else {
            // Bound means the row has a handler or is a menu. mFiles has neither, so it stays
            // disabled even though its row says enabled.
            action->setProperty("bound", row.handler != nullptr || parents.contains(member));
            // A command that has not landed stays off whatever the rules say.
            action->setEnabled(row.enabled && action->property("bound").toBool());
        }
        // Every row's visibility comes from the table, adopted entries and menus included.
        action->setVisible(row.visible);
        // A member name seen again keeps the action stored first.
        if (!m_actions.contains(member))
            m_actions.insert(member, action);
        // The placeholder becomes entry 0 of the publisher run that SetVerlagMenu extends and
        // trims.
        if (member == QLatin1String("msVerlage"))
            m_verlagActions.append(action);
    }
    // Captions keep the access letters given with them, also where two meet
    // in a menu: a letter a disabled entry shares still reaches the others.
    for (QMenu* menu : std::as_const(menus))
        platform::reachEnabledEntriesByKey(*menu);
    // Null when the table has no "m_forms" row.
    m_listPopup = menus.value(QStringLiteral("m_forms"));
    // Shortcuts work while the menu bar is closed.
    for (QAction* a : std::as_const(m_actions))
        addAction(a);
}

QAction* mdfMain::menuAction(const QString& member) const
{
    // Null for a member name no table row had.
    return m_actions.value(member);
}

void mdfMain::SetVerlagMenu(const QList<VerlagMenuEntry>& entries)
{
    // The entries are stored even when there is no placeholder to show them, that is when
    // buildMenus has not run.
    m_verlagEntries = entries;
    QAction* first = m_verlagActions.value(0);
    if (!first)
        return;
    QMenu* menu = qobject_cast<QMenu*>(m_actions.value(QStringLiteral("mVerlage"))->menu());
    // Every entry except the placeholder is taken out of the menu; deletion waits for the event
    // loop. With an empty list the placeholder keeps its previous caption, state and connection.
    while (m_verlagActions.size() > 1) {
        QAction* a = m_verlagActions.takeLast();
        menu->removeAction(a);
        a->deleteLater();
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Entry 0 reuses the placeholder, so its place in the menu, above the separator of
        // "mVerlageListe", is kept.
        QAction* a = first;
        if (i > 0) {
            a = new QAction(menu);
            a->setObjectName(QStringLiteral("msVerlage"));
            // Unbound until its caption and handler are set below.
            a->setProperty("bound", false);
            // The entries stay together above the separator.
            const QList<QAction*> all = menu->actions();
            // Inserted before the action that follows the last entry, so the run stays in order;
            // when the last entry is the menu's final action, value() returns null and
            // insertAction appends. With three entries in [placeholder, separator, list] the menu
            // becomes [placeholder, new1, new2, separator, list].
            menu->insertAction(all.value(all.indexOf(m_verlagActions.last()) + 1), a);
            m_verlagActions.append(a);
        }
        a->setText(entries.at(i).caption);
        a->setData(entries.at(i).tag);
        a->setVisible(entries.at(i).visible);
        a->setEnabled(entries.at(i).enabled);
        a->setProperty("bound", true);
        // Drops every connection this window has on the action, the table's msVerlageFirst_Click
        // link on the placeholder included, so a reused action runs only the handler connected
        // next.
        disconnect(a, &QAction::triggered, this, nullptr);
        const qint32 index = qint32(i);
        // The entry's position is copied into the lambda, so a click reports that entry's index to
        // the publishers controller.
        connect(a, &QAction::triggered, this, [this, index] { m_publishers->msVerlage_Click(index); });
    }
}

void mdfMain::mVerlage(bool visible, bool enabled)
{
    // Acts on the Herausgeber menu's own action, so both values apply to the whole menu.
    QAction* a = m_actions.value(QStringLiteral("mVerlage"));
    a->setVisible(visible);
    a->setEnabled(enabled);
}

void mdfMain::RefreshPublisherNames()
{
    // Names only: the issuer set up, the forms listed and what the menus
    // point at stay; each name is read from the table as it is now.
    const QAction* aboutEntry = m_actions.value(QStringLiteral("mVerlagData"));
    // Read before the rebuild so the entry is set back afterwards with its tag and visibility, and
    // only its caption can change.
    const QString aboutText = aboutEntry->text();
    const QString aboutTag = aboutEntry->data().toString();
    const bool aboutVisible = aboutEntry->isVisible();
    try {
        // A rebuild that fails is logged, and the renaming below goes on with the names that can
        // be read.
        modMain::BuildHerausgeberMenu();
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    // A tag that is not a whole number after trimming gives no name, e.g. " 12 " reads as 12 and
    // "abc" as nothing.
    const auto named = [](const QString& tag) {
        bool ok = false;
        const qint32 id = tag.trimmed().toInt(&ok);
        return ok ? modFileOperations::GetVerlagName(id) : QString();
    };
    const QString about = QStringLiteral("Über ");
    const QString aboutName = named(aboutTag);
    // A menu caption shows "&" only doubled.
    const QString aboutCaption = about + QString(aboutName).replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The caption is renamed only when it still reads "Über ..." and a name was found; a name
    // "A&B" becomes the caption "Über A&&B", shown as "Über A&B". In any other case the previous
    // text is kept.
    mVerlagData(aboutText.startsWith(about) && !aboutName.isEmpty() ? aboutCaption : aboutText, aboutTag, aboutVisible);
    QAction* contact = m_actions.value(QStringLiteral("mKontaktVerlag"));
    const QString mailTo = QStringLiteral("Email an ");
    const QString issuerName = named(IssuerVerlagId);
    // Only a caption that still reads "Email an ..." is renamed; an empty name leaves it as it is.
    if (contact->text().startsWith(mailTo) && !issuerName.isEmpty())
        contact->setText(mailTo + issuerName);

    // The publisher label is filled only for a form; a plain PDF or the manual leaves it.
    if (m_shown.isForm())
        label(QStringLiteral("lblVerlag"))->setText(modFileOperations::GetVerlagName(m_shown.header.PublisherId));
    if (m_shown.kind != ShownDocument::Kind::Nothing) {
        // With a document shown, the title is built anew from that document instead of renamed.
        RefreshWindowTitle();
        return;
    }
    // The issuer's caption keeps its form: the start's "<name> - <program>"
    // or the publishers menu's "<program> - <name>".
    qint32 issuer = 0;
    try {
        // Read with 1 as the default and sign dropped; a read that fails leaves 0, and text that
        // is not a number also gives 0.
        issuer = std::abs(modFileOperationsPart2::configItem(ConfigItem::IssuerNumber, 1).toString().trimmed().toInt());
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    const QString name = modFileOperations::GetVerlagName(issuer);
    if (name.isEmpty())
        return;
    const QString programFirst = Prefix() + ProgramName + QStringLiteral(" - ");
    const QString nameFirstEnd = QStringLiteral(" - ") + ProgramName;
    const QString caption = windowTitle();
    // "Präfix Programm - Alt" becomes "Präfix Programm - Neu", and "Alt - Programm" becomes "Neu -
    // Programm". The program-first form is tested first, and any other title stays as it is.
    if (caption.startsWith(programFirst))
        setWindowTitle(programFirst + name);
    else if (caption.endsWith(nameFirstEnd))
        setWindowTitle(name + nameFirstEnd);
}

void mdfMain::mVerlagData(const QString& caption, const QString& tag, bool visible)
{
    // The entry may be hidden while its caption and tag still change, since all three are set
    // every time.
    QAction* a = m_actions.value(QStringLiteral("mVerlagData"));
    a->setText(caption);
    a->setData(tag);
    a->setVisible(visible);
}

// --- settings and support windows ---------------------------------------------

void mdfMain::msSetup_Click()
{
    // Compared as written: folder names differ by case on this system.
    const QString ownForms = modFileOperationsPart2::configText(ConfigItem::OwnFormsFolder).trimmed();
    frmSetup::Show(this);
    // The folder is read again after frmSetup::Show returns, and the tree is laid out again only
    // when the trimmed text differs.
    if (modFileOperationsPart2::configText(ConfigItem::OwnFormsFolder).trimmed() != ownForms)
        pTree_Resize();
}

void mdfMain::msSupport_Click()
{
    frmSupport::Show(this);
}
