#include "viewer/ScriptHost.h"

#include "platform/Prompt.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "platform/WindowThread.h"
#include "viewer/FormScriptLibrary.h"
#include "viewer/Logging.h"
#include "viewer/ScriptAppObject.h"
#include "viewer/ScriptDisplayObject.h"
#include "viewer/ScriptDocObject.h"
#include "viewer/ScriptFieldObject.h"
#include "viewer/ScriptWatchdog.h"
#include "viewer/ViewerDocument.h"
#include "viewer/ViewerError.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QThread>
#include <QTimer>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

namespace viewer {

namespace {

// The run's limits of every document's scripts, taken as a document's
// engine starts.
struct ScriptLimits {
    std::atomic<int> timeLimit {2000};
    std::atomic<int> memoryLimit {512};
};

ScriptLimits& limits()
{
    return platform::runObject<ScriptLimits>();
}

// Builds case-insensitive proxies. `names` are the members of the target;
// with `globalFallback` unknown names read and write script globals.
const char* const kProxyFactory = R"JS(
(function (globalThis) {
  function globalName(k) {
    if (Object.prototype.hasOwnProperty.call(globalThis, k)) return k;
    var l = k.toLowerCase(), own = Object.getOwnPropertyNames(globalThis);
    for (var j = 0; j < own.length; ++j) if (own[j].toLowerCase() === l) return own[j];
    return undefined;
  }
  return function (target, map, globalFallback) {
    var extra = Object.create(null);
    return new Proxy(target, {
      get: function (t, k) {
        if (typeof k !== 'string') return undefined;
        var l = k.toLowerCase(), c = map[l];
        if (c !== undefined) { var v = t[c]; return typeof v === 'function' ? v.bind(t) : v; }
        if (l in extra) return extra[l];
        if (globalFallback) { var g = globalName(k); if (g !== undefined) return globalThis[g]; }
        return undefined;
      },
      set: function (t, k, v) {
        if (typeof k !== 'string') return false;
        var l = k.toLowerCase(), c = map[l];
        if (c !== undefined) { t[c] = v; return true; }
        if (globalFallback) { var g = globalName(k); globalThis[g === undefined ? k : g] = v; return true; }
        extra[l] = v;
        return true;
      },
      has: function (t, k) {
        if (typeof k !== 'string') return false;
        var l = k.toLowerCase();
        return map[l] !== undefined || l in extra || (globalFallback && globalName(k) !== undefined);
      }
    });
  };
})(this)
)JS";

const char* const kHas = R"JS(
(function (o, k) { return o !== null && (typeof o === 'object' || typeof o === 'function') && (k in o); })
)JS";

// Reading, writing and calling through script code that catches what is
// thrown, so that errors of getters, setters and functions reach the C++
// caller (an interrupt cannot be caught and comes back as an Error instead
// of the outcome object).
const char* const kGet = R"JS(
(function (o, k) { try { return { ok: true, value: o[k] }; } catch (e) { return { ok: false, error: String(e) }; } })
)JS";

const char* const kSet = R"JS(
(function (o, k, v) { try { o[k] = v; return { ok: true }; } catch (e) { return { ok: false, error: String(e) }; } })
)JS";

const char* const kInvoke = R"JS(
(function (f, t, a) { try { return { ok: true, value: f.apply(t, a) }; } catch (e) { return { ok: false, error: String(e) }; } })
)JS";

// The global object answers for the document's members too.
const char* const kMirror = R"JS(
(function (globalThis) { return function (holder, names) {
  names.forEach(function (n) {
    if (!(n in globalThis))
      Object.defineProperty(globalThis, n, { configurable: true,
        get: function () { return holder.doc[n]; }, set: function (v) { holder.doc[n] = v; } });
  });
}; })(this)
)JS";

// The lower-case lookup of a class's members, made once per engine and class.
const char* const kNameMap = R"JS(
(function (names) {
  var map = Object.create(null);
  for (var i = 0; i < names.length; ++i) map[names[i].toLowerCase()] = names[i];
  return map;
})
)JS";

