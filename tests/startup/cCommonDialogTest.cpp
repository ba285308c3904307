/*
 * Checks cCommonDialog's file, colour, font, print and page-setup calls, which take an argument
 * struct, show a Qt dialog and write the user's choice back into that struct. ScriptedFilePicker
 * records each file-pick request and answers it with a scripted file or a cancel, so no file
 * dialog appears. ScriptedShowModal runs the queued callbacks in order against each dialog shown.
 * Each callback can read what the dialog was opened with, change it, and decide whether it is
 * accepted. One print test runs the real dialog loop instead and rejects the dialog from a timer.
 * The checks then compare the written-back fields, APIReturn and ExtendedError.
 */
#include "startup/cCommonDialog.h"

#include "platform/RuntimeError.h"
#include "support/ScriptedSeams.h"
#include "support/CasePrinter.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGuiApplication>
#include <QPageSetupDialog>
#include <QPalette>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace c_common_dialog_test {

namespace {

// The chosen filter comes back as its description and pattern joined by this NUL character.
const QChar kNul(0);

// --- file dialogs -----------------------------------------------------------------------

struct FilterCase {
    // Description and pattern alternate, separated by '|'.
    const char* filter;
    QStringList qtFilters;
};

class FilterConversionTest : public ::testing::TestWithParam<FilterCase> {};

// Only the filter list is checked here. Nothing is scripted, so the call's result is not used.
TEST_P(FilterConversionTest, OpenDialog_GetsTheFilterInQtsForm)
{
    fvtest::ScriptedFilePicker picker;
    cCommonDialog dialog;
    cCommonDialog::OpenFileArgs args;
    args.Filter = QString::fromUtf8(GetParam().filter);
    dialog.VBGetOpenFileName(args);
    ASSERT_EQ(picker.requests().size(), 1);
    EXPECT_EQ(picker.requests().first().filters, GetParam().qtFilters);
}

// Each pair becomes "description (patterns)". A ';' between patterns becomes a space, "*.*"
// becomes "*", and a leading space in a pattern is dropped. An empty pair ends the list, so "Rest"
// is lost. An empty filter gives no entries.
INSTANTIATE_TEST_SUITE_P(Filters, FilterConversionTest,
    ::testing::Values(
        FilterCase{"Reader *.exe|*.exe|Alle Dateien *.*|*.*",
                   {QStringLiteral("Reader *.exe (*.exe)"), QStringLiteral("Alle Dateien *.* (*)")}},
        FilterCase{"All (*.*)| *.*", {QStringLiteral("All (*.*) (*)")}},
        FilterCase{"Formulare|*.fvf;*.pdf", {QStringLiteral("Formulare (*.fvf *.pdf)")}},
        FilterCase{"PDF-Datei *.pdf|*.pdf", {QStringLiteral("PDF-Datei *.pdf (*.pdf)")}},
        FilterCase{"Bilder: PNG|*.png", {QStringLiteral("Bilder (PNG)"), QStringLiteral("*.png ()")}},
        FilterCase{"Nur Text|*.txt||Rest|*.*", {QStringLiteral("Nur Text (*.txt)")}},
        FilterCase{"", {}}), [](const auto& info) { return fvtest::nameFrom(info, info.param.filter); });

// The picker answers with the second filter, index 1 counted from zero. FilterIndex therefore
// comes back as 2, counted from one, and Filter shrinks to that one pair.
TEST(CommonDialogOpen, ChoosingTheSecondFilter_ReturnsItsIndexAndPair)
{
    fvtest::ScriptedFilePicker picker;
    picker.choose(QStringLiteral("/opt/reader/AcroRd32.exe"), 1);
    cCommonDialog dialog;
    cCommonDialog::OpenFileArgs args;
    args.Filter = QStringLiteral("Reader *.exe|*.exe|Alle Dateien *.*|*.*");
    args.DlgTitle = QStringLiteral("Reader wählen");
    args.InitDir = QStringLiteral("/opt");
    args.Flags = 32 | 64 | 0x800;

    ASSERT_TRUE(dialog.VBGetOpenFileName(args));
    EXPECT_EQ(dialog.APIReturn(), 1);
    EXPECT_EQ(args.FilterIndex, 2);
    EXPECT_EQ(args.Filter, QStringLiteral("Alle Dateien *.*") + kNul + QStringLiteral("*.*"));
    EXPECT_EQ(args.FileName, QStringLiteral("/opt/reader/AcroRd32.exe"));
    EXPECT_EQ(args.FileTitle, QStringLiteral("AcroRd32.exe"));
    // FileMustExist defaults to true, which adds 0x1000. 0x800 passes through, while 32 and 64 are
    // removed.
    EXPECT_EQ(args.Flags, 0x1000 | 0x800) << "must-exist added, hook and template bits dropped";

    const platform::FilePickRequest& r = picker.requests().first();
    EXPECT_EQ(r.kind, platform::FilePickRequest::Kind::OpenFile);
    EXPECT_TRUE(r.mustExist);
    EXPECT_EQ(r.title, QStringLiteral("Reader wählen"));
    EXPECT_EQ(r.folder, QStringLiteral("/opt"));
    // FilterIndex was left at 0, and the request still starts at the first filter.
    EXPECT_EQ(r.filterIndex, 0);
}

struct IndexCase {
    // `given` is counted from one and `requested` from zero.
    qint32 given;
    int requested;
};

class FilterIndexTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(FilterIndexTest, StartFilter_IsTheGivenOneWithinTheList)
{
    fvtest::ScriptedFilePicker picker;
    cCommonDialog dialog;
    cCommonDialog::OpenFileArgs args;
    args.Filter = QStringLiteral("A|*.a|B|*.b|C|*.c");
    args.FilterIndex = GetParam().given;
    dialog.VBGetOpenFileName(args);
    EXPECT_EQ(picker.requests().first().filterIndex, GetParam().requested);
}

// The given index is clamped to the list. 7 selects the last of three filters, and 0 or -1 select
// the first.
INSTANTIATE_TEST_SUITE_P(Indexes, FilterIndexTest,
    ::testing::Values(IndexCase{1, 0}, IndexCase{3, 2}, IndexCase{0, 0}, IndexCase{7, 2}, IndexCase{-1, 0}),
    [](const auto& info) { return fvtest::nameFrom(info, "given", info.param.given); });

// On cancel, APIReturn and ExtendedError are 0, FilterIndex is -1, and the names, the filter and
// the flags are cleared. The old FileName still reached the picker as its starting name.
TEST(CommonDialogOpen, Cancel_ClearsTheOutputsAndGivesIndexMinusOne)
{
    fvtest::ScriptedFilePicker picker;
    picker.cancel();
    cCommonDialog dialog;
    cCommonDialog::OpenFileArgs args;
    args.FileName = QStringLiteral("/x/a.pdf");
    args.FileTitle = QStringLiteral("a.pdf");
    args.Flags = 4;
    EXPECT_FALSE(dialog.VBGetOpenFileName(args));
    EXPECT_EQ(dialog.APIReturn(), 0);
    EXPECT_EQ(dialog.ExtendedError(), 0);
    EXPECT_EQ(args.FilterIndex, -1);
    EXPECT_TRUE(args.FileName.isEmpty());
    EXPECT_TRUE(args.FileTitle.isEmpty());
    EXPECT_TRUE(args.Filter.isEmpty());
    EXPECT_EQ(args.Flags, 0);
    EXPECT_EQ(picker.requests().first().fileName, QStringLiteral("/x/a.pdf"));
}

// MultiSelect asks for several files, and "*.pdf" becomes the suffix "pdf". The returned flags are
// 0x200, which comes with MultiSelect, and 0x1, which comes with ReadOnly. With FileMustExist off,
// 0x1000 is absent.
TEST(CommonDialogOpen, OptionsReachThePicker)
{
    fvtest::ScriptedFilePicker picker;
    picker.choose(QStringLiteral("/x/a.pdf"));
    cCommonDialog dialog;
    cCommonDialog::OpenFileArgs args;
    args.FileMustExist = false;
    args.MultiSelect = true;
    args.ReadOnly = true;
    args.DefaultExt = QStringLiteral("*.pdf");
    ASSERT_TRUE(dialog.VBGetOpenFileName(args));
    const platform::FilePickRequest& r = picker.requests().first();
    EXPECT_EQ(r.kind, platform::FilePickRequest::Kind::OpenFiles);
    EXPECT_FALSE(r.mustExist);
    EXPECT_EQ(r.defaultSuffix, QStringLiteral("pdf"));
    EXPECT_TRUE(args.ReadOnly);
    EXPECT_EQ(args.Flags, 0x200 | 0x1);
}

// 4097 characters raise runtime error 5 before any dialog is requested. The save call with 4096
// characters does reach the picker. Nothing is scripted for it, so the call returns false.
TEST(CommonDialogOpen, OverlongName_IsAnErrorAndShowsNoDialog)
{
    fvtest::ScriptedFilePicker picker;
    cCommonDialog dialog;
    cCommonDialog::OpenFileArgs args;
    args.FileName = QString(4097, QLatin1Char('a'));
    try {
        dialog.VBGetOpenFileName(args);
        ADD_FAILURE() << "no error";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.number(), 5);
    }
    EXPECT_TRUE(picker.requests().isEmpty());

