#pragma once

#include <QWidget>

#include <memory>

class QMBPdf;

/// The manual window "Handbuch": a PDF manual in a viewer of its own. Its
/// engine is a second instance beside the main window's, so opening, showing
/// and closing the manual leaves the main window's document, form header and
/// printing as they were. The window handles none of its engine's events.
class frmHandbuch : public QWidget {
    Q_OBJECT
public:
    /// Makes the window's engine on its viewer container `pPDF`.
    explicit frmHandbuch(QWidget* parent = nullptr);
    /// Closes the manual unsaved, as closing the window does.
    ~frmHandbuch() override;

    /// Opens `hbFile` in the window's engine (view mode 5, page width); false
    /// when it did not open.
    bool SetFile(QString hbFile);

    /// The window's own engine and its container.
    QMBPdf* PDFqmb() const { return m_pdf.get(); }
    QWidget* pPDF() const { return m_container; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Resize();
    void Form_Unload();

    QWidget* m_container = nullptr;
    std::unique_ptr<QMBPdf> m_pdf;
};
