// What the state count must find in a header, and what it must leave alone.
#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace planted {

extern int g_declaredHere; // state: process-wide plain
extern const int kDeclaredConstant;

class Holder {
public:
    static int s_count; // state: process-wide plain
    static const int kLimit = 3;
    static constexpr const char* kName = "Halter";
    inline static std::atomic<int> s_calls {0}; // state: process-wide atomic
    static std::function<void()> s_hook;        // state: process-wide callback

    std::function<void(int)> m_changed;            // state: callback member
    const std::function<bool()> m_decide;          // state: callback member
    std::vector<std::function<void()>> m_handlers; // state: callback member
    std::optional<std::function<void()>> m_maybe;  // state: callback member
    int m_plain = 0;
    void (*m_pointer)() = nullptr;

    int counted();
};

void switchOn();
void switchOff();

// A test seam: its constructor switches a process-wide variable through a function.
class ScopedSwitch { // state: seam
public:
    ScopedSwitch() { switchOn(); }
    ~ScopedSwitch() { switchOff(); }
    ScopedSwitch(const ScopedSwitch&) = delete;
    ScopedSwitch& operator=(const ScopedSwitch&) = delete;
};

// A seam whose ending reaches a function-local static.
class ScopedCounter { // state: seam
public:
    ScopedCounter();
    ~ScopedCounter();
};

template <class T>
T*& slot()
{
    static T* registered = nullptr; // state: function-local plain
    return registered;
}

// A seam for any type: its constructor template reaches a slot per type.
template <class T>
class ScopedSlot { // state: seam
public:
    template <class Implementation>
    explicit ScopedSlot(Implementation* implementation)
        : m_previous(slot<T>())
    {
        slot<T>() = implementation;
    }
    ~ScopedSlot() { slot<T>() = m_previous; }

private:
    T* m_previous;
};

// Used by the program itself: no seam, whatever it touches.
class ScopedWork {
public:
    ScopedWork() { switchOn(); }
    ~ScopedWork() { switchOff(); }
};

// Touches only its own members: no seam.
class ScopedValue {
public:
    explicit ScopedValue(int v)
        : m_v(v)
    {
    }
    int value() const { return m_v; }

private:
    int m_v;
};

} // namespace planted
