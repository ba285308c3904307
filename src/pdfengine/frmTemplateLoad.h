#pragma once

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QMBPdf;

/// The load-template window: the templates of the current issuer's local
/// forms, grouped by form; shows a template's header, deletes templates and
/// loads one into the main window, adapting it to the current form version
/// when it was saved for another one. The opener asks TemplatesFound, shows
/// the window only then, and deletes it afterwards.
class frmTemplateLoad : public QDialog {
    Q_OBJECT
public:
    explicit frmTemplateLoad(QWidget* parent = nullptr);
    ~frmTemplateLoad() override;

    /// Whether templates were found when the window was made.
    bool TemplatesFound() const { return m_found; }

    QLabel* lblHeader0;
    QLabel* lblHeader;
    QComboBox* cmbFormType;
    QListWidget* lstTemplates;
    QLineEdit* txBezeichnung;
    QLineEdit* txBeschreibung;
    QLineEdit* txHinweis;
    QLineEdit* txMadeBy;
    QLabel* lblDate;
    QLabel* lblVersionsHinweis;
    QLabel* lblFormInfo;
    QPushButton* cmdLoad;
    QPushButton* cmdKill;
    QPushButton* cmdAbort;
    QPushButton* cmdHelpTemplates;

    /// The buttons' work, callable from tests.
    void LoadClicked();
    void KillClicked();

private:
    struct Entry {
        qint32 formId = 0;
        qint32 version = 0;
        QString path;
        QString changeNotes;
    };

    void findTemplates();
    void formChosen();
    void templateChosen();
    void clearDetails();
    bool canModify() const;
    /// Rewrites the template for the local form version now open; false when
    /// the template's data could not be read (nothing is rewritten then).
    bool adapt(qint32 localVersion, qint32 publisher);
    void help();

    QMBPdf* engine() const;

    QList<Entry> m_entries;
    bool m_found = false;
    // The chosen template; the process-wide form id changes only when a
    // form is opened.
    QString m_selectedPath;
    qint32 m_selectedFormId = 0;
    qint32 m_selectedVersion = 0;
};
