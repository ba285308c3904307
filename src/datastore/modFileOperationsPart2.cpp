#include "datastore/modFileOperationsPart2.h"
#include "datastore/EncryptedDataFile.h"

#include "datastore/modKonvertierungen.h"

#include "datastore/Logging.h"
#include "datastore/ProgramState.h"
#include "datastore/ServerAddressWrite.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "platform/ProductFolders.h"
#include "platform/ProgramSettings.h"
#include "platform/RegistryStore.h"
#include "platform/RuntimeError.h"
#include "platform/Text.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

#include <array>
#include <cmath>

#ifndef FERROVANT_VERSION
#error "FERROVANT_VERSION must be defined by the build"
#endif

bool ServerSettingsApplied = false;
qint16 UpdateState = 0;

namespace modFileOperationsPart2 {

namespace {

QList<ServerSettingRecord> g_serverSettings;

} // namespace

const QList<ServerSettingRecord>& ServerSettings()
{
    return g_serverSettings;
}

namespace {

qint16 g_passes = 0;

// What the server's configuration text may do to an item. Items not listed
// take any text.
enum class ServerRule {
    Refused,       // names a local file, folder or program
    Address,       // opened in the system's browser: only an http or https URL
    SecureAddress, // where the program sends the user's name, password or data, or
                   // fetches what it trusts: only https, so that no one on the way
                   // can answer in the server's place
    PlainName,     // becomes part of a local file name: no path
    UpdateRecord,  // "|"-separated texts whose field 4 is an address (https only, as
                   // it opens in the program's browser)
};

struct ServerItemRule {
    qint32 first;
    qint32 last;
    ServerRule rule;
};

constexpr std::array kServerItemRules {
    // A configuration over http could move the forms server or the next
    // configuration to anyone on the way: the next login would send the
    // user's name and password there, and one answer setting item 12 to
    // http would keep the program there for good.
    ServerItemRule {5, 5, ServerRule::Refused},             // purchases export file
    ServerItemRule {12, 12, ServerRule::SecureAddress},     // where the configuration itself is fetched
    ServerItemRule {14, 16, ServerRule::Address},           // download, urgent-news and home pages
    ServerItemRule {17, 17, ServerRule::SecureAddress},     // news page, in the program's browser
    ServerItemRule {18, 18, ServerRule::PlainName},         // program name, names the INI file
    ServerItemRule {20, 20, ServerRule::SecureAddress},     // forms-server base address
    ServerItemRule {23, 23, ServerRule::Address},           // support page
    ServerItemRule {25, 25, ServerRule::Address},           // versions page
    ServerItemRule {32, 32, ServerRule::Address},           // program download
    ServerItemRule {34, 34, ServerRule::Refused},           // text-blocks file
    ServerItemRule {35, 42, ServerRule::Address},           // server status and information pages
    ServerItemRule {46, 48, ServerRule::SecureAddress},     // licence, status and contact pages, in the program's browser
    ServerItemRule {49, 49, ServerRule::Address},           // mail page
    ServerItemRule {51, 51, ServerRule::Address},           // information page
    ServerItemRule {52, 53, ServerRule::Refused},           // template folder, own PDF forms folder
    ServerItemRule {70, 70, ServerRule::Address},           // registration page
    ServerItemRule {180, 180, ServerRule::SecureAddress},   // counter help page, in the program's browser
    ServerItemRule {201, 201, ServerRule::Address},         // information page
    ServerItemRule {301, 302, ServerRule::Address},         // banner, ads definition file
    ServerItemRule {400, 409, ServerRule::SecureAddress},   // form news, help and publisher pages, with the user's data
    ServerItemRule {499, 499, ServerRule::SecureAddress},   // publisher page, with the user's data
    ServerItemRule {599, 599, ServerRule::Refused},         // update program, started by the main window
    ServerItemRule {600, 609, ServerRule::UpdateRecord},    // update notices
    ServerItemRule {1001, 1001, ServerRule::SecureAddress}, // forgotten name and password page
};

bool isWebAddress(const QString& text, bool httpsOnly = false)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid()
        && (url.scheme() == QLatin1String("https") || (!httpsOnly && url.scheme() == QLatin1String("http")))
        && !url.host().isEmpty();
}

bool isPlainName(const QString& text)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    if (text.isEmpty() || text.startsWith(QLatin1Char('.')))
        return false;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || forbidden.contains(c))
            return false;
    }
    return true;
}

