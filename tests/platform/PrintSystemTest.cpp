// The system's print system as the print run meets it when it fails: nothing
// listening, a print system that hangs up, a job file that is not there. A
// job is never reported taken unless the print system confirmed it.
#include "platform/PrintSystem.h"

#include "support/CasePrinter.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fvtest::print_system_test {

namespace {

using platform::PrintSubmission;

// A print system at a socket of its own that takes each connection and
// closes it at once, having read what came.
class HangingUp {
public:
    // Binds a Unix stream socket at socketPath with a backlog of 4; if bind or listen fails it
    // returns before any thread starts, so connections stays 0.
    explicit HangingUp(const QString& socketPath)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(socketPath);
        // The path is cut to leave the last byte of sun_path zero, as the zero-initialised address
        // already holds, so the name stays terminated.
        std::memcpy(address.sun_path, name.constData(), std::min<size_t>(name.size(), sizeof address.sun_path - 1));
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, 4) != 0)
            return;
        // The accept loop; it ends when accept fails, which happens once the destructor shuts the
        // socket down.
        m_thread = std::thread([this] {
            while (!m_stop) {
                const int peer = ::accept(m_fd, nullptr, nullptr);
                if (peer < 0)
                    return;
                char buffer[4096];
                ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
                ::close(peer);
                // Counted after the close; the test reads it to learn whether submit connected at
                // all.
                ++m_connections;
            }
        });
    }
    ~HangingUp()
    {
        // Set first so the loop does not go round again once accept returns.
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        if (m_thread.joinable())
            m_thread.join();
    }
    HangingUp(const HangingUp&) = delete;
    HangingUp& operator=(const HangingUp&) = delete;
    int connections() const { return m_connections; }

private:
    // Stays -1 only until socket() returns; the destructor closes whatever it holds.
    int m_fd = -1;
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_connections {0};
    std::thread m_thread;
};

struct RefusalCase {
    const char* name;
    enum class Server { NoneListening,
                        HangsUp } server;
    bool fileThere;
};

class Refusal : public EnvironmentTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, TakesNothingSaysWhyAndWaitsBriefly)
{
    const RefusalCase& c = GetParam();
    const QString socket = path(QStringLiteral("cups.sock"));
    // For NoneListening nothing is ever bound at the socket path, so a connection there fails.
    std::optional<HangingUp> server;
    if (c.server == RefusalCase::Server::HangsUp)
        server.emplace(socket);
    platform::PrintRequest request;
    request.printer = QStringLiteral("Drucker A");
    request.title = QStringLiteral("Antrag");
    request.file = path(QStringLiteral("job.pdf"));
    request.options = {{"media", "A4"}, {"sides", "one-sided"}};
    if (c.fileThere)
        writeBytes(request.file, "%PDF-1.4\n%%EOF\n");
    // The print system is pointed at the test's own socket.
    platform::CupsPrintSystem printSystem(socket);
    QElapsedTimer took;
    took.start();
    const PrintSubmission handed = printSystem.submit(request);
    // Whatever the failure, the job is NotTaken, gets job id 0 and comes with an error text, all
    // within 10 seconds.
    EXPECT_EQ(handed.state, PrintSubmission::State::NotTaken);
    EXPECT_EQ(handed.jobId, 0);
    EXPECT_FALSE(handed.error.isEmpty());
    EXPECT_LT(took.elapsed(), 10000);
    if (server) {
        // With a server there, a connection is made only when the job file exists, so a missing
        // file is found before the print system is reached.
        EXPECT_EQ(server->connections() > 0, c.fileThere) << "a missing file reaches no print system";
    }
}

INSTANTIATE_TEST_SUITE_P(
    PrintSystems, Refusal,
    ::testing::Values(RefusalCase {"NoneListening", RefusalCase::Server::NoneListening, true},
                      RefusalCase {"HangsUp", RefusalCase::Server::HangsUp, true},
                      RefusalCase {"FileGone", RefusalCase::Server::HangsUp, false}),
    CaseName {});

} // namespace

} // namespace fvtest::print_system_test
