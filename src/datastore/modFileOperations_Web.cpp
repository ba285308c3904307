/*
 * Builds the issuer's web address from the system data, putting the issuer number in place of each
 * underscore.
 */
#include "datastore/ProgramState.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/CaughtError.h"

#include <QUrl>

namespace modFileOperations {

QString GetIssuerURL(const QVariant& Key)
{
    QString result;
    try {
        const QString issuer = QString::number(IssuerNumber);
        // The issuer's page lives on a host of its own below the product's domain.
        QString domain = QUrl(modFileOperationsPart2::Fixed().webSite).host();
        if (domain.startsWith(QLatin1String("www.")))
            domain.remove(0, 4);
        const QString fallback =
            QStringLiteral("http://www.") + issuer + QLatin1Char('.') + domain + QStringLiteral("/Issuer");
        // The stored entry under `Key` is used, or the fallback when there is none. For example,
        // issuer 42 turns "a_b" into "a42b".
        result = SystemData.Item(Key, true, fallback).toString().replace(QLatin1Char('_'), issuer);
    } catch (const std::exception& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    return result;
}

} // namespace modFileOperations
