#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace fvtest {

/// The test forms server (ferrovant-testserver) as a child process: started
/// with a seed and a certificate of a test CA made once per test program with
/// openssl, ended by closing its input (and by its id when it lingers).
class FormsServerProcess {
public:
    /// The server's certificate: signed by the test CA, valid or expired since yesterday.
    enum class Certificate { Valid, Expired };

    /// Starts the server; `filesFolder` is served below "/files/".
    explicit FormsServerProcess(const QJsonObject& seed = defaultSeed(), const QString& filesFolder = QString(),
                                Certificate certificate = Certificate::Valid);
    ~FormsServerProcess();
    FormsServerProcess(const FormsServerProcess&) = delete;
    FormsServerProcess& operator=(const FormsServerProcess&) = delete;

    bool running() const { return m_httpsPort > 0; }
    /// What went wrong when it is not running.
    QString error() const { return m_error; }
    qint64 processId() const { return m_process.processId(); }
    int httpsPort() const { return m_httpsPort; }
    int httpPort() const { return m_httpPort; }
    QString httpsBase() const;
    QString httpBase() const;

    /// Configuration items that point the program at this server: 12 the
    /// configuration file, 20 the server base, 400 the form news, 47 the
    /// status page.
    QMap<int, QString> configItems() const;

    /// The test CA that signed the server's certificate, and one that did not.
    static QString caFile();
    static QString otherCaFile();
    /// Writes the program's setting that trusts `file` (empty: none) under
    /// the product key, creating the key.
    static void trustCa(const QString& file);

    /// Scripts the next answer of a request kind ("files" for the file route;
    /// several scripts of a kind answer its next requests in order):
    /// mode raw, keyword, status (with `status`), delay (`delayMs`) or drop.
    void scriptNext(const QString& kind, const QString& mode, const QString& value = QString(), int status = 200,
                    int delayMs = 0);
    /// The same for the `nth` request of the kind (1 the next one); with
    /// `apply` false the request changes nothing on the server. Modes also
    /// "delaybefore": held `delayMs` before the request is applied.
    void scriptNth(const QString& kind, int nth, const QString& mode, const QString& value = QString(),
                   bool apply = true, int status = 200, int delayMs = 0);
    /// Every purchase's counts: {"purchases": [{id, user, form, publisher, bought, quota}]}.
    QJsonObject state();
    /// Reads the seed again: users, forms and purchases as seeded.
    void reseed();
    /// The requests recorded since the start or the last reset.
    QJsonArray requests();
    /// Forgets recorded requests and scripted answers.
    void reset();

    /// Users, publishers, statuses, forms and purchases the tests rely on.
    static QJsonObject defaultSeed();

    /// The password of the seed's user "anna": every character that could
    /// break a query ("&", "#", "%", a blank, "+") and an umlaut.
    static QString annaPassword();

private:
    QByteArray control(const QString& pathAndQuery);

    QProcess m_process;
    QTemporaryDir m_dir;
    QString m_error;
    int m_httpsPort = 0;
    int m_httpPort = 0;
};

} // namespace fvtest
