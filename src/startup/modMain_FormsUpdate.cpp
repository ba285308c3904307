/*
 * Runs the forms reconciliation with the server, the renewal of all forms and the move of forms
 * into the user's quota, each through the registered FormsWindow role, which does the work and
 * returns an outcome that is turned into German message boxes here. CheckFormUpdateDue reads the
 * schedule settings and asks the user before a reconciliation. SyncFormsWithServer opens a
 * progress window, runs RunFormsAutoUpdate, reports the outcome and writes the next due date only
 * when the run did not fail. The guard structs reset the exit flag and re-enable the forms list
 * however a run ends, including by exception.
 */
#include "startup/FormsUpdate.h"

#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/NumberText.h"
#include "platform/ProgramSettings.h"
#include "platform/Prompt.h"
#include "startup/Registry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace modMain {

namespace {

// The reconciliation window's role; null when the program registered none
// (the runs then do nothing).
FormsWindow* formsWindow()
{
    return platform::hasRole<FormsWindow>() ? &platform::role<FormsWindow>() : nullptr;
}

QString setting(const QString& name)
{
    // A missing setting reads as an empty string, so callers treat "unset" and "empty" alike.
    return Registry::GetSettingValue(name, QString());
}

double numeric(const QString& name)
{
    return platform::leadingNumber(setting(name));
}

const QString DueTitle = QStringLiteral("Aktualität der Formulare prüfen");
const QString DueQuestion = QStringLiteral(
    "Die automatische Überprüfung auf neue Formularupdates ist wieder fällig.\r\n\r\n"
    "Sie können diese Prüfung unter Datei-Einstellungen abschalten oder einrichten. Möchten Sie diese Prüfung "
    "jetzt durchführen lassen? \r\nSie benötigen hierfür eine Internetverbindung.");
const QString SetupQuestion = QStringLiteral(
    "Sie können jetzt gleich die automatische Überprüfung auf neue Formularupdates durchführen.\r\n\r\n"
    "Sie können diese Prüfung unter Datei-Einstellungen abschalten oder einrichten. Möchten Sie diese Prüfung "
    "jetzt durchführen lassen? \r\nSie benötigen hierfür eine Internetverbindung.");

// Chooses a German singular or plural ending. For example, n = 1 builds "Es wurde 1 Formular", and
// n = 3 builds "Es wurden 3 Formulare".
QString plural(qint32 n, const QString& one, const QString& many)
{
    return n == 1 ? one : many;
}

/// Clears ExitUpdateRunning however the run ends.
struct ExitFlagGuard {
    ~ExitFlagGuard()
    {
        if (FormsWindow* forms = formsWindow())
            forms->ExitUpdateRunning(false);
    }
};

/// Re-enables the forms list however the update ends.
struct FormsListGuard {
    FormsListGuard()
    {
        if (FormsWindow* forms = formsWindow())
            forms->FormsListEnabled(false);
    }
    ~FormsListGuard()
    {
        if (FormsWindow* forms = formsWindow())
            forms->FormsListEnabled(true);
    }
};

} // namespace

QString NextFormUpdateDate()
{
    // The double is truncated toward zero, so an interval of "2.7" gives 2 days. Anything below 1,
    // including an unset value that reads as 0, falls back to 14. For example, "30" read on 01.03
    // gives "31.03.yyyy".
    qint64 days = qint64(numeric(ProgramSettings::AutoFormInterval));
    if (days < 1)
        days = 14;
    return platform::today().addDays(days).toString(QStringLiteral("dd.MM.yyyy"));
}

void CheckFormUpdateDue()
{
    // A silent setting of exactly 1 skips every prompt and writes no settings.
    if (numeric(ProgramSettings::AutoFormSilent) == 1)
        return;
    if (numeric(ProgramSettings::AutoFormUpdate) > 0) {
        const QDate due = QDate::fromString(setting(ProgramSettings::AutoFormDate).trimmed(), QStringLiteral("dd.MM.yyyy"));
        // Only a parseable date takes this branch. It returns whatever the answer, so declining a
        // due prompt keeps the old date and the question comes back at the next start.
        if (due.isValid()) {
            if (platform::today() >= due
                && platform::MsgBox(DueQuestion, platform::vbYesNo | platform::vbQuestion, DueTitle) == platform::vbYes)
                SyncFormsWithServer(true, false);
            return;
        }
    }
    // Reached when automatic updates are off, or when the stored date is missing or unparseable.
    if (platform::MsgBox(SetupQuestion, platform::vbYesNo | platform::vbQuestion, DueTitle) == platform::vbYes) {
        SyncFormsWithServer(true, false);
        return;
    }
    // After the user declines, these defaults turn scheduling on with a date 14 days ahead. The
    // next start then takes the due-date branch instead of asking this question again.
    Registry::SaveSettingValue(ProgramSettings::AutoFormUpdate, QStringLiteral("3"), QString());
    Registry::SaveSettingValue(ProgramSettings::AutoFormInterval, QStringLiteral("14"), QString());
    Registry::SaveSettingValue(ProgramSettings::AutoFormDate,
                               platform::today().addDays(14).toString(QStringLiteral("dd.MM.yyyy")), QString());
}

