/*
 * A thin handle over the process-wide ViewerSession singleton. Every method reads or writes the
 * session's fields, such as the running state, lock holder, preferences, removed menu items and
 * identity, so any two ViewerApp objects see the same state. Constructing one starts the session.
 * Exit, stopViewer and resetForTesting close all documents before stopping it.
 */
#include "viewer/ViewerApp.h"

#include "viewer/FieldValue.h"
#include "viewer/ViewerSession.h"

#include <QCoreApplication>

namespace viewer {

namespace {

const QStringList& menuItems()
{
    // The only names MenuItemRemove accepts, kept in lower case to match its lowercased key.
    static const QStringList items = {QStringLiteral("print"), QStringLiteral("zoomin"), QStringLiteral("zoomout"),
                                      QStringLiteral("fitpage"), QStringLiteral("fitwidth")};
    return items;
}

} // namespace

ViewerApp::ViewerApp()
{
    ViewerSession::instance().start();
}

int ViewerApp::Exit()
{
    ViewerSession& s = ViewerSession::instance();
    s.closeAll();
    s.stop();
    return -1;
}

int ViewerApp::CloseAllDocs()
{
    ViewerSession::instance().closeAll();
    return -1;
}

int ViewerApp::MenuItemRemove(const QString& name)
{
    const QString key = name.toLower();
    ViewerSession& s = ViewerSession::instance();
    // Returns 0 both for an unknown name and for one already removed, so a second remove of
    // "ZoomIn" yields 0.
    if (!menuItems().contains(key) || s.removedMenuItems.contains(key))
        return 0;
    s.removedMenuItems.insert(key);
    return -1;
}

int ViewerApp::ToolButtonRemove(const QString&)
{
    return 0;
}

QString ViewerApp::GetLanguage() const
{
    return ViewerSession::instance().identity.language;
}

int ViewerApp::Lock(const QString& lockedBy)
{
    ViewerSession& s = ViewerSession::instance();
    // The lock is taken only when free, and the comparison then decides the result. After
    // Lock("A"), Lock("a") gives -1 and Lock("B") gives 0, leaving "A" as the holder.
    if (s.lockedBy.isEmpty())
        s.lockedBy = lockedBy;
    return s.lockedBy.compare(lockedBy, Qt::CaseInsensitive) == 0 ? -1 : 0;
}

int ViewerApp::UnlockEx(const QString& lockedBy)
{
    ViewerSession& s = ViewerSession::instance();
    // An empty holder fails even for an empty name, so UnlockEx with nothing locked always gives
    // 0.
    if (s.lockedBy.isEmpty() || s.lockedBy.compare(lockedBy, Qt::CaseInsensitive) != 0)
        return 0;
    s.lockedBy.clear();
    return -1;
}

int ViewerApp::SetPreferenceEx(int preference, int value)
{
    ViewerSession::instance().preferences.insert(preference, value);
    return -1;
}

int ViewerApp::GetPreferenceEx(int preference) const
{
    // Unset keys read as 0, so a stored 0 and a missing one look the same.
    return ViewerSession::instance().preferences.value(preference, 0);
}

QString ViewerApp::ownName()
{
    return QStringLiteral("PDF-Viewer des Programms");
}

ViewerIdentity ViewerApp::identity()
{
    return ViewerSession::instance().identity;
}

void ViewerApp::setIdentity(const ViewerIdentity& identity)
{
    ViewerSession::instance().identity = identity;
}

bool ViewerApp::isRunning()
{
    return ViewerSession::instance().running;
}

ViewerProcessInfo ViewerApp::processInfo()
{
    const ViewerSession& s = ViewerSession::instance();
    // A stopped viewer reports a default-constructed info with every field empty.
    if (!s.running)
        return {};
    ViewerProcessInfo info;
    info.fileName = s.identity.reader ? QStringLiteral("acrord32.exe") : QStringLiteral("acrobat.exe");
    info.fileType = QStringLiteral("Anwendung");
    info.version = s.identity.version;
    info.path = QCoreApplication::applicationFilePath();
    return info;
}

void ViewerApp::stopViewer()
{
    ViewerSession& s = ViewerSession::instance();
    s.closeAll();
    s.stop();
}

QString ViewerApp::lockedBy()
{
    return ViewerSession::instance().lockedBy;
}

QStringList ViewerApp::removedMenuItems()
{
    QStringList items(ViewerSession::instance().removedMenuItems.cbegin(),
                      ViewerSession::instance().removedMenuItems.cend());
    // Sorted because the set's iteration order is not defined.
    items.sort();
    return items;
}

void ViewerApp::resetForTesting()
{
    ViewerSession& s = ViewerSession::instance();
    s.closeAll();
    s.stop();
    s.lockedBy.clear();
    s.preferences.clear();
    s.removedMenuItems.clear();
    s.identity = ViewerIdentity();
}

} // namespace viewer
