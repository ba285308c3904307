#include "datastore/Downloader.h"

#include <QMetaObject>

void Downloader::start(const QString& url, const QString& targetFile, qint64 maxBytes, int timeoutMs,
                       const Check& check, QObject* receiver, Done done)
{
    QMetaObject::invokeMethod(
        receiver,
        [this, url, targetFile, maxBytes, timeoutMs, check, done = std::move(done)] {
            done(download(url, targetFile, maxBytes, timeoutMs, check));
        },
        Qt::QueuedConnection);
}

namespace Downloads {

namespace {
Downloader* g_downloader = nullptr;
}

Downloader* downloader()
{
    return g_downloader;
}

void setDownloader(Downloader* downloader)
{
    g_downloader = downloader;
}

} // namespace Downloads