QStringList memberNames(const QMetaObject* meta)
{
    // The same few classes reach scripts again and again (every field proxy).
    thread_local QHash<const QMetaObject*, QStringList> known;
    if (const auto it = known.constFind(meta); it != known.constEnd())
        return *it;
    QStringList names;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        names.append(QString::fromLatin1(meta->property(i).name()));
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.access() != QMetaMethod::Public || m.methodType() == QMetaMethod::Signal)
            continue;
        const QString n = QString::fromLatin1(m.name());
        if (!names.contains(n))
            names.append(n);
    }
    known.insert(meta, names);
    return names;
}

QJSValue stringArray(QJSEngine& engine, const QStringList& list)
{
    QJSValue a = engine.newArray(static_cast<uint>(list.size()));
    for (int i = 0; i < list.size(); ++i)
        a.setProperty(static_cast<quint32>(i), list.at(i));
    return a;
}

QJSValue proxyOf(QJSEngine& engine, const QJSValue& factory, QObject* object, const QJSValue& names,
                 bool globalFallback)
{
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    QJSValue target = engine.newQObject(object);
    return factory.call({target, names, globalFallback});
}

// A script engine with its watchdog, the document-independent helpers
// compiled and `app` and the display constants in place: what every document
// needs before its own objects go in.
struct EngineKit {
    std::unique_ptr<QJSEngine> engine;
    std::unique_ptr<ScriptWatchdog> watchdog;
    QJSValue makeProxy;
    QJSValue has;
    QJSValue get;
    QJSValue set;
    QJSValue invoke;
    QJSValue nameMap;
    QHash<const QMetaObject*, QJSValue> nameMaps;
    // Where the globals that mirror the document find it.
    QJSValue docHolder;
    // Owned here until a document takes them.
    ScriptAppObject* app = nullptr;
    ScriptDisplayObject* display = nullptr;
    QJSValue appProxy;
    QJSValue displayProxy;

    void clearValues()
    {
        makeProxy = has = get = set = invoke = nameMap = docHolder = appProxy = displayProxy = QJSValue();
        nameMaps.clear();
    }

    QJSValue namesOf(const QMetaObject* meta)
    {
        auto it = nameMaps.find(meta);
        if (it == nameMaps.end())
            it = nameMaps.insert(meta, nameMap.call({stringArray(*engine, memberNames(meta))}));
        return *it;
    }

    ~EngineKit()
    {
        // The watchdog's thread must be gone before the engine it interrupts,
        // and the values and exposed objects before the engine that made them.
        watchdog.reset();
        clearValues();
        delete app;
        delete display;
        engine.reset();
    }
};

std::unique_ptr<EngineKit> makeKit()
{
    auto kit = std::make_unique<EngineKit>();
    kit->engine = std::make_unique<QJSEngine>();
    QJSEngine& engine = *kit->engine;
    kit->watchdog = std::make_unique<ScriptWatchdog>(engine);
    kit->makeProxy = engine.evaluate(QString::fromLatin1(kProxyFactory));
    kit->has = engine.evaluate(QString::fromLatin1(kHas));
    kit->get = engine.evaluate(QString::fromLatin1(kGet));
    kit->set = engine.evaluate(QString::fromLatin1(kSet));
    kit->invoke = engine.evaluate(QString::fromLatin1(kInvoke));
    kit->nameMap = engine.evaluate(QString::fromLatin1(kNameMap));
    kit->display = new ScriptDisplayObject;
    kit->displayProxy = proxyOf(engine, kit->makeProxy, kit->display, kit->namesOf(kit->display->metaObject()), false);
    kit->app = new ScriptAppObject;
    kit->appProxy = proxyOf(engine, kit->makeProxy, kit->app, kit->namesOf(kit->app->metaObject()), false);
    engine.globalObject().setProperty(QStringLiteral("app"), kit->appProxy);
    kit->namesOf(&ScriptDocObject::staticMetaObject);
    kit->namesOf(&ScriptFieldObject::staticMetaObject);
    const QString failure = installFormScriptLibrary(engine);
    if (!failure.isEmpty())
        qCWarning(lcViewer, "viewer: form script library failed: %s", qPrintable(failure));
    // A promise's reactions run when the event loop comes round, outside any
    // watched run: a form could hold the window with them for as long as it
    // likes. Forms made for the viewers this one stands in for know none.
    engine.globalObject().deleteProperty(QStringLiteral("Promise"));
    kit->docHolder = engine.newObject();
    engine.evaluate(QString::fromLatin1(kMirror))
        .call({kit->docHolder, stringArray(engine, memberNames(&ScriptDocObject::staticMetaObject))});
    return kit;
}

