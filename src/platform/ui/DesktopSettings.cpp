#include "platform/ui/DesktopSettings.h"

#include "platform/ui/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QTranslator>

#include <algorithm>

namespace platform {
namespace {

QStringList g_loaded;
bool g_settled = false;

void loadGermanQtTexts()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The browser engine's catalogue exists only where its package brought it.
    for (const QString& name : {QStringLiteral("qtbase_de"), QStringLiteral("qtwebengine_de")}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(name, folder) && QCoreApplication::installTranslator(translator)) {
            g_loaded.append(name);
        } else {
            delete translator;
            qCWarning(lcPlatformUi).noquote() << "Qt-Übersetzung nicht gefunden:" << name;
        }
    }
}

void settleIconTheme()
{
    // Without a desktop session Qt looks for icon themes in its resources
    // only (offscreen) and knows no theme, or only "hicolor", which has no
    // pictures of actions: the system's icon folders are added, and the
    // installed theme stands in for whatever the desktop's theme lacks.
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList system = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                         QStandardPaths::LocateDirectory);
    for (const QString& folder : system)
        if (!paths.contains(folder))
            paths.append(folder);
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(kFallbackIconTheme);
    QIcon::setFallbackThemeName(kFallbackIconTheme);
}

// Qt's raster painting hands every fill of more than 96 rows, even a frame's
// one-pixel line, to the global thread pool in pieces, and that pool starts a
// thread per core: the main window's first paint started eight threads (each
// with its stack and allocation arena) for pieces of microseconds, and the
// process paid again for tearing them down. Two keep large fills and image
// conversions parallel; the program puts no work of its own in that pool.
void limitPaintingThreads()
{
    QThreadPool::globalInstance()->setMaxThreadCount(std::min(2, QThread::idealThreadCount()));
}

} // namespace

void settleLocale()
{
    static bool settled = false;
    if (settled)
        return;
    settled = true;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void settleDesktop()
{
    if (g_settled || !QCoreApplication::instance())
        return;
    g_settled = true;
    settleLocale();
    loadGermanQtTexts();
    settleIconTheme();
    limitPaintingThreads();
}

QStringList loadedQtCatalogues()
{
    return g_loaded;
}

QString pickerStartFolder(const QString& folder)
{
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return QFileInfo(folder).absoluteFilePath();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace platform
