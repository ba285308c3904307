#pragma once

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QJSEngine;

namespace viewer {

class ScriptAppObject;
class ScriptDocObject;
class ScriptFieldObject;
class ScriptWatchdog;
class ViewerDocument;

/// The JavaScript side of one open document: a `QJSEngine` with nothing
/// installed beyond the document, its fields, `app` and `event` (no file,
/// network or process access), the document-level scripts, and the running of
/// field and document actions.
///
/// Names resolve without regard to case: the document, each field, `app` and
/// the display constants reach scripts as proxies that map any spelling to the
/// member. Unknown names on the document fall back to the script globals, so
/// `this.GetLastFieldName()` finds a document-level function, and the global
/// object mirrors the document's members, so top-level code may use
/// `this.getField(...)` or `getField(...)`.
///
/// Every run of script code is watched. The runs one user action sets off
/// (an entry, a keystroke, a click, an open: one event from the user and
/// everything it leads to until the event loop comes round) share
/// `timeLimit()`; past it, or once the document's runs together have grown
/// the program by more than `memoryLimit()`, the run under way is
/// interrupted and fails. Failing action scripts are logged and do not
/// refuse anything. A run stopped at the limit or past the memory cap (or
/// where the engine runs out of memory) stops the document's scripts for
/// good: its document scripts, actions and functions no longer run, an
/// action then behaves as an empty one, fields still read and take values,
/// and the user is told once (`scriptsStoppedText`). So a form holds the
/// window for one time limit at most, however many of its scripts would
/// loop or how slowly. Scripts have no way to run later on their own (no
/// timers, no promises).
class ScriptHost : public QObject {
    Q_OBJECT

public:
    /// An event for an action script (the global `event` while it runs).
    struct Event {
        QString name; // "Focus", "Validate", "Calculate", ...
        QString type; // "Field" or "Doc"
        int field = -1;
        bool willCommit = false;
        QVariant value;
        // Keystrokes: the typed text that replaces the selection of `value`
        // from `selStart` to `selEnd`; `fieldFull` when the field's maximum
        // length is reached. `commitKey`: 0 none, 1 mouse, 2 Enter, 3 Tab.
        QString change;
        QString changeEx;
        int selStart = -1;
        int selEnd = -1;
        bool fieldFull = false;
        int commitKey = 0;
        bool keyDown = false;
        bool modifier = false;
        bool shift = false;
        /// A failure is not logged (the caller reports it in its own way).
        bool quiet = false;
    };
    /// What the action left in `event`: `rc` (false refuses a value),
    /// `value` and, for keystrokes, `change`, `selStart` and `selEnd`.
    /// `ran` is false when the script failed; `error` says why.
    struct EventResult {
        bool ran = false;
        bool rc = true;
        QVariant value;
        QString change;
        int selStart = -1;
        int selEnd = -1;
        QString error;
    };

    explicit ScriptHost(ViewerDocument& document);
    ~ScriptHost() override;

    /// Runs the document-level scripts at global scope, in order, within the
    /// time left to the user action under way (the open); a failing script
    /// is logged and the next one runs, those left once the scripts stopped
    /// do not.
    void start(const QStringList& scripts);
    /// Why a document's scripts were stopped.
    enum class StopCause { Memory,
                           Time };
    /// Whether the document's scripts were stopped (for their memory or time).
    bool scriptsStopped() const { return m_stopped; }
    /// The note the user gets when they stop.
    static QString scriptsStoppedText(StopCause cause);
    EventResult runEvent(const QString& script, const Event& event);
    /// The fields were replaced (flattening): field objects handed out so far
    /// stop working.
    void fieldsReplaced();
    /// Counts `fieldsReplaced` calls, so handles can tell whether they are stale.
    int generation() const { return m_generation; }

    QJSEngine& engine() { return *m_engine; }
    ViewerDocument& document() { return m_document; }
    QJSValue docProxy() const { return m_docProxy; }
    /// The proxy of a field; undefined for an unknown field number.
    QJSValue fieldProxy(int field);
    /// The field number of a field proxy, or -1.
    int fieldOf(const QJSValue& value) const;

    // Access by name for C++ callers. `path` may hold several names separated
    // by "." ("display.hidden"). Throw platform::RuntimeError: NoSuchMember for
    // unknown names, ScriptFailed when a script or a member fails.
    QJSValue get(const QJSValue& target, const QString& path);
    void set(const QJSValue& target, const QString& path, const QVariant& value);
    QJSValue call(const QJSValue& target, const QString& path, const QVariantList& args);

    /// A script value as a C++ value: undefined and null give an invalid
    /// QVariant, whole numbers that fit 32 bits int, other numbers double,
    /// arrays lists; objects are passed to `object` (a field proxy gives its
    /// field number there, other objects -1). Watched as a run: reading a
    /// script's object may run its code.
    QVariant toVariant(const QJSValue& value, const std::function<QVariant(int field)>& object = {});

