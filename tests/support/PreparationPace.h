#pragma once

#include "platform/RunObjects.h"
#include "viewer/QpdfForms.h"

namespace viewer::QpdfForms {

/// Makes every field and font that `prepare` judges, and its start, take
/// `ms` longer (ended early by the stop flag), for every thread, while it
/// lives: tests make an open slow with it instead of with a huge form.
class ScopedPreparationStepDelay {
public:
    explicit ScopedPreparationStepDelay(int ms)
        : m_before(platform::runObject<PreparationPace>().stepDelayMs.exchange(ms))
    {
    }
    ~ScopedPreparationStepDelay() { platform::runObject<PreparationPace>().stepDelayMs = m_before; }
    ScopedPreparationStepDelay(const ScopedPreparationStepDelay&) = delete;
    ScopedPreparationStepDelay& operator=(const ScopedPreparationStepDelay&) = delete;

private:
    int m_before;
};

} // namespace viewer::QpdfForms
