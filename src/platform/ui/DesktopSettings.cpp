#include "platform/ui/DesktopSettings.h"

#include "platform/RunObjects.h"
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

// What the run settled of the desktop, once each.
struct DesktopSettled {
    bool locale = false;
    bool desktop = false;
    // The Qt catalogues the run loaded.
    QStringList loaded;
};

void loadGermanQtTexts()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The browser engine's catalogue exists only where its package brought it.
    for (const QString& name : {QStringLiteral("qtbase_de"), QStringLiteral("qtwebengine_de")}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(name, folder) && QCoreApplication::installTranslator(translator)) {
            runObject<DesktopSettled>().loaded.append(name);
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
    bool& settled = runObject<DesktopSettled>().locale;
    if (settled)
        return;
    settled = true;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void settleDesktop()
{
    bool& settled = runObject<DesktopSettled>().desktop;
    if (settled || !QCoreApplication::instance())
        return;
    settled = true;
    settleLocale();
    loadGermanQtTexts();
    settleIconTheme();
    limitPaintingThreads();
}

QStringList loadedQtCatalogues()
{
    return runObject<DesktopSettled>().loaded;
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
