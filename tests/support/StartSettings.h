#pragma once

#include "datastore/modFileOperationsPart2.h"
#include "platform/ProgramSettings.h"
#include "startup/Registry.h"

#include <QString>

namespace fvtest {

/// Settings of a computer on which this version has run before and whose
/// scheduled forms update is not due for years: neither the start nor the
/// closing runs a forms update unless a test sets one up.
inline void settleNoFormsUpdateAtStart()
{
    Registry::CreateKey(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey);
    Registry::SaveSettingValue(ProgramSettings::Version, modFileOperationsPart2::RunningVersion(), QString());
    Registry::SaveSettingValue(ProgramSettings::UpdateFormsAtStart, QStringLiteral("0"), QString());
    // Not silent: a silent update would run at closing instead.
    Registry::SaveSettingValue(ProgramSettings::AutoFormSilent, QStringLiteral("0"), QString());
    Registry::SaveSettingValue(ProgramSettings::AutoFormUpdate, QStringLiteral("3"), QString());
    Registry::SaveSettingValue(ProgramSettings::AutoFormDate, QStringLiteral("31.12.2999"), QString());
}

} // namespace fvtest
