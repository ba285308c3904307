#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

/// The owner of the run's own state: what the layers keep for as long as the
/// program runs (caches, what a step noted for the next, test switches) lives
/// in objects held here, not in globals. main() makes one before anything
/// else and it ends with main(); the shared test main makes one for each test
/// program, and a test that wants everything fresh makes its own, which
/// stands in for the one before until it goes. Each object is made the first
/// time its type is asked for and ended, the last made first, with its owner.
///
/// Reaching it is `platform::runObject<T>()`. T is a plain type of the layer
/// that uses it, default-constructible; what more than one thread reads in it
/// has its own lock, as a global had to.
class RunObjects {
public:
    RunObjects();
    ~RunObjects();
    RunObjects(const RunObjects&) = delete;
    RunObjects& operator=(const RunObjects&) = delete;

    /// The current owner's object of type T, made now if it has none yet.
    /// Without an owner the program's wiring is broken: it stops with the
    /// type's index named.
    template <class T>
    static T& get()
    {
        const std::size_t index = indexOf<T>();
        RunObjects& owner = current();
        const std::lock_guard lock(owner.m_mutex);
        if (owner.m_byIndex.size() <= index)
            owner.m_byIndex.resize(index + 1);
        if (!owner.m_byIndex[index]) {
            auto made = std::make_unique<Holding<T>>();
            owner.m_byIndex[index] = made.get();
            owner.m_made.push_back({index, std::move(made)});
        }
        return static_cast<Holding<T>*>(owner.m_byIndex[index])->value;
    }

private:
    struct Held {
        virtual ~Held() = default;
    };
    template <class T>
    struct Holding final : Held {
        T value {};
    };

    template <class T>
    static std::size_t indexOf()
    {
        static const std::size_t index = nextIndex();
        return index;
    }
    static std::size_t nextIndex();
    static RunObjects& current();

    // Recursive: an object's constructor may ask for another of the run's.
    std::recursive_mutex m_mutex;
    std::vector<Held*> m_byIndex;
    std::vector<std::pair<std::size_t, std::unique_ptr<Held>>> m_made;
    RunObjects* m_before = nullptr;
};

/// The run's object of type T (see `RunObjects`).
template <class T>
T& runObject()
{
    return RunObjects::get<T>();
}

} // namespace platform
