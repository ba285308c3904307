// Turns the manual's HTML source into the PDF the program opens as its manual:
//   make_manual SOURCE.html OUTPUT.pdf
// Paginated and numbered by Qt's text layout; the pictures are read from the
// folder of the source. A picture that is named but not found fails the build,
// so the manual never ships with a gap.
#include "platform/AtomicFile.h"
#include "platform/RunObjects.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <cstdio>

namespace {

int fail(const QString& text)
{
    std::fprintf(stderr, "make_manual: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The owner of what the layers keep for the run, ended last.
    platform::RunObjects objects;
    // A build has no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return fail(QStringLiteral("usage: make_manual SOURCE.html OUTPUT.pdf"));
    QFile source(args.at(1));
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read ") + args.at(1));

    // Printing lays out a copy of the document that knows no base folder: the
    // pictures are named by their full paths, or that copy would look for them
    // in the working folder and come out blank.
    const QString folder = QFileInfo(source).absolutePath() + QLatin1Char('/');
    QString html = QString::fromUtf8(source.readAll());
    static const QRegularExpression relativePicture(QStringLiteral("(<img[^>]*\\ssrc=\")(?![a-z]+:|/)"));
    html.replace(relativePicture, QStringLiteral("\\1") + folder);
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    document.setHtml(html);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            const QVariant image = document.resource(QTextDocument::ImageResource, QUrl(name));
            if (!image.isValid() || image.isNull())
                return fail(QStringLiteral("picture not found: ") + name);
        }
    }

    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setTitle(document.metaInformation(QTextDocument::DocumentTitle));
        writer.setCreator(QStringLiteral("Ferrovant"));
        // Printing adds 2 cm of its own around the text and puts the page numbers there.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(5, 5, 5, 5),
                                         QPageLayout::Millimeter));
        document.print(&writer);
    }
    // A layout that failed still writes one blank page.
    if (pdf.data().count("/Type /Page\n") < 2)
        return fail(QStringLiteral("the manual came out blank"));
    int error = 0;
    if (!platform::AtomicFile::writeAll(args.at(2), pdf.data(), platform::AtomicFile::Sync::No, &error))
        return fail(QStringLiteral("cannot write %1 (error %2)").arg(args.at(2)).arg(error));
    return 0;
}