    cCommonDialog::SaveFileArgs save;
    save.FileName = QString(4096, QLatin1Char('a'));
    EXPECT_FALSE(dialog.VBGetSaveFileName(save)) << "4096 characters still fit";
    EXPECT_EQ(picker.requests().size(), 1);
}

// A cancelled save dialog gives FilterIndex 0, where a cancelled open dialog gives -1.
TEST(CommonDialogSave, Cancel_GivesIndexZero)
{
    fvtest::ScriptedFilePicker picker;
    picker.cancel();
    cCommonDialog dialog;
    cCommonDialog::SaveFileArgs args;
    args.FileName = QStringLiteral("/x/a.pdf");
    EXPECT_FALSE(dialog.VBGetSaveFileName(args));
    EXPECT_EQ(args.FilterIndex, 0);
    EXPECT_TRUE(args.FileName.isEmpty());
    EXPECT_TRUE(args.Filter.isEmpty());
}

struct OverwriteCase {
    bool overwritePrompt;
    qint32 flags;
    bool confirm;
    // Flags expected back after a confirmed save.
    qint32 returnedFlags;
};

class SaveOverwriteTest : public ::testing::TestWithParam<OverwriteCase> {};

// The overwrite question is asked when OverwritePrompt is set or flag 2 is given. The returned
// flags always carry 4, and add 2 when the question is asked. Other bits, such as 64, are dropped.
TEST_P(SaveOverwriteTest, AsksBeforeOverwritingWhenTheFlagsSaySo)
{
    fvtest::ScriptedFilePicker picker;
    picker.choose(QStringLiteral("/x/Export.pdf"));
    cCommonDialog dialog;
    cCommonDialog::SaveFileArgs args;
    args.OverwritePrompt = GetParam().overwritePrompt;
    args.Flags = GetParam().flags;
    args.Filter = QStringLiteral("PDF-Datei *.pdf|*.pdf");
    args.DefaultExt = QStringLiteral("*.pdf");
    ASSERT_TRUE(dialog.VBGetSaveFileName(args));
    const platform::FilePickRequest& r = picker.requests().first();
    EXPECT_EQ(r.kind, platform::FilePickRequest::Kind::SaveFile);
    EXPECT_EQ(r.confirmOverwrite, GetParam().confirm);
    EXPECT_EQ(r.defaultSuffix, QStringLiteral("pdf"));
    EXPECT_EQ(args.Flags, GetParam().returnedFlags);
    EXPECT_EQ(args.FilterIndex, 1);
    EXPECT_EQ(args.Filter, QStringLiteral("PDF-Datei *.pdf") + kNul + QStringLiteral("*.pdf"));
    EXPECT_EQ(args.FileTitle, QStringLiteral("Export.pdf"));
}

