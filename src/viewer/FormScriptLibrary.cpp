#include "viewer/FormScriptLibrary.h"

#include "viewer/Logging.h"

#include <QJSEngine>
#include <QJSValue>
#include <QObject>

// Registers the library's byte code made by the build (the generated loader).
int QT_MANGLE_NAMESPACE(qInitResources_qmlcache_viewer_scripts)();

namespace viewer {

namespace {

    // Gives an engine the library's second module when a script first needs
    // it; lives as long as the engine.
    class RestLoader : public QObject {
        Q_OBJECT

    public:
        RestLoader(QJSEngine& engine, const QString& folder)
            : QObject(&engine)
            , m_engine(engine)
            , m_folder(folder)
        {
        }

        Q_INVOKABLE QJSValue load()
        {
            const QJSValue module = m_engine.importModule(m_folder + QStringLiteral("/FormScriptLibraryRest.mjs"));
            if (module.isError())
                qCWarning(lcViewer, "viewer: form script library failed: %s", qPrintable(module.toString()));
            return module;
        }

    private:
        QJSEngine& m_engine;
        QString m_folder;
    };

} // namespace

QString installFormScriptLibrary(QJSEngine& engine, const QString& folder)
{
    // Calling the loader keeps it in a program that links this library
    // statically; the registration itself happens once per process.
    static const int registered = QT_MANGLE_NAMESPACE(qInitResources_qmlcache_viewer_scripts)();
    Q_UNUSED(registered);
    const QJSValue module = engine.importModule(folder + QStringLiteral("/FormScriptLibrary.mjs"));
    if (module.isError())
        return QStringLiteral("%1 line %2: %3")
            .arg(module.property(QStringLiteral("fileName")).toString())
            .arg(module.property(QStringLiteral("lineNumber")).toInt())
            .arg(module.toString());
    auto* loader = new RestLoader(engine, folder);
    QJSEngine::setObjectOwnership(loader, QJSEngine::CppOwnership);
    const QJSValue result =
        module.property(QStringLiteral("install")).call({engine.globalObject(), engine.newQObject(loader)});
    if (engine.hasError())
        return engine.catchError().toString();
    return result.isError() ? result.toString() : QString();
}

} // namespace viewer

#include "FormScriptLibrary.moc"
