#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

/// The test forms server: an HTTPS listener for the server base (every
/// request kind, the account pages, file downloads, a status page) and an
/// HTTP listener for the form news and the configuration file, both on
/// 127.0.0.1 with ports from the system. Answers come from a JSON seed and
/// change with the purchases the requests make; a control page scripts the
/// next answer of a kind and returns the requests recorded so far. Runs in
/// its own process (ferrovant-testserver); see README.md for the routes.
class FormsTestServer {
public:
    struct Options {
        QString certificateFile; ///< PEM certificate of 127.0.0.1 / localhost
        QString keyFile;         ///< its PEM private key
        QString seedFile;        ///< the JSON seed
        QString filesFolder;     ///< served below "/files/"; empty serves nothing
        /// Where the users, the publisher registrations and the purchases are
        /// kept across runs (read at the start when it exists, written after
        /// every request that changes them); empty keeps them in memory only.
        QString stateFile;
    };

    FormsTestServer();
    ~FormsTestServer();
    FormsTestServer(const FormsTestServer&) = delete;
    FormsTestServer& operator=(const FormsTestServer&) = delete;

    /// Binds both listeners and starts serving on threads of their own.
    /// False with `error` set when the seed, the certificate or a bind fails.
    bool start(const Options& options, QString* error);
    /// Stops both listeners and waits for their threads.
    void stop();

    int httpsPort() const;
    int httpPort() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
