#pragma once

#include <QFont>
#include <QString>

#include <memory>

class QPrinter;
class QWidget;

/// The common dialogs (open, save, colour, font, print, page setup) behind one
/// class. Each dialog member takes its choices in an argument record, whose
/// fields carry the defaults callers may rely on, shows the dialog modally
/// (files through the file-picker seam, the others through the show-modal
/// seam) and writes the user's answer back into the same record; the result
/// is true when the user confirmed. A cancelled dialog shows no message.
///
/// Numbers keep the system's meanings: flags are the dialog flag bits, colours
/// are RGB values with red in the low byte (0x00BBGGRR), paper sizes are the
/// system's paper numbers (9 = A4), orientation 1 portrait and 2 landscape.
/// An instance keeps 16 custom colours for its whole life, so a colour dialog
/// offers the custom colours that the previous one on the same instance left.
class cCommonDialog {
public:
    /// Arguments of VBGetOpenFileName.
    struct OpenFileArgs {
        /// In: the proposed file. Out: the chosen file's full path (with several
        /// files chosen: their folder); "" on cancel.
        QString FileName;
        /// Out: the chosen file's name without folder; "" on cancel.
        QString FileTitle;
        bool FileMustExist = true;
        bool MultiSelect = false;
        /// Out: true when the returned flags hold 1 (else unchanged).
        bool ReadOnly = false;
        bool HideReadOnly = false;
        /// In: "description|pattern|description|pattern" (":" splits like "|",
        /// ";" separates patterns). Out: the chosen description and pattern
        /// joined by one NUL character; "" on cancel.
        QString Filter = QStringLiteral("All (*.*)| *.*");
        /// In: the filter shown first, from 1. Out: the chosen one; -1 on cancel.
        qint32 FilterIndex = 1;
        QString InitDir;
        QString DlgTitle;
        /// Extension added to a name typed without one ("pdf", also "*.pdf").
        QString DefaultExt;
        QWidget* Owner = nullptr;
        /// In: further flags (hook and template bits are dropped). Out: the
        /// flags as the dialog ran; 0 on cancel.
        qint32 Flags = 0;
    };

    /// Arguments of VBGetSaveFileName; as OpenFileArgs. FilterIndex is 0 on cancel.
    struct SaveFileArgs {
        QString FileName;
        QString FileTitle;
        bool OverwritePrompt = true;
        QString Filter = QStringLiteral("All (*.*)| *.*");
        qint32 FilterIndex = 1;
        QString InitDir;
        QString DlgTitle;
        QString DefaultExt;
        QWidget* Owner = nullptr;
        qint32 Flags = 0;
    };

    /// Arguments of VBChooseColor.
    struct ChooseColorArgs {
        /// In: the colour shown first. Out: the chosen colour; -1 on cancel.
        qint32 Color = 0;
        bool AnyColor = true;
        bool FullOpen = false;
        bool DisableFullOpen = false;
        QWidget* Owner = nullptr;
        /// Not passed on to the dialog.
        qint32 Flags = 0;
    };

    /// Arguments of VBChooseFont.
    struct ChooseFontArgs {
        /// In: the font shown first. Out: the chosen font (size to 0.1 point).
        QFont CurFont;
        /// -1: screen fonts (becomes 0). This system draws screen and printer
        /// with the same fonts, so no printer context exists; a given value
        /// only adds the printer-fonts flag 2.
        qint64 PrinterDC = -1;
        QWidget* Owner = nullptr;
        qint32 Color = 0;
        qint32 MinSize = 0;
        qint32 MaxSize = 0;
        /// In: dialog flags. Out: the flags as the dialog ran (kept also on cancel).
        qint32 Flags = 0;
    };

    /// Arguments of VBPrintDlg. On cancel nothing changes.
    struct PrintDlgArgs {
        /// Out: the printer as the dialog set it up, owned by the instance and
        /// valid while it lives.
        QPrinter* hdc = nullptr;
        /// 0 all pages, 1 page numbers FromPage to ToPage, 2 selection.
        qint32 PrintRange = 0;
        bool DisablePageNumbers = false;
        /// 16-bit values: 65535 reads back as -1.
        qint32 FromPage = 1;
        qint32 ToPage = -1;
        bool DisableSelection = false;
        qint16 Copies = 0;
        bool ShowPrintToFile = false;
        bool DisablePrintToFile = true;
        bool PrintToFile = false;
        bool Collate = false;
        bool PreventWarning = false;
        QWidget* Owner = nullptr;
        /// When given, receives copies, orientation, paper size and resolution.
        QPrinter* Printer = nullptr;
        /// Window title; empty keeps the dialog's own.
        QString DlgTitle;
        /// Flag 64 asks for the printer choice alone, without page choices.
        qint32 Flags = 0;
    };

