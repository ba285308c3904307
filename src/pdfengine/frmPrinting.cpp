#include "pdfengine/frmPrinting.h"

#include "pdfengine/FormEngineRole.h"
#include "pdfengine/QMBPdf.h"
#include "platform/EventPump.h"
#include "platform/ui/WindowFit.h"
#include "startup/ProgramPrinter.h"
#include "viewer/ViewerPrinting.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The notice right before a printout that brings a paid print goes to the
// print system: the engine's handlers note it and answer whether it may go.
class PaidPrintNotice final : public viewer::ViewerPrinting::HandOffNotice {
public:
    explicit PaidPrintNotice(QMBPdf& engine)
        : m_engine(engine)
    {
    }

    bool mayHandOver() override
    {
        bool mayGo = true;
        Q_EMIT m_engine.AcroPaidPrintHanding(paid, mayGo);
        return mayGo;
    }

    /// The paid prints made once this printout is handed over.
    qint32 paid = 0;

private:
    QMBPdf& m_engine;
};

// The copy loop's calls, answered by the run's own steps.
template <class PrintOne, class ShowLine, class AbortAsked>
class RunCalls final : public frmPrintingRun::Calls {
public:
    RunCalls(PrintOne printOne, ShowLine showLine, AbortAsked abortAsked)
        : m_printOne(std::move(printOne))
        , m_showLine(std::move(showLine))
        , m_abortAsked(std::move(abortAsked))
    {
    }

    qint32 printOne() override { return m_printOne(); }
    void showCopyLine(const QString& line) override { m_showLine(line); }
    bool abortAsked() override { return m_abortAsked(); }

private:
    PrintOne m_printOne;
    ShowLine m_showLine;
    AbortAsked m_abortAsked;
};

} // namespace

frmPrinting::frmPrinting()
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmPrinting"));
    setWindowTitle(QStringLiteral("Druckfortschritt"));
    // Its "Abbrechen" is the only input the print takes.
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox(QStringLiteral("Dokument"), this);
    auto* frameLayout = new QVBoxLayout(frame);
    lblDocument = new QLabel(frame);
    lblDocument->setObjectName(QStringLiteral("lblDocument"));
    lblPages = new QLabel(QStringLiteral("Seite(n) "), frame);
    lblPages->setObjectName(QStringLiteral("lblPages"));
    lblCopies = new QLabel(QStringLiteral("Kopie von"), frame);
    lblCopies->setObjectName(QStringLiteral("lblCopies"));
    frameLayout->addWidget(lblDocument);
    frameLayout->addWidget(lblPages);
    frameLayout->addWidget(lblCopies);
    layout->addWidget(frame);
    cmdAbort = new QPushButton(QStringLiteral("A&bbrechen"), this);
    cmdAbort->setObjectName(QStringLiteral("cmdAbort"));
    layout->addWidget(cmdAbort, 0, Qt::AlignRight);
    connect(cmdAbort, &QPushButton::clicked, this, [this] { cmdAbort_Click(); });
    resize(360, 150);
}

frmPrinting::~frmPrinting() = default;

void frmPrinting::SetLines(const QString& document, const QString& pages, const QString& copies)
{
    lblDocument->setText(document);
    lblPages->setText(pages);
    lblCopies->setText(copies);
}

QString frmPrinting::DocumentLine() const
{
    return lblDocument->text();
}

QString frmPrinting::PagesLine() const
{
    return lblPages->text();
}

QString frmPrinting::CopiesLine() const
{
    return lblCopies->text();
}

void frmPrinting::cmdAbort_Click()
{
    m_abortClicked = true;
    if (QMBPdf* engine = MainWindow::formEngine().PDFqmb())
        engine->docPrintingAbort();
    hide();
}

