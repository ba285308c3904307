#pragma once

#include "pdfengine/frmPrintModel.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class frmPrinting;

/// The result of the last print dialog: -2 after cancel or closing, else the
/// progress window's result. The PDF export logs it.
extern qint32 LastPrintResult;

/// The print dialog "Drucken": page range, paid prints, printouts per paid
/// print and printer, with a preview of the page that prints first. Its
/// print button runs the progress window frmPrinting on the main window's
/// engine; the log line is written by whoever books the print.
/// QMBPdf::docPrintDialog creates it, calls
/// PrintRange and ShowModal, then reads Errors, DocPrintCountInfo and
/// DocPrintOriginalsInfo. The logic lives in frmPrintModel.
class frmPrint : public QDialog {
    Q_OBJECT

public:
    /// Loads the dialog for the main window's open document.
    explicit frmPrint(QWidget* parent = nullptr);
    ~frmPrint() override;

    /// -2 after cancel or closing, else the progress window's result.
    qint32 Errors() const { return m_model.LastPrintResult(); }
    /// The printer choice of the print window and the main window's
    /// "Drucker auswählen": the dialog opens on the printer chosen for
    /// printing, which becomes SelectedPrinter; a cancel changes nothing and
    /// is no error. Only the program's printer switches, and it is the start
    /// printer again afterwards.
    static void ChooseProgramPrinter(QWidget* owner);
    /// Printouts made.
    qint32 DocPrintCountInfo() const { return m_model.DocPrintCountInfo(); }
    /// Paid prints used.
    qint32 DocPrintOriginalsInfo() const { return m_model.DocPrintOriginalsInfo(); }
    qint32 ButtonPressed() const { return m_model.ButtonPressed(); }

    /// Fills the dialog before it is shown. The caption, the help context ids
    /// and the what's-this options have no effect here.
    void PrintRange(qint32 lVon, qint32 lbis, qint32 AmoutOriginals, qint32 MaxCopies, qint32 lCopiesSelected,
                    const QString& sInfoText, const QString& sFormCaption, qint32 lFormHelpContextID,
                    bool bFormWhatsThisButton, const QString& sPrintButtonCaption, bool bPrintButtonEnabled,
                    qint32 lPrintButtonHelpContextID, qint32 lPrintButtonWhatThisHelp, bool bCancelButtonEnabled,
                    qint32 lCancelButtonHelpContextID, qint32 lCancelButtonWhatThisHelp, bool bHelpButtonEnabled,
                    bool bHelpButtonVisible, qint32 lHelpButtonHelpContextID, qint32 lHelpButtonWhatThisHelp);
    void Bereichsart(qint32 art);
    void Copies(qint32 cop);
    void Prints(qint32 cop);

    /// Shows the dialog modally (show-modal seam) until it is printed,
    /// cancelled or closed; after the help page it comes back.
    void ShowModal();

    /// The progress window of the last print; null before one.
    frmPrinting* printingWindow() const { return m_printing.get(); }
    const frmPrintModel& model() const { return m_model; }

    /// The zoom of the last preview; 0 before one.
    qint32 PreviewZoom() const { return m_previewZoom; }

public Q_SLOTS:
    /// Escape: as closing the window.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildWidgets();
    void sync();
    void placeRulers(const QSize& page);
    void fitNote();
    void ShowPreview(qint32 page);
    void cmdPrinter_Click();
    void cmdPrint_Click();
    void cmdAbort_Click();
    void closeFromMenu();
    void askHelp();
    void cutOffPreview();
    /// Moves each box's contents below its title and inside its frame.
    void keepInsideFrames();
    static QRect roomInside(QGroupBox* box);

    frmPrintModel m_model;
    std::unique_ptr<frmPrinting> m_printing;
    qint32 m_previewZoom = 0;
    bool m_noPrinter = false;
    int m_noteExtra = 0;
    qint32 m_shownPreviewSerial = -1;
    bool m_helpAsked = false;
    bool m_syncing = false;

    QGroupBox* Frame2 = nullptr;
    QLabel* lblInfo = nullptr;
    QPushButton* cmdPrinter = nullptr;
    QLabel* lblPrinter = nullptr;
    QGroupBox* Frame0 = nullptr;
    QRadioButton* optBereich0 = nullptr;
    QRadioButton* optBereich1 = nullptr;
    QLabel* Label1_0 = nullptr;
    QLineEdit* txVon = nullptr;
    QLabel* Label1_1 = nullptr;
    QLineEdit* txBis = nullptr;
    QCheckBox* chkReverse = nullptr;
    QLabel* lblVonBisHinweis = nullptr;
    QGroupBox* frameAnzahl = nullptr;
    QLabel* Label1_3 = nullptr;
    QComboBox* cmbPrints = nullptr;
    QLabel* Label1_2 = nullptr;
    QComboBox* cmbCopies = nullptr;
    QLabel* lblErlaeuterung = nullptr;
    QGroupBox* Fram1 = nullptr;
    QLabel* pPreview = nullptr;
    QLabel* LabelX = nullptr;
    QLabel* LabelY = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lblHinweis = nullptr;
    QFrame* LineX0 = nullptr;
    QFrame* LineX1 = nullptr;
    QFrame* LineX2 = nullptr;
    QFrame* lineY0 = nullptr;
    QFrame* LineY1 = nullptr;
    QFrame* LineY2 = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdAbort = nullptr;
    QPushButton* cmdHelp = nullptr;
};
