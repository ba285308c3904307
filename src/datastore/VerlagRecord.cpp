/*
 * Feeds a publisher's fields into a keyed collection in key order and builds the publishers file's
 * path.
 */
#include "datastore/VerlagRecord.h"

#include "datastore/ProgramState.h"
#include "datastore/clsDataCollection.h"
#include "platform/Paths.h"
#include "platform/ProductFolders.h"

void VerlagRecord::addTo(clsDataCollection& collection, bool withExtra4) const
{
    // Array order is key order: element n goes under key n, so VerlagID goes under 0 and Extra3
    // under 1.
    const QVariant byKey[] = {
        VerlagID, Extra3,    Name1,    Name2,      Name3,      Address1,   Address2,
        Address3, Address4,  PhoneMain, PhoneSales, FaxMain,   FaxSales,   EMail,
        ExtraText, Extra2,   ExtraFlag, ExtraDate, ExtraText2, Extra1,     WebAddress,
    };
    qint32 key = 0;
    for (const QVariant& value : byKey)
        collection.Add(value, key++);
    if (withExtra4)
        collection.Add(QVariant::fromValue(Extra4), key);
}

QString VerlageFile()
{
    return platform::joinPath(DataPath, ProductFolders::System, QStringLiteral("Fvf.rhf"));
}