INSTANTIATE_TEST_SUITE_P(Flags, SaveOverwriteTest,
    ::testing::Values(OverwriteCase{true, 6, true, 6}, OverwriteCase{true, 0, true, 6},
                      OverwriteCase{false, 0, false, 4}, OverwriteCase{false, 2, true, 6},
                      OverwriteCase{false, 64, false, 4}),
    [](const auto& info) { return fvtest::nameFrom(info, "overwritePrompt", info.param.overwritePrompt, "flags", info.param.flags); });

struct TitleCase {
    const char* path;
    const char* title;
};

class FileTitleTest : public ::testing::TestWithParam<TitleCase> {};

// Returns the part after the last '/'. A path ending in '/' and an empty path both give an empty
// title.
TEST_P(FileTitleTest, GivesTheNamePart)
{
    cCommonDialog dialog;
    EXPECT_EQ(dialog.VBGetFileTitle(QString::fromUtf8(GetParam().path)), QString::fromUtf8(GetParam().title));
}

INSTANTIATE_TEST_SUITE_P(Paths, FileTitleTest,
    ::testing::Values(TitleCase{"/home/u/Formular.fvf", "Formular.fvf"}, TitleCase{"Formular.fvf", "Formular.fvf"},
                      TitleCase{"/home/u/", ""}, TitleCase{"", ""}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.path); });

