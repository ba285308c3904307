#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class QObject;

/// Fetches files from the forms server for the libraries below the request
/// layer (form packages, ad definition files and packs). The request layer
/// implements it on its network access and registers it at start; tests
/// register their own.
class Downloader {
public:
    virtual ~Downloader() = default;

    /// The download address of a form package for a form number (the
    /// request layer's kind-12 address); empty when none can be built.
    virtual QString formDownloadAddress(qint32 formId) = 0;

    /// Accepts or refuses a downloaded file before it takes its name.
    using Check = std::function<bool(const QString& partFile)>;

    /// Downloads `url` into `targetFile`; only an https address is fetched
    /// (anything else is false at once). The body goes into a ".part" file
    /// beside the target and is renamed over it only when the transfer
    /// completed with a 2xx answer within `maxBytes` and `timeoutMs`, and
    /// `check` (when given) accepted it. True when the file arrived; on
    /// false no new file is left and an existing target is unchanged.
    virtual bool download(const QString& url, const QString& targetFile, qint64 maxBytes, int timeoutMs,
                          const Check& check = {}) = 0;

    /// Told once whether the file of a started download arrived.
    using Done = std::function<void(bool arrived)>;

    /// The same download without a wait: it returns at once, and `done` runs
    /// later from the event loop while `receiver` exists. A download whose
    /// receiver goes first is given up and leaves nothing new. This default
    /// runs download() from the event loop, for downloaders that only wait.
    virtual void start(const QString& url, const QString& targetFile, qint64 maxBytes, int timeoutMs, const Check& check,
                       QObject* receiver, Done done);

    /// Gives up the running download (from an event of its wait): it
    /// returns false and leaves nothing new. Nothing when none runs.
    virtual void cancel() {}

    /// Told the percentage (0 to 100) of the running download whenever it
    /// grows; the download's return is its end.
    class Progress {
    public:
        virtual ~Progress() = default;
        virtual void downloadProgress(int percent) = 0;
    };
    /// Who listens (null: nobody); the caller keeps it and sets null before it goes.
    void setProgress(Progress* progress) { m_progress = progress; }

protected:
    /// For implementations: reports received of total bytes (total unknown: nothing).
    void reportProgress(qint64 received, qint64 total)
    {
        if (m_progress && total > 0)
            m_progress->downloadProgress(int(qBound(qint64(0), received * 100 / total, qint64(100))));
    }

private:
    Progress* m_progress = nullptr;
};

namespace Downloads {

/// The registered downloader, or null when none is registered.
Downloader* downloader();
/// Registers the downloader (null unregisters); the caller keeps ownership.
void setDownloader(Downloader* downloader);

} // namespace Downloads
