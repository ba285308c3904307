/*
 * Presents one document in a ViewerWidget placed inside a container widget that the caller owns.
 * OpenInWindowEx reads the file and hands over to ShowInWindowEx. ShowInWindowEx builds the widget
 * and a ContainerWatch that resizes it with the container, then queues the document's scripts. The
 * frame, view-mode and print calls act on that widget and document until Close tears both down.
 * Each instance is listed in ViewerSession's document list for its whole lifetime.
 */
#include "viewer/ViewerAVDoc.h"

#include "viewer/ViewerDocument.h"
#include "viewer/ViewerPDDoc.h"
#include "viewer/ViewerPageView.h"
#include "viewer/ViewerPrinting.h"
#include "viewer/ViewerSession.h"
#include "viewer/ViewerWidget.h"
#include "viewer/Logging.h"

#include "platform/Prompt.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QtDebug>

namespace viewer {

/// Keeps the window filling its container when the container changes size.
class ViewerAVDoc::ContainerWatch : public QObject {
public:
    // Parented to the container, so Qt destroys the watch together with it; Close may also delete
    // it earlier.
    ContainerWatch(QWidget* container, ViewerWidget* widget)
        : QObject(container)
        , m_widget(widget)
    {
        container->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && m_widget)
            m_widget->setGeometry(static_cast<QWidget*>(watched)->rect());
        // Returning false lets the container go on handling the resize itself.
        return false;
    }

private:
    // QPointer turns null once the widget is destroyed, so a resize after that moves nothing.
    QPointer<ViewerWidget> m_widget;
};

ViewerAVDoc::ViewerAVDoc()
{
    ViewerSession::instance().start();
    ViewerSession::instance().documents.append(this);
}

ViewerAVDoc::~ViewerAVDoc()
{
    Close(-1);
    // Close runs the document's WillClose action and destroys the widget before the object leaves
    // the session's list.
    ViewerSession::instance().documents.removeAll(this);
}

int ViewerAVDoc::OpenInWindowEx(const QString& path, QWidget* container, int openFlags, int useOpenParams, int page,
                                int pageMode, int zoomType, int zoom, int, int)
{
    // Closing first means that even a failed open leaves nothing shown from before.
    Close(-1);
    m_openReason.clear();
    if (!container)
        return 0;
    QString error;
    std::shared_ptr<ViewerDocument> doc = ViewerDocument::open(path, &error);
    return ShowInWindowEx(doc, error, container, openFlags, useOpenParams, page, pageMode, zoomType, zoom);
}

int ViewerAVDoc::ShowInWindowEx(const std::shared_ptr<ViewerDocument>& doc, const QString& error, QWidget* container,
                                int openFlags, int useOpenParams, int page, int pageMode, int zoomType, int zoom)
{
    Close(-1);
    m_openReason.clear();
    if (!container)
        return 0;
    if (!doc) {
        qInfo("viewer: %s", qPrintable(error));
        // Only the password case is kept as a reason for the user; any other error is just logged
        // and lastOpenReason stays empty.
        if (error == ViewerDocument::passwordProtectedText())
            m_openReason = error;
        return 0;
    }
    ViewerSession::instance().start();
    m_document = doc;
    m_container = container;
    auto* w = new ViewerWidget(doc, container);
    m_widget = w;
    w->setGeometry(container->rect());
    m_watch = new ContainerWatch(container, w);
    if (openFlags & 4)
        w->setScrollBarsShown(false);
    if (useOpenParams) {
        w->setViewMode(pageMode);
        w->zoomTo(zoomType, zoom);
    }
    w->show();
    if (useOpenParams && page > 0)
        w->gotoPage(page);
    // The document's scripts start once the window had its first chance to
    // paint, or earlier when something needs them.
    std::weak_ptr<ViewerDocument> weak = doc;
    // The weak pointer keeps the lambda from holding a document that was closed before the timer
    // fires. Using the widget as context drops the call if the widget is already gone.
    QTimer::singleShot(0, w, [weak] {
        if (auto d = weak.lock())
            d->scripts();
    });
    if (doc->pureXfa()) {
        // Its pages show, but its fields exist only for XFA programs.
        QTimer::singleShot(0, w, [] {
            platform::MsgBox(QStringLiteral("Die Felder dieses Formulars können in diesem PDF-Viewer nicht "
                                            "ausgefüllt werden."),
                             platform::vbOKOnly | platform::vbInformation);
        });
    }
    return -1;
}

