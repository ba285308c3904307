#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabBar;

/// The settings dialog "Einstellungen": six pages (text blocks, templates,
/// time-outs, support information, form updates, own PDF forms) over the
/// registry values of the product key, the configuration items of
/// `SystemData` and the INI file's viewer key. It reads them when it is made
/// and writes them only when the user presses "Speichern"; any other way of
/// closing writes nothing. The main window makes it and shows it modally.
class frmSetup : public QDialog {
    Q_OBJECT
public:
    explicit frmSetup(QWidget* parent = nullptr);
    ~frmSetup() override;

    /// Makes the dialog, shows it modally (through the modal seam) and destroys it.
    static void Show(QWidget* parent);

    /// The check on leaving a time-out box (0 login validity, 1 web time-out):
    /// an empty box takes the configured value; a number out of range shows
    /// "Fehler" and returns false.
    bool txSetup_Validate(int index);
    /// Selecting an option of the automatic updates (0 on, 1 off) with its rule.
    void optAutoFormUpdate_Click(int index);

    QLabel* lblHeader = nullptr;
    QLabel* lblHeader0 = nullptr;
    QTabBar* TabStrip1 = nullptr;
    QStackedWidget* Pages = nullptr;
    /// The pages by member number: 0-5 behind the tabs, 8, 50 and 60 hidden.
    QMap<int, QGroupBox*> FrameSetup;
    QCheckBox* chkHandbuch = nullptr;
    QPushButton* cmdAbort = nullptr;
    QPushButton* cmdSave = nullptr;

    // text blocks, templates, own PDF forms
    QLabel* lblTXPath = nullptr;
    QLineEdit* txBSFolder = nullptr;
    QPushButton* cmdTxPath = nullptr;
    QPushButton* cmdBSStandard = nullptr;
    QLabel* lblTXTemplates = nullptr;
    QLineEdit* txTemplateFolder = nullptr;
    QPushButton* cmdTemplates = nullptr;
    QPushButton* cmdTemplateStandard = nullptr;
    QLabel* lbl_PdfFormulare = nullptr;
    QPushButton* cmdOwnFormsPath = nullptr;
    QPushButton* cmdPdfForms = nullptr;

    // time-outs (2 lies on a hidden page)
    std::array<QLineEdit*, 3> txSetup{};
    std::array<QLabel*, 2> lblSetup{};
    QPushButton* cmdTimeout = nullptr;

    // support information
    std::array<QCheckBox*, 7> chkErlaubnis{};
    std::array<QLabel*, 7> lblInfoWert{};

    // form updates
    std::array<QRadioButton*, 2> optAutoFormUpdate{};
    std::array<QCheckBox*, 2> chkAutoFormUpdate{};
    std::array<QRadioButton*, 2> OptFormUpdateStart{};
    QCheckBox* chkSilentFormUpdate = nullptr;
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QLabel* lbltx1 = nullptr;
    QLabel* lblDays = nullptr;
    QSpinBox* UDDays = nullptr;
    QLabel* lbltx2 = nullptr;
    QLabel* lblDatum = nullptr;
    QCheckBox* chkKontingent = nullptr;
    QPushButton* cmdStandard = nullptr;

    // hidden pages
    QLineEdit* txReader = nullptr;
    std::array<QRadioButton*, 2> optReaderManuell{};
    std::array<QRadioButton*, 3> optColor{};

private:
    void buildWindow();
    QGroupBox* buildTextBlocksPage();
    QGroupBox* buildTemplatesPage();
    QGroupBox* buildTimeoutsPage();
    QGroupBox* buildSupportPage();
    QGroupBox* buildUpdatesPage();
    QGroupBox* buildOwnFormsPage();
    void buildHiddenPages();

    void Form_Load();
    void LoadSupportPage();
    void LoadUpdatesPage();
    void cmdSave_Click();
    void SaveTimeouts();
    void SaveUpdates();

    void cmdTxPath_Click();
    void cmdTemplates_Click();
    void cmdOwnFormsPath_Click();
    void cmdBSStandard_Click();
    void cmdTemplateStandard_Click();
    void cmdPdfForms_Click();
    void cmdStandard_Click();
    void chkAutoFormUpdate_Click();
    void SetDays(int days);

    QString m_textBlocksFileAtOpening;
    QString m_textBlocksFolder;
    QString m_templateFolder;
    QString m_ownFormsFolder;
};
