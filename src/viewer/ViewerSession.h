#pragma once

#include "viewer/ViewerApp.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <future>
#include <memory>

namespace Poppler {
class Document;
} // namespace Poppler

namespace viewer {

class ViewerAVDoc;

/// The run's state of the in-process viewer behind every `ViewerApp` and
/// `ViewerAVDoc` handle, held by the run (`platform::RunObjects`); the
/// window's thread's (`instance()` checks, `platform::WindowThread::expect`).
class ViewerSession {
public:
    static ViewerSession& instance();

    ViewerIdentity identity;
    bool running = false;
    QString lockedBy;
    QHash<int, int> preferences;
    QSet<QString> removedMenuItems;
    QList<ViewerAVDoc*> documents;

    void start();
    /// Ends the running state (documents are closed by the caller).
    void stop();
    /// Closes every document view's document without saving.
    void closeAll();

    ViewerSession();
    ~ViewerSession();

private:
    // Read on a thread of its own: nothing needs it before the first form,
    // and the start's window is built meanwhile.
    std::future<std::unique_ptr<Poppler::Document>> m_keepRendering;
};

} // namespace viewer
