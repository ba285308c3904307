/*
 * Runs the print dialog for the main window's form engine. The window builds its widgets at fixed
 * places, then shifts them: keepInsideFrames fits each group box's contents under its title,
 * fitNote grows the note with its text, and cutOffPreview narrows the window when no page size can
 * be read. The state of the dialog lives in m_model. Every user edit goes into the model first,
 * and sync() then writes the model back into the widgets, with m_syncing keeping the combo boxes'
 * own signals from feeding that write back in. Print, Abbrechen, Escape and the close box all end
 * by hiding the window rather than closing it, and each stores the model's result in
 * LastPrintResult.
 */
#include "pdfengine/frmPrint.h"

#include "datastore/modFileOperations.h"
#include "pdfengine/FormEngineRole.h"
#include "pdfengine/QMBPdf.h"
#include "pdfengine/frmPrinting.h"
#include "platform/CaughtError.h"
#include "platform/EventPump.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/ui/ShowModal.h"
#include "startup/MainWindowRoles.h"
#include "startup/ProgramPrinter.h"
#include "startup/cCommonDialog.h"
#include "startup/modMain.h"
#include "viewer/ViewerAVDoc.h"
#include "viewer/ViewerPDDoc.h"
#include "viewer/ViewerPage.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <algorithm>
#include <cmath>

// Written by cmdPrint_Click, cmdAbort_Click and closeFromMenu, each time from
// m_model.LastPrintResult().
qint32 LastPrintResult = 0;

namespace {

// Client area of the dialog and its width when the preview is cut off, in pixels.
constexpr int kWidth = 486;
constexpr int kHeight = 465;
// The left column's boxes start at x 8 and are 240 wide, so they end at 248; at 254 wide the
// window keeps that column plus a margin and drops the preview frame, which starts at x 256.
constexpr int kNarrowWidth = 254;
// The note's designed height; a longer note gets more.
constexpr int kNoteHeight = 44;
// Replaces the printer name in lblPrinter when ProgramPrinter::CanPrint() is false.
const QString kNoPrinterLabel = QStringLiteral("Kein Drucker");
const QString kNoPrinterText =
    QStringLiteral("Es ist kein Drucker eingerichtet. Drucken ist erst möglich, wenn ein Drucker eingerichtet ist.");
// The room of the page preview.
const QSize kPreviewBox(152, 376);

// May return null; every caller in this file checks for that before using the engine.
QMBPdf* mainEngine()
{
    return MainWindow::formEngine().PDFqmb();
}

// Rounds to two decimals, e.g. 209.996 becomes 21000 / 100 = 210.0 and 0.004 becomes 0.
double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

// Label texts show CR LF line breaks as lines.
QString shown(QString text)
{
    // replace() changes the by-value copy, which is then returned.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The height is raised to at least the font's line height, so a 16-pixel rectangle under a
// 19-pixel font becomes 19 high.
QLabel* label(const QString& name, const QString& text, QWidget* parent, const QRect& at)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    // A line of text is never cut at its foot, whatever font the desktop gives.
    l->setGeometry(at.x(), at.y(), at.width(), std::max(at.height(), l->fontMetrics().height()));
    return l;
}

QFrame* line(const QString& name, QFrame::Shape shape, QWidget* parent, const QRect& at)
{
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(shape);
    f->setGeometry(at);
    return f;
}

} // namespace

