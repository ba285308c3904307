#include "viewer/FormScriptLibrary.h"

#include <QJSEngine>
#include <QJSValue>

// Registers the library's byte code made by the build (the generated loader).
int QT_MANGLE_NAMESPACE(qInitResources_qmlcache_viewer_scripts)();

namespace viewer {

namespace {

    const char* const kLibraryModule = ":/viewer/FormScriptLibrary.mjs";

} // namespace

QString installFormScriptLibrary(QJSEngine& engine)
{
    // Calling the loader keeps it in a program that links this library
    // statically; the registration itself happens once per process.
    static const int registered = QT_MANGLE_NAMESPACE(qInitResources_qmlcache_viewer_scripts)();
    Q_UNUSED(registered);
    const QJSValue module = engine.importModule(QString::fromLatin1(kLibraryModule));
    if (module.isError())
        return module.toString();
    const QJSValue result = module.property(QStringLiteral("install")).call({engine.globalObject()});
    if (engine.hasError())
        return engine.catchError().toString();
    return result.isError() ? result.toString() : QString();
}

} // namespace viewer
