#pragma once

#include "pdfengine/frmPrintingRun.h"

#include <QWidget>

class QLabel;
class QPushButton;

/// The print progress window "Druckfortschritt": prints the chosen range
/// printout by printout on the main window's engine, with the program's
/// printer switched to SelectedPrinter for the run and back to
/// DefaultPrinterAtStart afterwards. The print dialog sets the three lines,
/// runs doc__PrintParameters and reads the results.
class frmPrinting : public QWidget {
    Q_OBJECT

public:
    frmPrinting();
    ~frmPrinting() override;

    /// Prints pages nStart..nEnd (from 0; clamped to the document)
    /// AmountOriginals × lCopies times, one copy per engine call, showing the
    /// window meanwhile. Result: the last call's result (not 0: printed), 0
    /// when a call failed, the printer could not be switched or nothing was
    /// asked for, -2 after "A&bbrechen". Of the options only bUI and bReverse
    /// reach the engine.
    qint32 doc__PrintParameters(bool bUI, qint32 nStart, qint32 nEnd, qint32 AmountOriginals, qint32 lPsLevel,
                                bool bSilent, bool bShrinkToFit, bool bEmitHalftones, bool bPrintAsImage,
                                bool bReverse, bool bAnnotations, qint32 lCopies);
    /// The result of the last run.
    qint32 Errors() const { return m_result; }
    /// Printouts that came out in the last run.
    qint32 PrintoutsMade() const { return m_run.printoutsMade(); }

    /// The document, pages and copy lines.
    void SetLines(const QString& document, const QString& pages, const QString& copies);
    QString DocumentLine() const;
    QString PagesLine() const;
    QString CopiesLine() const;

private:
    void cmdAbort_Click();

    QLabel* lblDocument = nullptr;
    QLabel* lblPages = nullptr;
    QLabel* lblCopies = nullptr;
    QPushButton* cmdAbort = nullptr;
    frmPrintingRun m_run;
    qint32 m_result = 1;
    bool m_abortClicked = false;
};
