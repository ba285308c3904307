/*
 * Shows a PDF manual in a window of its own, drawn by a dedicated QMBPdf engine in the pPDF
 * container. Resizing stretches the container over the window and maximises the document in it;
 * both closing the window and destroying it close the document unsaved, and engine errors there
 * are logged rather than passed on.
 */
#include "pdfengine/frmHandbuch.h"

#include "pdfengine/QMBPdf.h"
#include "platform/CaughtError.h"
#include "platform/EventPump.h"
#include "platform/RuntimeError.h"

#include <QCloseEvent>
#include <QCoreApplication>

frmHandbuch::frmHandbuch(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_container(new QWidget(this))
    , m_pdf(std::make_unique<QMBPdf>())
{
    setObjectName(QStringLiteral("frmHandbuch"));
    setWindowTitle(QStringLiteral("Handbuch"));
    m_container->setObjectName(QStringLiteral("pPDF"));
    m_pdf->Initialize(m_container);
}

frmHandbuch::~frmHandbuch()
{
    // No events run while the window is being destroyed.
    try {
        m_pdf->docClose(true, QString());
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
}

bool frmHandbuch::SetFile(QString hbFile)
{
    try {
        // Any engine runtime error counts as not opened.
        return m_pdf->docOpen(hbFile, 5, 2, QString(), false, false, false, false);
    } catch (const platform::RuntimeError&) {
        return false;
    }
}

void frmHandbuch::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmHandbuch::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    QWidget::closeEvent(event);
}

void frmHandbuch::Form_Resize()
{
    // A minimised window reports no useful size; the viewer keeps its own.
    if (isMinimized())
        return;
    m_container->setGeometry(rect());
    m_pdf->docMaximize();
}

void frmHandbuch::Form_Unload()
{
    // The document is closed under a RunGuard, and events are let run only after the close has
    // finished.
    const platform::RunGuard run;
    try {
        m_pdf->docClose(true, QString());
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    run.letEventsRun();
}
