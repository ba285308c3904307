#pragma once

#include "viewer/ViewerApp.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

namespace viewer {

class ViewerAVDoc;

/// The process-wide state of the in-process viewer behind every `ViewerApp`
/// and `ViewerAVDoc` handle. UI thread only.
class ViewerSession {
public:
    static ViewerSession& instance();

    ViewerIdentity identity;
    bool running = false;
    QString lockedBy;
    QHash<int, int> preferences;
    QSet<QString> removedMenuItems;
    QList<ViewerAVDoc*> documents;

    void start() { running = true; }
    /// Closes every document view's document without saving.
    void closeAll();
};

} // namespace viewer