void refreshCopies()
{
    ProgramName = configText(ConfigItem::ProgramName, QStringLiteral("Ferrovant"));
    ServerAddressWrite::set(configText(ConfigItem::ServerAddress, DefaultServerAddress()));
}

void writeDefaults()
{
    const FixedValues& f = Fixed();
    SystemData.Clear();
    setConfigItem(ConfigItem::ProgramName, QStringLiteral("Ferrovant"));
    setConfigItem(ConfigItem::ProgramNameLower, QStringLiteral("ferrovant"));
    const QString lowName = configText(ConfigItem::ProgramNameLower);
    setConfigItem(ConfigItem::ConfigurationAddress,
                  f.webSite + QLatin1Char('/') + lowName + QStringLiteral("/FerCon/fvconfig.dat"));
    setConfigItem(ConfigItem::ServerAddress, DefaultServerAddress());
    setConfigItem(ConfigItem::SupportPhone, f.supportPhone);
    setConfigItem(ConfigItem::SupportFax,
                  f.supportPhone.chopped(std::min<qsizetype>(2, f.supportPhone.size())) + QStringLiteral("20"));
    setConfigItem(ConfigItem::SupportMail, f.supportMail);
    setConfigItem(ConfigItem::HomePage, f.webSite);
    setConfigItem(ConfigItem::ServerStatusPage, f.webSite + QStringLiteral("/ServerStatus"));
    setConfigItem(ConfigItem::NewsPage, f.webSite + QStringLiteral("/news"));
    setConfigItem(ConfigItem::SupportPage, f.webSite + QStringLiteral("/support"));
    setConfigItem(ConfigItem::DownloadPage, f.webSite + QStringLiteral("/download"));
    setConfigItem(ConfigItem::ProgramDownloadAddress,
                  f.webSite + QLatin1Char('/') + lowName + QStringLiteral("/download/FerrovantSetup.exe"));
    setConfigItem(ConfigItem::TextBlocksFile,
                  platform::joinPath(DataPath, ProductFolders::System, QStringLiteral("bst.fvb")));
    setConfigItem(ConfigItem::ListBackColour, qint32(255));
    setConfigItem(ConfigItem::ListTextColour, qint32(16777215));
    setConfigItem(ConfigItem::ShowManualAtStart, true);
    setConfigItem(ConfigItem::WebTimeout, QVariant::fromValue(qint16(30)));
    setConfigItem(ConfigItem::LoginValidity, QVariant::fromValue(qint16(15)));
    setConfigItem(ConfigItem::ExportFile, platform::joinPath(DataPath, QStringLiteral("FvfExport.csv")));
    setConfigItem(ConfigItem::BannerAddress, f.bannerAddress);
}

bool isUsableTimeout(const QVariant& value)
{
    if (clsDataCollection::IsMissing(value))
        return false;
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
        return value.toInt() != 0;
    case QMetaType::QString: {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok && number != 0.0;
    }
    default:
        return false;
    }
}

struct Version {
    qint64 major = 0, minor = 0, revision = 0;
    auto operator<=>(const Version&) const = default;
};

Version parseVersion(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    auto part = [&](qsizetype i) -> qint64 {
        if (i >= parts.size())
            return 0;
        const double n = std::nearbyint(platform::leadingNumber(parts.at(i)));
        return std::isfinite(n) && std::fabs(n) < 1e15 ? qint64(n) : 0;
    };
    return { part(0), part(1), part(2) };
}

qint32 itemNumber(const QString& text)
{
    try {
        return platform::roundToInt32(platform::leadingNumber(text));
    } catch (const platform::RuntimeError&) {
        return 0;
    }
}

bool parseHexColour(const QString& field, qint32& colour)
{
    if (field.isEmpty() || field.size() > 8)
        return false;
    quint32 value = 0;
    for (QChar c : field) {
        const int digit = QStringLiteral("0123456789abcdef").indexOf(c, 0, Qt::CaseInsensitive);
        if (digit < 0)
            return false;
        value = value * 16 + quint32(digit);
    }
    colour = qint32(value);
    return true;
}

