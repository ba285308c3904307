#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/// The ad definition file and the postal-code filter of its lines.
namespace modWerbung {

/// True when the trimmed code has exactly 5 characters and begins with the
/// trimmed pattern of at most 5 characters (an empty pattern matches).
bool PLZMatches(const QString& Code, const QString& Pattern);
/// True for a code shorter than 5 characters or an empty list; otherwise
/// whether an entry before the first empty one matches.
bool PLZInList(const QString& Code, const QString& List);

/// A loaded ad as the definition file compares it: its id and serial number.
struct LoadedAd {
    qint32 id = 0;
    qint32 serial = 0;
};

/// What a definition file asks for.
struct Definition {
    /// Pack names to fetch, in the order of their lines (repeats kept).
    QStringList packs;
    /// The delete list for the next load ({0}: nothing, {-1, ...}: everything).
    QList<qint32> deleteIds{0};
    /// The publication number to remember when it differs from the stored one.
    std::optional<QString> newPublication;
};

/// Reads a definition file (Windows-1252, lines ending in CR LF or LF).
/// storedPublication is the last publication number seen; "DELETEID:" lines
/// count only under a different one.
Definition readDefinition(const QByteArray& file, const QString& PLZ, const QDateTime& now,
                          const QList<LoadedAd>& loaded, const QString& storedPublication);

/// True when name may be fetched into the work folder: letters, digits, ".",
/// "_" and "-" only, ending in ".apk" or ".ad" in any case.
bool isPackName(const QString& name);

} // namespace modWerbung