// --- colours ------------------------------------------------------------------------------

qint32 colorRef(int r, int g, int b)
{
    return r | (g << 8) | (b << 16);
}

// Only slots 0 to 15 exist. Reading any other slot gives -1, and writing one changes nothing,
// including slot 15.
TEST(CommonDialogColor, CustomColorOutsideZeroToFifteen_ReadsMinusOneAndIgnoresWrites)
{
    cCommonDialog dialog;
    EXPECT_EQ(dialog.CustomColor(16), -1);
    EXPECT_EQ(dialog.CustomColor(-1), -1);
    const qint32 before = dialog.CustomColor(15);
    dialog.CustomColor(16, 0x123456);
    dialog.CustomColor(-1, 0x123456);
    EXPECT_EQ(dialog.CustomColor(16), -1);
    EXPECT_EQ(dialog.CustomColor(15), before);
    dialog.CustomColor(15, 0x123456);
    EXPECT_EQ(dialog.CustomColor(15), 0x123456);
}

// The two callbacks queued later answer the next two dialogs in order: first the one from
// `dialog`, then the one from `other`.
TEST(CommonDialogColor, FirstDialog_OffersTheSystemColoursAndTheNextOneKeepsItsChanges)
{
    fvtest::ScriptedShowModal modal;
    cCommonDialog dialog;
    cCommonDialog other;
    const QColor button = QGuiApplication::palette().color(QPalette::Active, QPalette::Button);

    QList<QColor> firstOffer;
    modal.then([&](QDialog& d) {
        for (int i = 0; i < 16; ++i)
            firstOffer.append(QColorDialog::customColor(i));
        // Changing slot 3 inside the dialog is what the instance must keep, and offer again the
        // next time it shows a dialog.
        QColorDialog::setCustomColor(3, QColor(1, 2, 3));
        static_cast<QColorDialog&>(d).setCurrentColor(QColor(0x12, 0x34, 0x56));
        return int(QDialog::Accepted);
    });
    cCommonDialog::ChooseColorArgs args;
    ASSERT_TRUE(dialog.VBChooseColor(args));
    EXPECT_EQ(args.Color, 0x563412);
    ASSERT_EQ(firstOffer.size(), 16);
    EXPECT_EQ(firstOffer.at(15), button) << "colour 15 is the button face";
    EXPECT_EQ(dialog.CustomColor(3), colorRef(1, 2, 3));

    QColor secondOffer, otherOffer;
    modal.then([&](QDialog&) { secondOffer = QColorDialog::customColor(3); return int(QDialog::Rejected); });
    modal.then([&](QDialog&) { otherOffer = QColorDialog::customColor(3); return int(QDialog::Rejected); });
    cCommonDialog::ChooseColorArgs again;
    EXPECT_FALSE(dialog.VBChooseColor(again));
    cCommonDialog::ChooseColorArgs another;
    other.VBChooseColor(another);
    EXPECT_EQ(secondOffer, QColor(1, 2, 3));
    // `other` never saw the change, so it offers the first dialog's original slot 3.
    EXPECT_EQ(otherOffer, firstOffer.at(3)) << "another instance keeps its own colours";
}

// The start colour, given in the packed red-low order, reaches the dialog as the same QColor.
// Cancelling sets Color to -1, and setting every flag bit does not stop the dialog.
TEST(CommonDialogColor, Cancel_SetsMinusOneAndStartColourReachesTheDialog)
{
    fvtest::ScriptedShowModal modal;
    QColor shown;
    modal.then([&](QDialog& d) { shown = static_cast<QColorDialog&>(d).currentColor(); return int(QDialog::Rejected); });
    cCommonDialog dialog;
    cCommonDialog::ChooseColorArgs args;
    args.Color = colorRef(0xAA, 0xBB, 0xCC);
    args.Flags = 0x7FFFFFFF;
    EXPECT_FALSE(dialog.VBChooseColor(args));
    EXPECT_EQ(shown, QColor(0xAA, 0xBB, 0xCC));
    EXPECT_EQ(args.Color, -1);
    EXPECT_EQ(dialog.APIReturn(), 0);
}

