/*
 * Puts the system's common dialogs (open, save, colour, font, print, page setup) on Qt. The file
 * dialogs go through platform::filePicker, the others through platform::execModal. Each member
 * turns its argument record into the system's flag word, sets up the dialog, and on confirm writes
 * the answer back into the record and sets m_apiReturn to 1. The instance's state links the calls:
 * the 16 custom colours are filled once from the palette, one QPrinter is shared by the print and
 * page setup dialogs, and m_devMode keeps the last confirmed print dialog's printer facts.
 */
#include "startup/cCommonDialog.h"

#include "platform/FilePicker.h"
#include "platform/RuntimeError.h"
#include "platform/ui/ShowModal.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPalette>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <cmath>

namespace {

// Longest path the file dialogs take or give back (PATH_MAX).
constexpr qsizetype kMaxPath = 4096;

// Open and save dialog flags.
constexpr qint32 OFN_READONLY = 0x1;
constexpr qint32 OFN_OVERWRITEPROMPT = 0x2;
constexpr qint32 OFN_HIDEREADONLY = 0x4;
// Both file dialogs clear these two bits from the caller's Flags, so no hook or template bit
// reaches the flags written back.
constexpr qint32 OFN_ENABLEHOOK = 0x20;
constexpr qint32 OFN_ENABLETEMPLATE = 0x40;
constexpr qint32 OFN_ALLOWMULTISELECT = 0x200;
constexpr qint32 OFN_FILEMUSTEXIST = 0x1000;

// Font dialog flags.
constexpr qint32 CF_SCREENFONTS = 0x1;
constexpr qint32 CF_PRINTERFONTS = 0x2;
constexpr qint32 CF_ENABLEHOOK = 0x8;
constexpr qint32 CF_ENABLETEMPLATE = 0x10;
constexpr qint32 CF_INITTOLOGFONTSTRUCT = 0x40;
constexpr qint32 CF_EFFECTS = 0x100;
constexpr qint32 CF_APPLY = 0x200;
constexpr qint32 CF_LIMITSIZE = 0x2000;

// Print dialog flags.
constexpr qint32 PD_SELECTION = 0x1;
constexpr qint32 PD_PAGENUMS = 0x2;
constexpr qint32 PD_NOSELECTION = 0x4;
constexpr qint32 PD_NOPAGENUMS = 0x8;
constexpr qint32 PD_COLLATE = 0x10;
constexpr qint32 PD_PRINTTOFILE = 0x20;
constexpr qint32 PD_PRINTSETUP = 0x40;
// Four hook and template bits, cleared from the print flag word before the dialog runs.
constexpr qint32 PD_HOOKS_AND_TEMPLATES = 0x1000 | 0x2000 | 0x4000 | 0x8000;
constexpr qint32 PD_DISABLEPRINTTOFILE = 0x80000;
constexpr qint32 PD_HIDEPRINTTOFILE = 0x100000;

// Reads 0x00BBGGRR with red in the low byte: 0x0000FF80 gives red 0x80, green 0xFF, blue 0. The
// high byte is ignored.
QColor fromColorRef(qint32 value)
{
    const quint32 v = quint32(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Reverses fromColorRef and drops alpha. Blue ends at bit 23, so the result is never negative.
qint32 toColorRef(const QColor& color)
{
    return qint32(quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16));
}

// The system colours 0 to 15 on this desktop's palette, in the order of their
// numbers: scroll bar, desktop, active caption, inactive caption, menu, window,
// window frame, menu text, window text, caption text, active border, inactive
// border, application workspace, highlight, highlighted text, button face.
struct SystemColor {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};
// Entry i stands for system colour number i. fillCustomColors seeds custom colour i from it.
const SystemColor kSystemColors[16] = {
    {QPalette::Active, QPalette::Button},        {QPalette::Active, QPalette::Dark},
    {QPalette::Active, QPalette::Highlight},     {QPalette::Inactive, QPalette::Highlight},
    {QPalette::Active, QPalette::Window},        {QPalette::Active, QPalette::Base},
    {QPalette::Active, QPalette::Shadow},        {QPalette::Active, QPalette::WindowText},
    {QPalette::Active, QPalette::Text},          {QPalette::Active, QPalette::HighlightedText},
    {QPalette::Active, QPalette::Midlight},      {QPalette::Inactive, QPalette::Midlight},
    {QPalette::Active, QPalette::Mid},           {QPalette::Active, QPalette::Highlight},
    {QPalette::Active, QPalette::HighlightedText}, {QPalette::Active, QPalette::Button},
};

struct FilterPair {
    QString description;
    QString pattern;
};

// "desc|pattern|desc|pattern": every "|" and ":" ends a field; the list ends
// at the first empty description.
QList<FilterPair> parseFilter(const QString& filter)
{
    // Both separators become NUL so that one split yields the fields. The two NULs added at the
    // end give the last description a pattern field and end the loop. "All (*.*)| *.*" gives
    // fields "All (*.*)", " *.*", "", "", which is one pair.
    QString text = filter;
    text.replace(QLatin1Char('|'), QChar(0));
    text.replace(QLatin1Char(':'), QChar(0));
    text += QChar(0);
    text += QChar(0);
    const QStringList fields = text.split(QChar(0));
    QList<FilterPair> pairs;
    // The i + 1 bound makes sure a pattern field exists, so a lone trailing description is
    // dropped.
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        if (fields.at(i).isEmpty())
            break;
        pairs.append(FilterPair{fields.at(i), fields.at(i + 1)});
    }
    return pairs;
}

// Qt's form "desc (p1 p2)". "*.*" means every file here as it does for the
// system's masks, where Qt would ask for a dot.
QString qtFilter(const FilterPair& pair)
{
    // Example: description "Text" with pattern " *.txt;*.*" becomes "Text (*.txt *)". Splitting
    // with SkipEmptyParts drops the leading space.
    QString patterns = pair.pattern;
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    QStringList list = patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& p : list) {
        if (p == QLatin1String("*.*"))
            p = QStringLiteral("*");
    }
    return pair.description + QStringLiteral(" (") + list.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// Strips every leading '*' and '.': "*.pdf" gives "pdf", "*" gives "".
QString defaultSuffix(QString ext)
{
    while (ext.startsWith(QLatin1Char('*')) || ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return ext;
}

// Runs before any dialog opens. Exactly 4096 characters still passes.
void checkLength(const QString& text)
{
    if (text.size() > kMaxPath)
        throw platform::RuntimeError(5, QStringLiteral("Ungültiger Prozeduraufruf oder ungültiges Argument"),
                                     QStringLiteral("cCommonDialog"));
}

struct FileDialogOutcome {
    bool accepted = false;
    QString fileName;
    QString fileTitle;
    QString filter;
    qint32 filterIndex = 0;
};

// The caller's filter index counts from 1 and is clamped into the list. With 3 filters, index 5
// picks the third and index 0 the first.
FileDialogOutcome runFileDialog(platform::FilePickRequest request, const QString& filter, qint32 filterIndex)
{
    const QList<FilterPair> pairs = parseFilter(filter);
    for (const FilterPair& pair : pairs)
        request.filters.append(qtFilter(pair));
    request.filterIndex = pairs.isEmpty() ? 0 : qBound(0, filterIndex - 1, int(pairs.size()) - 1);

    FileDialogOutcome outcome;
    const platform::FilePickResult result = platform::filePicker().pick(request);
    if (!result.accepted || result.paths.isEmpty())
        return outcome;
    // With several files chosen, only the first file's folder is returned and the title stays
    // empty.
    if (result.paths.size() > 1) {
        outcome.fileName = QFileInfo(result.paths.first()).absolutePath();
    } else {
        outcome.fileName = result.paths.first();
        outcome.fileTitle = QFileInfo(outcome.fileName).fileName();
    }
    // A path over kMaxPath is handed back as a cancel.
    if (outcome.fileName.size() > kMaxPath)
        return FileDialogOutcome{};
    outcome.accepted = true;
    // With no filters, the caller's index passes back unchanged and the filter stays empty.
    if (pairs.isEmpty()) {
        outcome.filterIndex = filterIndex;
    } else {
        // Qt's 0-based choice is clamped and turned back into a 1-based index. The filter comes
        // back as description, NUL, pattern.
        const int chosen = qBound(0, result.filterIndex, int(pairs.size()) - 1);
        outcome.filterIndex = chosen + 1;
        outcome.filter = pairs.at(chosen).description + QChar(0) + pairs.at(chosen).pattern;
    }
    return outcome;
}

// Keeps the low 16 bits as a signed number: 65535 becomes -1, 70000 becomes 4464.
qint16 as16(qint32 value)
{
    return qint16(quint16(quint32(value) & 0xFFFF));
}

qint32 orientationNumber(QPageLayout::Orientation o)
{
    return o == QPageLayout::Landscape ? 2 : 1;
}

// A null target is ignored. Copies are at least 1. A paper number Qt does not know maps to Custom
// and leaves the page size as it was. A quality of 0 or less keeps the resolution.
void applyToPrinter(QPrinter* target, qint32 copies, qint32 orientation, qint32 paperSize, qint32 quality)
{
    if (!target)
        return;
    target->setCopyCount(qMax(1, copies));
    target->setPageOrientation(orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    const QPageSize::PageSizeId id = QPageSize::id(paperSize);
    if (id != QPageSize::Custom)
        target->setPageSize(QPageSize(id));
    if (quality > 0)
        target->setResolution(quality);
}

} // namespace

cCommonDialog::cCommonDialog() = default;
cCommonDialog::~cCommonDialog() = default;

// Created on first use in high resolution and owned by the instance. Print and page setup share
// it, so settings from one dialog carry into the next, and a returned hdc stays valid while the
// instance lives.
QPrinter& cCommonDialog::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

// --- files --------------------------------------------------------------------------

bool cCommonDialog::VBGetOpenFileName(OpenFileArgs& a)
{
    // Reset first, so a cancel or a thrown length error leaves 0.
    m_apiReturn = 0;
    m_extendedError = 0;
    checkLength(a.FileName);
    checkLength(a.FileTitle);
    // Bits in the caller's Flags count as much as the bools. A 0x200 in Flags turns on multiple
    // selection even when MultiSelect is false.
    qint32 flags = (a.FileMustExist ? OFN_FILEMUSTEXIST : 0) | (a.MultiSelect ? OFN_ALLOWMULTISELECT : 0)
        | (a.ReadOnly ? OFN_READONLY : 0) | (a.HideReadOnly ? OFN_HIDEREADONLY : 0)
        | (a.Flags & ~(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE));

    platform::FilePickRequest request;
    request.kind = (flags & OFN_ALLOWMULTISELECT) ? platform::FilePickRequest::Kind::OpenFiles
                                                   : platform::FilePickRequest::Kind::OpenFile;
    request.title = a.DlgTitle;
    request.folder = a.InitDir;
    request.fileName = a.FileName;
    request.defaultSuffix = defaultSuffix(a.DefaultExt);
    request.mustExist = (flags & OFN_FILEMUSTEXIST) != 0;
    const FileDialogOutcome outcome = runFileDialog(request, a.Filter, a.FilterIndex);

    // A cancel clears the record; FilterIndex becomes -1 here, where the save dialog gives 0.
    if (!outcome.accepted) {
        a.FileName.clear();
        a.FileTitle.clear();
        a.Filter.clear();
        a.Flags = 0;
        a.FilterIndex = -1;
        return false;
    }
    m_apiReturn = 1;
    a.FileName = outcome.fileName;
    a.FileTitle = outcome.fileTitle;
    a.Flags = flags;
    a.FilterIndex = outcome.filterIndex;
    a.Filter = outcome.filter;
    // Only ever set to true, never cleared. A 1 bit passed in Flags sets it as well.
    if (flags & OFN_READONLY)
        a.ReadOnly = true;
    return true;
}

bool cCommonDialog::VBGetSaveFileName(SaveFileArgs& a)
{
    m_apiReturn = 0;
    m_extendedError = 0;
    checkLength(a.FileName);
    checkLength(a.FileTitle);
    // The hide-read-only bit is always part of the save flags.
    const qint32 flags = (a.OverwritePrompt ? OFN_OVERWRITEPROMPT : 0) | OFN_HIDEREADONLY
        | (a.Flags & ~(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE));

    platform::FilePickRequest request;
    request.kind = platform::FilePickRequest::Kind::SaveFile;
    request.title = a.DlgTitle;
    request.folder = a.InitDir;
    request.fileName = a.FileName;
    request.defaultSuffix = defaultSuffix(a.DefaultExt);
    request.confirmOverwrite = (flags & OFN_OVERWRITEPROMPT) != 0;
    request.mustExist = false;
    const FileDialogOutcome outcome = runFileDialog(request, a.Filter, a.FilterIndex);

    if (!outcome.accepted) {
        a.FileName.clear();
        a.FileTitle.clear();
        a.Filter.clear();
        a.Flags = 0;
        a.FilterIndex = 0;
        return false;
    }
    m_apiReturn = 1;
    a.FileName = outcome.fileName;
    a.FileTitle = outcome.fileTitle;
    a.Flags = flags;
    a.FilterIndex = outcome.filterIndex;
    a.Filter = outcome.filter;
    return true;
}

QString cCommonDialog::VBGetFileTitle(const QString& sFile)
{
    // Rejects empty text, 4096 or more characters, a NUL, or a trailing '/'. "/a/b.txt" gives
    // "b.txt".
    if (sFile.isEmpty() || sFile.size() >= kMaxPath || sFile.contains(QChar(0)) || sFile.endsWith(QLatin1Char('/')))
        return QString();
    return QFileInfo(sFile).fileName();
}

// --- colours --------------------------------------------------------------------------

void cCommonDialog::fillCustomColors()
{
    // Filled once per instance, so later palette changes do not reach it. The setter also fills
    // first, so a value it sets is not overwritten later.
    if (m_customColorsFilled)
        return;
    const QPalette palette = QGuiApplication::palette();
    for (int i = 0; i < 16; ++i)
        m_customColors[i] = toColorRef(palette.color(kSystemColors[i].group, kSystemColors[i].role));
    m_customColorsFilled = true;
}

qint32 cCommonDialog::CustomColor(qint16 i)
{
    fillCustomColors();
    return i >= 0 && i < 16 ? m_customColors[i] : -1;
}

void cCommonDialog::CustomColor(qint16 i, qint32 iValue)
{
    fillCustomColors();
    if (i >= 0 && i < 16)
        m_customColors[i] = iValue;
}

bool cCommonDialog::VBChooseColor(ChooseColorArgs& a)
{
    fillCustomColors();
    // Qt's colour dialog always offers every colour in its full form, so of
    // the choices only the start colour reaches it.
    // Qt keeps custom colours per application; each instance brings its own.
    for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, fromColorRef(m_customColors[i]));
    // Only a.Color reaches the dialog. AnyColor, FullOpen, DisableFullOpen and Flags are not read
    // here.
    QColorDialog dialog(fromColorRef(a.Color), a.Owner);
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    const bool accepted = platform::execModal(dialog) == QDialog::Accepted;
    // Copied back after a cancel too, so custom colours edited in the dialog stay on this
    // instance. The next call re-seeds Qt's application-wide list from them.
    for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
        m_customColors[i] = toColorRef(QColorDialog::customColor(i));

    // m_extendedError is not reset by this member, unlike the others.
    m_apiReturn = accepted ? 1 : 0;
    a.Color = accepted ? toColorRef(dialog.currentColor()) : -1;
    return accepted;
}

// --- fonts -------------------------------------------------------------------------------

bool cCommonDialog::VBChooseFont(ChooseFontArgs& a)
{
    m_apiReturn = 0;
    m_extendedError = 0;
    // PrinterDC -1 becomes 0. Any other value adds the printer-fonts bit, and screen fonts are
    // flagged only without it. Flags are changed before the dialog, so they stay changed after a
    // cancel.
    if (a.PrinterDC == -1)
        a.PrinterDC = 0;
    else
        a.Flags |= CF_PRINTERFONTS;
    if (!(a.Flags & CF_PRINTERFONTS))
        a.Flags |= CF_SCREENFONTS;
    if (a.Color != 0)
        a.Flags |= CF_EFFECTS;
    if (a.MinSize != 0 || a.MaxSize != 0)
        a.Flags |= CF_LIMITSIZE;
    a.Flags &= ~(CF_ENABLEHOOK | CF_ENABLETEMPLATE | CF_APPLY);
    a.Flags |= CF_INITTOLOGFONTSTRUCT;

    // Only CurFont reaches the dialog; Color, MinSize and MaxSize only add flag bits.
    QFontDialog dialog(a.CurFont, a.Owner);
    dialog.setOption(QFontDialog::DontUseNativeDialog, true);
    if (platform::execModal(dialog) != QDialog::Accepted)
        return false;

    m_apiReturn = 1;
    const QFont chosen = dialog.currentFont();
    // Starts from the caller's font, so attributes the dialog does not set are kept from CurFont.
    QFont font = a.CurFont;
    font.setBold(chosen.bold());
    font.setItalic(chosen.italic());
    font.setStrikeOut(chosen.strikeOut());
    font.setUnderline(chosen.underline());
    font.setWeight(chosen.weight());
    // A font without a point size (pixel-sized) keeps the caller's size. Rounding to 0.1: 10.25
    // gives 102.5, which rounds to 103, so the size is 10.3.
    const double size = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : font.pointSizeF();
    font.setPointSizeF(std::round(size * 10.0) / 10.0);
    font.setFamily(chosen.family());
    a.CurFont = font;
    return true;
}

// --- printing ------------------------------------------------------------------------------

namespace {

// Qt's print dialog always offers "Drucken" and always lets it be clicked.
// The printer choice alone prints nothing, so its button says that it
// chooses; and with no printer to choose (none installed, printing to a file
// not offered) neither it nor the printer's properties can act. The dialog's
// printer list is found by the name Qt gives it; where a Qt version names it
// otherwise, the buttons stay as Qt made them.
void letButtonsSayWhatTheyDo(QPrintDialog& dialog, bool printerChoiceOnly)
{
    // Looks for the first button box and its Ok button; either may be missing.
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QPushButton* confirm = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
    if (confirm && printerChoiceOnly)
        confirm->setText(QStringLiteral("&Auswählen"));
    // Without the Ok button or the list named "printers", only the relabel above has happened.
    auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
    if (!confirm || !printers)
        return;
    auto* properties = dialog.findChild<QPushButton*>(QStringLiteral("properties"));
    // The button is enabled only while the list has a current entry. The properties button is
    // turned off with no entry and is never turned back on here. The connection's context is
    // confirm, so the link ends when that button is destroyed.
    const auto follow = [confirm, printers, properties] {
        const bool any = printers->currentIndex() >= 0;
        confirm->setEnabled(any);
        if (properties && !any)
            properties->setEnabled(false);
    };
    follow();
    QObject::connect(printers, &QComboBox::currentIndexChanged, confirm, follow);
}

} // namespace

bool cCommonDialog::VBPrintDlg(PrintDlgArgs& a)
{
    m_apiReturn = 0;
    m_extendedError = 0;
    // ShowPrintToFile false adds the hide bit. Range bits may also come from the caller's Flags.
    qint32 flags = a.Flags | (a.DisablePageNumbers ? PD_NOPAGENUMS : 0)
        | (a.DisablePrintToFile ? PD_DISABLEPRINTTOFILE : 0) | (a.DisableSelection ? PD_NOSELECTION : 0)
        | (a.PrintToFile ? PD_PRINTTOFILE : 0) | (a.ShowPrintToFile ? 0 : PD_HIDEPRINTTOFILE)
        | (a.Collate ? PD_COLLATE : 0);
    // When both range bits end up set, page numbers win in setPrintRange below.
    if (a.PrintRange == 1)
        flags |= PD_PAGENUMS;
    else if (a.PrintRange == 2)
        flags |= PD_SELECTION;
    flags &= ~PD_HOOKS_AND_TEMPLATES;

    QPrinter& p = printer();
    // Read as unsigned 16 bit. The defaults FromPage 1 and ToPage -1 give 1 to 65535, so that
    // range is set on the printer.
    const int from = int(quint16(as16(a.FromPage)));
    const int to = int(quint16(as16(a.ToPage)));
    if (from > 0 && to >= from)
        p.setFromTo(from, to);
    p.setPrintRange((flags & PD_PAGENUMS) ? QPrinter::PageRange
                    : (flags & PD_SELECTION) ? QPrinter::Selection
                                             : QPrinter::AllPages);
    p.setCollateCopies((flags & PD_COLLATE) != 0);
    // Printing to a file means PDF output on the shared printer.
    if (flags & PD_PRINTTOFILE)
        p.setOutputFormat(QPrinter::PdfFormat);

    QPrintDialog dialog(&p, a.Owner);
    // Setting the page limits switches the page range on, so the options come after.
    dialog.setMinMax(1, 65535);
    // Collate and page size are always offered. Other options depend on the flags, and the
    // printer-choice flag 0x40 removes both page choices.
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintCollateCopies
        | QAbstractPrintDialog::PrintShowPageSize;
    // The default record (DisablePrintToFile true) does not offer printing to a file.
    if (!(flags & (PD_DISABLEPRINTTOFILE | PD_HIDEPRINTTOFILE)))
        options |= QAbstractPrintDialog::PrintToFile;
    // The printer choice alone asks for no pages.
    if (!(flags & (PD_NOSELECTION | PD_PRINTSETUP)))
        options |= QAbstractPrintDialog::PrintSelection;
    if (!(flags & (PD_NOPAGENUMS | PD_PRINTSETUP)))
        options |= QAbstractPrintDialog::PrintPageRange;
    dialog.setOptions(options);
    if (!a.DlgTitle.isEmpty())
        dialog.setWindowTitle(a.DlgTitle);
    letButtonsSayWhatTheyDo(dialog, (flags & PD_PRINTSETUP) != 0);
    if (platform::execModal(dialog) != QDialog::Accepted)
        return false;

    m_apiReturn = 1;
    // The record points at the instance's printer, not at a copy.
    a.hdc = &p;
    a.PrintRange = p.printRange() == QPrinter::PageRange ? 1 : p.printRange() == QPrinter::Selection ? 2 : 0;
    // Without a page range from the dialog, the caller's pages come back cut to 16 bits: 65535
    // returns as -1.
    if (p.printRange() == QPrinter::PageRange && p.fromPage() > 0) {
        a.FromPage = as16(p.fromPage());
        a.ToPage = as16(p.toPage());
    } else {
        a.FromPage = as16(a.FromPage);
        a.ToPage = as16(a.ToPage);
    }
    a.PrintToFile = p.outputFormat() == QPrinter::PdfFormat;

    // Updated only on confirm, so DevMode keeps the previous dialog's facts after a cancel.
    m_devMode.DeviceName = p.printerName();
    m_devMode.Orientation = qint16(orientationNumber(p.pageLayout().orientation()));
    m_devMode.PaperSize = qint16(p.pageLayout().pageSize().windowsId());
    m_devMode.Copies = as16(p.copyCount());
    m_devMode.PrintQuality = as16(p.resolution());
    m_devMode.Collate = p.collateCopies() ? 1 : 0;
    a.Collate = m_devMode.Collate == 1;
    a.Copies = m_devMode.Copies;
    // The caller's own printer gets the copies, orientation, paper and resolution chosen here.
    applyToPrinter(a.Printer, a.Copies, m_devMode.Orientation, m_devMode.PaperSize, m_devMode.PrintQuality);
    return true;
}

bool cCommonDialog::VBPageSetupDlg2(PageSetupArgs2& a)
{
    m_apiReturn = 0;
    m_extendedError = 0;
    // Margins travel in whole thousandths of an inch or hundredths of a millimetre.
    const bool millimetres = a.Units != 0;
    const double factor = millimetres ? 100.0 : 1000.0;
    // Snaps to the unit's grid: 0.12345 inch gives 123.45 thousandths, rounded to 123, so 0.123.
    auto toDialog = [factor](float v) { return std::nearbyint(double(v) * factor) / factor; };

    QPrinter& p = printer();
    const QPageLayout::Unit unit = millimetres ? QPageLayout::Millimeter : QPageLayout::Inch;
    QPageLayout layout = p.pageLayout();
    layout.setUnits(unit);
    // Minimum margins at zero keep any caller margin down to 0 within the range the layout
    // accepts.
    layout.setMinimumMargins(QMarginsF(0, 0, 0, 0));
    layout.setMargins(QMarginsF(toDialog(a.LeftMargin), toDialog(a.TopMargin), toDialog(a.RightMargin),
                                toDialog(a.BottomMargin)));
    // Written into the shared printer, so these margins also stay for later print and page setup
    // dialogs.
    p.setPageLayout(layout);

    QPageSetupDialog dialog(&p, a.Owner);
    if (platform::execModal(dialog) != QDialog::Accepted)
        return false;

    // Margins are read back in the same unit that went in, so the caller's unit is kept.
    const QPageLayout chosen = p.pageLayout();
    const QMarginsF margins = chosen.margins(unit);
    a.LeftMargin = float(toDialog(float(margins.left())));
    a.TopMargin = float(toDialog(float(margins.top())));
    a.RightMargin = float(toDialog(float(margins.right())));
    a.BottomMargin = float(toDialog(float(margins.bottom())));
    // The minimum margins are not taken from the dialog; the caller's values are only snapped to
    // the grid.
    a.MinLeftMargin = float(toDialog(a.MinLeftMargin));
    a.MinTopMargin = float(toDialog(a.MinTopMargin));
    a.MinRightMargin = float(toDialog(a.MinRightMargin));
    a.MinBottomMargin = float(toDialog(a.MinBottomMargin));
    a.PaperSize = chosen.pageSize().windowsId();
    a.Orientation = orientationNumber(chosen.orientation());
    // PrintQuality comes back as the printer's resolution in dots per inch.
    a.PrintQuality = p.resolution();
    // Copies come from the shared printer, where a previous print dialog may have set them.
    applyToPrinter(a.Printer, p.copyCount(), a.Orientation, a.PaperSize, a.PrintQuality);
    return true;
}

bool cCommonDialog::VBPageSetupDlg(PageSetupArgs& a)
{
    // Margins are not copied in, so the inner record starts them at 0. After a cancel they stay 0
    // and the paper, orientation and quality keep the caller's values.
    PageSetupArgs2 inner;
    inner.Owner = a.Owner;
    inner.DisableMargins = a.DisableMargins;
    inner.DisableOrientation = a.DisableOrientation;
    inner.DisablePaper = a.DisablePaper;
    inner.DisablePrinter = a.DisablePrinter;
    inner.PaperSize = a.PaperSize;
    inner.Orientation = a.Orientation;
    inner.PrintQuality = a.PrintQuality;
    inner.Units = a.Units;
    inner.Printer = a.Printer;
    inner.Flags = a.Flags;
    const bool ok = VBPageSetupDlg2(inner);
    // Rounds to the nearest whole number, with ties going to the even value in the default
    // rounding mode: 25.4 gives 25 and 12.5 gives 12.
    auto whole = [](float v) { return qint32(std::nearbyint(v)); };
    a.LeftMargin = whole(inner.LeftMargin);
    a.MinLeftMargin = whole(inner.MinLeftMargin);
    a.RightMargin = whole(inner.RightMargin);
    a.MinRightMargin = whole(inner.MinRightMargin);
    a.TopMargin = whole(inner.TopMargin);
    a.MinTopMargin = whole(inner.MinTopMargin);
    a.BottomMargin = whole(inner.BottomMargin);
    a.MinBottomMargin = whole(inner.MinBottomMargin);
    a.PaperSize = inner.PaperSize;
    a.Orientation = inner.Orientation;
    a.PrintQuality = inner.PrintQuality;
    return ok;
}