// Starting an engine is most of what opening a form with scripts costs beyond
// the rendering itself. One fresh engine is made ahead, when the event loop
// comes round after a form opened (the user is looking at the form then), and
// the next document takes it. It has run no document's code, so documents stay
// as separate as with an engine made on the spot. The window's thread's: made
// and taken only there, read and released where that is checked. The run
// holds it.
struct SpareEngine {
    std::unique_ptr<EngineKit> kit;
    bool pending = false;
    bool releaseRegistered = false;
};

SpareEngine& spare()
{
    return platform::runObject<SpareEngine>();
}

bool onUiThread()
{
    return QCoreApplication::instance() && platform::WindowThread::current();
}

void releaseSpare()
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    spare().kit.reset();
}

// Engines must go while the application still exists.
void releaseAtQtsEnd(SpareEngine& engine)
{
    if (!engine.releaseRegistered) {
        qAddPostRoutine(releaseSpare);
        engine.releaseRegistered = true;
    }
}

void prepareSpareLater()
{
    SpareEngine& engine = spare();
    if (engine.kit || engine.pending || !onUiThread())
        return;
    releaseAtQtsEnd(engine);
    engine.pending = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        SpareEngine& later = spare();
        later.pending = false;
        if (!later.kit)
            later.kit = makeKit();
    });
}

std::unique_ptr<EngineKit> takeKit()
{
    std::unique_ptr<EngineKit> kit;
    if (onUiThread())
        kit = std::move(spare().kit);
    if (!kit)
        kit = makeKit();
    prepareSpareLater();
    return kit;
}

} // namespace

bool ScriptHost::spareEngineReady()
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    return spare().kit != nullptr;
}

void ScriptHost::prepareSpareEngine()
{
    prepareSpareLater();
}

void ScriptHost::makeSpareEngine()
{
    SpareEngine& engine = spare();
    if (engine.kit || !onUiThread())
        return;
    releaseAtQtsEnd(engine);
    engine.kit = makeKit();
}

void ScriptHost::releaseSpareEngine()
{
    releaseSpare();
}

int ScriptHost::timeLimit()
{
    return limits().timeLimit.load();
}

void ScriptHost::setTimeLimit(int milliseconds)
{
    limits().timeLimit = milliseconds;
}

int ScriptHost::memoryLimit()
{
    return limits().memoryLimit.load();
}

void ScriptHost::setMemoryLimit(int mebibytes)
{
    limits().memoryLimit = mebibytes;
}

ScriptHost::Run::Run(ScriptHost& host)
    : m_host(host)
{
    if (m_host.m_depth++ == 0)
        m_host.enterRun();
}

ScriptHost::Run::~Run()
{
    if (--m_host.m_depth == 0)
        m_host.leaveRun();
}

void ScriptHost::enterRun()
{
    const std::chrono::steady_clock::duration limit = std::chrono::milliseconds(timeLimit());
    // Once the scripts stopped, no code of the form runs any more: what is
    // left (the fields read and written through their objects) keeps a
    // limit per run, so it is not starved by the action that stopped them.
    m_runBudget = m_stopped ? limit : std::max(limit - m_actionSpent, std::chrono::steady_clock::duration::zero());
    m_watchdog->setGrowthCap(std::int64_t(memoryLimit()) * 1024 * 1024);
    m_watchdog->arm(m_runBudget);
    m_app->beginRun();
}

