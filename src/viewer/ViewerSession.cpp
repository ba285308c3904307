#include "viewer/ViewerSession.h"

#include "platform/RunObjects.h"
#include "platform/WindowThread.h"
#include "viewer/ScriptHost.h"
#include "viewer/ViewerAVDoc.h"

#include <poppler-qt6.h>

namespace viewer {

namespace {

// The smallest document the rendering library reads without complaint: one
// empty page, with its cross-reference table.
QByteArray emptyPdf()
{
    const char* const objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 1 1 ] >>",
    };
    QByteArray pdf("%PDF-1.4\n");
    QList<qsizetype> offsets;
    for (int i = 0; i < 3; ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

ViewerSession::ViewerSession() = default;

ViewerSession::~ViewerSession() = default;

void ViewerSession::start()
{
    running = true;
    // The rendering library sets up its process-wide state (font lists,
    // encodings) with its first open document and drops it with its last:
    // between forms opened one after another that is a millisecond and more
    // each time. A document kept while the viewer runs keeps the set-up. It
    // is read beside the start's window; the library guards its set-up
    // against threads, and a form read before it sets the state up itself.
    if (!m_keepRendering.valid())
        m_keepRendering = std::async(std::launch::async, [] { return Poppler::Document::loadFromData(emptyPdf()); });
    // No script engine is made ahead here: the start's own event rounds come
    // before its window shows. A form opened then makes its engine while the
    // file is read; the program asks for one ahead once its window is up.
}

void ViewerSession::stop()
{
    running = false;
    if (m_keepRendering.valid())
        m_keepRendering.get();
    ScriptHost::releaseSpareEngine();
}

ViewerSession& ViewerSession::instance()
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    return platform::runObject<ViewerSession>();
}

void ViewerSession::closeAll()
{
    const QList<ViewerAVDoc*> open = documents;
    for (ViewerAVDoc* d : open)
        d->Close(-1);
}

} // namespace viewer
