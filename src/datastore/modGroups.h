#pragma once

#include <QList>
#include <QString>

/// One group of the groups list, as stored in the groups and selection files:
/// ID (4 bytes), Value (4 bytes), Text (2-byte length, Windows-1252 bytes).
struct GroupRecord {
    /// Identifies the group; 0 marks a free record.
    qint32 ID = 0;
    /// A number belonging to the group.
    qint32 Value = 0;
    /// The group's text.
    QString Text;

    bool operator==(const GroupRecord&) const = default;
};

/// The groups list of this installation, indexed from 0. After LoadGroups it
/// holds every record of the groups file, and at least one record.
extern QList<GroupRecord> Groups;

/// The groups file and the selection file in the system folder. Another
/// program hands over one group by leaving a selection file; at each start
/// ImportGroupSelection merges it into the groups file and deletes it.
///
/// Both files are encrypted as a whole with the file key. Apart from the damaged
/// files of ImportGroupSelection nothing here catches errors: a file that cannot
/// be decrypted, read, written or deleted throws platform::RuntimeError. A failed write leaves the groups file as it was, a
/// failed import keeps the selection file, and the plain working copies beside
/// the files ("1" appended to the name) are always removed.
namespace modGroups {

/// Path of the groups file: the system folder + "/GroupsFV.dlq".
QString GroupsFile();
/// Path of the selection file: the system folder + "/SelectFV.dlq".
QString SelectionFile();

/// Groups = every record of the groups file; one empty record when the file
/// is missing or holds none.
void LoadGroups();

/// Writes every record of Groups to the groups file (the system folder is
/// created when missing). The file is replaced only by a complete new one.
void SaveGroups();

/// The first record of a selection file. A file that holds no complete
/// record throws (62).
GroupRecord ReadGroupSelection(const QString& FileName);

/// Merges the selection file into the groups file: the selection takes the
/// first free record, is appended when no record has its ID, and is dropped
/// when one has. The groups file is written only when it changes; the
/// selection file is deleted afterwards. Without a selection file nothing is
/// read or written.
///
/// A file whose content does not read (it does not decrypt, or its records do
/// not fit) is damaged, not an error: it is moved aside as
/// "<name>.beschaedigt-<yyyymmdd-hhnnss>" and the user is told (prompt seam).
/// A damaged selection is not taken and the groups stay as they were; a
/// damaged groups file is replaced by a new list that holds the selection.
/// Every other failure throws as above.
void ImportGroupSelection();

} // namespace modGroups
