/*
 * Turns the browser engine's network error numbers into causes the user can act on, and then into
 * German sentences about them. failureOfEngineError gives the raw cause. judgedFailure corrects it
 * for servers on this computer. failureText words the result. Each function takes what the one
 * before it returns, so they chain in that order. Nothing is kept between calls.
 */
#include "platform/NetworkFailure.h"

#include <QHostAddress>

namespace platform {

NetworkFailure failureOfEngineError(int code)
{
    // Several engine numbers share one cause. Any number not listed, including 0 or a positive
    // value, gives Other.
    switch (code) {
    case -105: // name not resolved
    case -137: // name resolution failed
        return NetworkFailure::HostNotFound;
    case -106: // internet disconnected
    case -21:  // network changed
        return NetworkFailure::NoConnection;
    case -109: // address unreachable
        return NetworkFailure::Unreachable;
    case -7:   // timed out
    case -118: // connection timed out
        return NetworkFailure::TimedOut;
    case -102: // connection refused
        return NetworkFailure::Refused;
    default:
        return NetworkFailure::Other;
    }
}

NetworkFailure judgedFailure(NetworkFailure failure, const QString& host)
{
    // Only NoConnection is reconsidered; every other cause passes through unchanged.
    if (failure != NetworkFailure::NoConnection)
        return failure;
    const QHostAddress address(host);
    const bool onThisComputer = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || (!address.isNull() && address.isLoopback());
    return onThisComputer ? NetworkFailure::Unreachable : failure;
}

QString failureText(NetworkFailure failure, const QString& host)
{
    const QString server = host.isEmpty() ? QStringLiteral("Der Server") : QStringLiteral("Der Server „%1“").arg(host);
    switch (failure) {
    case NetworkFailure::NoConnection:
        return QStringLiteral("Keine Verbindung zum Internet. Bitte prüfen oder aktivieren Sie Ihre Verbindung zum "
                              "Internet.");
    case NetworkFailure::HostNotFound:
        return server + QStringLiteral(" wurde nicht gefunden: sein Name ist unbekannt. Bitte prüfen Sie Ihre "
                                       "Verbindung zum Internet und die eingestellte Adresse.");
    case NetworkFailure::TimedOut:
        return QStringLiteral("Zeitüberschreitung beim Warten auf eine Antwort aus dem Internet. Die Wartezeit kann "
                              "unter DATEI EINSTELLUNGEN eingestellt werden.");
    case NetworkFailure::Refused:
        return server + QStringLiteral(" hat die Verbindung abgelehnt. Bitte versuchen Sie es später noch einmal.");
    case NetworkFailure::Unreachable:
        return server + QStringLiteral(" ist zurzeit nicht erreichbar. Bitte versuchen Sie es später noch einmal.");
    // Other leaves the switch for the generic sentence below, and so does any value outside the
    // enum.
    case NetworkFailure::Other:
        break;
    }
    return QStringLiteral("Die Seite konnte nicht geladen werden. Bitte versuchen Sie es später noch einmal.");
}

} // namespace platform