std::shared_ptr<ViewerPDDoc> ViewerAVDoc::GetPDDoc() const
{
    // Each call wraps the document in a new ViewerPDDoc, so callers get distinct wrappers over the
    // same shared ViewerDocument.
    return m_document ? std::make_shared<ViewerPDDoc>(m_document) : nullptr;
}

std::shared_ptr<ViewerPageView> ViewerAVDoc::GetAVPageView() const
{
    return m_document && m_widget ? std::make_shared<ViewerPageView>(m_widget) : nullptr;
}

ViewerRect ViewerAVDoc::GetFrame() const
{
    if (!m_widget)
        return {};
    const QRect g = m_widget->geometry();
    // Converts the geometry to edge coordinates: a widget at (10, 20) sized 300x400 gives left 10,
    // top 20, right 310, bottom 420.
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

int ViewerAVDoc::SetFrame(const ViewerRect& frame)
{
    if (!m_widget)
        return 0;
    // A frame whose width() or height() is negative is placed with that size as 0 instead.
    m_widget->setGeometry(frame.Left, frame.Top, std::max(0, frame.width()), std::max(0, frame.height()));
    return -1;
}

int ViewerAVDoc::SetViewMode(int mode)
{
    return m_widget && m_widget->setViewMode(mode) ? -1 : 0;
}

int ViewerAVDoc::GetViewMode() const
{
    return m_widget ? m_widget->viewMode() : 0;
}

QString ViewerAVDoc::GetTitle() const
{
    return m_document ? m_document->fileName() : QString();
}

int ViewerAVDoc::Close(int)
{
    if (!m_document)
        return 0;
    // The WillClose script runs while the widget and fields still exist, before anything is torn
    // down.
    m_document->runDocumentAction(Trigger::WillClose);
    // Deleting through data() does nothing when the QPointer already went null because the
    // container destroyed the object.
    delete m_watch.data();
    m_watch = nullptr;
    delete m_widget.data();
    m_widget = nullptr;
    m_container = nullptr;
    m_document.reset();
    return -1;
}

int ViewerAVDoc::IsValid() const
{
    return m_document ? -1 : 0;
}

int ViewerAVDoc::PrintPagesEx(int firstPage, int lastPage, int, int, int shrinkToFit, int reverse, int, int,
                              int pageOption)
{
    if (!m_document)
        return 0;
    ViewerPrinting::Job job;
    job.first = firstPage;
    job.last = lastPage;
    job.shrinkToFit = shrinkToFit != 0;
    job.reverse = reverse != 0;
    job.pageOption = pageOption;
    job.title = m_jobTitle;
    // Called before printing so that whatever commitEditor passes to the document is included in
    // the printed pages.
    if (m_widget)
        m_widget->commitEditor();
    return ViewerPrinting::print(*m_document, job) ? -1 : 0;
}

int ViewerAVDoc::PrintPagesSilentEx(int firstPage, int lastPage, int psLevel, int binaryOk, int shrinkToFit,
                                    int reverse, int farEastFontOpt, int emitHalftones, int pageOption)
{
    // Identical to PrintPagesEx; nothing here differs for the silent variant.
    return PrintPagesEx(firstPage, lastPage, psLevel, binaryOk, shrinkToFit, reverse, farEastFontOpt,
                        emitHalftones, pageOption);
}

} // namespace viewer