qint32 frmPrinting::doc__PrintParameters(bool bUI, qint32 nStart, qint32 nEnd, qint32 AmountOriginals, qint32,
                                         bool, bool, bool, bool, bool bReverse, bool, qint32 lCopies)
{
    const platform::RunGuard run;
    QMBPdf* engine = MainWindow::formEngine().PDFqmb();
    m_abortClicked = false;
    m_run = frmPrintingRun();
    if (nStart < 0)
        nStart = 0;
    const qint32 pages = engine ? engine->PrintRunPages() : 0;
    if (nEnd > pages - 1)
        nEnd = pages - 1;

    m_result = 1;

    // The run's printer is the one chosen as it starts: a choice made while
    // it prints (which puts the start printer back) is for the next run.
    const QString printer = SelectedPrinter;
    bool switched = true;
    try {
        ProgramPrinter::SetDefaultPrinter(printer);
    } catch (const std::exception&) {
        // A printer that is gone must not let the paid print go elsewhere.
        switched = false;
    }

    if (!switched || !engine) {
        m_result = 0;
    } else {
        qint32 handed = 0;
        PaidPrintNotice notice(*engine);
        const auto printOne = [&] {
            // Noted before the hand-off too: a printout into a file is then
            // judged by that file at the next start. One to a printer counts
            // once the note after the hand-off is made; a run ended in between
            // gets that paid print back rather than pay for one never taken.
            const auto paidAfter = [&](qint32 printouts) {
                return std::min(AmountOriginals, (printouts + lCopies - 1) / lCopies);
            };
            if (lCopies > 0 && paidAfter(handed + 1) > paidAfter(handed)) {
                // A printout whose note fails (its record settled elsewhere
                // meanwhile, or not to be kept on file) is not handed over.
                notice.paid = paidAfter(handed + 1);
                viewer::ViewerPrinting::setBeforeHandOff(&notice);
            }
            const auto noNotice = qScopeGuard([] { viewer::ViewerPrinting::setBeforeHandOff(nullptr); });
            if (lCopies > 0 && AmountOriginals > 0) {
                // Nothing goes out for paid prints that are no longer this run's.
                Q_EMIT engine->AcroPaidPrintoutNext();
                if (engine->PrintAbortFlag)
                    return qint32(0);
            }
            try {
                ProgramPrinter::SetDefaultPrinter(printer);
            } catch (const std::exception&) {
                // Gone since the start: the printout goes nowhere else.
                return 0;
            }
            const qint32 r = engine->docPrintParameters(bUI, nStart, nEnd, 2, true, true, false, false, bReverse,
                                                        true, 1, QString(), QString());
            if (r != 0 && lCopies > 0) {
                // Told at once, before anything else runs: a run ended now
                // must find this printout's paid print on record.
                ++handed;
                Q_EMIT engine->AcroPaidPrintsHanded(paidAfter(handed));
            }
            return r;
        };
        const auto showCopyLine = [this, &run](const QString& line) {
            lblCopies->setText(line);
            run.letEventsRun();
        };
        const auto abortAsked = [&] { return m_abortClicked || engine->PrintAbortFlag; };
        RunCalls calls(printOne, showCopyLine, abortAsked);
        // The paid prints are booked before the first printout goes out: two
        // programs of one data folder never print the same paid copy. A
        // booking refused stops the run before its first printout.
        if (lCopies > 0 && AmountOriginals > 0)
            Q_EMIT engine->AcroPaidPrintsBooking(AmountOriginals);
        // The window says the form is being printed: not beside the box of a
        // refused booking, only once the run may print.
        if (!calls.abortAsked()) {
            platform::placeOverActiveWindow(*this);
            show();
            platform::RunGuard::letInputReach(windowHandle());
            run.letEventsRun();
        }
        m_result = m_run.run(AmountOriginals, lCopies, calls);
    }

    try {
        ProgramPrinter::SetDefaultPrinter(DefaultPrinterAtStart);
    } catch (const std::exception&) {
        // The start printer is gone too: the system's default printer is the safe one.
        ProgramPrinter::SetDefaultPrinter(QString());
    }
    hide();
    run.letEventsRun();
    return m_result;
}
