/*
 * Submits one finished PDF file as a print job through the CUPS library and reports whether the
 * print system took it. submit() opens the file, connects with bounded waits and creates the job
 * with its options. It then streams the file in chunks as the job's only document and closes it.
 * When a step after job creation fails, the connection is dropped and a new one cancels the job
 * and asks for its state. The outcome is judged from both answers. The only state kept is the
 * server address given at construction.
 */
#include "platform/PrintSystem.h"

#include "platform/SafeFile.h"

#include <cups/cups.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace platform {

namespace {

// A print system that does not answer must not hold the run: connecting and
// every answer have bounded waits.
constexpr int kConnectMs = 15000;
// Passed to httpSetTimeout as the wait for each answer on a connection.
constexpr double kAnswerSecs = 60.0;
constexpr size_t kChunkBytes = 64 * 1024;

// Lets Connection close the connection on every return path of submit().
struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

// Owns the option array that cupsAddOption builds. Copies are deleted so the array is freed
// exactly once.
struct Options {
    int count = 0;
    cups_option_t* list = nullptr;
    Options() = default;
    ~Options() { cupsFreeOptions(count, list); }
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
};

QString lastError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

Connection connectTo(const QByteArray& server)
{
    Connection http(httpConnect2(server.constData(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs,
                                 nullptr));
    if (http)
        httpSetTimeout(http.get(), kAnswerSecs, nullptr, nullptr);
    return http;
}

// The job's state as the print system keeps it; 0 when it does not answer.
int jobState(http_t* http, int jobId)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    // The job is named by its number only; the host part of the URI is fixed.
    const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
    ipp_t* response = cupsDoRequest(http, request, "/");
    int state = 0;
    if (response) {
        if (ipp_attribute_t* attribute = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
            state = ippGetInteger(attribute, 0);
        ippDelete(response);
    }
    return state;
}

} // namespace

CupsPrintSystem::CupsPrintSystem(QString server)
    : m_server(std::move(server))
{
}

PrintSubmission CupsPrintSystem::submit(const PrintRequest& request)
{
    PrintSubmission result;
    const SafeFile::Handle file = SafeFile::openExisting(request.file, QIODevice::ReadOnly);
    if (!file) {
        // When the handle reports no error number, the text for a missing file is shown.
        result.error = QString::fromLocal8Bit(strerror(file.error() ? file.error() : ENOENT));
        return result;
    }
    // A server given at construction is encoded like a file name, since it may be a socket path.
    const QByteArray server = m_server.isEmpty() ? QByteArray(cupsServer()) : QFile::encodeName(m_server);
    Connection http = connectTo(server);
    if (!http) {
        result.error = lastError();
        return result;
    }
    Options options;
    for (const auto& [name, value] : request.options)
        options.count = cupsAddOption(name.constData(), value.constData(), options.count, &options.list);
    const QByteArray printer = request.printer.toUtf8();
    const QByteArray title = request.title.toUtf8();
    const int jobId = cupsCreateJob(http.get(), printer.constData(), title.constData(), options.count, options.list);
    if (jobId <= 0) {
        result.error = lastError();
        return result;
    }

    bool sentWhole = false;
    // The final argument marks this as the job's last document.
    if (cupsStartDocument(http.get(), printer.constData(), jobId, title.constData(), CUPS_FORMAT_PDF, 1)
        == HTTP_STATUS_CONTINUE) {
        std::array<char, kChunkBytes> chunk {};
        bool streamed = true;
        for (;;) {
            const ssize_t got = ::read(file.fd(), chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                result.error = QString::fromLocal8Bit(strerror(errno));
                streamed = false;
                break;
            }
            if (got == 0)
                break;
            if (cupsWriteRequestData(http.get(), chunk.data(), size_t(got)) != HTTP_STATUS_CONTINUE) {
                result.error = lastError();
                streamed = false;
                break;
            }
        }
        // A document cut short must not be closed: the print system would
        // print what it has.
        if (streamed) {
            // Set before the close is sent: once every byte went out, a failed close leaves a job
            // that may still print.
            sentWhole = true;
            if (cupsFinishDocument(http.get(), printer.constData()) == IPP_STATUS_OK) {
                result.state = PrintSubmission::State::Taken;
                result.jobId = jobId;
                return result;
            }
            result.error = lastError();
        }
    } else {
        result.error = lastError();
    }

    // The job is withdrawn over a connection of its own: the one it was
    // sent over stopped in the middle of a request.
    http.reset();
    // When no new connection comes, the job stays unresolved and the outcome rests on sentWhole
    // alone.
    Connection again = connectTo(server);
    if (again) {
        const ipp_status_t cancelled = cupsCancelJob2(again.get(), printer.constData(), jobId, 0);
        const int state = jobState(again.get(), jobId);
        // A confirmed withdrawal keeps NotTaken and the error met earlier.
        if (cancelled == IPP_STATUS_OK || state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED)
            return result;
        if (state == IPP_JSTATE_COMPLETED && sentWhole) {
            result.state = PrintSubmission::State::Taken;
            result.jobId = jobId;
            result.error.clear();
            return result;
        }
    }
    // Nothing sent whole is ever printed: the print system drops a document
    // whose request ended part way.
    if (sentWhole) {
        // Without a confirmed withdrawal, a fully sent job may still print; a partly sent one
        // stays NotTaken.
        result.state = PrintSubmission::State::Unsure;
        result.jobId = jobId;
    }
    return result;
}

} // namespace platform
