#pragma once

#include <QDate>
#include <QDateTime>

namespace platform {

/// Seam for the current time, wherever dates decide behaviour (due updates,
/// login expiry, log stamps), so tests can set the day.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    /// Milliseconds on a clock that only runs forward at the pace of time,
    /// whatever the wall clock is set to meanwhile (its origin means nothing):
    /// how long something took, within this process.
    virtual qint64 elapsedMs() const = 0;
};

/// The installed clock; the system clock (local time) when none is installed.
const Clock& clock();

/// Installs a clock (nullptr restores the system clock). The caller keeps ownership.
void setClock(const Clock* clock);

/// Local time now, through the seam.
inline QDateTime now() { return clock().now(); }
/// Today's date, through the seam.
inline QDate today() { return clock().now().date(); }
/// The monotonic clock's reading, through the seam.
inline qint64 elapsedMs() { return clock().elapsedMs(); }

/// A clock that stands still until a test moves it. Time passing moves both
/// readings; a wall clock set (by hand or a time service) moves only `now`.
class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime at) : m_at(std::move(at)) {}
    QDateTime now() const override { return m_at; }
    qint64 elapsedMs() const override { return m_elapsedMs; }
    void set(const QDateTime& at) { m_at = at; }
    void advanceSecs(qint64 secs)
    {
        m_at = m_at.addSecs(secs);
        m_elapsedMs += secs * 1000;
    }

private:
    QDateTime m_at;
    qint64 m_elapsedMs = 0;
};

} // namespace platform
