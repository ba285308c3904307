#include "viewer/ViewerPrinting.h"

#include "platform/ui/ShowModal.h"
#include "viewer/ViewerDocument.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

namespace viewer::ViewerPrinting {

namespace {

QString g_printerName;
QString g_outputFile;
PrinterSource g_printers;
std::function<bool()> g_beforeHandOff;

int g_maxDpi = 300;

struct RenderFault {
    int page = -1;
    ScopedRenderFault::Kind kind = ScopedRenderFault::Kind::NoImage;
};
std::optional<RenderFault> g_renderFault;

QImage renderForPrint(ViewerDocument& document, int page, double dpi)
{
    if (g_renderFault && g_renderFault->page == page) {
        switch (g_renderFault->kind) {
        case ScopedRenderFault::Kind::NoImage: return QImage();
        case ScopedRenderFault::Kind::Scrap: return QImage(1, 1, QImage::Format_RGB32);
        case ScopedRenderFault::Kind::OutOfMemory: throw std::bad_alloc();
        }
    }
    return document.renderPage(page, dpi, dpi, ViewerDocument::Purpose::Print);
}

QList<int> pagesOf(const Job& job, int pageCount)
{
    QList<int> pages;
    if (pageCount <= 0)
        return pages;
    const int first = std::max(0, job.first);
    const int last = (job.last < 0 || job.last >= pageCount) ? pageCount - 1 : job.last;
    for (int p = first; p <= last; ++p) {
        const bool even = (p + 1) % 2 == 0;
        if ((job.pageOption == -4 && !even) || (job.pageOption == -5 && even))
            continue;
        pages.append(p);
    }
    if (job.reverse)
        std::reverse(pages.begin(), pages.end());
    return pages;
}

QPageLayout layoutFor(QPrinter& printer, const QSizeF& pagePoints)
{
    const auto orientation = pagePoints.width() > pagePoints.height() ? QPageLayout::Landscape
                                                                      : QPageLayout::Portrait;
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        // A file gets each page in its own size.
        const QSizeF portrait(std::min(pagePoints.width(), pagePoints.height()),
                              std::max(pagePoints.width(), pagePoints.height()));
        return QPageLayout(QPageSize(portrait, QPageSize::Point), orientation, QMarginsF());
    }
    QPageLayout layout = printer.pageLayout();
    layout.setOrientation(orientation);
    return layout;
}

} // namespace

void setPrinterSource(PrinterSource source)
{
    g_printers = std::move(source);
}

void setPrinterName(const QString& name)
{
    g_printerName = name;
}

QString printerName()
{
    return g_printerName;
}

void setBeforeHandOff(std::function<bool()> notice)
{
    g_beforeHandOff = std::move(notice);
}

void setMaxResolution(int dpi)
{
    g_maxDpi = std::max(36, dpi);
}

int maxResolution()
{
    return g_maxDpi;
}

void setOutputFile(const QString& path)
{
    g_outputFile = path;
}

QString outputFile()
{
    return g_outputFile;
}

bool print(ViewerDocument& document, const Job& job)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!g_outputFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(g_outputFile);
    } else {
        // A named printer that is not installed is an error, never a reason
        // to print elsewhere: the job may be a paid print.
        const QString name = !g_printerName.isEmpty() ? g_printerName
            : g_printers.systemDefault                ? g_printers.systemDefault()
                                                      : QPrinterInfo::defaultPrinter().printerName();
        const QStringList installed
            = g_printers.available ? g_printers.available() : QPrinterInfo::availablePrinterNames();
        if (name.isEmpty() || !installed.contains(name))
            return false;
        printer.setPrinterName(name);
    }
    return printTo(document, job, printer);
}

bool printTo(ViewerDocument& document, const Job& job, QPrinter& printer)
{
    const QList<int> pages = pagesOf(job, document.pageCount());
    if (pages.isEmpty() || !printer.isValid())
        return false;
    Q_EMIT document.aboutToWrite();
    document.runDocumentAction(Trigger::WillPrint);
    printer.setDocName(job.title.isEmpty() ? document.fileName() : job.title);
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(printer, document.pageSize(pages.first())));
    const auto render = [&](int page) {
        const double dpi = std::min<double>(printer.resolution(), g_maxDpi);
        return renderForPrint(document, page, dpi);
    };
    // A job that may still be stopped is drawn before the printer sees any of
    // it: once a painter began on the printer, its end hands the job over
    // (the painter ends it even when destroyed), and an abort is not offered
    // by the print systems here. Drawing takes seconds a page; what is left
    // between the answer and the hand-off is only putting the drawn pages out.
    QList<QImage> drawn;
    if (g_beforeHandOff) {
        for (const int p : pages) {
            drawn.append(render(p));
            if (drawn.last().isNull() || (drawn.size() == pages.size() && !g_beforeHandOff())) {
                document.runDocumentAction(Trigger::DidPrint);
                return false;
            }
        }
    }
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    bool ok = true;
    for (qsizetype i = 0; i < pages.size() && ok; ++i) {
        const int p = pages.at(i);
        const QSizeF size = document.pageSize(p);
        if (i > 0) {
            printer.setPageLayout(layoutFor(printer, size));
            ok = printer.newPage();
        }
        const QImage image = drawn.isEmpty() ? render(p) : std::exchange(drawn[i], QImage());
        if (image.isNull()) {
            ok = false;
            break;
        }
        // The printable area: the whole sheet for a file, inside the
        // printer's margins otherwise.
        const QRectF paper = printer.pageLayout().paintRectPixels(printer.resolution());
        QSizeF target = size / 72.0 * printer.resolution();
        if (job.shrinkToFit && (target.width() > paper.width() || target.height() > paper.height()))
            target.scale(paper.size(), Qt::KeepAspectRatio);
        const QRectF where(paper.x() + (paper.width() - target.width()) / 2,
                           paper.y() + (paper.height() - target.height()) / 2, target.width(), target.height());
        painter.drawImage(where, image);
    }
    ok = painter.end() && ok;
    document.runDocumentAction(Trigger::DidPrint);
    return ok;
}

bool printWithDialog(ViewerDocument& document, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!g_printerName.isEmpty() && QPrinterInfo::availablePrinterNames().contains(g_printerName))
        printer.setPrinterName(g_printerName);
    printer.setFromTo(1, document.pageCount());
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, document.pageCount());
    if (platform::execModal(dialog) != QDialog::Accepted)
        return false;
    Job job;
    if (printer.printRange() == QPrinter::PageRange) {
        job.first = printer.fromPage() - 1;
        job.last = printer.toPage() - 1;
    }
    return printTo(document, job, printer);
}

ScopedRenderFault::ScopedRenderFault(int page, Kind kind)
{
    g_renderFault = RenderFault {page, kind};
}

ScopedRenderFault::~ScopedRenderFault()
{
    g_renderFault.reset();
}

} // namespace viewer::ViewerPrinting