    /// Whether a fresh engine waits for the next document (made when the
    /// event loop comes round after a document took the previous one).
    static bool spareEngineReady();
    /// Makes a fresh engine when the event loop comes round, unless one waits.
    static void prepareSpareEngine();
    /// Makes a fresh engine now unless one waits (on the script thread only;
    /// elsewhere nothing).
    static void makeSpareEngine();
    /// Drops the waiting engine (the viewer stops).
    static void releaseSpareEngine();

    /// The time the scripts of one user action may take together before the
    /// one under way is interrupted (default 2000 ms).
    static int timeLimit();
    static void setTimeLimit(int milliseconds);
    /// The growth of the program's memory a script run may cause before it is
    /// interrupted, in MiB (default 512; 0 for none): a script that doubles a
    /// text in a loop took gigabytes within its time and the whole program
    /// with them when the machine had no more.
    static int memoryLimit();
    static void setMemoryLimit(int mebibytes);

    /// Keeps the watch running for the outermost script run on the stack,
    /// with what the user action under way has left of `timeLimit()`,
    /// whatever the script calls in between (flattening included), so no
    /// loop can renew it.
    class Run {
    public:
        explicit Run(ScriptHost& host);
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

    private:
        ScriptHost& m_host;
    };

    /// Held while a box a script opened waits for the user: that time is not
    /// the script's, which keeps what it had left. What runs meanwhile (a
    /// page painted behind the box, with its formats) is watched as runs of
    /// their own.
    class UserReading {
    public:
        explicit UserReading(ScriptHost& host);
        ~UserReading();
        UserReading(const UserReading&) = delete;
        UserReading& operator=(const UserReading&) = delete;

    private:
        ScriptHost& m_host;
        int m_depth;
        std::optional<std::chrono::steady_clock::duration> m_left;
        std::chrono::steady_clock::duration m_runBudget;
        std::chrono::steady_clock::duration m_actionSpent;
    };
    /// The time the run under way has left; nothing outside a run.
    std::optional<std::chrono::steady_clock::duration> timeLeft();
    /// A member the script called gave up for lack of time (a box it could
    /// not show within what is left): the run counts as stopped at the
    /// limit when it ends.
    void ranOutOfTime() { m_ranOutOfTime = true; }

private:
    void enterRun();
    void leaveRun();
    void stopScripts(StopCause cause, const char* why);
    void refuseWhenStopped(const QJSValue& target, const QString& path) const;
    [[noreturn]] void outOfMemory();
    EventResult runAction(const QString& script, const Event& event);
    QJSValue read(const QJSValue& target, const QString& path);
    void write(const QJSValue& target, const QString& path, const QVariant& value);
    QJSValue callIn(const QJSValue& target, const QString& path, const QVariantList& args);
    // Whether `path` reaches code of the document rather than a member of
    // the document or of a field.
    bool reachesDocumentCode(const QJSValue& target, const QString& path) const;
    QJSValue proxy(QObject* object, bool globalFallback);
    struct Outcome {
        bool ok = false;
        QJSValue value;
        QString error;
    };
    QJSValue compiled(const QString& script);
    Outcome outcomeOf(const QJSValue& result);
    Outcome invoke(const QJSValue& fn, const QJSValue& self, const QJSValue& args);
    static QJSValue valueOrThrow(const Outcome& outcome);
    bool has(const QJSValue& object, const QString& name);

    ViewerDocument& m_document;
    std::unique_ptr<QJSEngine> m_engine;
    std::unique_ptr<ScriptWatchdog> m_watchdog;
    int m_depth = 0;
    // What the runs of the user action under way took of the time limit,
    // and what the outermost run under way was given.
    std::chrono::steady_clock::duration m_actionSpent {};
    std::chrono::steady_clock::duration m_runBudget {};
    bool m_actionEndPosted = false;
    bool m_ranOutOfTime = false;
    int m_generation = 0;
    bool m_stopped = false;
    QJSValue m_makeProxy;
    QJSValue m_has;
    QJSValue m_get;
    QJSValue m_set;
    QJSValue m_invoke;
    QJSValue m_nameMap;
    QHash<const QMetaObject*, QJSValue> m_nameMaps;
    QJSValue m_docProxy;
    QJSValue m_appProxy;
    ScriptDocObject* m_doc = nullptr;
    ScriptAppObject* m_app = nullptr;
    std::vector<QPointer<ScriptFieldObject>> m_fieldObjects;
    QHash<int, QJSValue> m_fieldProxies;
    QHash<QString, QJSValue> m_compiled;
};

} // namespace viewer
