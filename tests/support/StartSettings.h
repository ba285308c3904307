#pragma once

#include "datastore/modFileOperationsPart2.h"
#include "platform/ProgramSettings.h"
#include "startup/Registry.h"

#include <QString>

namespace fvtest {

/// Settings of a computer on which this version has run before, with the
/// forms update at start switched off: a start then runs no scheduled forms
/// update unless a test sets it up (the automatic update stays silent).
inline void settleNoFormsUpdateAtStart()
{
    Registry::CreateKey(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey);
    Registry::SaveSettingValue(ProgramSettings::Version, modFileOperationsPart2::RunningVersion(), QString());
    Registry::SaveSettingValue(ProgramSettings::UpdateFormsAtStart, QStringLiteral("0"), QString());
}

} // namespace fvtest
