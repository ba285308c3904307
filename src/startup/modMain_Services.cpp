// Services of the start-up module that many windows use: web pages in the
// program's own browser window, the wait animations, the update notice, the
// template check, the support information and closing a window by name.
#include "startup/modMain.h"

#include "datastore/ProgramState.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/CaughtError.h"
#include "platform/EventPump.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "platform/ProductFolders.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"
#include "server/UrlEncoding.h"
#include "startup/MainWindowRoles.h"
#include "startup/Processes.h"
#include "startup/Registry.h"
#include "startup/StartRoles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLoggingCategory>
#include <QMovie>
#include <QSysInfo>
#include <QUrl>
#include <QWidget>

#include <algorithm>

using modFileOperationsPart2::configText;

// The clips sit in this static library: the resources are registered by hand
// (outside any namespace, as the registration requires).
static void loadAnimationResources()
{
    Q_INIT_RESOURCE(animations);
}

namespace modMain {
namespace {

Q_LOGGING_CATEGORY(lcWebPage, "ferrovant.webpage", QtInfoMsg)

bool isWholeNumber(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// The clips the program carries, by their resource names.
const char* const kClips[] = {"COPY", "DOCUMENTSEARCH", "DOWNLOADSMALL", "FILECOPYTOWEB",
                              "SEARCH", "TRANSFERFROMWEB", "TRANSMIT"};

void initResources()
{
    static const bool done = [] {
        loadAnimationResources();
        return true;
    }();
    (void)done;
}

} // namespace

QString WebPageAddress(const QVariant& Url, bool AddHttp)
{
    if (isWholeNumber(Url))
        return configText(Url.toInt(), QString());
    QString address = Url.toString();
    if (AddHttp && address.startsWith(QLatin1String("www")))
        address.prepend(QLatin1String("http://"));
    return address;
}

bool IsShowableWebAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void ShowWebPage(const QVariant& Url, const QString& Title, qint16 Modal, bool AddHttp, bool ShowSyncroButton)
{
    const QString title = Title.isEmpty() ? ProgramName + QStringLiteral(" - Information") : Title;
    QString address = WebPageAddress(Url, AddHttp);
    if (address.isEmpty())
        return;
    // A page is shown only from the web: a file, script or program address
    // handed in by a page or a setting never reaches the browser control.
    // The address may carry a user's password, so the line names none.
    if (!IsShowableWebAddress(address)) {
        qCWarning(lcWebPage, "Webseite nicht angezeigt: nur http- und https-Adressen sind erlaubt.");
        return;
    }
    if (!platform::hasRole<WebPageWindows>())
        return;
    // A browser window still open goes: hidden only, a window left open
    // beside its caller would stay behind unseen until the program ends.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName().toLower() == QLatin1String("frmbrowser") && w->isVisible())
            w->close();
    }
    std::unique_ptr<WebPageWindow> window = platform::role<WebPageWindows>().MakeWebPageWindow();
    if (!window)
        return;
    window->Caption(title);
    window->SetUrl(address);
    window->ShowSyncroButton(ShowSyncroButton);
    WebPageWindow* w = window.get();
    auto left = [w] {
        if (w->SyncroActivated())
            MainWindow::menuCommands().cmd_Click(15);
    };
    if (Modal != 0) {
        w->Show(true, left);
        return; // unloaded here
    }
    // A modeless window stays open beside its caller and goes when the user leaves it.
    window.release();
    w->Show(false, left);
}

QString AnimationResourcePath(const QString& Name, const QString& Type)
{
    if (Type.compare(QLatin1String("AVI"), Qt::CaseInsensitive) != 0)
        return {};
    for (const char* clip : kClips) {
        if (Name.compare(QLatin1String(clip), Qt::CaseInsensitive) == 0)
            return QStringLiteral(":/animations/") + QString::fromLatin1(clip).toLower() + QStringLiteral(".gif");
    }
    return {};
}

QString AnimationLoadResource(QLabel* control, const QString& Name, const QString& Type)
{
    const platform::RunGuard run;
    initResources();
    const QString path = AnimationResourcePath(Name, Type);
    if (path.isEmpty())
        throw platform::RuntimeError(326, QStringLiteral("Ressource mit der Kennung '") + Name
                                              + QStringLiteral("' nicht gefunden"),
                                     QStringLiteral("modMain"));
    if (control) {
        QMovie* old = control->movie();
        auto* movie = new QMovie(path, QByteArray(), control);
        control->setMovie(movie);
        if (old && old->parent() == control)
            delete old;
        movie->start();
        run.letEventsRun();
    }
    return path;
}

void AnimationShow(QLabel* control, bool Show, const QString& Name, const QString& Type)
{
    if (!control)
        return;
    if (Show) {
        AnimationLoadResource(control, Name, Type);
        control->setVisible(true);
        return;
    }
    if (QMovie* movie = control->movie()) {
        movie->stop();
        control->setMovie(nullptr);
        if (movie->parent() == control)
            delete movie;
    }
    control->hide();
    control->lower();
}

void TransmitAnimation(QLabel* control, bool on)
{
    try {
        if (on)
            AnimationShow(control, true, QStringLiteral("TRANSMIT"), QStringLiteral("AVI"));
        else
            AnimationShow(control, false);
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
}

void ShowProgramUpdateNotice()
{
    // Every step on its own: a step that fails leaves the rest of the notice as it was.
    try {
        UpdateState = static_cast<qint16>(
            platform::roundToInt32(platform::leadingNumber(Registry::GetSettingValue(QStringLiteral("UpdateStatus"), {}))));
    } catch (const std::exception& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    const bool enable = CommandLine.contains(QLatin1String("enableupdate"), Qt::CaseInsensitive) || UpdateState > 0;
    try {
        if (UpdateState > 0) {
            MainWindow::menuCommands().msUpdate(
                true, QStringLiteral("&Update auf Version ") + configText(ConfigItem::OfferedVersion, QString()));
            const QString record
                = configText(static_cast<qint32>(ConfigItem::UpdateRecords) + UpdateState, QString()).trimmed();
            const QString caption = FVF().GetStringRecord(record, 1, QStringLiteral("|")).trimmed();
            if (!caption.isEmpty())
                MainWindow::menuCommands().lblUpdateInfo(true, caption, FVF().GetStringRecord(record, 4, QStringLiteral("|")),
                                   UpdateState > 2 ? 0x8080FF : -1);
            else
                MainWindow::menuCommands().lblUpdateInfo(false, caption, QString(), -1);
        } else {
            MainWindow::menuCommands().msUpdate(enable, QString());
            MainWindow::menuCommands().lblUpdateInfo(false, QString(), QString(), -1);
        }
        MainWindow::frame().pTree_Resize();
    } catch (const std::exception& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
}

bool TemplatesExist()
{
    const QString folder = configText(ConfigItem::TemplateFolder,
                                      platform::joinPath(DataPath, ProductFolders::Forms, QStringLiteral("Tpl")));
    // Only a regular file counts, in the folder itself: another user of a
    // shared data folder may put a link at a template's name or the folder's,
    // or fill it with any number of other entries. The first template
    // answers; a folder filled beyond one look's entries counts as holding
    // one (the template window, which reads it whole, tells).
    return platform::SafeFile::holdsFileEndingIn(platform::SafeFile::openFolder(folder), {".fvt"}, 2000).value_or(true);
}

namespace {

/// The viewer's provider is asked only when its fact is wanted.
QStringList supportValues(bool withViewer)
{
    QStringList parts(5);
    const QStringList v = QStringLiteral(FERROVANT_VERSION).split(QLatin1Char('.'));
    parts[0] = v.value(0, QStringLiteral("0")) + QLatin1Char('.') + v.value(1, QStringLiteral("0"))
        + QLatin1Char('.') + v.value(2, QStringLiteral("0"));
    if (withViewer && platform::hasRole<ViewerFactsSource>())
        parts[1] = platform::role<ViewerFactsSource>().SupportInfo();
    parts[2] = Processes::GetWindowsVersion();
    // The fourth value named the installed web browser on the system this program came from;
    // Linux has no one browser to name, so it stays empty and readers keep their field order.
    parts[4] = InstallPath;
    return parts;
}

} // namespace

QStringList SupportInfoValues()
{
    return supportValues(true);
}

QString GetSupportInfo()
{
    const QStringList flags = configText(ConfigItem::Permissions, QStringLiteral("1,1,1,1,1")).split(QLatin1Char(','));
    auto allowed = [&](int i) { return i < flags.size() && platform::leadingNumber(flags.at(i)) == 1.0; };
    QStringList parts = supportValues(allowed(1));
    for (int i = 0; i < parts.size(); ++i)
        if (!allowed(i))
            parts[i].clear();
    return parts.join(QLatin1Char('|'));
}

void UnloadFormByName(const QString& Name)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName().compare(Name, Qt::CaseInsensitive) == 0) {
            w->close();
            return;
        }
    }
}

void ShowVerlagInfo(const QString& VerlagId)
{
    if (platform::hasRole<PublisherInfoWindow>())
        platform::role<PublisherInfoWindow>().Show(VerlagId);
}

} // namespace modMain
