#pragma once

#include "datastore/SystemDataFile.h"
#include "platform/Roles.h"

#include <QList>
#include <QString>

#include <functional>

/// False at start; true once a server configuration text has confirmed its own address.
extern bool ServerSettingsApplied;
/// Result of the program-version check: 0 none, 1 newer revision, 3 newer
/// minor version, 4 newer major version.
extern qint16 UpdateState;

/// Loading of the configuration (with the conversion of an old one) and its
/// server update, the colour switch of the command line and the
/// program-version check. The configuration file itself, its save and the
/// data-file error report are in SystemDataFile.h, below the conversion.
namespace modFileOperationsPart2 {

/// One counting line of the server's configuration text: "<Name=Value>;Key".
struct ServerSettingRecord {
    QString Name;
    QString Value;
    /// The item number; 0 when the line gives none (such records are not applied).
    qint32 Key = 0;

    bool operator==(const ServerSettingRecord&) const = default;
};

/// The parsed server configuration text, one record per counting line;
/// emptied after each use.
const QList<ServerSettingRecord>& ServerSettings();

/// Where the configuration store asks the request layer for a server
/// configuration text: a role that layer's wiring registers. While none is
/// registered no text is asked for (the store works without a server).
class ConfigurationSource {
public:
    static constexpr const char* kRoleName = "ConfigurationSource";
    class Nothing;
    virtual ~ConfigurationSource() = default;

    /// Requests the server configuration (kind 999) again from the address in
    /// item 12 and returns the answer text ("" when there is none). It must not
    /// apply the answer itself: ApplyServerSettings does that in its next round.
    virtual QString requestServerConfiguration() = 0;
};
class ConfigurationSource::Nothing final : public ConfigurationSource {
public:
    QString requestServerConfiguration() override { return {}; }
};

/// What a server configuration text changes in the main window: a role the
/// wiring registers. While none is registered nothing is shown.
class ConfigurationShown {
public:
    static constexpr const char* kRoleName = "ConfigurationShown";
    class Nothing;
    virtual ~ConfigurationShown() = default;

    /// Sets the main window's result flag.
    virtual void setMainResult(bool value) = 0;
    /// Shows or hides the program-update notice after the version check.
    virtual void showProgramUpdateNotice() = 0;
    /// Applies the menu and label settings of the configuration to the main window.
    virtual void applyMenuSettings() = 0;
};
class ConfigurationShown::Nothing final : public ConfigurationShown {
public:
    void setMainResult(bool) override {}
    void showProgramUpdateNotice() override {}
    void applyMenuSettings() override {}
};

/// Loads the configuration file into SystemData. Without a file, writes the
/// built-in defaults and saves them. Then makes sure item 31 (web time-out)
/// is a number other than 0, reads the colour switch of CommandLine and
/// refreshes ProgramName and ServerAddress. A file whose work copy cannot be
/// read throws platform::RuntimeError with the records left as they were.
void LoadSystemData();

/// The start's load: LoadSystemData, and where the configuration file is
/// there but cannot be read, the built-in defaults instead, which are never
/// saved over it (the file is kept as it is: it may be the office's), and a
/// message that names the file. Throws as LoadSystemData for any other failure.
void LoadSystemDataAtStart();

/// Takes the server's configuration text (the answer of request kind 999) into
/// SystemData. Items that name local files, folders or programs are refused,
/// addresses only as http or https URLs (see AcceptServerValue). When the text
/// moves the configuration address (item 12), the new configuration is
/// requested through the hook and applied in turn; when it confirms its own
/// address the configuration is saved and ServerSettingsApplied set. After
/// more than 5 texts without a confirmation the local file is loaded again.
void ApplyServerSettings(const QString& Text);

/// Parses the server's configuration text into ServerSettings.
void ParseServerSettings(const QString& Text);

/// Whether the server may set item Key to Value. Refused items are skipped.
bool AcceptServerValue(qint32 Key, const QString& Value);

/// Forgets the count of server texts applied without a confirmation.
void ResetServerSettingsPasses();

/// Compares the newest version offered by the server (item 43) with the
/// running program, sets UpdateState and writes both to the settings
/// ("VersionUpdate", "UpdateStatus"). Never throws.
void CheckVersionUpdate();

/// The update state for an offered version against the running one: each text
/// is major.minor.revision (missing parts count 0), compared part by part.
/// 4 for a newer major version, 3 for a newer minor one, 1 for a newer
/// revision, 0 when the offered version is not newer.
qint16 UpdateStateFor(const QString& offered, const QString& running);

/// The running program's version, "major.minor.revision".
QString RunningVersion();

/// Reads the "clientcolor=" switch of CommandLine (any case): its colour list
/// goes to ParseClientColors, the text after the list becomes StartFile
/// (trimmed; empty when the list runs to the end of the line).
void ReadClientColorSwitch();

/// Takes a list of up to four hexadecimal colours separated by ",": the first
/// becomes item 2, the second item 1, the third item 45, the fourth item 55,
/// each as a 32-bit integer. A missing or malformed field leaves its item alone.
void ParseClientColors(const QString& Text);

} // namespace modFileOperationsPart2

namespace modFileOperationsPart2 {

/// Index of the last publisher in Verlage with this number; -1 when none.
qint32 FindVerlagIndex(qint32 VerlagID);

} // namespace modFileOperationsPart2
