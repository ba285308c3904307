#pragma once

#include <QString>
#include <QStringList>

/// The logic of the print dialog frmPrint without its widgets: the page
/// fields and the range option, the two count lists with their tooltips, the
/// explanation, the partial-print note, the clamping at the print button and
/// the progress window's lines. The window mirrors this state into its
/// widgets after each call and shows the page that previewPage() names.
///
/// Page numbers count from 1. Field values are the digits at the start of
/// the field's text (0 for none); a value too long for a number counts as
/// very large and is clamped like any value above the page count.
class frmPrintModel {
public:
    /// What the print button hands to the progress window.
    struct PrintJob {
        /// Zero-based first and last page.
        qint32 nStart = 0;
        qint32 nEnd = 0;
        qint32 CopiesPerPrint = 0;
        qint32 PaidPrints = 0;
        /// How often the range is printed CopiesPerPrint times: PaidPrints,
        /// or once for a free document.
        qint32 Passes = 0;
        bool Reverse = false;
        QString DocumentLine;
        QString PagesLine;
        QString CopiesLine;
    };

    /// The window's state after loading, for a document of `pageCount` pages:
    /// the whole-document option, the note hidden.
    explicit frmPrintModel(qint32 pageCount = 0);

    qint32 pageCount() const { return m_pageCount; }

    /// Fills the fields and lists before the dialog is shown. `lVon` and
    /// `lbis` both 1 disable the range controls for good.
    void PrintRange(qint32 lVon, qint32 lbis, qint32 AmoutOriginals, qint32 MaxCopies, const QString& sInfoText);

    /// The range option: 0 whole document, 1 page range.
    void Bereichsart(qint32 art);
    /// Fills the copies list 1 ... cop: preselects "2" above 3 entries, else the last.
    void Copies(qint32 cop);
    /// Fills the paid-prints list 1 ... cop with "1" selected; 0 gives the one
    /// entry "0" (a free document), a negative count an empty list.
    void Prints(qint32 cop);
    /// Both lists from the sizes PrintRange gave, then enabled.
    void FillCountLists();
    void selectCopies(qint32 index);
    void selectPrints(qint32 index);

    /// Whether a key typed into a page field reaches it: digits and Backspace.
    static bool acceptsKey(int key, const QString& text);

    /// The page fields' change handling (also when code assigns them).
    void setVon(const QString& text);
    void setBis(const QString& text);
    /// Leaving a field: below 1 becomes "1", above the page count the page count.
    void validateVon();
    void validateBis();
    void setReverse(bool reverse);

    /// The print button: clamps and orders the range, reads the lists and
    /// builds the progress lines. `documentName` is the form's or file's name.
    PrintJob startPrint(const QString& documentName);
    /// The cancel button and closing the window.
    void cancel();
    /// What the run printed: printouts made and the result of the progress window.
    void finished(qint32 printoutsMade, qint32 result);

    // --- state the window shows ---
    QString von() const { return m_von; }
    QString bis() const { return m_bis; }
    bool reverse() const { return m_reverse; }
    qint32 option() const { return m_option; }
    /// Page fields and their labels take input (the page-range option is on).
    bool pageFieldsEnabled() const { return m_option == 1 && !m_onePage; }
    /// The page-range option and the reverse box can be chosen.
    bool rangeChoiceEnabled() const { return !m_onePage; }
    bool noteVisible() const { return m_noteVisible; }
    static QString noteText();
    QString infoText() const { return m_info; }

    QStringList copiesEntries() const { return m_copies; }
    qint32 copiesIndex() const { return m_copiesIndex; }
    QStringList printsEntries() const { return m_prints; }
    qint32 printsIndex() const { return m_printsIndex; }
    bool listsEnabled() const { return m_listsEnabled; }
    QString copiesToolTip() const { return m_copiesToolTip; }
    QString printsToolTip() const { return m_printsToolTip; }
    QString explanation() const { return m_explanation; }
    /// The captions beside the two count lists: a free document's print
    /// window speaks of no paid print.
    QString printsCaption() const;
    QString copiesCaption() const;

    /// The page the preview should show (from 1), set by the last change
    /// that asked for a preview; 0 when none did.
    qint32 previewPage() const { return m_previewPage; }
    /// Counts the previews asked for, so that the window sees a new request
    /// for the page it already shows.
    qint32 previewSerial() const { return m_previewSerial; }
    /// The page a preview of page `p` really shows; clamps the fields like
    /// the preview does (below 1: "1" in the from-field, beyond the end: the
    /// page count in the to-field).
    qint32 previewOf(qint32 p);

    // --- results ---
    /// -1 after loading, 1 after the print button, 0 after cancel.
    qint32 ButtonPressed() const { return m_buttonPressed; }
    /// -2 after cancel, else the progress window's result.
    qint32 LastPrintResult() const { return m_lastPrintResult; }
    /// Printouts made.
    qint32 DocPrintCountInfo() const { return m_printoutsMade; }
    /// Paid prints used: those of which at least one printout came out.
    qint32 DocPrintOriginalsInfo() const { return m_originalsUsed; }
    qint32 PaidPrints() const { return m_paidPrints; }

    /// The value of a page field's text.
    static qint64 valueOf(const QString& text);

private:
    void changedVon();
    void changedBis();
    void updateNote();
    void updateExplanation();
    /// A free document: no paid print is offered, none is used.
    bool isFree() const;

    qint32 m_pageCount = 0;
    bool m_onePage = false;
    QString m_von;
    QString m_bis;
    bool m_reverse = false;
    qint32 m_option = 0;
    bool m_optionGuard = false;
    qint32 m_wholeFirstPage = 1;
    qint32 m_wholeLastPage = 0;
    bool m_noteVisible = false;
    QString m_info;

    qint32 m_maxCopiesPerPrint = 0;
    qint32 m_availablePaidPrints = 0;
    QStringList m_copies;
    qint32 m_copiesIndex = -1;
    QStringList m_prints;
    qint32 m_printsIndex = -1;
    bool m_listsEnabled = false;
    QString m_copiesToolTip;
    QString m_printsToolTip;
    QString m_explanation;
    qint32 m_previewPage = 0;
    qint32 m_previewSerial = 0;

    qint32 m_buttonPressed = -1;
    qint32 m_lastPrintResult = 0;
    qint32 m_copiesPerPrint = 0;
    qint32 m_paidPrints = 0;
    qint32 m_printoutsMade = 0;
    qint32 m_originalsUsed = 0;
};