frmPrint::frmPrint(QWidget* parent)
    : QDialog(parent)
{
    QMBPdf* engine = mainEngine();
    ProgramPrinter::EnsureStartPrinters();
    if (engine)
        engine->PrintAbortFlag = false;
    // With no engine the model starts from 0 pages.
    m_model = frmPrintModel(engine ? engine->PrintRunPages() : 0);
    buildWidgets();

    // Form load: errors of the viewer are ignored from here.
    double firstWidth = 0;
    if (engine) {
        try {
            // AcquirePage counts from 0 here; ShowPreview takes 1-based pages and subtracts one.
            if (engine->AcroPDDoc)
                engine->AcroPDPage = engine->AcroPDDoc->AcquirePage(0);
            firstWidth = engine->PageWidthMm();
        } catch (const std::exception& e) {
            platform::logCaught(e, Q_FUNC_INFO);
        }
    }
    // A width under half a millimetre counts as none: 0.4 stays 0.4 after round2, and std::round
    // makes it 0. An exception above also leaves it 0, which narrows the window.
    if (std::round(round2(firstWidth)) == 0)
        cutOffPreview();

    // Aligns the print button's right edge with Frame0's right edge and puts Abbrechen 5 pixels
    // left of it: 8 + 240 - 80 gives x 168, and 168 - 5 - 76 gives x 87.
    cmdPrint->move(Frame0->x() + Frame0->width() - cmdPrint->width(), cmdPrint->y());
    cmdAbort->move(cmdPrint->x() - 5 - cmdAbort->width(), cmdAbort->y());

    const QString help = modFileOperations::GetIssuerURL(403);
    // The help button stays hidden unless the lookup returns a URL; askHelp checks the same Tag,
    // so F1 also does nothing without one.
    if (!help.isEmpty()) {
        cmdHelp->setProperty("Tag", help);
        cmdHelp->setVisible(true);
    }
    lblVonBisHinweis->setText(shown(frmPrintModel::noteText()));
    lblPrinter->setText(SelectedPrinter);
    // Without a printer the run could only fail after the click: the dialog says so now.
    m_noPrinter = !ProgramPrinter::CanPrint();
    if (m_noPrinter) {
        lblPrinter->setText(kNoPrinterLabel);
        lblPrinter->setStyleSheet(QStringLiteral("color: #c00000;"));
        lblPrinter->setToolTip(kNoPrinterText);
        // PrintRange keeps the button disabled as well, since it ANDs its own flag with
        // !m_noPrinter.
        cmdPrint->setEnabled(false);
    }
    // Fills every widget from the freshly made model before the window is first shown.
    sync();
}

frmPrint::~frmPrint() = default;

