#include "viewer/ViewerSession.h"

#include "viewer/ViewerAVDoc.h"

namespace viewer {

ViewerSession& ViewerSession::instance()
{
    static ViewerSession session;
    return session;
}

void ViewerSession::closeAll()
{
    const QList<ViewerAVDoc*> open = documents;
    for (ViewerAVDoc* d : open)
        d->Close(-1);
}

} // namespace viewer
