#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace viewer {

/// Which viewer this stand-in presents itself as. Process-wide; the program
/// sets it from its settings before it creates viewer objects.
struct ViewerIdentity {
    /// Reader mode: documents offer no JavaScript bridge and cannot be saved
    /// or flattened; scripts of the forms still run.
    bool reader = false;
    /// The version text of the viewer program; its leading number is the
    /// viewer version (7 and above for the full feature set).
    QString version = QStringLiteral("11.0.0");
    /// Three-letter language code `GetLanguage` gives.
    QString language = QStringLiteral("DEU");
};

/// What the running viewer program is, as a caller that looks for the
/// viewer's process would find it. All empty while the viewer is not running.
struct ViewerProcessInfo {
    /// "acrobat.exe" for the full viewer, "acrord32.exe" in reader mode.
    QString fileName;
    QString fileType;
    QString version;
    QString path;
};

/// The viewer application. Every instance is a handle to the one viewer of the
/// process, which runs in-process: it starts with the first application or
/// document-view object and ends with `Exit` or `stopViewer`, which close its
/// documents (never any other process).
///
/// Truth values are -1 (true) and 0 (false).
class ViewerApp {
public:
    ViewerApp();

    /// Closes every open document and ends the viewer. -1.
    int Exit();
    /// Closes every open document without saving. -1.
    int CloseAllDocs();
    /// Removes a command of the viewer's context menu by name ("print",
    /// "ZoomIn", "ZoomOut", "FitPage", "FitWidth"; case-insensitive). -1 when
    /// it was there.
    int MenuItemRemove(const QString& name);
    /// The viewer has no tool bar: 0.
    int ToolButtonRemove(const QString& name);
    /// The viewer's language code ("DEU").
    QString GetLanguage() const;
    /// Locks the viewer for a client name: -1 when it was free or already held
    /// by that name (compared without regard to case), 0 when another holds it.
    int Lock(const QString& lockedBy);
    /// Releases the lock held by that name: -1, or 0 when that name holds none.
    int UnlockEx(const QString& lockedBy);
    /// Stores a preference value. -1.
    int SetPreferenceEx(int preference, int value);
    /// A stored preference value, 0 when never set.
    int GetPreferenceEx(int preference) const;

    /// The viewer's name in the user's words ("PDF-Viewer des Programms"):
    /// the product names its identity gives forms' scripts and the server are
    /// never shown as if another program were installed.
    static QString ownName();

    // Process-wide state.
    static ViewerIdentity identity();
    static void setIdentity(const ViewerIdentity& identity);
    /// Whether the viewer runs (see the class comment).
    static bool isRunning();
    /// The running viewer "program"; empty fields when not running.
    static ViewerProcessInfo processInfo();
    /// Ends the viewer as if its program was stopped: closes all documents
    /// without saving. Touches no other process.
    static void stopViewer();
    /// The name holding the lock, empty when none.
    static QString lockedBy();
    /// Context-menu commands removed so far (lower case).
    static QStringList removedMenuItems();
    /// Returns the viewer to its first state: not running, no documents, no
    /// lock, no preferences, all menu items, the default identity.
    static void resetForTesting();
};

} // namespace viewer
