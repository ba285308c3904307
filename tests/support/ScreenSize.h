#pragma once

#include <QJsonObject>
#include <QSize>

namespace fvtest {

/// Gives the headless screen this size while it lives, and the size it had
/// back afterwards. Windows that ask their screen for room (the fitting of
/// dialogs, stored geometries) then see what a user with that screen has.
class ScopedScreenSize {
public:
    explicit ScopedScreenSize(const QSize& size);
    ~ScopedScreenSize();
    ScopedScreenSize(const ScopedScreenSize&) = delete;
    ScopedScreenSize& operator=(const ScopedScreenSize&) = delete;

private:
    QJsonObject m_before;
};

} // namespace fvtest
