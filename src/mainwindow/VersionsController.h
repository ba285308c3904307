#pragma once

#include <QObject>
#include <QString>

class mdfMain;

/// The versions of the shown form and what works on them: the marker of an
/// older version and its questions, the viewer-version warning, moving the
/// form's data into the current version, saving them as a template, the
/// form's information page and the manual. The window owns it; the menu
/// table and the window's buttons bind its commands, the window's loading
/// reports each opened form here, and the window's current-form role
/// forwards the viewer-version check.
class VersionsController final : public QObject {
public:
    explicit VersionsController(mdfMain& window);

    /// The version of the loaded form (0 after opening a document until its
    /// header is read); the setter also writes the current header's version.
    qint32 GetActualFormVersion() const { return m_actualFormVersion; }
    void SetActualFOrmVersion(qint32 Version);
    /// False while a newer version of the shown own form file is in the forms stock.
    bool FormIsCurrent() const { return m_formIsCurrent; }

    /// The loaded form's version as its header says (0 after opening a
    /// document until its header is read); the engine's header stays.
    void NoteFormVersion(qint32 Version) { m_actualFormVersion = Version; }
    /// A new load: the viewer-version warning may come again.
    void AllowVersionWarning() { m_versionWarned = false; }
    /// No form is shown: no marker, nothing older.
    void NoFormShown();
    /// `ask` false: an invisible load marks the version but asks nothing;
    /// its caller decides what the user sees.
    void CheckOlderFormVersion(bool ask = true);
    void ShowOlderVersionMarker(bool older);
    /// Warns once per load when the form was made for a newer viewer.
    void CheckActualVersion_2();

    void cmdVAktuell_Click();
    void msFormActualize_Click();
    void mSaveDataAsTemplate_Click();
    void mFormularInfo_Click();
    void mHandbuch_Click();

private:
    /// Loads the stock file of the form with exactly `formId` invisibly; true
    /// when that form is the engine's document afterwards.
    bool LoadCurrentVersion(const QString& path, qint32 formId);
    void OpenManual();

    mdfMain& m_window;
    qint32 m_actualFormVersion = 0;
    bool m_formIsCurrent = true;
    /// Set once the viewer-version warning was shown for the present load:
    /// the load's own check and its caller's would show it twice.
    bool m_versionWarned = false;
};
