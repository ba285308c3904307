#include "viewer/ViewerPrinting.h"

#include "platform/AtomicFile.h"
#include "platform/PrintSystem.h"
#include "platform/RunObjects.h"
#include "platform/SafeFile.h"
#include "platform/ui/ShowModal.h"
#include "viewer/ViewerDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScopeGuard>
#include <QtPrintSupport/private/qcups_p.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>

namespace viewer::ViewerPrinting {

namespace {

RunSettings& settings()
{
    return platform::runObject<RunSettings>();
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

// A job into a file, as opposed to one for a printer.
bool isFileJob(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
}

QPageLayout layoutFor(QPrinter& printer, const QSizeF& pagePoints)
{
    const auto orientation = pagePoints.width() > pagePoints.height() ? QPageLayout::Landscape
                                                                      : QPageLayout::Portrait;
    if (isFileJob(printer)) {
        // A file gets each page in its own size.
        const QSizeF portrait(std::min(pagePoints.width(), pagePoints.height()),
                              std::max(pagePoints.width(), pagePoints.height()));
        return QPageLayout(QPageSize(portrait, QPageSize::Point), orientation, QMarginsF());
    }
    QPageLayout layout = printer.pageLayout();
    layout.setOrientation(orientation);
    return layout;
}

// Where a page's picture goes on the sheet: the printable area is the whole
// sheet for a file, inside the printer's margins otherwise.
QRectF placeOnSheet(QPrinter& printer, const QSizeF& pagePoints, bool shrinkToFit)
{
    const QRectF paper = printer.pageLayout().paintRectPixels(printer.resolution());
    QSizeF target = pagePoints / 72.0 * printer.resolution();
    if (shrinkToFit && (target.width() > paper.width() || target.height() > paper.height()))
        target.scale(paper.size(), Qt::KeepAspectRatio);
    return QRectF(paper.x() + (paper.width() - target.width()) / 2,
                  paper.y() + (paper.height() - target.height()) / 2, target.width(), target.height());
}

QImage renderForPrint(ViewerDocument& document, int page, double dpi)
{
    if (const RunSettings& run = settings(); run.faultPage >= 0 && run.faultPage == page) {
        switch (run.faultKind) {
        case RenderFaultKind::NoImage: return QImage();
        case RenderFaultKind::Scrap: return QImage(1, 1, QImage::Format_RGB32);
        case RenderFaultKind::OutOfMemory: throw std::bad_alloc();
        }
    }
    return document.renderPage(page, dpi, dpi, ViewerDocument::Purpose::Print);
}

// The renderer answers a picture it cannot allocate with none, or with one
// of 1 × 1 pixels that the painter would stretch over the sheet: a page drawn
// whole has the size asked for (give or take the rounding of its edges).
bool drawnWhole(const QImage& image, const QSizeF& pagePoints, double dpi)
{
    if (image.isNull())
        return false;
    const double w = pagePoints.width() * dpi / 72.0;
    const double h = pagePoints.height() * dpi / 72.0;
    const auto near = [](double a, double b) { return std::abs(a - b) <= 2.0; };
    return (near(image.width(), w) && near(image.height(), h)) || (near(image.width(), h) && near(image.height(), w));
}

// The spool holds each page as a short header and its rows in bands of about
// a MiB, compressed one by one: neither writing nor handing off ever needs
// more than a page, and the hand-off only a band. A band repeats the first row
// of the next one, so that the next, placed on it, leaves no seam where a
// reader smooths the pictures' edges.
constexpr qsizetype kSpoolBandBytes = 1 << 20;
constexpr int kSpoolHeaderInts = 4;

int spoolBandRows(qsizetype bytesPerLine)
{
    const qsizetype rows = kSpoolBandBytes / std::max<qsizetype>(1, bytesPerLine);
    return int(std::max<qsizetype>(16, rows / 16 * 16));
}

class SpoolWriter {
public:
    explicit SpoolWriter(const QString& path)
        : m_file(path, platform::AtomicFile::Sync::No)
    {
    }
    bool open() { return m_file.open(); }
    /// False when the file did not take it; throws std::bad_alloc when a band
    /// could not be compressed.
    bool add(const QImage& page)
    {
        const std::int32_t header[kSpoolHeaderInts] = {page.width(), page.height(), std::int32_t(page.format()),
                                                       std::int32_t(page.bytesPerLine())};
        if (!put(header, sizeof header))
            return false;
        const int rows = spoolBandRows(page.bytesPerLine());
        for (int top = 0; top < page.height(); top += rows) {
            const int count = std::min(rows + 1, page.height() - top);
            const QByteArray packed = qCompress(page.constScanLine(top), qsizetype(count) * page.bytesPerLine(), 1);
            if (packed.isEmpty())
                throw std::bad_alloc();
            const auto size = std::uint32_t(packed.size());
            if (!put(&size, sizeof size) || !put(packed.constData(), packed.size()))
                return false;
        }
        return true;
    }
    bool commit() { return m_file.commit(); }

private:
    bool put(const void* data, qint64 size) { return m_file.write(static_cast<const char*>(data), size) == size; }

    platform::AtomicFile m_file;
};

class SpoolReader {
public:
    explicit SpoolReader(const QString& path)
        : m_file(path)
    {
    }
    bool open() { return m_file.open(QIODevice::ReadOnly); }
    /// Draws the next page of the spool into `where`, band by band, in
    /// shades of grey where asked. False when the spool does not hold it
    /// whole; throws std::bad_alloc when a band finds no memory.
    bool drawNext(QPainter& painter, const QRectF& where, bool grayscale)
    {
        std::int32_t header[kSpoolHeaderInts] = {};
        if (!get(header, sizeof header))
            return false;
        const int width = header[0];
        const int height = header[1];
        const auto format = QImage::Format(header[2]);
        const qsizetype bytesPerLine = header[3];
        if (width <= 0 || height <= 0 || bytesPerLine < width)
            return false;
        const int rows = spoolBandRows(bytesPerLine);
        const double scale = where.height() / height;
        for (int top = 0; top < height; top += rows) {
            const int count = std::min(rows + 1, height - top);
            std::uint32_t size = 0;
            const qsizetype raw = qsizetype(count) * bytesPerLine;
            if (!get(&size, sizeof size) || size > std::uint64_t(raw + raw / 100 + 1024))
                return false;
            m_packed.resize(size);
            if (!get(m_packed.data(), size))
                return false;
            const QByteArray band = qUncompress(m_packed);
            if (band.size() != raw)
                return false;
            const QImage part(reinterpret_cast<const uchar*>(band.constData()), width, count, bytesPerLine, format);
            const QRectF target(where.x(), where.y() + top * scale, where.width(), count * scale);
            if (grayscale)
                painter.drawImage(target, part.convertToFormat(QImage::Format_Grayscale8));
            else
                painter.drawImage(target, part);
        }
        return true;
    }

private:
    bool get(void* data, qint64 size) { return m_file.read(static_cast<char*>(data), size) == size; }

    QFile m_file;
    QByteArray m_packed;
};

// What Qt's own print engine for the system's print system asks of a job it
// hands over, taken from the printer the user set up: paper, copies (the file
// holds one), sides, orientation and the print dialog's own options.
QList<std::pair<QByteArray, QByteArray>> jobOptions(QPrinter& printer)
{
    QList<std::pair<QByteArray, QByteArray>> options;
    const auto add = [&options](const QByteArray& name, const QByteArray& value) {
        options.append(std::pair(name, value));
    };
    const QPageLayout layout = printer.pageLayout();
    add("media", layout.pageSize().key().toLocal8Bit());
    const int copies = printer.copyCount();
    if (copies > 1) {
        add("copies", QByteArray::number(copies));
        if (printer.collateCopies())
            add("Collate", "True");
    }
    switch (printer.duplex()) {
    case QPrinter::DuplexNone: add("sides", "one-sided"); break;
    case QPrinter::DuplexAuto:
        add("sides", layout.orientation() == QPageLayout::Portrait ? "two-sided-long-edge" : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide: add("sides", "two-sided-long-edge"); break;
    case QPrinter::DuplexShortSide: add("sides", "two-sided-short-edge"); break;
    }
    if (layout.orientation() == QPageLayout::Landscape)
        add("landscape", "");
    const QStringList chosen = printer.printEngine()->property(PPK_CupsOptions).toStringList();
    for (qsizetype i = 0; i + 1 < chosen.size(); i += 2)
        add(chosen.at(i).toLocal8Bit(), chosen.at(i + 1).toLocal8Bit());
    return options;
}

// The pages of a job: drawn into the printer one by one as they are
// rendered, or, with a spool, all rendered and kept first and, once the
// notice let the job go, drawn from the spool into a PDF that is closed whole
// before anything leaves it.
class JobRun {
public:
    JobRun(ViewerDocument& document, const Job& job, QPrinter& printer, const QList<int>& pages)
        : m_document(document)
        , m_job(job)
        , m_printer(printer)
        , m_pages(pages)
        , m_dpi(std::min<double>(printer.resolution(), settings().maxDpi))
    {
    }

    Outcome direct()
    {
        // No spool: a job is written as it is drawn.
        QPainter painter;
        for (qsizetype i = 0; i < m_pages.size(); ++i) {
            QImage image;
            if (const Outcome drawn = render(i, image); !drawn)
                return i == 0 ? drawn : withdraw(painter, drawn, drawn.page);
            // The job begins with its first page drawn: a first page that
            // cannot be drawn leaves the print system untouched.
            if (i == 0 && !painter.begin(&m_printer))
                return {Failure::NotTaken};
            if (!nextSheet(i))
                return withdraw(painter, {Failure::NotTaken}, m_pages.at(i));
            painter.drawImage(where(i), image);
        }
        return painter.end() ? Outcome {} : Outcome {Failure::PartlyHanded};
    }

    Outcome spooled(const QString& queue, platform::PrintSystem& printSystem)
    {
        const QString& spoolFile = m_job.spoolFile;
        {
            SpoolWriter spool(spoolFile);
            if (!spool.open())
                return {Failure::SpoolNotWritten};
            for (qsizetype i = 0; i < m_pages.size(); ++i) {
                QImage image;
                if (const Outcome drawn = render(i, image); !drawn)
                    return drawn;
                try {
                    if (!spool.add(image))
                        return {Failure::SpoolNotWritten};
                } catch (const std::bad_alloc&) {
                    return {Failure::PageNotDrawn, m_pages.at(i)};
                }
            }
            if (!spool.commit())
                return {Failure::SpoolNotWritten};
        }
        if (HandOffNotice* notice = settings().beforeHandOff; notice && !notice->mayHandOver())
            return {Failure::HeldBack};
        // The print system takes whatever a begun job holds, and neither it
        // nor a file being written can take a page back: the job is drawn
        // whole into a PDF first, the output file itself (written beside it,
        // renamed over it once whole) or, for a printer, a file of the run's
        // beside the spool that goes to the print system as one job.
        const bool toFile = isFileJob(m_printer);
        const Failure notWritten = toFile ? Failure::NotTaken : Failure::SpoolNotWritten;
        const QString pdf = toFile ? m_printer.outputFileName() : spoolFile + QStringLiteral(".pdf");
        {
            platform::AtomicFile out(pdf, platform::AtomicFile::Sync::No);
            if (!out.open())
                return {notWritten};
            if (const Outcome drawn = drawFromSpool(out); !drawn)
                return drawn.failure == Failure::NotTaken ? Outcome {notWritten} : drawn;
            if (!out.commit())
                return {notWritten};
        }
        if (toFile)
            return {};
        const auto dropped = qScopeGuard([&pdf] { platform::SafeFile::removeFile(pdf); });
        platform::PrintRequest request;
        // The print system knows a queue by its name; an instance after the
        // slash only names a set of the user's options for it.
        request.printer = queue.section(QLatin1Char('/'), 0, 0);
        request.title = m_printer.docName();
        request.file = pdf;
        request.options = jobOptions(m_printer);
        const platform::PrintSubmission handed = printSystem.submit(request);
        switch (handed.state) {
        case platform::PrintSubmission::State::Taken: return {};
        case platform::PrintSubmission::State::NotTaken: return {Failure::NotTaken, -1, handed.error};
        case platform::PrintSubmission::State::Unsure: break;
        }
        return {Failure::PartlyHanded, -1, handed.error};
    }

private:
    // Every page from the spool into `out`, sheet by sheet as the printer
    // lays them out. NotTaken: `out` did not take the PDF.
    Outcome drawFromSpool(QIODevice& out)
    {
        SpoolReader spool(m_job.spoolFile);
        if (!spool.open())
            return {Failure::SpoolNotRead};
        QPdfWriter sheets(&out);
        sheets.setTitle(m_printer.docName());
        sheets.setCreator(m_printer.creator());
        sheets.setResolution(m_printer.resolution());
        sheets.setPageLayout(m_printer.pageLayout());
        const bool grayscale = m_printer.colorMode() == QPrinter::GrayScale;
        QPainter painter;
        if (!painter.begin(&sheets))
            return {Failure::NotTaken};
        for (qsizetype i = 0; i < m_pages.size(); ++i) {
            bool drawn = false;
            try {
                drawn = (i == 0 || nextSheet(i, sheets)) && spool.drawNext(painter, where(i), grayscale);
            } catch (const std::bad_alloc&) {
                drawn = false;
            }
            if (!drawn) {
                painter.end();
                return {Failure::SpoolNotRead, m_pages.at(i)};
            }
        }
        return painter.end() && out.isOpen() ? Outcome {} : Outcome {Failure::NotTaken};
    }

    // A begun job that cannot be finished whole: one the print system can
    // withdraw is withdrawn; otherwise what was drawn goes there as the
    // painter ends, and says so.
    Outcome withdraw(QPainter& painter, const Outcome& ifWithdrawn, int page)
    {
        const bool withdrawn = m_printer.abort();
        if (painter.isActive())
            painter.end();
        return withdrawn ? ifWithdrawn : Outcome {Failure::PartlyHanded, page};
    }

    Outcome render(qsizetype i, QImage& image)
    {
        const int page = m_pages.at(i);
        try {
            image = renderForPrint(m_document, page, m_dpi);
        } catch (const std::bad_alloc&) {
            image = QImage();
        }
        if (!drawnWhole(image, m_document.pageSize(page), m_dpi))
            return {Failure::PageNotDrawn, page};
        // A long form takes seconds to draw: its progress window must not
        // freeze meanwhile, and its "Abbrechen" must still stop it.
        if (m_job.betweenPages && !m_job.betweenPages->goOn())
            return {Failure::Cancelled, page};
        return {};
    }

    bool nextSheet(qsizetype i)
    {
        if (i == 0)
            return true;
        m_printer.setPageLayout(layoutFor(m_printer, m_document.pageSize(m_pages.at(i))));
        return m_printer.newPage();
    }

    // The printer keeps each sheet's layout as it would while printing: the
    // job's options are read of it as the print engine read them.
    bool nextSheet(qsizetype i, QPdfWriter& sheets)
    {
        m_printer.setPageLayout(layoutFor(m_printer, m_document.pageSize(m_pages.at(i))));
        sheets.setPageLayout(m_printer.pageLayout());
        return sheets.newPage();
    }

    QRectF where(qsizetype i) { return placeOnSheet(m_printer, m_document.pageSize(m_pages.at(i)), m_job.shrinkToFit); }

    ViewerDocument& m_document;
    const Job& m_job;
    QPrinter& m_printer;
    const QList<int>& m_pages;
    double m_dpi;
};

} // namespace

void setPrinterSource(const PrinterSource* source)
{
    settings().printers = source;
}

void setPrinterName(const QString& name)
{
    settings().printerName = name;
}

QString printerName()
{
    return settings().printerName;
}

void setBeforeHandOff(HandOffNotice* notice)
{
    settings().beforeHandOff = notice;
}

void setMaxResolution(int dpi)
{
    settings().maxDpi = std::max(36, dpi);
}

int maxResolution()
{
    return settings().maxDpi;
}

void setOutputFile(const QString& path)
{
    settings().outputFile = path;
}

QString outputFile()
{
    return settings().outputFile;
}

namespace {

Outcome printOn(ViewerDocument& document, const Job& job, QPrinter& printer, const QString& queue)
{
    const QList<int> pages = pagesOf(job, document.pageCount());
    if (pages.isEmpty() || !printer.isValid())
        return {Failure::NothingToPrint};
    Q_EMIT document.aboutToWrite();
    document.runDocumentAction(Trigger::WillPrint);
    const auto didPrint = qScopeGuard([&document] { document.runDocumentAction(Trigger::DidPrint); });
    printer.setDocName(job.title.isEmpty() ? document.fileName() : job.title);
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(printer, document.pageSize(pages.first())));
    JobRun run(document, job, printer, pages);
    if (!job.spoolFile.isEmpty()) {
        if (job.printSystem)
            return run.spooled(queue, *job.printSystem);
        platform::CupsPrintSystem system;
        return run.spooled(queue, system);
    }
    // A job that may still be held back goes out whole or not at all.
    if (settings().beforeHandOff)
        return {Failure::SpoolNotWritten};
    return run.direct();
}

} // namespace

Outcome print(ViewerDocument& document, const Job& job)
{
    QPrinter printer(QPrinter::HighResolution);
    QString name;
    const RunSettings& run = settings();
    if (!run.outputFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(run.outputFile);
    } else {
        // A named printer that is not installed is an error, never a reason
        // to print elsewhere: the job may be a paid print.
        name = !run.printerName.isEmpty() ? run.printerName
            : run.printers                ? run.printers->systemDefault()
                                          : QPrinterInfo::defaultPrinter().printerName();
        const QStringList installed
            = run.printers ? run.printers->available() : QPrinterInfo::availablePrinterNames();
        if (name.isEmpty() || !installed.contains(name))
            return {Failure::NothingToPrint};
        printer.setPrinterName(name);
    }
    return printOn(document, job, printer, name);
}

Outcome printTo(ViewerDocument& document, const Job& job, QPrinter& printer)
{
    return printOn(document, job, printer, printer.printerName());
}

bool printWithDialog(ViewerDocument& document, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    const QString chosen = settings().printerName;
    if (!chosen.isEmpty() && QPrinterInfo::availablePrinterNames().contains(chosen))
        printer.setPrinterName(chosen);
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
    return bool(printTo(document, job, printer));
}

} // namespace viewer::ViewerPrinting
