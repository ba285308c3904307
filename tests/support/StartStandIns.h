#pragma once
// Stand-ins for the roles the start asks of the libraries above it
// (startup/StartRoles.h): do-nothing bodies a test overrides where it looks,
// and the exit of EndAtOnce made a ProgramEnd the test catches.

#include "platform/Roles.h"
#include "startup/FormsUpdate.h"
#include "startup/StartRoles.h"
#include "startup/modMain.h"

#include <QString>

#include <memory>

namespace fvtest {

class StartWindowsDefaults : public modMain::StartWindows {
public:
    void LoadMainWindow() override {}
    void KeepAtEnd() override {}
    void LocalLogin() override {}
};

class FormsWindowDefaults : public modMain::FormsWindow {
public:
    std::unique_ptr<modMain::ProgressParts> MakeProgress() override { return nullptr; }
    modMain::AutoUpdateOutcome AutoFormUpdate(modMain::ProgressParts*) override { return {}; }
    modMain::AutoUpdateOutcome RenewForms(modMain::ProgressParts*) override { return {}; }
    modMain::QuotaMoveOutcome AutoFormInsKontingent(qint32, qint32, modMain::ProgressParts*) override { return {}; }
    void FormsListEnabled(bool) override {}
    void ExitUpdateRunning(bool) override {}
    void ShowNewsInfoHtml() override {}
};

class ViewerFactsDefaults : public modMain::ViewerFactsSource {
public:
    modLog::ViewerFacts StartRecordFacts() override { return {}; }
    QString SupportInfo() override { return {}; }
    modFileOperations::SupportViewerFacts ReportFacts() override { return {}; }
};

/// The support information's viewer part `info`, for as long as it lives.
class SupportInfoFacts final : public ViewerFactsDefaults {
public:
    explicit SupportInfoFacts(QString info)
        : m_info(std::move(info))
    {
    }
    QString SupportInfo() override { return m_info; }

private:
    QString m_info;
    platform::RegisteredRoles<modMain::ViewerFactsSource> m_registered {this};
};

/// EndAtOnce throws `modMain::ProgramEnd` instead of ending the test
/// program, for as long as it lives.
class EndAtOnceThrows final : public modMain::AtOnceExit {
public:
    void Exit() override { throw modMain::ProgramEnd {}; }

private:
    platform::RegisteredRoles<modMain::AtOnceExit> m_registered {this};
};

/// The start ends with the issuer step, for as long as it lives: the steps
/// after it are left out.
class NoLaterStartSteps final : public modMain::LaterStartSteps {
public:
    void Run() override {}

private:
    platform::RegisteredRoles<modMain::LaterStartSteps> m_registered {this};
};

} // namespace fvtest