void ScriptHost::leaveRun()
{
    const auto left = m_watchdog->remaining().value_or(std::chrono::steady_clock::duration::zero());
    m_actionSpent += m_runBudget - left;
    // A run that ended on the deadline, before the watch came to interrupt
    // it, spent the action's time all the same.
    const bool spent = m_watchdog->fired() || std::exchange(m_ranOutOfTime, false)
        || left <= std::chrono::steady_clock::duration::zero();
    m_watchdog->disarm();
    m_engine->setInterrupted(false);
    if (!m_actionEndPosted) {
        // The user action ends when the event loop comes round: the next
        // one has the whole limit again. A box's own loop inside a run ends
        // nothing; the run's end looks again.
        m_actionEndPosted = true;
        QTimer::singleShot(0, this, [this] {
            m_actionEndPosted = false;
            if (m_depth == 0)
                m_actionSpent = {};
        });
    }
    if (m_watchdog->pastGrowthCap())
        stopScripts(StopCause::Memory, "past the memory cap");
    else if (spent)
        // The next action's scripts would hold the window again.
        stopScripts(StopCause::Time, "past the time limit");
}

ScriptHost::UserReading::UserReading(ScriptHost& host)
    : m_host(host)
    , m_depth(std::exchange(host.m_depth, 0))
    , m_left(host.m_watchdog->remaining())
    , m_runBudget(host.m_runBudget)
    , m_actionSpent(std::exchange(host.m_actionSpent, {}))
{
    m_host.m_watchdog->disarm();
}

ScriptHost::UserReading::~UserReading()
{
    m_host.m_depth = m_depth;
    m_host.m_actionSpent = m_actionSpent;
    m_host.m_runBudget = m_runBudget;
    if (m_left) {
        // The run goes on with what it had left: the box's time is not its.
        m_host.m_watchdog->arm(*m_left);
    } else if (m_depth > 0) {
        // The run's time was up as the box came; the runs behind it took
        // that interrupt back when they ended.
        m_host.m_ranOutOfTime = true;
        m_host.m_engine->setInterrupted(true);
    }
}

std::optional<std::chrono::steady_clock::duration> ScriptHost::timeLeft()
{
    return m_depth > 0 ? m_watchdog->remaining() : std::nullopt;
}

QString ScriptHost::scriptsStoppedText(StopCause cause)
{
    const QString why = cause == StopCause::Time
        ? QStringLiteral("weil sie zu lange rechneten")
        : QStringLiteral("weil sie zu viel Arbeitsspeicher belegen");
    return QStringLiteral("Die Skripte dieses Formulars wurden angehalten, %1. Sie können das Formular weiter "
                          "ausfüllen; Berechnungen und Prüfungen des Formulars finden nicht mehr statt.")
        .arg(why);
}

void ScriptHost::stopScripts(StopCause cause, const char* why)
{
    // The runs that took the memory do not run again; what the program's own
    // reads and writes of fields still run is counted from here.
    m_watchdog->forgiveGrowth();
    if (m_stopped)
        return;
    m_stopped = true;
    qCWarning(lcViewer, "viewer: the document's scripts stop (%s)", why);
    // Told once the event loop comes round: the run may have been a format
    // drawn in a paint.
    QTimer::singleShot(0, this, [cause] { platform::MsgBox(scriptsStoppedText(cause), platform::vbExclamation); });
}

bool ScriptHost::reachesDocumentCode(const QJSValue& target, const QString& path) const
{
    if (!target.strictlyEquals(m_docProxy))
        return false;
    const QString first = path.section(QLatin1Char('.'), 0, 0);
    const QStringList members = memberNames(m_doc->metaObject());
    return !members.contains(first, Qt::CaseInsensitive);
}

ScriptHost::ScriptHost(ViewerDocument& document)
    : m_document(document)
{
    std::unique_ptr<EngineKit> kit = takeKit();
    m_engine = std::move(kit->engine);
    m_watchdog = std::move(kit->watchdog);
    m_makeProxy = kit->makeProxy;
    m_has = kit->has;
    m_get = kit->get;
    m_set = kit->set;
    m_invoke = kit->invoke;
    m_nameMap = kit->nameMap;
    m_nameMaps = kit->nameMaps;
    m_app = std::exchange(kit->app, nullptr);
    m_app->setParent(this);
    m_app->setHost(this);
    m_appProxy = kit->appProxy;
    std::exchange(kit->display, nullptr)->setParent(this);
    const QJSValue displayProxy = kit->displayProxy;
    QJSValue docHolder = kit->docHolder;
    kit->clearValues();

    m_doc = new ScriptDocObject(*this, this);
    m_doc->setDisplayProxy(displayProxy);
    m_docProxy = proxy(m_doc, true);
    docHolder.setProperty(QStringLiteral("doc"), m_docProxy);
}

