/*
 * Turns a keyword the server sent instead of an answer into what the request layer shows. lookup
 * lower-cases the keyword and answers "*nodata*" as silent. Otherwise it scans a fixed table for
 * an exact match and builds the message, title, icon and two flags from that row; two rows get
 * their message built from the caller's Context. A keyword not in the table is classed by its
 * content, either as another keyword to show instead or as a data-consistency message.
 * withAttempts and statusQuestionSuffix extend a message the caller already holds, and no function
 * keeps state between calls.
 */
#include "server/ServerErrorKeyword.h"

#include "platform/Prompt.h"

#include <array>

namespace ServerErrorKeyword {

namespace {

using namespace platform;

// Begins with a blank so it follows a row's closing sentence directly; only rows with `later` set
// get it.
const QString kLater = QStringLiteral(" Versuchen Sie es bitte später nochmals.");
// Two CR LF pairs, an empty line between paragraphs of a message box text.
const QString kCrLf2 = QStringLiteral("\r\n\r\n");

// Bit values so one row can combine them: "unknown" uses Status | Unknown (2 | 8 = 10), and lookup
// tests each bit with &.
enum Extra { None = 0, Login = 1, Status = 2, ProgramName = 4, Unknown = 8 };

// keyword is compared with the lower-cased input, so a keyword with capitals here could never
// match; icon is a platform message-box constant; extra is an OR of Extra bits.
struct Row {
    const char* keyword;
    const char* message; // UTF-8; kLater appended where `later` is set
    bool later;
    const char* title;
    int icon;
    int extra;
};

// Messages as the server's users have always read them, typos included.
const std::array kRows {
    Row { "noconnection", "Es konnte keine Internetverbindung hergestellt werden oder der Server ist nicht erreichbar.", true, "Fehler bei der Datenübertragung", vbCritical, Status },
    Row { "wrongdata", "Es ist ein Datenübertragungsfehler aufgetreten.", true, "Fehler bei der Datenübertragung", vbCritical, Status },
    Row { "dberror", "Beim Datenbankserver ist ein Fehler aufgetreten.", true, "Fehler bei der Datenübertragung", vbCritical, Status },
    Row { "id_error", "Es ist ein Fehler in der Datenkonsitenz aufgetreten.", true, "Fehler bei der Datenübertragung", vbExclamation, None },
    Row { "wrongpassword", "Das Passwort ist nicht korrekt. Bitte beachten Sie Groß- und Kleinschreibung.", false, "Fehler bei der Anmeldung", vbExclamation, Login },
    Row { "nousername", "Bitte geben Sie einen Benutzernamen an.", false, "Fehler bei der Anmeldung", vbExclamation, Login },
    Row { "nopassword", "Bitte geben Sie ein Passwort ein.", false, "Fehler bei der Anmeldung", vbExclamation, Login },
    Row { "nonsuchuser", "Der Benutzername ist nicht bekannt.", false, "Fehler bei der Anmeldung", vbExclamation, Login },
    Row { "userjustrecorded", "Sie haben sich beim Formularserver angemeldet. Bitte bestäigen Sie Ihre Anmeldung mit der Email, die Ihnen der Server inzwischen gesandt hat. Vor dieser Bestätigung ist ein Login aus Sicherheitsgründen nicht möglich.", false, "Fehler bei der Anmeldung", vbExclamation, None },
    Row { "userdeleted", "Sie haben sich beim Formularserver zwar angemeldet, auf die Anmeldebestätigung jedoch mit LÖSCHEN geantwortet. Bitte melden Sie sich erneut an, wenn Sie dennoch den Formularserver nutzen möchten.", false, "Fehler bei der Anmeldung", vbExclamation, None },
    Row { "userlockedout", "", false, "", vbCritical, ProgramName },
    Row { "404", "Ihre Anmeldung ergab Fehler 404. Bitte prüfen Sie Ihre Internetverbindung.", true, "Fehler bei der Datenübertragung", vbExclamation, None },
    Row { "500", "Ihre Anmeldung ergab Fehler 500. Bitte prüfen Sie Ihre Internetverbindung.", true, "Fehler bei der Datenübertragung", vbExclamation, None },
    Row { "documentstatuserror", "Das gewünschte Formular kann nicht mehr bezogen werden. Bitte fragen sie beim Herausgeber nach.", false, "Fehler beim Kauf", vbInformation, None },
    Row { "kundenstatuserror", "Sie sind entweder noch nicht frei geschaltet oder Ihr Konto wurde vorübergehend gesperrt. Einzelheiten erfahren Sie beim Herausgeber.", false, "Fehler beim Kauf", vbInformation, None },
    Row { "umsatzstatuserror", "Umsatz-Statusfehler", false, "Fehler beim Kauf", vbCritical, None },
    Row { "umsatzuebrigerror", "Das Kontingent der als Ihnen verkauft vermerkten Formulare ist ausgeschöpft. Bitte kaufen Sie bei Bedarf neu.", false, "Fehler beim Kauf", vbCritical, None },
    Row { "notverlagskunde", "Sie sind als Kunde dieses Herausgebers nicht registriert. Bitte registrieren Sie sich vor einer Bestellung.", false, "Fehler beim Kauf", vbInformation, None },
    Row { "verlagskundestatuserror", "Sie sind bei diesem Herausgeber angemeldet, jedoch nicht frei geschaltet. Einzelheiten erfahren Sie beim Herausgeber.", false, "Fehler beim Kauf", vbInformation, None },
    Row { "umsatzanzahlerror", "Der Abruf von Formularen konnte nicht vorgenommen werden, da im Ihrem Kontingent nicht (mehr) die von Ihnen gewünschte Anzahl von Formularen vorhanden ist.", false, "Kontingent nicht ausreichend", vbCritical, None },
    Row { "nodocument", "Das gesuchte Dokument ist zur Zeit nicht verfügbar. Bitte Versuchen Sie es später nochmals oder fragen Sie beim Herausgeber nach.", false, "Formularfehler", vbInformation, None },
    Row { "unknown", "", false, "Fehler bei der Datenübertragung", vbExclamation, Status | Unknown },
    Row { "statuserror", "Eine erneute Anmeldung ist nicht notwendig.", false, "", vbInformation, None },
    Row { "syntax", "Im Formularserver ist ein Datenbankfehler aufgetreten (Fehler Nr. STX-0). Bitte informieren Sie den Support unter %mailsupport oder %telsupport.\r\n\r\nWir bedauern die Unanehmlichkeit und werden den Fehler schnellstens beheben.", false, "Serverfehler", vbCritical, None },
    Row { "nochanges", "Die von Ihnen gewünschten Änderungen wurden nicht ausgeführt.", false, "Keine Ausführung", vbExclamation, None },
    Row { "nopermission", "Sie haben nicht die Berechtigung die gewünschte Operation auszuführen.", false, "Zugriffsverletzung", vbExclamation, None },
    Row { "usernametaken", "Der von Ihnen gewählte Benutzername ist schon vergeben. Bitte geben Sie einen anderen Benutzernamen ein.", false, "Bitte Benutzername ändern", vbExclamation, None },
    Row { "isuseradmin", "Dieser Benutzer hat den Status eines Administrators. Diese Status kann nicht geändert werden.", false, "Änderung der Rechte nicht möglich", vbExclamation, None },
    Row { "nologo", "", false, "", vbCritical, None },
    Row { "routingaborted", "Routingfehler. Bitte versuchen Sie es später nochmals. Wenn sich dieser Fehler häuft, rufen Sie bitten den Support an unter %telsupport.", false, "", vbCritical, None },
};

} // namespace

// Builds the View in one pass: the special "*nodata*" case first, then the table, then content
// rules for anything unlisted.
View lookup(const QString& keyword, const Context& context)
{
    // Lower-casing lets "HTTP Status 500" or "<FONT" pages match the lower-case tests further
    // down.
    const QString key = keyword.toLower();
    View v;
    // Critical is the icon for the unlisted cases; a matching row overrides it.
    v.icon = vbCritical;
    // Silent and known with no message, title or flags, so the caller shows and logs nothing.
    if (key == QLatin1String("*nodata*")) {
        v.silent = true;
        v.known = true;
        return v;
    }
    // Linear scan; the first row whose keyword equals the key wins and ends the call.
    for (const Row& row : kRows) {
        if (key != QLatin1String(row.keyword))
            continue;
        v.known = true;
        // Empty for "userlockedout", "unknown" and "nologo"; the first two get their text built
        // below.
        v.message = QString::fromUtf8(row.message);
        if (row.later)
            v.message += kLater;
        v.title = QString::fromUtf8(row.title);
        v.icon = row.icon;
        // Status is set on "noconnection", "wrongdata", "dberror" and "unknown"; Login on the four
        // wrong-login rows.
        v.statusQuestion = (row.extra & Status) != 0;
        v.loginAttempt = (row.extra & Login) != 0;
        // The row's message is empty and its `later` is false, so the whole text is this sentence
        // around context.programName.
        if (row.extra & ProgramName)
            v.message = QStringLiteral("Sie sind für die Benutzung des ") + context.programName
                + QStringLiteral("-Servers nicht (mehr) zugelassen. Bitte setzen Sie sich zur Klärung mit dem "
                                 "Ferrovant-Support in verbindung.");
        // Replaces the empty row message with advice naming context.programFile and
        // context.serverBase; the row still keeps statusQuestion set.
        if (row.extra & Unknown)
            v.message = QStringLiteral("Unbekannter Fehler. Ihre Anmeldung konnte nicht gesendet werden. "
                                       "Bitte prüfen Sie Ihre Internetverbindung. Virenscanner und Firewalls können "
                                       "die Internetverbindung unterbinden. Konfigurieren Sie ggf. Ihre "
                                       "Sicherheitssystem so, daß der Programmdatei ")
                + context.programFile + QStringLiteral(" Zugriff auf ") + context.serverBase
                + QStringLiteral(" gewährt wird. ") + kCrLf2
                + QStringLiteral("Sollte ein Zugriff dennoch nicht möglich sein, wenden Sie sich bitte an den "
                                 "Support unter Telefon %telsupport.");
        // A table hit leaves showAs empty, so the caller uses this View's own message.
        return v;
    }
    // From here known stays false. A page containing "<font" is shown as "noconnection"; this test
    // comes first, so a page containing both "<font" and "http status 500" is shown as
    // "noconnection".
    if (key.contains(QLatin1String("<font"))) {
        v.showAs = QStringLiteral("noconnection");
    } else if (key.contains(QLatin1String("http status 500"))) {
        v.showAs = QStringLiteral("500");
    } else if (key.startsWith(QLatin1Char('1')) || key.startsWith(QLatin1Char('0'))) {
        v.message = QStringLiteral("Fehler der Datenkonsitenz (Lcf:") + QString::number(context.kind)
            + QStringLiteral(" / ") + key + QStringLiteral(")") + kCrLf2
            + QStringLiteral("Prüfen Sie bitte, ob Sie die aktuellste Programmversion verwenden. Sie finden "
                             "Informationen über ein mögliches Update unter dem Menüpunkt \"Info\".");
    } else {
        // Everything else is shown with the "unknown" row's message.
        v.showAs = QStringLiteral("unknown");
    }
    return v;
}

// Three attempts hold per opening of the login dialog, which closes after
// the third; the message says so instead of promising a lock that no rule keeps.
const QString kAttemptsUsedUp = QStringLiteral(
    "Das Anmeldefenster wird geschlossen. Prüfen Sie Benutzername und Passwort, bevor Sie sich erneut anmelden.");

// Only counts 0, 1 and 2 change the message and icon. Any other count, such as -1 outside the
// login dialog, returns the message unchanged and leaves icon as it was. Example: attempts 2 adds
// "Sie haben noch 2 Versuche frei, um sich anzumelden." and sets the exclamation icon.
QString withAttempts(const QString& message, qint32 attempts, int& icon)
{
    if (attempts == 1 || attempts == 2) {
        icon = vbExclamation;
        return message + kCrLf2 + QStringLiteral("Sie haben noch ") + QString::number(attempts)
            + QStringLiteral(" Versuche frei, um sich anzumelden.");
    }
    // Zero left: the too-many-attempts sentence followed by kAttemptsUsedUp, with a critical icon.
    if (attempts == 0) {
        icon = vbCritical;
        return message + kCrLf2
            + QStringLiteral("Sie haben sich zu oft mit faschen Daten angemeldet. ") + kAttemptsUsedUp;
    }
    return message;
}

QString statusQuestionSuffix()
{
    // Starts with an empty line so the question stands apart from the message it is appended to.
    return kCrLf2 + QStringLiteral("Möchten Sie sicherheitshalber den Serverstatus abfragen?");
}

} // namespace ServerErrorKeyword