// All geometry here assumes a title drawn on the frame line; keepInsideFrames at the end corrects
// it for the style in use.
void frmPrint::buildWidgets()
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowTitle(QStringLiteral("Drucken"));
    setFont(QFont(QStringLiteral("Tahoma"), font().pointSize()));
    setFixedSize(kWidth, kHeight);

    Frame2 = new QGroupBox(QStringLiteral("Hinweis"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(8, 4, 240, 64);
    lblInfo = label(QStringLiteral("lblInfo"), QString(), Frame2, QRect(8, 16, 224, kNoteHeight));
    lblInfo->setWordWrap(true);
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    cmdPrinter = new QPushButton(QStringLiteral("&Drucker:"), this);
    cmdPrinter->setObjectName(QStringLiteral("cmdPrinter"));
    cmdPrinter->setToolTip(QStringLiteral("Umschaltung des Standarddruckers"));
    cmdPrinter->setGeometry(8, 72, 72, 24);
    lblPrinter = label(QStringLiteral("lblPrinter"), QString(), this, QRect(86, 72, 162, 24));
    lblPrinter->setToolTip(QStringLiteral("Dies ist der Standarddrucker Ihres Systems"));

    Frame0 = new QGroupBox(QStringLiteral("Druckbereich"), this);
    Frame0->setObjectName(QStringLiteral("Frame0"));
    Frame0->setGeometry(8, 100, 240, 190);
    optBereich0 = new QRadioButton(QStringLiteral("Das &gesamte Dokument drucken"), Frame0);
    optBereich0->setObjectName(QStringLiteral("optBereich0"));
    optBereich0->setGeometry(8, 18, 224, 20);
    // The two radio buttons do not exclude each other by themselves; sync() checks exactly the one
    // that matches m_model.option() after every click.
    optBereich0->setAutoExclusive(false);
    optBereich1 = new QRadioButton(QStringLiteral("&Seitenbereich drucken"), Frame0);
    optBereich1->setObjectName(QStringLiteral("optBereich1"));
    optBereich1->setToolTip(QStringLiteral("Vorwärts oder rückwärts drucken"));
    optBereich1->setGeometry(8, 40, 224, 20);
    optBereich1->setAutoExclusive(false);
    Label1_0 = label(QStringLiteral("Label1_0"), QStringLiteral("Druck &von Seite"), Frame0, QRect(24, 64, 110, 20));
    txVon = new QLineEdit(Frame0);
    txVon->setObjectName(QStringLiteral("txVon"));
    txVon->setGeometry(140, 64, 50, 20);
    // The buddy lets the label's & mnemonic move focus into the edit.
    Label1_0->setBuddy(txVon);
    Label1_1 = label(QStringLiteral("Label1_1"), QStringLiteral("Druck &bis Seite"), Frame0, QRect(24, 88, 110, 20));
    txBis = new QLineEdit(Frame0);
    txBis->setObjectName(QStringLiteral("txBis"));
    txBis->setGeometry(140, 88, 50, 20);
    Label1_1->setBuddy(txBis);
    chkReverse = new QCheckBox(QStringLiteral("Seiten &umkehren"), Frame0);
    chkReverse->setObjectName(QStringLiteral("chkReverse"));
    chkReverse->setToolTip(QStringLiteral("Vorwärts oder rückwärts drucken"));
    chkReverse->setGeometry(24, 110, 200, 20);
    lblVonBisHinweis = label(QStringLiteral("lblVonBisHinweis"), QString(), Frame0, QRect(8, 134, 224, 52));
    lblVonBisHinweis->setWordWrap(true);
    lblVonBisHinweis->setStyleSheet(QStringLiteral("color: #c00000;"));

    frameAnzahl = new QGroupBox(this);
    frameAnzahl->setObjectName(QStringLiteral("frameAnzahl"));
    frameAnzahl->setGeometry(8, 292, 240, 72);
    Label1_3 = label(QStringLiteral("Label1_3"), QStringLiteral("Anzahl kostenpflichtiger Drucke:"), frameAnzahl,
                     QRect(8, 4, 170, 34));
    Label1_3->setWordWrap(true);
    cmbPrints = new QComboBox(frameAnzahl);
    cmbPrints->setObjectName(QStringLiteral("cmbPrints"));
    cmbPrints->setToolTip(QStringLiteral("Festgelegt vom Herausgeber des Artikels"));
    cmbPrints->setGeometry(180, 12, 52, 22);
    Label1_2 = label(QStringLiteral("Label1_2"), QStringLiteral("Anzahl Ausdrucke je kostenpflichtiger Druck:"),
                     frameAnzahl, QRect(8, 38, 170, 34));
    Label1_2->setWordWrap(true);
    cmbCopies = new QComboBox(frameAnzahl);
    cmbCopies->setObjectName(QStringLiteral("cmbCopies"));
    cmbCopies->setToolTip(QStringLiteral("Festgelegt vom Herausgeber des Artikels"));
    cmbCopies->setGeometry(180, 44, 52, 22);

    // This sample text stays until the model gives a non-empty explanation, because sync() only
    // overwrites it then.
    lblErlaeuterung = label(QStringLiteral("lblErlaeuterung"),
                            QStringLiteral("Erläuterung: Sie erhalten insgesamt 6 Ausdrucke. Sie verbrauchen dafür 2 "
                                           "gekaufte Formulare."),
                            this, QRect(8, 366, 240, 58));
    lblErlaeuterung->setWordWrap(true);

    Fram1 = new QGroupBox(QStringLiteral("Vorschau"), this);
    Fram1->setObjectName(QStringLiteral("Fram1"));
    Fram1->setGeometry(256, 4, 222, 452);
    // The picture starts at the size of kPreviewBox; placeRulers later shrinks it to the page's
    // shape.
    pPreview = label(QStringLiteral("pPreview"), QString(), Fram1, QRect(60, 24, 152, 376));
    pPreview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pPreview->setFrameShape(QFrame::Box);
    // The vertical ruler left of the picture with its two end ticks, then the horizontal ruler
    // with its ticks below it; LabelY and LabelX show the page's height and width in mm.
    lineY0 = line(QStringLiteral("lineY0"), QFrame::VLine, Fram1, QRect(50, 24, 3, 376));
    LineY1 = line(QStringLiteral("LineY1"), QFrame::HLine, Fram1, QRect(46, 23, 12, 3));
    LineY2 = line(QStringLiteral("LineY2"), QFrame::HLine, Fram1, QRect(46, 398, 12, 3));
    LabelY = label(QStringLiteral("LabelY"), QStringLiteral("0,0"), Fram1, QRect(2, 204, 46, 16));
    LineX1 = line(QStringLiteral("LineX1"), QFrame::VLine, Fram1, QRect(59, 402, 3, 12));
    LineX0 = line(QStringLiteral("LineX0"), QFrame::HLine, Fram1, QRect(60, 406, 152, 3));
    LineX2 = line(QStringLiteral("LineX2"), QFrame::VLine, Fram1, QRect(211, 402, 3, 12));
    LabelX = label(QStringLiteral("LabelX"), QStringLiteral("0,0"), Fram1, QRect(102, 412, 60, 16));
    LabelX->setAlignment(Qt::AlignCenter);
    LabelY->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("Einheiten: mm"), Fram1, QRect(60, 430, 150, 16));
    lblHinweis = label(QStringLiteral("lblHinweis"), QStringLiteral("Vorschau nur in der Acrobat-Vollversion verfügbar."),
                       Fram1, QRect(30, 24, 180, 60));
    lblHinweis->setWordWrap(true);
    // Shown only when ShowPreview finds no page size.
    lblHinweis->hide();

    cmdPrint = new QPushButton(QStringLiteral("Druck &starten"), this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    cmdPrint->setToolTip(QStringLiteral("Kostenpflichtigen Druck starten"));
    cmdPrint->setGeometry(168, 430, 80, 28);
    // Without auto-default, Enter in an edit field does not start a paid print.
    cmdPrint->setAutoDefault(false);
    cmdAbort = new QPushButton(QStringLiteral("A&bbrechen"), this);
    cmdAbort->setObjectName(QStringLiteral("cmdAbort"));
    cmdAbort->setToolTip(QStringLiteral("Keine Kosten"));
    cmdAbort->setGeometry(87, 430, 76, 28);
    cmdAbort->setAutoDefault(false);
    cmdHelp = new QPushButton(QStringLiteral("Online-Hilfe"), this);
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    cmdHelp->setToolTip(QStringLiteral("Für Hilfe ist eine Internetverbindung notwendig"));
    cmdHelp->setGeometry(8, 430, 76, 28);
    cmdHelp->setAutoDefault(false);
    cmdHelp->hide();

    // The filter lets the model refuse keystrokes before the edits see them (see eventFilter).
    txVon->installEventFilter(this);
    txBis->installEventFilter(this);

    connect(optBereich0, &QRadioButton::clicked, this, [this] { Bereichsart(0); });
    connect(optBereich1, &QRadioButton::clicked, this, [this] { Bereichsart(1); });
    // textEdited fires only for user typing, not for the setText calls in sync(), so these
    // handlers do not loop.
    connect(txVon, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_model.setVon(t);
        sync();
    });
    connect(txBis, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_model.setBis(t);
        sync();
    });
    // Validation runs when the field loses focus or gets Enter, after the raw text was already
    // stored on each keystroke.
    connect(txVon, &QLineEdit::editingFinished, this, [this] {
        m_model.validateVon();
        sync();
    });
    connect(txBis, &QLineEdit::editingFinished, this, [this] {
        m_model.validateBis();
        sync();
    });
    connect(chkReverse, &QCheckBox::clicked, this, [this](bool on) {
        m_model.setReverse(on);
        sync();
    });
    // currentIndexChanged also fires when sync() clears, refills or sets the index; m_syncing
    // drops those calls so that sync's own updates never go back into the model.
    connect(cmbCopies, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_syncing)
            return;
        m_model.selectCopies(i);
        sync();
    });
    connect(cmbPrints, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_syncing)
            return;
        m_model.selectPrints(i);
        sync();
    });
    connect(cmdPrinter, &QPushButton::clicked, this, [this] { cmdPrinter_Click(); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
    connect(cmdAbort, &QPushButton::clicked, this, [this] { cmdAbort_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { askHelp(); });
    // Runs after every child exists, since it measures and moves all of them.
    keepInsideFrames();
}

// Asks the style where a group box's contents may go. The label sub-control is added only for a
// titled box, so untitled frameAnzahl gets the frame alone.
QRect frmPrint::roomInside(QGroupBox* box)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame;
    if (!box->title().isEmpty())
        option.subControls |= QStyle::SC_GroupBoxLabel;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, box);
}

