#pragma once

#include "viewer/ViewerRect.h"
#include "viewer/ViewerWidget.h"

#include <QPointer>
#include <QString>

#include <memory>

class QWidget;

namespace viewer {

class ViewerDocument;
class ViewerPDDoc;
class ViewerPageView;

/// A document window of the viewer, shown inside a container widget of the
/// caller. One object shows at most one document at a time; opening another
/// closes the first. Creating one starts the viewer (see ViewerApp).
///
/// Truth values are -1 (true) and 0 (false); the print calls take 1 and 0 for
/// their truth arguments.
class ViewerAVDoc {
public:
    ViewerAVDoc();
    ~ViewerAVDoc();
    ViewerAVDoc(const ViewerAVDoc&) = delete;
    ViewerAVDoc& operator=(const ViewerAVDoc&) = delete;

    /// Opens a PDF file in a window filling `container` (and following its
    /// size). `openFlags` 4 shows the page area alone, without scroll bars.
    /// With `useOpenParams` not 0: `page` (from 0) is shown first, `pageMode`
    /// becomes the view mode, `zoomType` and `zoom` the zoom (see
    /// ViewerPageView::ZoomTo); `top` and `left` are accepted. -1 when the
    /// document is open; 0 when the file is missing or no readable PDF, or
    /// `container` is null (a document open before stays closed).
    int OpenInWindowEx(const QString& path, QWidget* container, int openFlags, int useOpenParams, int page,
                       int pageMode, int zoomType, int zoom, int top, int left);
    /// As `OpenInWindowEx`, with a document opened already
    /// (`ViewerDocument::Opening`); a null `document` fails with `error`,
    /// the reason its open gave.
    int ShowInWindowEx(const std::shared_ptr<ViewerDocument>& document, const QString& error, QWidget* container,
                       int openFlags, int useOpenParams, int page, int pageMode, int zoomType, int zoom);
    /// Why the last `OpenInWindowEx` failed, in words for the user (German);
    /// empty when it did not fail or no more is known than that.
    QString lastOpenReason() const { return m_openReason; }
    /// The open document; null when none is open.
    std::shared_ptr<ViewerPDDoc> GetPDDoc() const;
    /// The page view; null when no document is open.
    std::shared_ptr<ViewerPageView> GetAVPageView() const;
    /// The window's frame in the container, in pixels; all 0 when none is open.
    ViewerRect GetFrame() const;
    /// Places the window in the container. -1, or 0 when none is open. A
    /// later size change of the container fills it again.
    int SetFrame(const ViewerRect& frame);
    /// View modes 0..7 (the window shows its pages alone in every mode). -1,
    /// or 0 for another value or when none is open.
    int SetViewMode(int mode);
    int GetViewMode() const;
    /// The window title: the document's file name without folder; empty when none is open.
    QString GetTitle() const;
    /// Closes the document; unsaved changes are dropped (the viewer asks
    /// nothing; `noSave` is accepted). -1, or 0 when none was open.
    int Close(int noSave);
    /// Whether a document is open: -1 or 0.
    int IsValid() const;

    /// Prints pages `firstPage`..`lastPage` (from 0; a negative last page or
    /// one past the end means the last page) to the viewer's printer (see
    /// ViewerPrinting), without a dialog. `shrinkToFit` and `reverse` take 1
    /// or 0; `pageOption` -3 all, -4 even, -5 odd pages; PostScript level,
    /// binary, font and halftone options are accepted. -1 when printed, 0 when
    /// nothing was printed.
    int PrintPagesEx(int firstPage, int lastPage, int psLevel, int binaryOk, int shrinkToFit, int reverse,
                     int farEastFontOpt, int emitHalftones, int pageOption);
    /// The name print jobs carry in the print queue (the form's name, not the
    /// file the viewer shows); empty: the shown file's name.
    void setJobTitle(const QString& title) { m_jobTitle = title; }
    QString jobTitle() const { return m_jobTitle; }
    /// The same without any progress display.
    int PrintPagesSilentEx(int firstPage, int lastPage, int psLevel, int binaryOk, int shrinkToFit, int reverse,
                           int farEastFontOpt, int emitHalftones, int pageOption);

    /// The window showing the document, null when none is open.
    ViewerWidget* widget() const { return m_widget; }
    /// The open document, null when none is open.
    std::shared_ptr<ViewerDocument> document() const { return m_document; }

private:
    class ContainerWatch;

    std::shared_ptr<ViewerDocument> m_document;
    QPointer<ViewerWidget> m_widget;
    QPointer<QWidget> m_container;
    QPointer<QObject> m_watch;
    QString m_openReason;
    QString m_jobTitle;
};

} // namespace viewer