void applyServerRecords()
{
    for (const ServerSettingRecord& record : std::as_const(g_serverSettings)) {
        if (record.Key <= 0)
            continue;
        const QString value = record.Value.trimmed();
        if (!AcceptServerValue(record.Key, value)) {
            qCWarning(lcDatastore, "Server configuration: item %d refused (%s)", int(record.Key), qPrintable(record.Name));
            continue;
        }
        SystemData.Add(value, record.Key);
    }
}

// For the steps whose failure the configuration outlives: a run-time error
// is logged and the work goes on.
template <typename F>
void ignoringFailures(F&& step)
{
    try {
        step();
    } catch (const platform::RuntimeError& e) {
        qCWarning(lcDatastore, "Configuration: %s", e.what());
    }
}

} // namespace

void LoadSystemData()
{
    if (QFileInfo::exists(modKonvertierungen::OldSystemFile()))
        modKonvertierungen::ConvertOldSystemFile();

    const QString file = SystemDataFile();
    if (QFileInfo::exists(file)) {
        ReadSystemDataFile();
    } else {
        writeDefaults();
        SaveSystemData();
    }

    if (!isUsableTimeout(configItem(ConfigItem::WebTimeout)))
        setConfigItem(ConfigItem::WebTimeout, QVariant::fromValue(qint16(30)));
    ReadClientColorSwitch();
    refreshCopies();
}

void LoadSystemDataAtStart()
{
    try {
        LoadSystemData();
    } catch (const platform::RuntimeError& e) {
        const QString unread = UnreadSystemDataFile();
        if (unread.isEmpty())
            throw;
        qCWarning(lcDatastore, "Configuration: %s not read (%s); the run goes on with the defaults",
                  qPrintable(unread), e.what());
        writeDefaults();
        ReadClientColorSwitch();
        refreshCopies();
        EncryptedDataFile::reportUnreadable(
            unread, QStringLiteral("Die Einstellungen des Programms konnten nicht gelesen werden."),
            QStringLiteral("Das Programm arbeitet bis zum Beenden mit seinen Voreinstellungen und speichert keine "
                           "Einstellungen in diese Datei."));
    }
}

void ParseServerSettings(const QString& Text)
{
    // The server decides how long this text is: each line is cut out of it in
    // place, never by copying the rest of the text, so the time grows with the
    // length of the text alone.
    g_serverSettings.clear();
    QString text = Text;
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    const QString lineEnd = QStringLiteral("\r\n");
    for (qsizetype begin = 0; begin < text.size();) {
        qsizetype end = text.indexOf(lineEnd, begin);
        if (end < 0)
            end = text.size();
        QString line = platform::trimBlanks(text.mid(begin, end - begin));
        begin = end + lineEnd.size();
        if (!line.startsWith(QLatin1Char('<')))
            continue;

        ServerSettingRecord record;
        line.remove(0, 1);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            record.Name = line;
            g_serverSettings.append(record);
            continue;
        }
        record.Name = line.left(equals);
        const QString afterEquals = platform::trimBlanks(line.mid(equals + 1));
        const qsizetype close = afterEquals.indexOf(QLatin1Char('>'));
        if (close >= 0) {
            record.Value = afterEquals.left(close).replace(QStringLiteral("\\n"), lineEnd);
            const QString tail = platform::trimBlanks(afterEquals.mid(close + 1));
            if (tail.startsWith(QLatin1Char(';')))
                record.Key = itemNumber(platform::trimBlanks(tail.mid(1)));
        }
        g_serverSettings.append(record);
    }
}

bool AcceptServerValue(qint32 Key, const QString& Value)
{
    for (const ServerItemRule& r : kServerItemRules) {
        if (Key < r.first || Key > r.last)
            continue;
        switch (r.rule) {
        case ServerRule::Refused:
            return false;
        case ServerRule::Address:
            return Value.isEmpty() || isWebAddress(Value);
        case ServerRule::SecureAddress:
            return Value.isEmpty() || isWebAddress(Value, true);
        case ServerRule::PlainName:
            return isPlainName(Value);
        case ServerRule::UpdateRecord: {
            const QString address = Value.section(QLatin1Char('|'), 3, 3).trimmed();
            return address.isEmpty() || isWebAddress(address, true);
        }
        }
    }
    return Key > 0;
}