void frmPrint::keepInsideFrames()
{
    // The places were measured for a style whose boxes draw their title on the
    // frame's line; here the title takes a line of its own. Each box's contents
    // move below its title and the box grows to hold them, and what stands
    // below it moves down with the window's foot.
    for (QGroupBox* box : {Frame2, Frame0, frameAnzahl, Fram1}) {
        // For example, if room.top() is 20 and the highest child sits at 4, everything moves down
        // 16; with the lowest bottom at 71 and room.bottom() at 69, grow is 16 + (71 + 16 - 69) =
        // 34.
        const QRect room = roomInside(box);
        int top = box->height();
        int bottom = 0;
        int left = box->width();
        for (QWidget* part : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            top = std::min(top, part->y());
            bottom = std::max(bottom, part->geometry().bottom());
            left = std::min(left, part->x());
        }
        const int down = std::max(0, room.top() - top);
        // Children are also moved right when the style's inner margin is wider than the leftmost
        // child's x.
        const int right = std::max(0, room.left() - left);
        const int grow = down + std::max(0, bottom + down - room.bottom());
        for (QWidget* part : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            part->move(part->x() + right, part->y() + down);
        // Fram1 is never grown for its own contents; it only grows with the other boxes below, so
        // it keeps spanning the window.
        if (grow == 0 || box == Fram1)
            continue;
        // The foot is taken before the resize, so exactly the widgets that started at or below the
        // box's old bottom move down.
        const int foot = box->y() + box->height();
        box->resize(box->width(), box->height() + grow);
        for (QObject* o : children()) {
            auto* w = qobject_cast<QWidget*>(o);
            // Fram1 is excluded because it sits beside the left column and is stretched below
            // instead of moved.
            if (w && !w->isWindow() && w != box && w != Fram1 && w->y() >= foot)
                w->move(w->x(), w->y() + grow);
        }
        Fram1->resize(Fram1->width(), Fram1->height() + grow);
        // The window grows by the same amount, so nothing slides off its foot.
        setFixedSize(width(), height() + grow);
    }
}

// Called only from the constructor, after keepInsideFrames, so the note box keeps its adjusted
// height.
void frmPrint::cutOffPreview()
{
    // Without a page size (no full viewer) there is nothing to preview.
    Frame2->resize(Frame0->width(), Frame2->height());
    // The note gets a 7-point font at Frame0's width less 10, to fit the window without the
    // preview.
    lblInfo->resize(Frame0->width() - 10, lblInfo->height());
    QFont small = lblInfo->font();
    small.setPointSize(7);
    lblInfo->setFont(small);
    // Fram1 starts at x 256, so a 254-pixel window leaves the preview column outside it.
    setFixedSize(kNarrowWidth, height());
}

// m_syncing stays set for every widget update below, so the combo handlers ignore the index
// changes made here.
void frmPrint::sync()
{
    m_syncing = true;
    // Only differing text is written, so a field the user is typing in keeps its cursor.
    auto setText = [](QLineEdit* edit, const QString& text) {
        if (edit->text() != text)
            edit->setText(text);
    };
    setText(txVon, m_model.von());
    setText(txBis, m_model.bis());
    optBereich0->setChecked(m_model.option() == 0);
    optBereich1->setChecked(m_model.option() == 1);
    const bool fields = m_model.pageFieldsEnabled();
    Label1_0->setEnabled(fields);
    Label1_1->setEnabled(fields);
    txVon->setEnabled(fields);
    txBis->setEnabled(fields);
    optBereich1->setEnabled(m_model.rangeChoiceEnabled());
    chkReverse->setEnabled(m_model.rangeChoiceEnabled());
    chkReverse->setChecked(m_model.reverse());
    lblVonBisHinweis->setVisible(m_model.noteVisible());
    // The no-printer warning stays as the first line, ahead of the model's info.
    lblInfo->setText(m_noPrinter ? kNoPrinterText + QLatin1Char('\n') + shown(m_model.infoText())
                                 : shown(m_model.infoText()));
    // Must run after the note's text is set, because the room it needs depends on that text.
    fitNote();

    // The list is rebuilt only when its entries differ from the model's, so an unchanged list is
    // not cleared and refilled on every sync.
    if (QStringList items; true) {
        for (int i = 0; i < cmbCopies->count(); ++i)
            items << cmbCopies->itemText(i);
        if (items != m_model.copiesEntries()) {
            cmbCopies->clear();
            cmbCopies->addItems(m_model.copiesEntries());
        }
    }
    cmbCopies->setCurrentIndex(m_model.copiesIndex());
    if (QStringList items; true) {
        for (int i = 0; i < cmbPrints->count(); ++i)
            items << cmbPrints->itemText(i);
        if (items != m_model.printsEntries()) {
            cmbPrints->clear();
            cmbPrints->addItems(m_model.printsEntries());
        }
    }
    cmbPrints->setCurrentIndex(m_model.printsIndex());
    // Tooltips change only when the model has a tooltip or entries; otherwise the tooltips given
    // in buildWidgets remain.
    if (!m_model.copiesToolTip().isEmpty() || !m_model.copiesEntries().isEmpty()) {
        cmbCopies->setToolTip(m_model.copiesToolTip());
        Label1_2->setToolTip(m_model.copiesToolTip());
    }
    if (!m_model.printsToolTip().isEmpty() || !m_model.printsEntries().isEmpty()) {
        cmbPrints->setToolTip(m_model.printsToolTip());
        Label1_3->setToolTip(m_model.printsToolTip());
    }
    cmbCopies->setEnabled(m_model.listsEnabled());
    cmbPrints->setEnabled(m_model.listsEnabled());
    if (!m_model.explanation().isEmpty())
        lblErlaeuterung->setText(m_model.explanation());
    Label1_3->setText(m_model.printsCaption());
    Label1_2->setText(m_model.copiesCaption());
    m_syncing = false;

    // The preview is redrawn only when the model's preview serial changes, and only after
    // m_syncing was cleared.
    if (m_model.previewSerial() != m_shownPreviewSerial) {
        m_shownPreviewSerial = m_model.previewSerial();
        ShowPreview(m_model.previewPage());
    }
}

// page is 1-based; the engine's page index is page - 1.
void frmPrint::ShowPreview(qint32 page)
{
    QMBPdf* engine = mainEngine();
    if (!engine)
        return;
    double w = 0;
    double h = 0;
    try {
        if (engine->AcroPDDoc)
            engine->AcroPDPage = engine->AcroPDDoc->AcquirePage(page - 1);
        w = round2(engine->PageWidthMm());
        h = round2(engine->PageHeightMm());
    } catch (const std::exception& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    // Zero comes both from a page without size and from an exception above, and either one swaps
    // the rulers and picture for the hint.
    if (w <= 0 || h <= 0) {
        for (QWidget* wdg : {static_cast<QWidget*>(LabelX), static_cast<QWidget*>(LabelY),
                             static_cast<QWidget*>(LineX0), static_cast<QWidget*>(LineX1),
                             static_cast<QWidget*>(LineX2), static_cast<QWidget*>(lineY0),
                             static_cast<QWidget*>(LineY1), static_cast<QWidget*>(LineY2),
                             static_cast<QWidget*>(pPreview), static_cast<QWidget*>(Label2)})
            wdg->hide();
        lblHinweis->show();
        return;
    }
    const QLocale locale;
    LabelX->setText(locale.toString(w, 'f', 2));
    LabelY->setText(locale.toString(h, 'f', 2));

    // The whole page fits the box, as it will come out of the printer.
    const double dpi = pPreview->logicalDpiY() > 0 ? pPreview->logicalDpiY() : 96.0;
    const double boxWidthMm = kPreviewBox.width() / dpi * 25.4;
    const double boxHeightMm = kPreviewBox.height() / dpi * 25.4;
    m_previewZoom = qRound(std::min(boxWidthMm / w, boxHeightMm / h) * 128.0);

    // The page image goes straight into the picture; the user's clipboard is
    // never used for it.
    try {
        if (engine->AcroAVDoc)
            engine->AcroFrameRect = engine->AcroAVDoc->GetFrame();
        // Left and top are set to 0 after reading the frame.
        engine->AcroFrameRect.Left = 0;
        engine->AcroFrameRect.Top = 0;
        // Without a page the previous picture stays.
        if (!engine->AcroPDPage)
            return;
        // The zoom counts one pixel per point at 100 %, as the zoom formula
        // expects; the page image counts screen pixels. The viewer's frame
        // does not cut it: the preview is of the page, not of the view.
        const QImage image = engine->AcroPDPage->printImage(qRound(m_previewZoom * 72.0 / dpi));
        if (image.isNull())
            return;
        pPreview->setPixmap(QPixmap::fromImage(image));
        // The rulers never get larger than the preview box, even if the image is larger.
        placeRulers(image.size().boundedTo(kPreviewBox));
    } catch (const std::exception& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
}

// m_noteExtra holds the extra height already applied, so repeated syncs move widgets only by the
// change: with needed at 70, extra is 26, and the first call moves everything by 26 while the next
// calls move nothing. A shorter text gives a negative delta and moves everything back up.
void frmPrint::fitNote()
{
    // The note box grows with its text, and everything below it moves down:
    // its text is the caller's and may run to several lines.
    const int needed = lblInfo->heightForWidth(lblInfo->width());
    const int extra = std::max(0, needed - kNoteHeight);
    const int delta = extra - m_noteExtra;
    if (delta == 0)
        return;
    m_noteExtra = extra;
    // children() lists direct children only, so lblInfo inside Frame2 is not moved, just resized
    // below.
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || w == Frame2 || w == Fram1)
            continue;
        w->move(w->x(), w->y() + delta);
    }
    lblInfo->resize(lblInfo->width(), kNoteHeight + extra);
    Frame2->resize(Frame2->width(), Frame2->height() + delta);
    Fram1->resize(Fram1->width(), Fram1->height() + delta);
    setFixedSize(width(), height() + delta);
}

// The picture takes the image's size plus its frame on each side, e.g. a 152 by 215 image with a
// 1-pixel frame gives 154 by 217. Each ruler is then placed against the picture's new edges.
void frmPrint::placeRulers(const QSize& page)
{
    // The box and its rulers take the page's shape, so the measures stand at its edges.
    const int frame = pPreview->frameWidth();
    pPreview->resize(page.width() + 2 * frame, page.height() + 2 * frame);
    const QRect box = pPreview->geometry();
    lineY0->resize(lineY0->width(), box.height());
    LineY2->move(LineY2->x(), box.bottom() - 1);
    LabelY->move(LabelY->x(), box.center().y() - LabelY->height() / 2);
    LineX1->move(LineX1->x(), box.bottom() + 3);
    LineX0->setGeometry(box.left(), box.bottom() + 7, box.width(), LineX0->height());
    LineX2->move(box.right(), box.bottom() + 3);
    LabelX->adjustSize();
    LabelX->move(box.center().x() - LabelX->width() / 2, box.bottom() + 13);
    Label2->move(Label2->x(), LabelX->y() + LabelX->height() + 2);
}

// Only the arguments with names are used; the model gets the range, counts and info text, and the
// buttons get their caption and enabled state.
void frmPrint::PrintRange(qint32 lVon, qint32 lbis, qint32 AmoutOriginals, qint32 MaxCopies, qint32,
                          const QString& sInfoText, const QString&, qint32, bool, const QString& sPrintButtonCaption,
                          bool bPrintButtonEnabled, qint32, qint32, bool bCancelButtonEnabled, qint32, qint32, bool,
                          bool, qint32, qint32)
{
    m_model.PrintRange(lVon, lbis, AmoutOriginals, MaxCopies, sInfoText);
    cmdPrint->setText(sPrintButtonCaption);
    cmdPrint->setEnabled(bPrintButtonEnabled && !m_noPrinter);
    cmdAbort->setEnabled(bCancelButtonEnabled);
    sync();
}

// This and the two methods below pass the value to the model, then show the result through sync().
void frmPrint::Bereichsart(qint32 art)
{
    m_model.Bereichsart(art);
    sync();
}

void frmPrint::Copies(qint32 cop)
{
    m_model.Copies(cop);
    sync();
}

void frmPrint::Prints(qint32 cop)
{
    m_model.Prints(cop);
    sync();
}

// askHelp hides the window, which ends execModal; the help page is then opened and the window
// shown again. m_helpAsked is cleared before each round, so any other end leaves the loop.
void frmPrint::ShowModal()
{
    for (;;) {
        m_helpAsked = false;
        platform::execModal(*this);
        if (!m_helpAsked)
            break;
        modMain::ShowWebPage(cmdHelp->property("Tag"), QStringLiteral("Hilfe Drucken"), 1, true, false);
    }
    // A display that ended without print or cancel counts as closing the window.
    if (m_model.ButtonPressed() == -1)
        closeFromMenu();
}

// hide() ends the modal run of ShowModal, which then opens the help page.
void frmPrint::askHelp()
{
    if (cmdHelp->property("Tag").toString().isEmpty())
        return;
    m_helpAsked = true;
    hide();
}

// F1 is handled on release; other keys keep the dialog's default handling.
void frmPrint::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        askHelp();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

// Returning true swallows a key press the model refuses, so it never reaches the edit; all other
// events go on as usual.
bool frmPrint::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == txVon || watched == txBis) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!frmPrintModel::acceptsKey(key->key(), key->text()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmPrint::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs on every show, including the one after help, so the prints list always has the focus.
    cmbPrints->setFocus();
}

