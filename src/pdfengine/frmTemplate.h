#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

/// The save-template window: the user names a template of the open form and
/// gives a description, a note and an author; Save writes these into a
/// template header file, and the caller then writes the template under the
/// chosen name. Save and cancel only hide the window so that the caller can
/// read the result.
class frmTemplate : public QDialog {
    Q_OBJECT
public:
    /// Loads the window: the names of the templates of the open form
    /// (`currentFormId`) in the template folder fill the name list.
    explicit frmTemplate(qint32 currentFormId, qint32 currentVersion, QWidget* parent = nullptr);
    ~frmTemplate() override;

    void SetHeaderText(const QString& Text);
    void SetID_Form(qint32 Id);
    void SetVersionNumber(qint32 Version);
    /// 1 after Save, 0 otherwise.
    qint16 GetResult() const { return m_result; }
    /// The header file Save wrote (meaningful when the result is 1).
    QString GetHeaderFileName() const { return m_headerFileName; }

    QLabel* lblHeader0;
    QLabel* lblHeader;
    QComboBox* cmbBezeichnung;
    QLineEdit* txBeschreibung;
    QLineEdit* txHinweis;
    QLineEdit* txMadeBy;
    QLabel* lblVersionInfo;
    QPushButton* cmdSave;
    QPushButton* cmdAbort;
    QPushButton* cmdHelpTemplates;

private:
    void fillNames();
    void nameEdited(const QString& text);
    void entrySelected();
    void save();
    void help();

    qint32 m_currentFormId;
    qint32 m_currentVersion;
    qint32 m_idForm = 0;
    qint32 m_version = 0;
    qint16 m_result = 0;
    QString m_headerFileName;
    bool m_selecting = false;
};
