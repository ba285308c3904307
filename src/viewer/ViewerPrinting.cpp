#include "viewer/ViewerPrinting.h"

#include "platform/AtomicFile.h"
#include "platform/SafeFile.h"
#include "platform/ui/ShowModal.h"
#include "viewer/ViewerDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <cstdint>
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
    if (g_renderFault && g_renderFault->page == page) {
        switch (g_renderFault->kind) {
        case ScopedRenderFault::Kind::NoImage: return QImage();
        case ScopedRenderFault::Kind::Scrap: return QImage(1, 1, QImage::Format_RGB32);
        case ScopedRenderFault::Kind::OutOfMemory: throw std::bad_alloc();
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
    /// Draws the next page of the spool into `where`, band by band; with no
    /// painter only reads it back and checks it. False when the spool does
    /// not hold it whole; throws std::bad_alloc when a band finds no memory.
    bool drawNext(QPainter* painter, const QRectF& where)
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
            if (!painter)
                continue;
            const QImage part(reinterpret_cast<const uchar*>(band.constData()), width, count, bytesPerLine, format);
            painter->drawImage(QRectF(where.x(), where.y() + top * scale, where.width(), count * scale), part);
        }
        return true;
    }

private:
    bool get(void* data, qint64 size) { return m_file.read(static_cast<char*>(data), size) == size; }

    QFile m_file;
    QByteArray m_packed;
};

// A spooled job into a file goes to a file beside it, renamed over it once
// whole: a job that stops part way leaves the file as it was. The print
// system's own jobs cannot be withdrawn so (`QPrinter::abort` is tried for them).
class FileTarget {
public:
    enum class Place { Beside,
                       InPlace };
    explicit FileTarget(QPrinter& printer, Place place = Place::Beside)
        : m_printer(printer)
    {
        if (place == Place::InPlace || printer.outputFormat() != QPrinter::PdfFormat
            || printer.outputFileName().isEmpty())
            return;
        m_target = printer.outputFileName();
        m_beside = platform::SafeFile::temporaryNameBeside(m_target);
        printer.setOutputFileName(m_beside);
    }
    ~FileTarget()
    {
        if (m_target.isEmpty())
            return;
        platform::SafeFile::removeFile(m_beside);
        m_printer.setOutputFileName(m_target);
    }
    FileTarget(const FileTarget&) = delete;
    FileTarget& operator=(const FileTarget&) = delete;

    /// Whether the job goes into a file, and so can be dropped whole.
    bool isFile() const { return !m_target.isEmpty(); }
    /// The job's file takes the target's place; false when it could not.
    bool commit()
    {
        if (m_target.isEmpty())
            return true;
        return platform::SafeFile::renameFile(m_beside, m_target) == platform::SafeFile::Found::File;
    }

private:
    QPrinter& m_printer;
    QString m_target;
    QString m_beside;
};

// The pages of a job: drawn into the printer one by one as they are
// rendered, or, with a spool, all rendered and kept first and drawn from the
// spool once the notice let the job go.
class JobRun {
public:
    JobRun(ViewerDocument& document, const Job& job, QPrinter& printer, const QList<int>& pages)
        : m_document(document)
        , m_job(job)
        , m_printer(printer)
        , m_pages(pages)
        , m_dpi(std::min<double>(printer.resolution(), g_maxDpi))
    {
    }

    Outcome direct()
    {
        // No spool: a job into a file is written in place, as it is drawn.
        FileTarget target(m_printer, FileTarget::Place::InPlace);
        QPainter painter;
        for (qsizetype i = 0; i < m_pages.size(); ++i) {
            QImage image;
            if (const Outcome drawn = render(i, image); !drawn)
                return i == 0 ? drawn : withdraw(painter, target, drawn, drawn.page);
            // The job begins with its first page drawn: a first page that
            // cannot be drawn leaves the print system untouched.
            if (i == 0 && !painter.begin(&m_printer))
                return {Failure::NotTaken};
            if (!nextSheet(i))
                return withdraw(painter, target, {Failure::NotTaken}, m_pages.at(i));
            painter.drawImage(where(i), image);
        }
        return finish(painter, target);
    }

    Outcome spooled()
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
        if (g_beforeHandOff && !g_beforeHandOff())
            return {Failure::HeldBack};
        // Read back whole before the job begins: the print system takes
        // whatever a begun job holds, so a spool that fails must fail here.
        if (!readsBack(spoolFile))
            return {Failure::SpoolNotRead};
        SpoolReader spool(spoolFile);
        if (!spool.open())
            return {Failure::SpoolNotRead};
        FileTarget target(m_printer);
        QPainter painter;
        if (!painter.begin(&m_printer))
            return {Failure::NotTaken};
        // Only a read of bytes just read back whole and a band's memory are
        // left to fail here.
        for (qsizetype i = 0; i < m_pages.size(); ++i) {
            bool drawn = false;
            try {
                drawn = nextSheet(i) && spool.drawNext(&painter, where(i));
            } catch (const std::bad_alloc&) {
                drawn = false;
            }
            if (!drawn)
                return withdraw(painter, target, {Failure::SpoolNotRead}, m_pages.at(i));
        }
        return finish(painter, target);
    }

private:
    // Whether every page of the spool reads back whole, without drawing.
    bool readsBack(const QString& spoolFile) const
    {
        SpoolReader check(spoolFile);
        if (!check.open())
            return false;
        try {
            for (qsizetype i = 0; i < m_pages.size(); ++i) {
                if (!check.drawNext(nullptr, QRectF()))
                    return false;
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // A begun job that cannot be finished whole: a job into a file is
    // dropped, one the print system can withdraw is withdrawn; otherwise
    // what was drawn goes there as the painter ends, and says so.
    Outcome withdraw(QPainter& painter, FileTarget& target, const Outcome& ifWithdrawn, int page)
    {
        const bool withdrawn = target.isFile() || m_printer.abort();
        if (painter.isActive())
            painter.end();
        return withdrawn ? ifWithdrawn : Outcome {Failure::PartlyHanded, page};
    }

    Outcome finish(QPainter& painter, FileTarget& target)
    {
        if (!painter.end())
            return target.isFile() ? Outcome {Failure::NotTaken} : Outcome {Failure::PartlyHanded};
        return target.commit() ? Outcome {} : Outcome {Failure::NotTaken};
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
        if (m_job.betweenPages && !m_job.betweenPages())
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

    QRectF where(qsizetype i) { return placeOnSheet(m_printer, m_document.pageSize(m_pages.at(i)), m_job.shrinkToFit); }

    ViewerDocument& m_document;
    const Job& m_job;
    QPrinter& m_printer;
    const QList<int>& m_pages;
    double m_dpi;
};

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

Outcome print(ViewerDocument& document, const Job& job)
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
            return {Failure::NothingToPrint};
        printer.setPrinterName(name);
    }
    return printTo(document, job, printer);
}

Outcome printTo(ViewerDocument& document, const Job& job, QPrinter& printer)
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
    if (!job.spoolFile.isEmpty())
        return run.spooled();
    // A job that may still be held back goes out whole or not at all.
    if (g_beforeHandOff)
        return {Failure::SpoolNotWritten};
    return run.direct();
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
    return bool(printTo(document, job, printer));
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
