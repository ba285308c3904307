/*
 * Registers a set of callbacks in a modMain::FormsWindowServices bundle through
 * setFormsWindowServices. Through these callbacks the shared code opens a progress window, runs
 * the forms window's automatic update, renewal or quota move, and reaches the main window's roles.
 * Each run callback builds its own frmForms, owned by a unique_ptr that deletes it when the lambda
 * returns.
 */
#include "clientui/frmForms.h"

#include "datastore/MainWindowRoles.h"
#include "pdfengine/frmTemplateRunning.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

void frmForms::install()
{
    modMain::FormsWindowServices s;
    // The caller owns the returned window, and the raw pointers put into parts are valid only
    // while it lives.
    s.makeProgress = [](modMain::ProgressParts& parts) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<frmTemplateRunning>(QApplication::activeWindow());
        frmTemplateRunning* w = window.get();
        parts.window = w;
        parts.info = w->lblInfo;
        parts.bar = w->pgBar;
        parts.setCaption = [w](const QString& caption) { w->setWindowTitle(caption); };
        parts.showOnTop = [w] { w->showOnTop(); };
        return window;
    };
    s.autoFormUpdate = [](modMain::ProgressParts* progress) {
        // The window is the opener's: it goes when the run ends, an
        // exception included.
        auto window = std::make_unique<frmForms>(QApplication::activeWindow());
        return window->AutoFormUpdate(progress);
    };
    s.renewForms = [](modMain::ProgressParts* progress) {
        auto window = std::make_unique<frmForms>(QApplication::activeWindow());
        // Passing true also ticks the current (green) forms this PC holds.
        return window->AutoFormUpdate(progress, true);
    };
    s.autoFormInsKontingent = [](qint32 formId, qint32 count, modMain::ProgressParts* progress) {
        auto window = std::make_unique<frmForms>(QApplication::activeWindow());
        // Set before the run, since AutoFormInsKontingent takes no progress, while its login and
        // move steps read it.
        window->setProgress(progress);
        modMain::QuotaMoveOutcome outcome;
        outcome.moved = window->AutoFormInsKontingent(formId, count);
        outcome.lastResult = window->LastResultInsKontingent();
        outcome.failure = window->LastMoveFailure();
        return outcome;
    };
    s.formsListEnabled = [](bool enabled) { MainWindow::formsList().lstFormsEnabled(enabled); };
    s.exitUpdateRunning = [](bool value) { MainWindow::frame().ExitUpdateRunning(value); };
    s.showNewsInfoHtml = [] { MainWindow::account().ShowNewsInfoHtml(); };
    modMain::setFormsWindowServices(std::move(s));
}