// After a new printer is chosen, the model refills its count lists and sync() shows them.
void frmPrint::cmdPrinter_Click()
{
    const platform::RunGuard run;
    ChooseProgramPrinter(this);
    lblPrinter->setText(SelectedPrinter);
    m_model.FillCountLists();
    sync();
    run.letEventsRun();
}

// The system default is set to SelectedPrinter first, so the printer dialog opens on it;
// afterwards the default from program start is put back, and an empty name is set if that fails.
void frmPrint::ChooseProgramPrinter(QWidget* owner)
{
    const platform::RunGuard run;
    try {
        ProgramPrinter::SetDefaultPrinter(SelectedPrinter);
    } catch (const std::exception& e) {
        // A chosen printer that is gone: the choice below replaces it.
        platform::logCaught(e, Q_FUNC_INFO);
    }
    cCommonDialog dialog;
    cCommonDialog::PrintDlgArgs args;
    args.DlgTitle = QStringLiteral("Drucker auswählen");
    args.Flags = 64;
    args.Owner = owner;
    args.DisablePrintToFile = true;
    args.ShowPrintToFile = false;
    // chosen stays false when the dialog throws, so an error leaves the selected printer as it
    // was.
    bool chosen = false;
    run.letEventsRun();
    try {
        chosen = dialog.VBPrintDlg(args);
    } catch (const platform::RuntimeError& e) {
        platform::MsgBox(QStringLiteral("Fehler ") + QString::number(e.number()) + QStringLiteral("\r\n")
                             + e.description(),
                         platform::vbExclamation, QStringLiteral("Fehler bei der Druckerumstellung"));
    } catch (const std::exception& e) {
        platform::MsgBox(QStringLiteral("Fehler ") + QString::number(0) + QStringLiteral("\r\n")
                             + QString::fromLocal8Bit(e.what()),
                         platform::vbExclamation, QStringLiteral("Fehler bei der Druckerumstellung"));
    }
    run.letEventsRun();
    if (chosen)
        ProgramPrinter::SelectPrinter(dialog.DevMode().DeviceName);
    try {
        ProgramPrinter::SetDefaultPrinter(DefaultPrinterAtStart);
    } catch (const std::exception&) {
        ProgramPrinter::SetDefaultPrinter(QString());
    }
}

