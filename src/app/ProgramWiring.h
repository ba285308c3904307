#pragma once

#include "mainwindow/WindowPictures.h"
#include "platform/Roles.h"
#include "platform/RunThreads.h"
#include "platform/Termination.h"
#include "settings/WebPageView.h"
#include "startup/FormsUpdate.h"
#include "startup/StartRoles.h"

/// Who handles what in the program. The libraries reach a service of a
/// library above them only through a registered function (a hook) or a
/// main-window role. `wireProgram` is the one place the program's wiring
/// starts from: it registers most hooks itself and calls the few libraries
/// that register their own (`ServerWiring::WireServerLayer` with
/// `modHTTP::InstallServices`, `frmBrowser::install`,
/// `Processes::InstallHelperFailureReports`), so "who handles X" starts here.
/// The main window registers its roles (`mainwindow/WindowRoles.h`) itself as
/// it loads, since they are the window; the start's roles
/// (`startup/StartRoles.h`: the loader that loads it among them) and the roles
/// through which the data store and the request layer reach it are registered
/// here, the roles' implementations held by the run.
///
/// `wireProgram` is what the program runs at start. Tests wire what their code
/// needs through the parts below, each of which is also part of `wireProgram`.
namespace ProgramWiring {

/// Every hook of the program, once at start before `modMain::Main`; the
/// browser windows show their pages in views made by `pageView`, the main
/// window takes the pictures `drawn` beside the start, and a signal's end
/// reaches the run's `SignalEnding`.
void wireProgram(WebPageViewFactory pageView, WindowPictures::DrawnAhead& drawn);

/// A run ended by SIGTERM, SIGINT or SIGHUP goes through the clean-up
/// (`modMain::EndRunOnSignal`) instead of leaving decrypted copies behind,
/// ending what `run` holds: the run's `platform::Termination::Ending` while it
/// lives. main() makes it before `wireProgram`, which begins listening.
class SignalEnding final : public platform::Termination::Ending {
public:
    explicit SignalEnding(platform::RunThreads& run)
        : m_run(run)
    {
    }
    SignalEnding(const SignalEnding&) = delete;
    SignalEnding& operator=(const SignalEnding&) = delete;

    void endOnSignal(int signal) override;

private:
    platform::RunThreads& m_run;
    platform::RegisteredRoles<platform::Termination::Ending> m_registered {this};
};

/// What the libraries keep for the whole run with a thread or objects of
/// Qt's, ended with the run's threads before the application object goes: the
/// start record's connection check (`modLog::FinishStartRecord`), the request
/// transport's network manager (`RequestTransport::releaseManager`), the
/// spare script engine (`viewer::ScriptHost::releaseSpareEngine`) and the
/// heartbeats' thread (`FileHeartbeat::end`). The run
/// makes one beside its `platform::RunThreads`; its own end ends them too.
class LibraryEnds final : public platform::EndsBeforeQt {
public:
    explicit LibraryEnds(platform::RunThreads& run);
    ~LibraryEnds();
    LibraryEnds(const LibraryEnds&) = delete;
    LibraryEnds& operator=(const LibraryEnds&) = delete;

    void endBeforeQt() override;

private:
    platform::RunThreads& m_run;
};

/// The start's windows as the program wires them (`wireMainWindow`): the main
/// window, loaded with the pictures drawn beside the start (without them it
/// draws its own), what it keeps at a signal's end, the local login.
class StartWindowsWired : public modMain::StartWindows {
public:
    explicit StartWindowsWired(WindowPictures::DrawnAhead* drawn = nullptr);
    void LoadMainWindow() override;
    void KeepAtEnd() override;
    void LocalLogin() override;

private:
    WindowPictures::DrawnAhead* m_drawn = nullptr;
};

/// The publisher information window as the program wires it (`wireWindows`).
class PublisherInfoWired : public modMain::PublisherInfoWindow {
public:
    void Show(const QString& id) override;
};

/// The viewer facts as the program wires them (`wireViewerFacts`).
class ViewerFactsWired : public modMain::ViewerFactsSource {
public:
    modLog::ViewerFacts StartRecordFacts() override;
    QString SupportInfo() override;
    modFileOperations::SupportViewerFacts ReportFacts() override;
};

/// The forms reconciliation's runs as the program wires them
/// (`wireFormsWindow`): the reconciliation window, unshown, with the
/// program's progress window; what the main window shows of them.
class FormsWindowWired : public modMain::FormsWindow {
public:
    std::unique_ptr<modMain::ProgressParts> MakeProgress() override;
    modMain::AutoUpdateOutcome AutoFormUpdate(modMain::ProgressParts* progress) override;
    modMain::AutoUpdateOutcome RenewForms(modMain::ProgressParts* progress) override;
    modMain::QuotaMoveOutcome AutoFormInsKontingent(qint32 formId, qint32 count,
                                                    modMain::ProgressParts* progress) override;
    void FormsListEnabled(bool enabled) override;
    void ExitUpdateRunning(bool value) override;
    void ShowNewsInfoHtml() override;
};

/// The request layer's services and what a server configuration changes in
/// the main window (`ServerWiring::WireServerLayer`).
void wireServerLayer();
/// The facts of the running viewer for the log's start record, the support
/// information and the support report.
void wireViewerFacts();
/// The windows the start opens through `modMain` for a page or a publisher:
/// the browser window (its pages in views made by `pageView`) and the
/// publisher information; and what the support window's buttons do beyond it
/// (`SupportServices::Program`).
void wireWindows(WebPageViewFactory pageView);
/// The forms reconciliation's runs the start and the main window start
/// without showing its window (automatic update, renewal, quota moves), with
/// their progress window. Part of `wireMainWindow`.
void wireFormsWindow();
/// Undoes `wireFormsWindow` (tests).
void unwireFormsWindow();
/// What the data store and the request layer show in the main window while
/// they work, passed on to its roles: the transfer sign, the server status
/// page the user asks for after a connection error, the logout an answer of
/// the server ends, the ads panel's fetch. Part of `wireMainWindow`.
void wireWindowHooks();
/// The main window: its loader (the window takes the pictures `drawn` beside
/// the start; without them it draws its own), the window hooks, and what it
/// and the start call above themselves (the local login, the forms
/// reconciliation's runs, the order dialog, the quota move).
void wireMainWindow(WindowPictures::DrawnAhead* drawn = nullptr);
/// Undoes `wireMainWindow` (tests, between windows).
void unwireMainWindow();

} // namespace ProgramWiring