    /// Arguments of VBPageSetupDlg2. Margins in inches (Units 0) or millimetres
    /// (any other Units), to 0.001 inch or 0.01 mm. On cancel nothing changes.
    struct PageSetupArgs2 {
        QWidget* Owner = nullptr;
        bool DisableMargins = false;
        bool DisableOrientation = false;
        bool DisablePaper = false;
        bool DisablePrinter = false;
        float LeftMargin = 0, MinLeftMargin = 0, RightMargin = 0, MinRightMargin = 0;
        float TopMargin = 0, MinTopMargin = 0, BottomMargin = 0, MinBottomMargin = 0;
        /// Out: the page's paper number, orientation and resolution.
        qint32 PaperSize = 1;
        qint32 Orientation = 1;
        qint32 PrintQuality = -1;
        qint32 Units = 0;
        /// When given, receives copies, orientation, paper size and resolution.
        QPrinter* Printer = nullptr;
        /// Not passed on to the dialog.
        qint32 Flags = 0;
    };

    /// Arguments of VBPageSetupDlg: whole-number margins.
    struct PageSetupArgs {
        QWidget* Owner = nullptr;
        bool DisableMargins = false;
        bool DisableOrientation = false;
        bool DisablePaper = false;
        bool DisablePrinter = false;
        qint32 LeftMargin = 0, MinLeftMargin = 0, RightMargin = 0, MinRightMargin = 0;
        qint32 TopMargin = 0, MinTopMargin = 0, BottomMargin = 0, MinBottomMargin = 0;
        qint32 PaperSize = 1;
        qint32 Orientation = 1;
        qint32 PrintQuality = -1;
        qint32 Units = 0;
        QPrinter* Printer = nullptr;
        qint32 Flags = 0;
    };

    /// The printer facts of the last successful print dialog.
    struct PrinterSettings {
        QString DeviceName;
        qint16 Orientation = 0;
        qint16 PaperSize = 0;
        qint16 Copies = 0;
        qint16 PrintQuality = 0;
        qint16 Collate = 0;
    };

    cCommonDialog();
    ~cCommonDialog();
    cCommonDialog(const cCommonDialog&) = delete;
    cCommonDialog& operator=(const cCommonDialog&) = delete;

    /// Result of the last dialog: 1 confirmed, 0 cancelled (page setup leaves 0).
    qint32 APIReturn() const { return m_apiReturn; }
    /// Extended error of the last dialog; 0 here, where dialogs fail only by cancel.
    qint32 ExtendedError() const { return m_extendedError; }

    /// The open dialog. A FileName or FileTitle longer than 4096 characters
    /// throws RuntimeError 5.
    bool VBGetOpenFileName(OpenFileArgs& args);
    /// The save dialog; the same rules.
    bool VBGetSaveFileName(SaveFileArgs& args);
    /// The name part of a path; "" when the path names no file.
    QString VBGetFileTitle(const QString& sFile);
    bool VBChooseColor(ChooseColorArgs& args);
    /// Custom colour i (0 to 15); -1 outside that range.
    qint32 CustomColor(qint16 i);
    /// Sets custom colour i; an index outside 0 to 15 changes nothing.
    void CustomColor(qint16 i, qint32 iValue);
    bool VBChooseFont(ChooseFontArgs& args);
    bool VBPrintDlg(PrintDlgArgs& args);
    bool VBPageSetupDlg2(PageSetupArgs2& args);
    /// Opens the page setup with all margins 0 and writes the dialog's margins,
    /// rounded, back (0 after a cancel).
    bool VBPageSetupDlg(PageSetupArgs& args);

    /// The printer facts stored by the last successful print dialog.
    const PrinterSettings& DevMode() const { return m_devMode; }

private:
    void fillCustomColors();
    QPrinter& printer();

    qint32 m_customColors[16] = {};
    bool m_customColorsFilled = false;
    qint32 m_apiReturn = 0;
    qint32 m_extendedError = 0;
    PrinterSettings m_devMode;
    std::unique_ptr<QPrinter> m_printer;
};
