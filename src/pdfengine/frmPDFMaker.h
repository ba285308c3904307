#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QMBPdf;
class QPushButton;

/// The window "Als PDF speichern": turns the main window's open, filled form
/// into a flattened PDF file and then hands the form back editable, as it was
/// (its file name, form header and unsaved changes). The flattened document
/// is never what the user keeps working on: an own copy is saved first to a
/// temp file of the run and reopened after the PDF is written.
///
/// The window books nothing itself. Its caller shows it modally, then reads
/// `Aborted`; false means one PDF file was completely written, and a paid
/// output logged (event 91), so the caller books one copy. Every other end
/// leaves `Aborted` true. A file choice the user cancels leaves the window
/// open; every other end of an export hides it. While it writes, neither
/// Escape nor the close box ends it: the export finishes first.
class frmPDFMaker : public QDialog {
    Q_OBJECT

public:
    explicit frmPDFMaker(QWidget* parent = nullptr);
    ~frmPDFMaker() override;

    /// True from load until a PDF file has been written.
    bool Aborted() const { return m_aborted; }

    /// The save button ("Kostenplfichtiges Original" for a paid output): the
    /// export on the main window's engine.
    void cmdSavePDF_Click();
    /// "Abbrechen": hides the window, nothing written.
    void cmdAbort_Click();

    /// Shows the window modally (show-modal seam) until it hides itself.
    void ShowModal();

    /// Asked with the chosen file just before the PDF is written; false
    /// refuses the output (nothing is written, the window says nothing more:
    /// the check told the user why). The caller records the paid output there.
    class OutputCheck {
    public:
        virtual ~OutputCheck() = default;
        virtual bool mayWrite(const QString& pdfFile) = 0;
    };
    /// The caller keeps `check` alive while the window shows; null: none.
    void setBeforeOutput(OutputCheck* check) { m_beforeOutput = check; }

    /// Whether the output uses a paid copy (the default). The log holds paid
    /// outputs only: a free form's PDF leaves it untouched, and the window's
    /// texts then say that nothing is deducted.
    void setPaid(bool paid);

    /// Whether a chosen name ends in the own form-file extension, which a PDF
    /// must not take.
    static bool IsOwnFormName(const QString& fileName);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SetStatus(const QString& text);
    void EnableButtons(bool enabled);
    /// Saves, flattens, writes the PDF and reopens the copy; true when the
    /// PDF file was written.
    bool Export(QMBPdf& engine, const QString& pdfFile);
    /// Saves the working copy that could not be reopened where it outlives the
    /// run (the documents folder, else the data folder, else home) and tells
    /// the user its path; the saved path, or empty when none took it.
    static QString KeepCopy(const QString& copyFile, const QString& userFile);

    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_info = nullptr;
    QLabel* m_image = nullptr;
    QPushButton* m_savePdf = nullptr;
    QPushButton* m_abort = nullptr;
    bool m_aborted = true;
    bool m_refused = false;
    bool m_paid = true;
    bool m_writing = false;
    OutputCheck* m_beforeOutput = nullptr;
};
