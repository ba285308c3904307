/*
 * Gives Downloader a default asynchronous start built on the blocking download, and stores the
 * run's registered downloader.
 */
#include "datastore/Downloader.h"

#include "platform/RunObjects.h"

#include <QMetaObject>

void Downloader::start(const QString& url, const QString& targetFile, qint64 maxBytes, int timeoutMs,
                       const Check& check, QObject* receiver, Done done)
{
    // The call is queued on receiver, so start returns at once and the lambda is skipped if
    // receiver is destroyed first. Because the lambda captures this, the downloader must outlive
    // the queued call.
    QMetaObject::invokeMethod(
        receiver,
        [this, url, targetFile, maxBytes, timeoutMs, check, done = std::move(done)] {
            done(download(url, targetFile, maxBytes, timeoutMs, check));
        },
        Qt::QueuedConnection);
}

namespace Downloads {

namespace {

// The downloader registered for this run; the run owns the registration.
struct Registered {
    Downloader* downloader = nullptr;
};

} // namespace

Downloader* downloader()
{
    return platform::runObject<Registered>().downloader;
}

void setDownloader(Downloader* downloader)
{
    platform::runObject<Registered>().downloader = downloader;
}

} // namespace Downloads
