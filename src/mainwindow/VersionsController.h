#pragma once

#include "datastore/FormFileRecords.h"

#include <QObject>
#include <QString>

class QLabel;
class QMBPdf;
class QPushButton;
class QWidget;

/// The versions of the shown form and what works on them: the marker of an
/// older version and its questions, the viewer-version warning, moving the
/// form's data into the current version, saving them as a template, the
/// form's information page and the manual. The window owns it; the menu
/// table and the window's buttons bind its commands, the window's loading
/// reports each opened form here, and the window's current-form role
/// forwards the viewer-version check.
class VersionsController final : public QObject {
public:
    /// What the controller asks of the window it works for.
    class Window {
    public:
        /// The window itself: the parent of the controller's dialogs, its title names the shown form.
        virtual QWidget* widget() = 0;
        /// The window's form engine.
        virtual QMBPdf* PDFqmb() = 0;
        virtual FormFileHeader CurrentFormHeader() const = 0;
        /// A label of the information panel by its designed name.
        virtual QLabel* label(const QString& name) const = 0;
        /// Loads the file at `path` invisibly, the path taken as the file's
        /// own (never read as a command line); true when it opened.
        virtual bool LoadFileInvisibly(const QString& path) = 0;
        /// Shows the engine's panel again after an invisible load.
        virtual void ShowViewerPanel() = 0;
        /// Shows or hides the mark and button of a document the viewer keeps locked.
        virtual void ShowLockMark(bool shown) = 0;
        /// Shows `file` as the program's manual: a free document outside the
        /// forms list; true when the engine opened it.
        virtual bool ShowManual(const QString& file) = 0;
        virtual void RefreshFormMenu() = 0;

    protected:
        ~Window() = default;
    };

    /// `marker` is the window's button of an older version; the controller shows and words it.
    VersionsController(QObject* parent, Window& window, QPushButton* marker);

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

    Window& m_window;
    QPushButton* m_marker;
    qint32 m_actualFormVersion = 0;
    bool m_formIsCurrent = true;
    /// Set once the viewer-version warning was shown for the present load:
    /// the load's own check and its caller's would show it twice.
    bool m_versionWarned = false;
};
