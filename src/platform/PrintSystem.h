#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace platform {

/// One job for the print system: a finished file, handed over whole.
struct PrintRequest {
    /// The queue, as the print system names it (without an instance part).
    QString printer;
    /// The name the queue shows.
    QString title;
    /// A complete, closed PDF file; the print system reads it during submit().
    QString file;
    /// The job's options by name, in order; a later one of the same name
    /// replaces an earlier one ("media" → "A4", "sides" → "one-sided").
    QList<std::pair<QByteArray, QByteArray>> options;
};

/// What became of a request.
struct PrintSubmission {
    enum class State {
        /// The print system holds the whole job (`jobId`).
        Taken,
        /// Nothing of the job will print: refused, or withdrawn before the
        /// print system had all of it (`error`).
        NotTaken,
        /// All of it was sent, but neither the print system's answer nor a
        /// withdrawal came back: it may print (`error`, `jobId`).
        Unsure,
    };
    State state = State::NotTaken;
    int jobId = 0;
    /// The print system's own words why it did not take the job.
    QString error;
};

/// Where print jobs go. The print run receives one (tests a recording stand-in).
class PrintSystem {
public:
    virtual ~PrintSystem() = default;
    /// Hands the file over as one job: taken whole or withdrawn; never waits
    /// for the print system longer than its bounded time-outs.
    virtual PrintSubmission submit(const PrintRequest& request) = 0;
};

/// The system's print system (CUPS): the job is created, its file streamed as
/// its one document and closed; a job that cannot be sent whole is cancelled.
class CupsPrintSystem final : public PrintSystem {
public:
    /// `server`: the print system's address (a host or a socket path); empty:
    /// the one the system and the user's settings name.
    explicit CupsPrintSystem(QString server = QString());
    PrintSubmission submit(const PrintRequest& request) override;

private:
    QString m_server;
};

} // namespace platform
