// NSS before Qt: its headers use names that Qt's keywords macros replace.
#include <cert.h>
#include <certdb.h>
#include <nss.h>

#include "webview/EngineTrust.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <map>

namespace EngineTrust {

namespace {

Q_LOGGING_CATEGORY(lcTrust, "ferrovant.webview", QtInfoMsg)

// The temporary certificates stay referenced: NSS drops a temporary
// certificate, and its trust, with its last reference.
std::map<QByteArray, CERTCertificate*>& added()
{
    static std::map<QByteArray, CERTCertificate*> certs;
    return certs;
}

// The engine opens the user's database read-write, creating its folder
// (owner only), and falls back to no database. The same call first makes
// the engine's own later call a no-op that finds the same state.
bool openNssAsTheEngineDoes()
{
    if (NSS_IsInitialized())
        return true;
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = QDir::homePath();
    const QString pki = home + QStringLiteral("/.pki");
    const QString db = pki + QStringLiteral("/nssdb");
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    bool folder = true;
    for (const QString& f : {pki, db}) {
        if (!QDir(f).exists() && !QDir().mkdir(f, ownerOnly))
            folder = false;
    }
    if (folder && NSS_InitReadWrite(QFile::encodeName(QStringLiteral("sql:") + db).constData()) == SECSuccess)
        return true;
    return NSS_NoDB_Init(nullptr) == SECSuccess;
}

bool changeTrust(CERTCertificate* cert, const char* trust)
{
    CERTCertTrust t {};
    return CERT_DecodeTrustString(&t, trust) == SECSuccess
        && CERT_ChangeCertTrust(CERT_GetDefaultCertDB(), cert, &t) == SECSuccess;
}

} // namespace

bool setExtraCas(const QList<QSslCertificate>& cas)
{
    std::map<QByteArray, CERTCertificate*>& certs = added();
    QList<QByteArray> wanted;
    for (const QSslCertificate& ca : cas) {
        if (!ca.isNull())
            wanted << ca.toDer();
    }
    for (auto it = certs.begin(); it != certs.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        changeTrust(it->second, ",,");
        CERT_DestroyCertificate(it->second);
        it = certs.erase(it);
    }
    if (wanted.isEmpty())
        return true;
    if (!openNssAsTheEngineDoes()) {
        qCWarning(lcTrust) << "NSS nicht verfügbar: die zusätzliche Zertifizierungsstelle bleibt unbekannt.";
        return false;
    }
    bool ok = true;
    for (QByteArray& der : wanted) {
        if (certs.count(der))
            continue;
        SECItem item {siBuffer, reinterpret_cast<unsigned char*>(der.data()), static_cast<unsigned int>(der.size())};
        CERTCertificate* cert = CERT_NewTempCertificate(CERT_GetDefaultCertDB(), &item, nullptr, PR_FALSE, PR_TRUE);
        // A CA the user's own database holds keeps the trust given there; a
        // change here would be written into that database.
        if (cert && cert->isperm) {
            CERT_DestroyCertificate(cert);
            continue;
        }
        // "C,,": a CA for server certificates; nothing for mail or code.
        if (!cert || !changeTrust(cert, "C,,")) {
            if (cert)
                CERT_DestroyCertificate(cert);
            ok = false;
            continue;
        }
        certs.emplace(der, cert);
    }
    return ok;
}

} // namespace EngineTrust