ScriptHost::~ScriptHost()
{
    // The watchdog's thread must be gone before the engine it interrupts.
    m_watchdog.reset();
    m_compiled.clear();
    m_fieldProxies.clear();
    m_docProxy = QJSValue();
    m_appProxy = QJSValue();
    m_makeProxy = QJSValue();
    m_has = QJSValue();
    m_get = QJSValue();
    m_set = QJSValue();
    m_invoke = QJSValue();
    m_nameMap = QJSValue();
    m_nameMaps.clear();
    // The objects scripts reach hold script values of their own; they go
    // while the engine that made those values still exists.
    const QObjectList exposed = children();
    qDeleteAll(exposed);
    m_engine.reset();
}

QJSValue ScriptHost::proxy(QObject* object, bool globalFallback)
{
    const QMetaObject* meta = object->metaObject();
    auto it = m_nameMaps.find(meta);
    if (it == m_nameMaps.end())
        it = m_nameMaps.insert(meta, m_nameMap.call({stringArray(*m_engine, memberNames(meta))}));
    return proxyOf(*m_engine, m_makeProxy, object, *it, globalFallback);
}

void ScriptHost::start(const QStringList& scripts)
{
    for (const QString& script : scripts) {
        if (m_stopped) {
            qCWarning(lcViewer, "viewer: document scripts left unrun: the document's scripts stopped");
            return;
        }
        try {
            Run run(*this);
            QJSValue r = m_engine->evaluate(script, QStringLiteral("document"));
            if (m_engine->hasError())
                r = m_engine->catchError();
            if (r.isError())
                qCWarning(lcViewer, "viewer: document script failed: %s", qPrintable(r.toString()));
        } catch (const std::bad_alloc&) {
            stopScripts(StopCause::Memory, "out of memory");
        }
    }
}

QJSValue ScriptHost::compiled(const QString& script)
{
    auto it = m_compiled.find(script);
    if (it != m_compiled.end())
        return *it;
    QJSValue fn = m_engine->evaluate(QStringLiteral("(function () {\n") + script + QStringLiteral("\n})"),
                                     QStringLiteral("action"));
    if (m_engine->hasError())
        fn = m_engine->catchError();
    // Failures are not kept: an interrupted compilation must not stay broken.
    if (fn.isCallable())
        m_compiled.insert(script, fn);
    return fn;
}

ScriptHost::EventResult ScriptHost::runEvent(const QString& script, const Event& e)
{
    if (m_stopped) {
        // As an empty action: nothing refused, nothing changed.
        EventResult passed;
        passed.ran = true;
        passed.value = e.value;
        passed.change = e.change;
        const int length = e.value.isValid() ? static_cast<int>(e.value.toString().size()) : 0;
        passed.selStart = e.selStart >= 0 ? e.selStart : length;
        passed.selEnd = e.selEnd >= 0 ? e.selEnd : length;
        return passed;
    }
    try {
        return runAction(script, e);
    } catch (const std::bad_alloc&) {
        stopScripts(StopCause::Memory, "out of memory");
        EventResult failed;
        failed.error = QStringLiteral("out of memory");
        return failed;
    }
}