// --- fonts --------------------------------------------------------------------------------------

struct FontFlagsCase {
    qint64 printerDC;
    qint32 flags;
    qint32 color;
    qint32 minSize;
    qint64 printerDCAfter;
    qint32 flagsAfter;
};

class FontFlagsTest : public ::testing::TestWithParam<FontFlagsCase> {};

// Nothing is queued, so the dialog is not accepted and the call returns false. The flags and
// PrinterDC are still rewritten.
TEST_P(FontFlagsTest, FlagsAndPrinterContextAreSetAlsoWhenCancelled)
{
    fvtest::ScriptedShowModal modal;
    cCommonDialog dialog;
    cCommonDialog::ChooseFontArgs args;
    args.PrinterDC = GetParam().printerDC;
    args.Flags = GetParam().flags;
    args.Color = GetParam().color;
    args.MinSize = GetParam().minSize;
    EXPECT_FALSE(dialog.VBChooseFont(args));
    EXPECT_EQ(args.PrinterDC, GetParam().printerDCAfter);
    EXPECT_EQ(args.Flags, GetParam().flagsAfter);
}

// PrinterDC -1 comes back as 0, while a given context (7) is kept. 64 is always added. 256 is
// added for a non-zero colour and 8192 for a non-zero MinSize.
INSTANTIATE_TEST_SUITE_P(Flags, FontFlagsTest,
    ::testing::Values(FontFlagsCase{-1, 0, 0, 0, 0, 1 | 64},          // screen fonts only
                      FontFlagsCase{-1, 2, 0, 0, 0, 2 | 64},          // printer fonts asked for
                      FontFlagsCase{7, 0, 0, 0, 7, 2 | 64},           // a printer context given
                      FontFlagsCase{-1, 0, 0xFF, 0, 0, 1 | 256 | 64}, // a colour: effects
                      FontFlagsCase{-1, 0, 0, 8, 0, 1 | 8192 | 64},   // limited sizes
                      FontFlagsCase{-1, 8 | 16 | 512, 0, 0, 0, 1 | 64}),
    [](const auto& info) { return fvtest::nameFrom(info, "printerDC", info.param.printerDC, "flags", info.param.flags, "color", info.param.color, "minSize", info.param.minSize); }); // hook, template, apply dropped

