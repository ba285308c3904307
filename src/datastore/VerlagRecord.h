#pragma once

#include "datastore/BinaryRecord.h"

#include <QDateTime>
#include <QString>

class clsDataCollection;

/// One publisher ("Verlag"), as the publishers table and the publishers file
/// keep it. Fields in their record order; the comment names each field's key
/// in the publishers file.
///
/// The publishers file (DataPath + "/Fvs/Fvf.rhf") is a serial container with
/// the header "Verlage001" and one part per publisher, encrypted in place with
/// the file key. Each part is the file of a keyed record collection holding
/// the keys "0" to "21" in that order, each value with the type of its field.
struct VerlagRecord {
    qint32 VerlagID = 0;   ///< key "0"; the publisher's number, 0 marks a free record
    QString Name1;         ///< key "2"; the name shown in menus and lists
    QString Name2;         ///< key "3"
    QString Name3;         ///< key "4"
    QString Address1;      ///< key "5"
    QString Address2;      ///< key "6"
    QString Address3;      ///< key "7"
    QString Address4;      ///< key "8"
    QString EMail;         ///< key "13"
    QString ExtraText;     ///< key "14"
    QString PhoneMain;     ///< key "9"
    QString PhoneSales;    ///< key "10"
    QString FaxMain;       ///< key "11"
    QString FaxSales;      ///< key "12"
    QString WebAddress;    ///< key "20"
    qint32 Extra1 = 0;     ///< key "19"
    QString ExtraText2;    ///< key "18"
    bool ExtraFlag = false; ///< key "16"
    qint32 Extra2 = 0;     ///< key "15"
    /// key "17"; a zero-filled record holds the date value 0 (30.12.1899).
    QDateTime ExtraDate = BinaryRecord::fromOleDate(0.0);
    qint32 Extra3 = 0;     ///< key "1"
    qint16 Extra4 = 0;     ///< key "21"; written, never read back

    bool operator==(const VerlagRecord&) const = default;

    /// Adds the fields to collection under their keys, in key order "0",
    /// "1", ... "20", then "21" when withExtra4. Each key is added as a
    /// 32-bit number, so it is stored as its decimal text.
    void addTo(clsDataCollection& collection, bool withExtra4) const;
};

/// One entry of the publishers menu, as the publishers table gives it and the
/// main window shows it.
struct VerlagMenuEntry {
    QString caption;
    QString tag;
    bool visible = true;
    bool enabled = true;

    bool operator==(const VerlagMenuEntry&) const = default;
};

/// The header text of the publishers container.
inline const QString VerlageHeader = QStringLiteral("Verlage001");

/// Path of the publishers file: DataPath + "/Fvs/Fvf.rhf".
QString VerlageFile();