ScriptHost::EventResult ScriptHost::runAction(const QString& script, const Event& e)
{
    EventResult result;
    Run run(*this);
    const QJSValue fn = compiled(script);
    if (!fn.isCallable()) {
        qCWarning(lcViewer, "viewer: action script does not compile: %s", qPrintable(fn.toString()));
        return result;
    }
    QJSValue event = m_engine->newObject();
    const QJSValue target = e.field >= 0 ? fieldProxy(e.field) : m_docProxy;
    event.setProperty(QStringLiteral("name"), e.name);
    event.setProperty(QStringLiteral("type"), e.type);
    event.setProperty(QStringLiteral("target"), target);
    event.setProperty(QStringLiteral("source"), target);
    event.setProperty(QStringLiteral("targetName"),
                      e.field >= 0 && m_document.knownField(e.field) ? m_document.knownField(e.field)->name : QString());
    event.setProperty(QStringLiteral("value"), m_engine->toScriptValue(e.value));
    event.setProperty(QStringLiteral("change"), e.change);
    event.setProperty(QStringLiteral("changeEx"), e.changeEx);
    const int length = e.value.isValid() ? static_cast<int>(e.value.toString().size()) : 0;
    event.setProperty(QStringLiteral("selStart"), e.selStart >= 0 ? e.selStart : length);
    event.setProperty(QStringLiteral("selEnd"), e.selEnd >= 0 ? e.selEnd : length);
    event.setProperty(QStringLiteral("willCommit"), e.willCommit);
    event.setProperty(QStringLiteral("fieldFull"), e.fieldFull);
    event.setProperty(QStringLiteral("commitKey"), e.commitKey);
    event.setProperty(QStringLiteral("keyDown"), e.keyDown);
    event.setProperty(QStringLiteral("modifier"), e.modifier);
    event.setProperty(QStringLiteral("shift"), e.shift);
    event.setProperty(QStringLiteral("rc"), true);

    QJSValue global = m_engine->globalObject();
    const QJSValue previous = global.property(QStringLiteral("event"));
    global.setProperty(QStringLiteral("event"), event);
    const Outcome outcome = invoke(fn, m_docProxy, m_engine->newArray());
    global.setProperty(QStringLiteral("event"), previous);
    if (!outcome.ok) {
        if (!e.quiet)
            qCWarning(lcViewer, "viewer: %s action failed: %s", qPrintable(e.name), qPrintable(outcome.error));
        result.error = outcome.error;
        return result;
    }
    result.ran = true;
    result.rc = event.property(QStringLiteral("rc")).toBool();
    result.value = toVariant(event.property(QStringLiteral("value")));
    result.change = event.property(QStringLiteral("change")).toString();
    result.selStart = event.property(QStringLiteral("selStart")).toInt();
    result.selEnd = event.property(QStringLiteral("selEnd")).toInt();
    return result;
}

void ScriptHost::fieldsReplaced()
{
    ++m_generation;
    for (auto& f : m_fieldObjects)
        if (f)
            f->detach();
    m_fieldObjects.clear();
    m_fieldProxies.clear();
}

QJSValue ScriptHost::fieldProxy(int field)
{
    // A field the pages read so far know is enough for a proxy: its object
    // reads the rest of the form when a script touches it.
    if (!m_document.knownField(field) && !m_document.field(field))
        return QJSValue();
    auto it = m_fieldProxies.find(field);
    if (it != m_fieldProxies.end())
        return *it;
    auto* object = new ScriptFieldObject(*this, field, this);
    m_fieldObjects.emplace_back(object);
    const QJSValue p = proxy(object, false);
    m_fieldProxies.insert(field, p);
    return p;
}

int ScriptHost::fieldOf(const QJSValue& value) const
{
    if (!value.isObject())
        return -1;
    for (auto it = m_fieldProxies.cbegin(); it != m_fieldProxies.cend(); ++it)
        if (it.value().strictlyEquals(value))
            return it.key();
    return -1;
}

ScriptHost::Outcome ScriptHost::outcomeOf(const QJSValue& r)
{
    Outcome o;
    if (m_engine->hasError()) {
        o.error = m_engine->catchError().toString();
        return o;
    }
    if (!r.isObject() || r.isError() || !r.hasOwnProperty(QStringLiteral("ok"))) {
        o.error = r.toString();
        return o;
    }
    o.ok = r.property(QStringLiteral("ok")).toBool();
    o.value = r.property(QStringLiteral("value"));
    o.error = r.property(QStringLiteral("error")).toString();
    return o;
}

ScriptHost::Outcome ScriptHost::invoke(const QJSValue& fn, const QJSValue& self, const QJSValue& args)
{
    return outcomeOf(m_invoke.call({fn, self, args}));
}

QJSValue ScriptHost::valueOrThrow(const Outcome& o)
{
    if (!o.ok)
        throw platform::RuntimeError(ViewerError::ScriptFailed, o.error, QStringLiteral("viewer"));
    return o.value;
}

bool ScriptHost::has(const QJSValue& object, const QString& name)
{
    const QJSValue r = m_has.call({object, name});
    if (m_engine->hasError() || r.isError())
        valueOrThrow(outcomeOf(r));
    return r.toBool();
}

