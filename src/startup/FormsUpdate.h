#pragma once

#include "platform/Roles.h"

#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QWidget;

/// The scheduled forms update at start, the update run with its progress
/// window, and the bulk move of paid copies into the server quota. The
/// reconciliation window and the progress window live in libraries above this
/// one: they are reached through the role `FormsWindow`, which the program
/// registers at start.
namespace modMain {

/// What one automatic update achieved.
struct AutoUpdateOutcome {
    /// Forms actually loaded.
    qint32 loaded = 0;
    /// A forms list was read and examined (not with several publishers).
    bool listExamined = false;
    /// The publisher list named more than one publisher.
    bool severalPublishers = false;
    /// Every ticked download succeeded and no request failed.
    bool succeeded = false;
    /// A request failed and the request layer told the user so in its box.
    bool failureShown = false;
    /// The user gave the run up ("Abbrechen" or closing the progress window).
    bool cancelled = false;
};

/// The progress window's parts this module and the reconciliation window
/// drive. The window that plays it overrides what it can do; the parts alone
/// have no caption, no place on top and no "Abbrechen".
class ProgressParts {
public:
    ProgressParts() = default;
    ProgressParts(const ProgressParts&) = delete;
    ProgressParts& operator=(const ProgressParts&) = delete;
    virtual ~ProgressParts() = default;

    QWidget* window = nullptr;
    QLabel* info = nullptr;
    QProgressBar* bar = nullptr;
    /// The frame caption.
    virtual void setCaption(const QString&) {}
    /// Shows it modeless above the others.
    virtual void showOnTop() {}
    /// True when the window offers "Abbrechen" (`offerCancel`).
    virtual bool cancels() const { return false; }
    /// Offers "Abbrechen": the window calls the function on the button and
    /// when it is closed, and takes the user's input while the run holds the
    /// program; an empty function takes the offer back.
    virtual void offerCancel(std::function<void()>) {}
};

/// The result of moving copies into the quota.
struct QuotaMoveOutcome {
    /// What AutoFormInsKontingent returned.
    qint32 moved = 0;
    /// LastResultInsKontingent, read before the window goes.
    qint32 lastResult = 0;
    /// What stopped the move, in the user's words ("" when nothing did).
    QString failure;
    /// A request failed and the request layer told the user so in its box.
    bool failureShown = false;
};

/// The reconciliation window, its progress window and what the main window
/// shows of their runs. Without the role the runs do nothing and report
/// that nothing was done.
class FormsWindow {
public:
    static constexpr const char* kRoleName = "FormsWindow";
    class Nothing;
    virtual ~FormsWindow() = default;

    /// Makes the progress window (owned by the caller, its window with it).
    virtual std::unique_ptr<ProgressParts> MakeProgress() = 0;
    /// Loads the reconciliation window, runs its automatic update with the
    /// progress window, unloads it.
    virtual AutoUpdateOutcome AutoFormUpdate(ProgressParts* progress) = 0;
    /// Loads the reconciliation window and loads every form of this PC the
    /// server offers again (each replaces its file only when whole), unloads it.
    virtual AutoUpdateOutcome RenewForms(ProgressParts* progress) = 0;
    /// Loads the window, moves copies into the quota (form id and count, -1
    /// each for every form), unloads it.
    virtual QuotaMoveOutcome AutoFormInsKontingent(qint32 formId, qint32 count, ProgressParts* progress) = 0;
    /// The main window's forms list on or off.
    virtual void FormsListEnabled(bool enabled) = 0;
    /// The main window's ExitUpdateRunning.
    virtual void ExitUpdateRunning(bool value) = 0;
    /// The main window's news after an update run.
    virtual void ShowNewsInfoHtml() = 0;
};

class FormsWindow::Nothing final : public FormsWindow {
public:
    std::unique_ptr<ProgressParts> MakeProgress() override { return nullptr; }
    AutoUpdateOutcome AutoFormUpdate(ProgressParts*) override { return {}; }
    AutoUpdateOutcome RenewForms(ProgressParts*) override { return {}; }
    QuotaMoveOutcome AutoFormInsKontingent(qint32, qint32, ProgressParts*) override { return {}; }
    void FormsListEnabled(bool) override {}
    void ExitUpdateRunning(bool) override {}
    void ShowNewsInfoHtml() override {}
};

/// The scheduled check at start: asks when the update is due, or offers to set it up.
void CheckFormUpdateDue();
/// One update run, with the progress window when ShowProgress; reports unless Quiet.
/// The due date moves on only when the run did not fail.
void SyncFormsWithServer(bool ShowProgress, bool Quiet);
/// The update itself: the forms list disabled around the window's run.
AutoUpdateOutcome RunFormsAutoUpdate(ProgressParts* progress = nullptr);
/// "Formularvorlagen erneuern": loads the forms of this PC again from the
/// server with the progress window and reports; a form that fails keeps its
/// old file. The due date of the scheduled update is not touched.
void RenewAllForms();
/// Moves copies of one form (or of all, -1 and -1) into the server quota and reports;
/// only the move of all forms opens a progress window (one form's is the counter's, which shows its own).
void MoveFormsToKontingent(qint32 FormId, qint32 Count, bool Quiet);

/// "dd.MM.yyyy" of today + the interval setting's days (14 when below 1).
QString NextFormUpdateDate();

} // namespace modMain