void frmPrint::cmdPrint_Click()
{
    const platform::RunGuard run;
    QMBPdf* engine = mainEngine();
    // With no engine the job gets an empty run name.
    const frmPrintModel::PrintJob job = m_model.startPrint(engine ? engine->PrintRunName() : QString());

    // The progress window is made once and reused by later prints.
    if (!m_printing)
        m_printing = std::make_unique<frmPrinting>();
    m_printing->SetLines(job.DocumentLine, job.PagesLine, job.CopiesLine);
    // Events run before hiding, so the progress window can show its three lines.
    run.letEventsRun();
    // Hiding ends the modal run before printing starts.
    hide();

    const qint32 result = m_printing->doc__PrintParameters(false, job.nStart, job.nEnd, job.Passes, 2, true, true,
                                                           false, false, job.Reverse, true, job.CopiesPerPrint);
    // The model gets the count of printouts actually made along with the run's result.
    m_model.finished(m_printing->PrintoutsMade(), result);
    // The log's line of a paid print is the booking's (who printed which
    // form, what is left): one print, one line, and none for a run that
    // used nothing.
    LastPrintResult = m_model.LastPrintResult();
}

// Like closeFromMenu, it also makes the main window decide its commands again and reset its PDF
// print button.
void frmPrint::cmdAbort_Click()
{
    m_model.cancel();
    LastPrintResult = m_model.LastPrintResult();
    if (QMBPdf* engine = mainEngine())
        engine->PrintAbortFlag = true;
    MainWindow::menuCommands().DecideCommandsAgain();
    MainWindow::menuCommands().SetPDFPrintButton();
    hide();
}

// Cancels the model, raises the engine's abort flag and hides; no menu refresh happens here.
void frmPrint::closeFromMenu()
{
    m_model.cancel();
    LastPrintResult = m_model.LastPrintResult();
    if (QMBPdf* engine = mainEngine())
        engine->PrintAbortFlag = true;
    hide();
}

void frmPrint::reject()
{
    // Escape goes through the same path as the close box instead of QDialog's own reject.
    closeFromMenu();
}

void frmPrint::closeEvent(QCloseEvent* event)
{
    // The window stays loaded: the engine reads its results afterwards.
    closeFromMenu();
    // Ignoring the event stops Qt from closing the window; closeFromMenu has already hidden it.
    event->ignore();
}
