#pragma once

#include "datastore/ConfigItem.h"
#include "datastore/clsDataCollection.h"

#include <QString>

// The configuration file and the collection it fills: the lower half of
// modFileOperationsPart2, which the conversion of the old configuration file
// uses too. The upper half (modFileOperationsPart2.h: loading with that
// conversion, the server's configuration text) builds on it.

/// The program's configuration, keyed by item number. Filled by
/// modFileOperationsPart2::LoadSystemData, changed by the settings windows and
/// by the server's configuration text, written by SaveSystemData.
extern clsDataCollection SystemData;
/// Copy of item 20 (the forms-server base address) after each load or server
/// update. Read everywhere; written only through its write side
/// (datastore/ServerAddressWrite.h), which the configuration's load alone uses.
extern const QString& ServerAddress;

namespace modFileOperationsPart2 {

/// The product's own addresses and contacts, the values behind the built-in
/// defaults of the configuration.
struct FixedValues {
    /// The product web site (no trailing "/").
    QString webSite;
    /// The forms server's host name.
    QString serverHost;
    /// Support telephone number; its fax number ends in "20" instead.
    QString supportPhone;
    /// Support e-mail address.
    QString supportMail;
    /// Address of the banner on the forms server.
    QString bannerAddress;
};
const FixedValues& Fixed();

/// Item 20 as the server address when the configuration holds none.
QString DefaultServerAddress();

/// Item Key of the configuration, or Fallback when it has none (an empty
/// Fallback counts as clsDataCollection::Missing()). Never throws: the one way
/// to read an item that may be missing.
QVariant configItem(qint32 Key, const QVariant& Fallback = clsDataCollection::Missing());
/// Item Key of the configuration as text, or Fallback when it has none. Never throws.
QString configText(qint32 Key, const QString& Fallback = QString());
/// As configItem and configText, for a named item.
QVariant configItem(ConfigItem Item, const QVariant& Fallback = clsDataCollection::Missing());
QString configText(ConfigItem Item, const QString& Fallback = QString());
/// The wait for the server the user set (item 31, 150 seconds when it is
/// missing, not a number or not positive), in milliseconds: every request and
/// download gives up after it.
int webTimeoutMs();
/// Sets a named item's value (appended when the configuration has none yet).
void setConfigItem(ConfigItem Item, const QVariant& Value);

/// Path of the configuration file: DataPath + "/Fvs/fvsys.dat".
QString SystemDataFile();

/// Reads the configuration file into SystemData through a decrypted work copy
/// that is removed again. Throws platform::RuntimeError when the work copy
/// cannot be made, the file cannot be decrypted (the cipher's error) or its
/// records cannot be read; the records are then left as they were, and the
/// file, where something stands at its name, is the one UnreadSystemDataFile
/// names.
void ReadSystemDataFile();

/// The configuration file when its last read failed with something at its
/// name, else "": what was not read is kept as it is, so SaveSystemData
/// writes nothing there while it stands.
QString UnreadSystemDataFile();

/// Writes SystemData to the configuration file, encrypted. The file is
/// replaced only by a complete new file: an empty collection, a file that
/// could not be read (UnreadSystemDataFile) or any failure leaves the old
/// file as it was (failures go to ReportFileError with tag "SS").
/// Never throws.
void SaveSystemData();

/// Where the data-file writers report a failure. With a number other than 0
/// it lets pending events run; it shows nothing to the user.
void ReportFileError(const QString& Tag, qint32 ErrNumber, const QString& Description);

} // namespace modFileOperationsPart2