// The font dialog offers only styles a family has, so a family with a bold italic style is needed.
// Without one the test is skipped rather than failed.
TEST(CommonDialogFont, Accept_ReturnsTheChosenFont)
{
    // The dialog offers only styles the font has.
    QString family;
    // Takes the first installed family that has a "Bold Italic" style.
    for (const QString& f : QFontDatabase::families()) {
        if (QFontDatabase::styles(f).contains(QStringLiteral("Bold Italic"))) {
            family = f;
            break;
        }
    }
    if (family.isEmpty())
        GTEST_SKIP() << "no font with a bold italic style installed";
    fvtest::ScriptedShowModal modal;
    QFont shown;
    modal.then([&](QDialog& d) {
        auto& fd = static_cast<QFontDialog&>(d);
        shown = fd.currentFont();
        QFont chosen = shown;
        chosen.setPointSize(13);
        chosen.setItalic(true);
        chosen.setUnderline(true);
        chosen.setWeight(QFont::Bold);
        fd.setCurrentFont(chosen);
        return int(QDialog::Accepted);
    });
    cCommonDialog dialog;
    cCommonDialog::ChooseFontArgs args;
    args.CurFont = QFont(family, 10);
    ASSERT_TRUE(dialog.VBChooseFont(args));
    EXPECT_EQ(dialog.APIReturn(), 1);
    // The dialog opened at CurFont's 10 points. The chosen size, style and family all come back in
    // CurFont.
    EXPECT_DOUBLE_EQ(shown.pointSizeF(), 10.0);
    EXPECT_TRUE(args.CurFont.italic());
    EXPECT_TRUE(args.CurFont.underline());
    EXPECT_TRUE(args.CurFont.bold());
    EXPECT_EQ(args.CurFont.weight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(args.CurFont.pointSizeF(), 13.0);
    EXPECT_EQ(args.CurFont.family(), family);
}

// --- printing -------------------------------------------------------------------------------------

TEST(CommonDialogPrint, PageRange_ReachesTheDialogAndComesBackSixteenBit)
{
    fvtest::ScriptedShowModal modal;
    QPrinter::PrintRange shownRange = QPrinter::AllPages;
    modal.then([&](QDialog& d) {
        QPrinter* p = static_cast<QPrintDialog&>(d).printer();
        shownRange = p->printRange();
        p->setFromTo(2, 65535);
        p->setCopyCount(3);
        p->setCollateCopies(true);
        p->setPageOrientation(QPageLayout::Landscape);
        p->setPageSize(QPageSize(QPageSize::A4));
        return int(QDialog::Accepted);
    });
    cCommonDialog dialog;
    QPrinter target(QPrinter::ScreenResolution);
    cCommonDialog::PrintDlgArgs args;
    args.PrintRange = 1;
    args.FromPage = 1;
    args.ToPage = 5;
    args.Printer = &target;
    ASSERT_TRUE(dialog.VBPrintDlg(args));
    EXPECT_EQ(shownRange, QPrinter::PageRange);
    EXPECT_EQ(args.PrintRange, 1);
    EXPECT_EQ(args.FromPage, 2);
    EXPECT_EQ(args.ToPage, -1);
    EXPECT_EQ(args.Copies, 3);
    EXPECT_TRUE(args.Collate);
    ASSERT_NE(args.hdc, nullptr);
    EXPECT_EQ(dialog.DevMode().Orientation, 2);
    EXPECT_EQ(dialog.DevMode().PaperSize, 9);
    EXPECT_EQ(dialog.DevMode().Copies, 3);
    EXPECT_EQ(target.copyCount(), 3);
    EXPECT_EQ(target.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(target.pageLayout().pageSize().id(), QPageSize::A4);
}

// DisablePageNumbers and DisableSelection remove the page-range and selection options.
TEST(CommonDialogPrint, Options_FollowTheDisableFlags)
{
    fvtest::ScriptedShowModal modal;
    QAbstractPrintDialog::PrintDialogOptions options;
    modal.then([&](QDialog& d) { options = static_cast<QPrintDialog&>(d).options(); return int(QDialog::Rejected); });
    cCommonDialog dialog;
    cCommonDialog::PrintDlgArgs args;
    args.DisablePageNumbers = true;
    args.DisableSelection = true;
    EXPECT_FALSE(dialog.VBPrintDlg(args));
    EXPECT_FALSE(options.testFlag(QAbstractPrintDialog::PrintPageRange));
    EXPECT_FALSE(options.testFlag(QAbstractPrintDialog::PrintSelection));
    EXPECT_FALSE(options.testFlag(QAbstractPrintDialog::PrintToFile)) << "print to file is disabled by default";
}

// Flag 64 asks only for a printer choice. Page range, selection and print-to-file are then all
// off, and DlgTitle becomes the window title.
TEST(CommonDialogPrint, PrinterChoiceAlone_OffersNoPagesAndShowsTheTitle)
{
    fvtest::ScriptedShowModal modal;
    QAbstractPrintDialog::PrintDialogOptions options;
    QString title;
    modal.then([&](QDialog& d) {
        options = static_cast<QPrintDialog&>(d).options();
        title = d.windowTitle();
        return int(QDialog::Rejected);
    });
    cCommonDialog dialog;
    cCommonDialog::PrintDlgArgs args;
    args.Flags = 64;
    args.DlgTitle = QStringLiteral("Drucker auswählen");
    EXPECT_FALSE(dialog.VBPrintDlg(args));
    EXPECT_FALSE(options.testFlag(QAbstractPrintDialog::PrintPageRange));
    EXPECT_FALSE(options.testFlag(QAbstractPrintDialog::PrintSelection));
    EXPECT_FALSE(options.testFlag(QAbstractPrintDialog::PrintToFile));
    EXPECT_EQ(title, QStringLiteral("Drucker auswählen"));
}

// The dialog's real loop: what its buttons say and whether they can be
// clicked, with the printers this machine has (none on a test machine
// without a print system).
struct PrintButtonsCase {
    const char* name;
    qint32 flags;
    bool printToFile;
    const char* confirmText; ///< nullptr: Qt's own "print" text stays
};

// Runs the real dialog instead of ScriptedShowModal, because Qt's own printer list sets the
// buttons' state.
class CommonDialogPrintButtons : public ::testing::TestWithParam<PrintButtonsCase> {
};

TEST_P(CommonDialogPrintButtons, SayWhatTheyDoAndActOnlyWithSomethingToChoose)
{
    const PrintButtonsCase& c = GetParam();
    QString confirmText;
    bool confirmEnabled = true;
    bool propertiesEnabled = true;
    int choices = -1;
    bool looked = false;
    QTimer poll;
    poll.setInterval(10);
    // Polls every 10 ms for the active modal print dialog. `looked` makes it read the buttons
    // once, then reject the dialog, which ends VBPrintDlg.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* shown = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!shown || looked)
            return;
        looked = true;
        QPushButton* confirm = shown->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        confirmText = confirm->text();
        confirmEnabled = confirm->isEnabled();
        if (auto* properties = shown->findChild<QPushButton*>(QStringLiteral("properties")))
            propertiesEnabled = properties->isEnabled();
        auto* printers = shown->findChild<QComboBox*>(QStringLiteral("printers"));
        choices = printers ? printers->count() : -1;
        shown->reject();
    });
    poll.start();

    cCommonDialog dialog;
    cCommonDialog::PrintDlgArgs args;
    args.Flags = c.flags;
    args.DisablePrintToFile = !c.printToFile;
    args.ShowPrintToFile = c.printToFile;
    EXPECT_FALSE(dialog.VBPrintDlg(args));
    ASSERT_TRUE(looked) << "the dialog never showed";
    // The check relies on Qt's print dialog having a child combo box named "printers". Without it,
    // the button checks would mean nothing.
    ASSERT_GE(choices, 0) << "Qt's print dialog has no printer list by the name the buttons follow";

    const bool anyChoice = choices > 0;
    // The list has a choice when a printer is installed or printing to a file is offered. The
    // confirm button is clickable only then, and the properties button is disabled when there is
    // none.
    EXPECT_EQ(anyChoice, !QPrinterInfo::availablePrinterNames().isEmpty() || c.printToFile);
    EXPECT_EQ(confirmEnabled, anyChoice);
    if (!anyChoice) {
        EXPECT_FALSE(propertiesEnabled);
    }
    if (c.confirmText) {
        EXPECT_EQ(confirmText, QString::fromUtf8(c.confirmText));
    } else {
        // Without flag 64, Qt's own print text is kept, so the "&Auswählen" text of the
        // printer-only form must not appear.
        EXPECT_NE(confirmText, QStringLiteral("&Auswählen"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealLoop, CommonDialogPrintButtons,
    ::testing::Values(PrintButtonsCase {"PrinterChoiceAlone", 64, false, "&Auswählen"},
                      PrintButtonsCase {"Print", 0, false, nullptr},
                      PrintButtonsCase {"PrintWithFileOffered", 0, true, nullptr}),
    [](const ::testing::TestParamInfo<PrintButtonsCase>& info) { return std::string(info.param.name); });

// With nothing queued the dialog is not accepted. Every argument keeps its value, and hdc stays
// null.
TEST(CommonDialogPrint, Cancel_ChangesNoArgument)
{
    fvtest::ScriptedShowModal modal;
    cCommonDialog dialog;
    cCommonDialog::PrintDlgArgs args;
    args.PrintRange = 2;
    args.FromPage = 4;
    args.ToPage = 9;
    args.Copies = 2;
    EXPECT_FALSE(dialog.VBPrintDlg(args));
    EXPECT_EQ(dialog.APIReturn(), 0);
    EXPECT_EQ(args.hdc, nullptr);
    EXPECT_EQ(args.PrintRange, 2);
    EXPECT_EQ(args.FromPage, 4);
    EXPECT_EQ(args.ToPage, 9);
    EXPECT_EQ(args.Copies, 2);
}

// --- page setup -----------------------------------------------------------------------------------

struct MarginCase {
    // 1 means millimetres and 0 means inches.
    qint32 units;
    float left;
    double shown;   // in the dialog's unit
    double chosen;  // what the user sets there
    float returned;
};

class PageSetupMarginTest : public ::testing::TestWithParam<MarginCase> {};

// The given margin is rounded before the dialog shows it, and the chosen one is rounded on the way
// back. APIReturn stays 0 even after an accept.
TEST_P(PageSetupMarginTest, MarginsTravelInTheUnitsResolution)
{
    const MarginCase& c = GetParam();
    const QPageLayout::Unit unit = c.units ? QPageLayout::Millimeter : QPageLayout::Inch;
    fvtest::ScriptedShowModal modal;
    double shown = -1;
    modal.then([&](QDialog& d) {
        QPrinter* p = static_cast<QPageSetupDialog&>(d).printer();
        shown = p->pageLayout().margins(unit).left();
        p->setPageMargins(QMarginsF(c.chosen, 1, 1, 1), unit);
        return int(QDialog::Accepted);
    });
    cCommonDialog dialog;
    cCommonDialog::PageSetupArgs2 args;
    args.Units = c.units;
    args.LeftMargin = c.left;
    args.MinLeftMargin = 0.5f;
    ASSERT_TRUE(dialog.VBPageSetupDlg2(args));
    EXPECT_NEAR(shown, c.shown, 1e-6);
    EXPECT_NEAR(args.LeftMargin, c.returned, 1e-4);
    EXPECT_FLOAT_EQ(args.MinLeftMargin, 0.5f);
    EXPECT_EQ(dialog.APIReturn(), 0);
}

// Millimetres keep two decimals and inches three. For example, 12.345 mm shows as 12.35, and a
// chosen 7.004 mm returns as 7.0. A given 0.12345 in shows as 0.123, and a chosen 0.3333 in
// returns as 0.333.
INSTANTIATE_TEST_SUITE_P(Units, PageSetupMarginTest,
    ::testing::Values(MarginCase{1, 20.0f, 20.0, 25.0, 25.0f},
                      MarginCase{1, 12.345f, 12.35, 7.004, 7.0f},
                      MarginCase{0, 0.5f, 0.5, 1.25, 1.25f},
                      MarginCase{0, 0.12345f, 0.123, 0.3333, 0.333f}),
    [](const auto& info) { return fvtest::nameFrom(info, "units", info.param.units, "left", info.param.left); });

// A cancelled VBPageSetupDlg2 keeps both the margin and the paper size.
TEST(CommonDialogPageSetup, Cancel_ChangesNothing)
{
    fvtest::ScriptedShowModal modal;
    cCommonDialog dialog;
    cCommonDialog::PageSetupArgs2 args;
    args.LeftMargin = 3.5f;
    args.PaperSize = 5;
    EXPECT_FALSE(dialog.VBPageSetupDlg2(args));
    EXPECT_FLOAT_EQ(args.LeftMargin, 3.5f);
    EXPECT_EQ(args.PaperSize, 5);
}

TEST(CommonDialogPageSetup, WholeNumberForm_OpensWithZeroMarginsAndReturnsTheDialogsRounded)
{
    fvtest::ScriptedShowModal modal;
    double shownLeft = -1;
    modal.then([&](QDialog& d) {
        QPrinter* p = static_cast<QPageSetupDialog&>(d).printer();
        shownLeft = p->pageLayout().margins(QPageLayout::Millimeter).left();
        p->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(12.5, 13.5, 20.2, 9.8), QPageLayout::Millimeter));
        return int(QDialog::Accepted);
    });
    cCommonDialog dialog;
    cCommonDialog::PageSetupArgs args;
    args.Units = 1;
    args.LeftMargin = 30;
    args.TopMargin = 40;
    ASSERT_TRUE(dialog.VBPageSetupDlg(args));
    EXPECT_DOUBLE_EQ(shownLeft, 0.0);
    EXPECT_EQ(args.LeftMargin, 12);
    EXPECT_EQ(args.TopMargin, 14);
    EXPECT_EQ(args.RightMargin, 20);
    EXPECT_EQ(args.BottomMargin, 10);
    // A4 comes back as paper size 9 and landscape as orientation 2.
    EXPECT_EQ(args.PaperSize, 9);
    EXPECT_EQ(args.Orientation, 2);

    // Unlike VBPageSetupDlg2, a cancelled whole-number call clears LeftMargin to 0.
    cCommonDialog::PageSetupArgs cancelled;
    cancelled.LeftMargin = 30;
    EXPECT_FALSE(dialog.VBPageSetupDlg(cancelled));
    EXPECT_EQ(cancelled.LeftMargin, 0);
}

} // namespace

} // namespace c_common_dialog_test