void ResetServerSettingsPasses()
{
    g_passes = 0;
}

void ApplyServerSettings(const QString& Text)
{
    // A text that moves the configuration address asks for the text at the
    // new address, which is applied in the next round of this loop.
    QString text = Text;
    bool finish = true;
    for (int round = 0;; ++round) {
        const QString old = configText(ConfigItem::ConfigurationAddress);
        ParseServerSettings(text);
        if (text.trimmed().isEmpty()) {
            refreshCopies();
            break;
        }
        applyServerRecords();
        refreshCopies();

        if (++g_passes > 5) {
            if (platform::hasRole<ConfigurationShown>())
                platform::role<ConfigurationShown>().setMainResult(false);
            g_passes = 0;
            ignoringFailures([] { LoadSystemData(); });
            // The outer rounds still finish; a first round that ends here does not.
            finish = round > 0;
            break;
        }
        if (configText(ConfigItem::ConfigurationAddress) == old) {
            g_passes = 0;
            ServerSettingsApplied = true;
            if (platform::hasRole<ConfigurationShown>())
                platform::role<ConfigurationShown>().setMainResult(true);
            SaveSystemData();
            break;
        }
        const QString answer = platform::hasRole<ConfigurationSource>()
            ? platform::role<ConfigurationSource>().requestServerConfiguration()
            : QString();
        if (answer.trimmed().isEmpty())
            break;
        text = answer;
    }

    g_serverSettings.clear();
    if (!finish)
        return;
    CheckVersionUpdate();
    ignoringFailures([] {
        if (platform::hasRole<ConfigurationShown>())
            platform::role<ConfigurationShown>().showProgramUpdateNotice();
    });
    ignoringFailures([] {
        if (platform::hasRole<ConfigurationShown>())
            platform::role<ConfigurationShown>().applyMenuSettings();
    });
}

QString RunningVersion()
{
    return QStringLiteral(FERROVANT_VERSION);
}

qint16 UpdateStateFor(const QString& offered, const QString& running)
{
    const Version o = parseVersion(offered);
    const Version r = parseVersion(running);
    if (o <= r)
        return 0;
    if (o.major > r.major)
        return 4;
    if (o.minor > r.minor)
        return 3;
    return 1;
}

void CheckVersionUpdate()
{
    const QString offered = configText(ConfigItem::OfferedVersion);
    namespace Store = platform::RegistryStore;
    Store::setTextKeepingType(Store::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey,
                              ProgramSettings::VersionUpdate, offered);
    UpdateState = UpdateStateFor(offered, RunningVersion());
    Store::setTextKeepingType(Store::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey,
                              ProgramSettings::UpdateStatus, QString::number(UpdateState));
}

void ReadClientColorSwitch()
{
    static const QString token = QStringLiteral("clientcolor=");
    const qsizetype p = CommandLine.indexOf(token, 0, Qt::CaseInsensitive);
    if (p < 0)
        return;
    const qsizetype start = p + token.size();
    qsizetype end = CommandLine.indexOf(QLatin1Char(' '), start);
    if (end < 0)
        end = CommandLine.indexOf(QLatin1Char('/'), start);
    QString colours;
    if (end >= 0) {
        StartFile = CommandLine.mid(end + 1).trimmed();
        colours = CommandLine.mid(start, end - start);
    } else {
        StartFile.clear();
        colours = CommandLine.mid(start);
    }
    ParseClientColors(colours);
}

void ParseClientColors(const QString& Text)
{
    static constexpr std::array<ConfigItem, 4> items {ConfigItem::ListTextColour, ConfigItem::ListBackColour,
                                                      ConfigItem::FrameColour, ConfigItem::ViewerBackColour};
    const QStringList fields = Text.split(QLatin1Char(','));
    for (qsizetype i = 0; i < qsizetype(items.size()) && i < fields.size(); ++i) {
        qint32 colour = 0;
        if (parseHexColour(fields.at(i), colour))
            setConfigItem(items[size_t(i)], colour);
    }
}

} // namespace modFileOperationsPart2