AutoUpdateOutcome RunFormsAutoUpdate(ProgressParts* progress)
{
    // The guard is built before the role check, so the list is disabled for the whole run and
    // enabled again even if AutoFormUpdate throws.
    FormsListGuard list;
    FormsWindow* forms = formsWindow();
    if (!forms)
        return {};
    return forms->AutoFormUpdate(progress);
}

namespace {

// The progress window of a run, captioned, its bar hidden, telling that the
// connection is checked; shown on top when `show`. Null without a window.
std::unique_ptr<ProgressParts> openProgress(const QString& caption, bool show)
{
    FormsWindow* forms = formsWindow();
    // MakeProgress may yield null. Every later use of the parts checks the pointer, and each
    // widget inside it, before touching it.
    std::unique_ptr<ProgressParts> parts = forms ? forms->MakeProgress() : nullptr;
    if (!parts)
        return nullptr;
    if (parts->info)
        parts->info->setText(QStringLiteral("Prüfung der Internetverbindung ..."));
    parts->setCaption(caption);
    if (parts->bar)
        parts->bar->setVisible(false);
    if (show)
        parts->showOnTop();
    return parts;
}

} // namespace

void SyncFormsWithServer(bool ShowProgress, bool Quiet)
{
    const platform::RunGuard run;
    // Declared after the RunGuard, so it is destroyed first: ExitUpdateRunning(false) runs on
    // every exit path, including an exception from the update.
    ExitFlagGuard exitFlag;
    std::unique_ptr<ProgressParts> progress = openProgress(QStringLiteral("Formulare mit Server abgleichen"), ShowProgress);
    if (progress && progress->info)
        progress->info->setText(QStringLiteral("Prüfung der Formularversionen ..."));
    if (ShowProgress && progress && progress->window)
        progress->window->raise();

    const AutoUpdateOutcome outcome = RunFormsAutoUpdate(progress.get());
    // The progress window is closed before any result box opens.
    progress.reset();

    // A run the user gave up is not done: the check stays due.
    const bool failed = outcome.cancelled || (!outcome.severalPublishers && !outcome.succeeded);
    // A request that failed has had its box: a run that loaded nothing adds
    // no second one for the same failure. A cancel is said here only.
    const bool alreadySaid = failed && !outcome.cancelled && outcome.failureShown && outcome.loaded == 0;
    if (ShowProgress && !Quiet && !alreadySaid) {
        const qint32 n = outcome.loaded;
        QString text;
        // A several-publishers outcome that was not cancelled does not count as failed. For
        // example, cancelled = false, severalPublishers = true and succeeded = false give failed =
        // false, so this hint is shown and the next due date is still written.
        if (outcome.severalPublishers && !outcome.cancelled) {
            text = QStringLiteral("Der automatische Abgleich ist nur für einen Herausgeber möglich. Bitte gleichen Sie "
                                  "Ihre Formulare über „Formular – Einzelne Formularvorlagen mit Server abgleichen“ ab.");
        } else {
            // For example, n = 2 with a failed, uncancelled run builds "Es wurden 2 Formulare
            // aktualisiert." followed by a blank line and the "konnte nicht abgeschlossen werden"
            // sentence.
            if (n > 0)
                text = QStringLiteral("Es wurde") + plural(n, QString(), QStringLiteral("n")) + QLatin1Char(' ')
                    + QString::number(n) + QStringLiteral(" Formular") + plural(n, QString(), QStringLiteral("e"))
                    + QStringLiteral(" aktualisiert.");
            if (failed) {
                if (!text.isEmpty())
                    text += QStringLiteral("\r\n\r\n");
                text += outcome.cancelled
                    ? QStringLiteral("Der Formularabgleich wurde abgebrochen. Die Prüfung bleibt fällig.")
                    : QStringLiteral("Der Formularabgleich konnte nicht abgeschlossen werden. Die Prüfung bleibt fällig.");
            } else if (n == 0) {
                // Only for a run that neither failed nor loaded anything. A failed run with n = 0
                // gets just the failure sentence.
                text = QStringLiteral("Es wurden keine Formulare aktualisiert.");
            }
        }
        platform::MsgBox(text, platform::vbInformation, QStringLiteral("Formularabgleich beendet"));
    }
    // A failed run is never recorded as done: the check stays due.
    if (!failed)
        Registry::SaveSettingValue(ProgramSettings::AutoFormDate, NextFormUpdateDate(), QString());
    // Shown after every run with a visible progress window, whatever the outcome.
    if (FormsWindow* forms = formsWindow(); ShowProgress && forms)
        forms->ShowNewsInfoHtml();
}