void ScriptHost::refuseWhenStopped(const QJSValue& target, const QString& path) const
{
    if (m_stopped && reachesDocumentCode(target, path))
        throw platform::RuntimeError(ViewerError::ScriptFailed,
                                     QStringLiteral("the document's scripts are stopped: %1").arg(path),
                                     QStringLiteral("viewer"));
}

void ScriptHost::outOfMemory()
{
    stopScripts(StopCause::Memory, "out of memory");
    throw platform::RuntimeError(ViewerError::ScriptFailed, QStringLiteral("out of memory"), QStringLiteral("viewer"));
}

QJSValue ScriptHost::get(const QJSValue& target, const QString& path)
{
    refuseWhenStopped(target, path);
    Run run(*this);
    try {
        return read(target, path);
    } catch (const std::bad_alloc&) {
        outOfMemory();
    }
}

QJSValue ScriptHost::read(const QJSValue& target, const QString& path)
{
    QJSValue current = target;
    for (const QString& name : path.split(QLatin1Char('.'))) {
        if (!has(current, name))
            throw platform::RuntimeError(ViewerError::NoSuchMember,
                                         QStringLiteral("Object doesn't support this property or method: %1").arg(name),
                                         QStringLiteral("viewer"));
        current = valueOrThrow(outcomeOf(m_get.call({current, name})));
    }
    return current;
}

void ScriptHost::set(const QJSValue& target, const QString& path, const QVariant& value)
{
    refuseWhenStopped(target, path);
    Run run(*this);
    try {
        write(target, path, value);
    } catch (const std::bad_alloc&) {
        outOfMemory();
    }
}

void ScriptHost::write(const QJSValue& target, const QString& path, const QVariant& value)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QJSValue parent = dot < 0 ? target : get(target, path.left(dot));
    const QString name = dot < 0 ? path : path.mid(dot + 1);
    if (!has(parent, name))
        throw platform::RuntimeError(ViewerError::NoSuchMember,
                                     QStringLiteral("Object doesn't support this property or method: %1").arg(name),
                                     QStringLiteral("viewer"));
    valueOrThrow(outcomeOf(m_set.call({parent, name, m_engine->toScriptValue(value)})));
}

QJSValue ScriptHost::call(const QJSValue& target, const QString& path, const QVariantList& args)
{
    refuseWhenStopped(target, path);
    Run run(*this);
    try {
        return callIn(target, path, args);
    } catch (const std::bad_alloc&) {
        outOfMemory();
    }
}

QJSValue ScriptHost::callIn(const QJSValue& target, const QString& path, const QVariantList& args)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QJSValue parent = dot < 0 ? target : get(target, path.left(dot));
    const QJSValue fn = get(parent, dot < 0 ? path : path.mid(dot + 1));
    if (!fn.isCallable())
        throw platform::RuntimeError(ViewerError::NoSuchMember,
                                     QStringLiteral("Object doesn't support this method: %1").arg(path),
                                     QStringLiteral("viewer"));
    QJSValue jsArgs = m_engine->newArray(static_cast<uint>(args.size()));
    for (int i = 0; i < args.size(); ++i)
        jsArgs.setProperty(static_cast<quint32>(i), m_engine->toScriptValue(args.at(i)));
    return valueOrThrow(invoke(fn, parent, jsArgs));
}

QVariant ScriptHost::toVariant(const QJSValue& value, const std::function<QVariant(int)>& object)
{
    // An array's elements and an object's members may be getters of the form.
    Run run(*this);
    if (value.isUndefined() || value.isNull())
        return QVariant();
    if (value.isBool())
        return value.toBool();
    if (value.isNumber()) {
        const double d = value.toNumber();
        if (std::isfinite(d) && d == std::floor(d) && d >= -2147483648.0 && d <= 2147483647.0)
            return static_cast<int>(d);
        return d;
    }
    if (value.isString())
        return value.toString();
    if (value.isArray()) {
        QVariantList list;
        const int n = value.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < n; ++i)
            list.append(toVariant(value.property(static_cast<quint32>(i)), object));
        return list;
    }
    if (value.isObject() && object)
        return object(fieldOf(value));
    return value.toVariant();
}

} // namespace viewer
