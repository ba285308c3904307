#pragma once

#include "platform/Roles.h"
#include "startup/SupportReport.h"
#include "startup/modLog.h"

#include <QString>

/// What the start and the run's end ask of the libraries above the start, as
/// small roles (`platform/Roles.h`): the program's wiring registers them
/// (`src/app/ProgramWiring.cpp`), tests register their stand-ins. Each one is
/// optional where the start goes on without it: the start asks
/// `platform::hasRole` first, so a run without a main window (the tests of the
/// start's own steps) is no wiring fault.
namespace modMain {

/// The windows above this library the start opens and the run's end asks.
class StartWindows {
public:
    static constexpr const char* kRoleName = "StartWindows";
    class Nothing;
    virtual ~StartWindows() = default;

    /// Loads the main window (its load handler runs and it shows itself).
    virtual void LoadMainWindow() = 0;
    /// What the main window keeps at its closing (the recent files, its
    /// place), for a run ended by a signal.
    virtual void KeepAtEnd() = 0;
    /// The local login among the users of this computer, offered when
    /// several users share it.
    virtual void LocalLogin() = 0;
};

/// The details window of a publisher, which the client windows above this
/// library show (`ShowVerlagInfo`).
class PublisherInfoWindow {
public:
    static constexpr const char* kRoleName = "PublisherInfoWindow";
    class Nothing;
    virtual ~PublisherInfoWindow() = default;

    /// Shows the details of publisher `id` (its number as text).
    virtual void Show(const QString& id) = 0;
};

/// The facts of the PDF viewer the start's texts name; the viewer sits above
/// this library.
class ViewerFactsSource {
public:
    static constexpr const char* kRoleName = "ViewerFactsSource";
    class Nothing;
    virtual ~ViewerFactsSource() = default;

    /// The start record's: type text and program file version of a viewer
    /// of the start record's own. May throw: the record leaves them out.
    virtual modLog::ViewerFacts StartRecordFacts() = 0;
    /// The support information's viewer part ("type;language;version") of
    /// the main window's viewer; "" without one.
    virtual QString SupportInfo() = 0;
    /// The support report's facts of the main window's viewer.
    virtual modFileOperations::SupportViewerFacts ReportFacts() = 0;
};

/// What tests put in place of the steps after the issuer step (tests of the
/// issuer step stop there). The program registers none and runs its own.
class LaterStartSteps {
public:
    static constexpr const char* kRoleName = "LaterStartSteps";
    class Nothing;
    virtual ~LaterStartSteps() = default;

    virtual void Run() = 0;
};

/// What tests put in place of the process's exit at the end of `EndAtOnce`
/// (they throw `ProgramEnd`). The program registers none and exits.
class AtOnceExit {
public:
    static constexpr const char* kRoleName = "AtOnceExit";
    class Nothing;
    virtual ~AtOnceExit() = default;

    virtual void Exit() = 0;
};

class StartWindows::Nothing final : public StartWindows {
public:
    void LoadMainWindow() override {}
    void KeepAtEnd() override {}
    void LocalLogin() override {}
};

class PublisherInfoWindow::Nothing final : public PublisherInfoWindow {
public:
    void Show(const QString&) override {}
};

class ViewerFactsSource::Nothing final : public ViewerFactsSource {
public:
    modLog::ViewerFacts StartRecordFacts() override { return {}; }
    QString SupportInfo() override { return {}; }
    modFileOperations::SupportViewerFacts ReportFacts() override { return {}; }
};

class LaterStartSteps::Nothing final : public LaterStartSteps {
public:
    void Run() override {}
};

class AtOnceExit::Nothing final : public AtOnceExit {
public:
    void Exit() override {}
};

} // namespace modMain
