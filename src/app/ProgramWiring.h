#pragma once

#include "mainwindow/WindowPictures.h"
#include "platform/RunThreads.h"
#include "settings/WebPageView.h"

/// Who handles what in the program. The libraries reach a service of a
/// library above them only through a registered function (a hook) or a
/// main-window role. `wireProgram` is the one place the program's wiring
/// starts from: it registers most hooks itself and calls the few libraries
/// that register their own (`ServerWiring::WireServerLayer` with
/// `modHTTP::InstallServices`, `frmBrowser::install`,
/// `Processes::InstallHelperFailureReports`), so "who handles X" starts here.
/// The main window registers its roles (`mainwindow/WindowRoles.h`) itself as
/// it loads, since they are the window; the loader that loads it, and the hooks through which the data
/// store and the request layer reach it, are registered here.
///
/// `wireProgram` is what the program runs at start. Tests wire what their code
/// needs through the parts below, each of which is also part of `wireProgram`.
namespace ProgramWiring {

/// Every hook of the program, once at start before `modMain::Main`; the
/// browser windows show their pages in views made by `pageView`, the main
/// window takes the pictures `drawn` beside the start, and a signal's end ends
/// what `run` holds.
void wireProgram(WebPageViewFactory pageView, platform::RunThreads& run, WindowPictures::DrawnAhead& drawn);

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