void RenewAllForms()
{
    ExitFlagGuard exitFlag;
    // Unlike SyncFormsWithServer, this runs without a RunGuard, and the progress window is always
    // shown.
    std::unique_ptr<ProgressParts> progress = openProgress(QStringLiteral("Formularvorlagen erneuern"), true);
    AutoUpdateOutcome outcome;
    {
        // The inner scope re-enables the forms list before the result box opens, not when the
        // function returns.
        FormsListGuard list;
        if (FormsWindow* forms = formsWindow())
            outcome = forms->RenewForms(progress.get());
    }
    progress.reset();
    const qint32 n = outcome.loaded;
    QString text;
    if (outcome.severalPublishers) {
        text = QStringLiteral("Die Erneuerung ist nur für einen Herausgeber möglich. Bitte laden Sie Ihre Formulare über "
                              "„Formular – Einzelne Formularvorlagen mit Server abgleichen“ neu. Es wurde nichts gelöscht.");
    } else {
        text = n > 0 ? QStringLiteral("Es wurde") + plural(n, QString(), QStringLiteral("n")) + QLatin1Char(' ')
                + QString::number(n) + QStringLiteral(" Formular") + plural(n, QString(), QStringLiteral("e"))
                + QStringLiteral(" erneuert.")
                     : QStringLiteral("Es wurden keine Formulare erneuert.");
        // A partial renewal still reports its count. The failure note is appended after it.
        if (!outcome.succeeded)
            text += QStringLiteral("\r\n\r\nDie Erneuerung konnte nicht abgeschlossen werden. Formulare, die nicht "
                                   "geladen wurden, behalten ihre bisherige Datei.");
    }
    // The exclamation icon is used only for a renewal that failed with a single publisher.
    platform::MsgBox(text, outcome.succeeded || outcome.severalPublishers ? platform::vbInformation : platform::vbExclamation,
                     QStringLiteral("Formularvorlagen erneuern"));
}

void MoveFormsToKontingent(qint32 FormId, qint32 Count, bool Quiet)
{
    // A move of one form's copies is the counter's, whose own progress
    // window says how many move: a second one would stack on it, captioned
    // for a move of every form.
    std::unique_ptr<ProgressParts> progress
        = FormId < 0 ? openProgress(QStringLiteral("Alle Formulare ins Kontingent verschieben"), true) : nullptr;
    // Both the cursor change and the text apply only to the all-forms move. For a single form,
    // progress is null.
    if (progress && progress->window)
        progress->window->setCursor(Qt::WaitCursor);
    if (progress && progress->info)
        progress->info->setText(QStringLiteral("Prüfung und ggf. Übertragung vorhandener Formulare ..."));

    QuotaMoveOutcome outcome;
    if (FormsWindow* forms = formsWindow())
        outcome = forms->AutoFormInsKontingent(FormId, Count, progress.get());
    progress.reset();

    // Several failure outcomes are handled in order. A failure text is always shown first. The
    // move then continues to the success message only when lastResult and moved are both at least
    // 1. For example, a failure with r = 1 and n = 4 shows the warning and then "4 Formulare ...
    // verschoben".
    const qint32 r = outcome.lastResult;
    const qint32 n = outcome.moved;
    if (!outcome.failure.isEmpty()) {
        // What stopped the move, whatever moved before it.
        platform::MsgBox(outcome.failure, platform::vbExclamation, QStringLiteral("Formulare im Kontingent"));
        if (r < 1 || n < 1)
            return;
    }
    // With no failure text, a negative r reports an incomplete move. An r of 0 reports that there
    // is nothing to move, unless a request box already spoke.
    if (r < 1) {
        // The box of the failed request said it; "nothing to move" would not be true.
        if (r == 0 && outcome.failureShown)
            return;
        if (r != 0)
            platform::MsgBox(QStringLiteral("Es konnten nicht alle Formulare in das Kontingent verschoben werden."),
                             platform::vbExclamation, QStringLiteral("Formulare im Kontingent"));
        else
            platform::MsgBox(QStringLiteral("Es sind keine verschiebbaren Formulare vorhanden."), platform::vbInformation,
                             QStringLiteral("Formulare ins Kontingent"));
        return;
    }
    // A quiet move that succeeded only beeps.
    if (Quiet) {
        QApplication::beep();
        return;
    }
    // The second plural picks "dieses" for one form and "diese" for several. For example, n = 1
    // reads "... Von dort können Sie dieses Formular ...".
    platform::MsgBox(QStringLiteral("Es wurde") + plural(n, QString(), QStringLiteral("n")) + QLatin1Char(' ') + QString::number(n)
                         + QStringLiteral(" Formular") + plural(n, QString(), QStringLiteral("e"))
                         + QStringLiteral(" in Ihr Benutzerkontingent verschoben. Von dort können Sie diese")
                         + plural(n, QStringLiteral("s"), QString()) + QStringLiteral(" Formular")
                         + plural(n, QString(), QStringLiteral("e"))
                         + QStringLiteral(" über die Kauffunktion kostenlos beziehen."),
                     platform::vbInformation, QStringLiteral("Formulare im Kontingent"));
}

} // namespace modMain
