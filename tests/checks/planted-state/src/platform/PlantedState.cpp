// What the state count must find in a source file, and what it must leave alone.
#include "platform/PlantedState.h"

#include <QMutex>

#include <condition_variable>

namespace planted {

int g_declaredHere = 0;
const int kDeclaredConstant = 4;
int Holder::s_count = 0;
std::function<void()> Holder::s_hook;

namespace {

int g_plain = 0;                                  // state: process-wide plain
const char* g_pointerToConstant = "veränderlich"; // state: process-wide plain
const char* const kConstantPointer = "fest";
constexpr int kConstant = 7;
const QString kText = QStringLiteral("Text");
static int s_fileStatic = 0; // state: process-wide plain
int g_table[3] = {1, 2, 3};  // state: process-wide plain
const int kTable[3] = {1, 2, 3};
std::mutex g_mutex;                 // state: process-wide lock
QMutex g_qtMutex;                   // state: process-wide lock
std::once_flag g_once;              // state: process-wide lock
std::condition_variable g_changed;  // state: process-wide lock
std::atomic<bool> g_flag {false};   // state: process-wide atomic
std::function<void(int)> g_handler; // state: process-wide callback
thread_local int t_perThread = 0;   // state: thread-local
int& g_alias = g_plain;             // state: process-wide plain
const int& kAlias = kConstant;

} // namespace

void switchOn()
{
    g_plain = 1;
}

void switchOff()
{
    g_plain = 0;
}

int counter()
{
    static int calls = 0; // state: function-local plain
    static const int kStart = 5;
    static constexpr int kStep = 2;
    static std::mutex guard;            // state: function-local lock
    static std::function<void()> later; // state: function-local callback
    thread_local int perThread = 0;     // state: thread-local
    int local = kStart + kStep;
    const auto lambda = [] {
        static int inLambda = 0; // state: function-local plain
        return ++inLambda;
    };
    const std::lock_guard lock(guard);
    return ++calls + ++perThread + local + lambda() + (later ? 1 : 0);
}

ScopedCounter::ScopedCounter() = default;

ScopedCounter::~ScopedCounter()
{
    counter();
}

int Holder::counted()
{
    ScopedWork work;
    ScopedValue value(s_count);
    return value.value() + g_table[0] + kTable[0] + *g_pointerToConstant + *kConstantPointer + kText.size()
        + s_fileStatic + kAlias + g_alias + t_perThread + int(g_flag) + (g_handler ? 1 : 0) + m_plain
        + int(s_calls) + (m_pointer ? 1 : 0) + g_declaredHere + kDeclaredConstant;
}

} // namespace planted
