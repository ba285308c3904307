#include "datastore/modGroups.h"

#include "datastore/BinaryRecord.h"
#include "datastore/CipherErrors.h"
#include "datastore/CipherKeys.h"
#include "datastore/EncryptedDataFile.h"
#include "datastore/FileErrors.h"
#include "datastore/modCryptoSys.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <QFile>

#include <sys/stat.h>

QList<GroupRecord> Groups;

namespace modGroups {
namespace {

const QString kModule = QStringLiteral("modGroups");

[[noreturn]] void raiseGroupsError(int number)
{
    throw platform::RuntimeError(number, FileErrors::description(number), kModule);
}

// Only a regular file at the name counts: a link another user of a shared
// folder put there would lend this program the file it points at.
bool isFile(const QString& file)
{
    struct stat st {};
    return platform::SafeFile::statEntry(file, &st) && S_ISREG(st.st_mode);
}

// The plain working copy beside an encrypted file; gone when the scope ends,
// however it ends.
class SideFile {
public:
    explicit SideFile(const QString& encryptedFile)
        : m_path(encryptedFile + QLatin1Char('1'))
    {
        platform::SafeFile::removeFile(m_path);
    }
    ~SideFile() { platform::SafeFile::removeFile(m_path); }
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;

    const QString& path() const { return m_path; }

private:
    QString m_path;
};

const QString kSelectionDamaged =
    QStringLiteral("Die Gruppenauswahl eines anderen Programms konnte nicht übernommen werden.");
const QString kGroupsDamaged = QStringLiteral(
    "Die Gruppenliste konnte nicht gelesen werden. Sie wird mit der neuen Gruppenauswahl neu angelegt.");

// Moves a damaged file aside and tells the user; false when its bytes could
// not be kept anywhere else. A file that could only be copied is removed once
// its bytes are safe in the copy, so that it is met and reported only once.
bool setAside(const QString& file, const QString& lead)
{
    const QString kept = EncryptedDataFile::keepDamagedAndReport(file, lead, QStringLiteral("Gruppen"));
    if (kept.isEmpty())
        return false;
    platform::SafeFile::removeFile(file);
    return true;
}

GroupRecord readGroupRecord(BinaryRecord::Reader& reader)
{
    GroupRecord record;
    record.ID = reader.readInt32();
    record.Value = reader.readInt32();
    record.Text = reader.readAnsiText16();
    return record;
}

// Decrypts file into side and opens the plain copy for reading.
void openPlain(const QString& file, const SideFile& side, QFile& plain)
{
    CipherErrors::check(modCryptoSys::DecryptToWorkFile(file, side.path(), CipherKeys::FileKey()), file, kModule);
    if (!platform::SafeFile::open(plain, side.path(), QIODevice::ReadOnly))
        raiseGroupsError(FileErrors::openError(side.path(), false));
}

} // namespace

QString GroupsFile()
{
    return platform::joinPath(platform::Folders::systemFolder(), QStringLiteral("GroupsFV.dlq"));
}

QString SelectionFile()
{
    return platform::joinPath(platform::Folders::systemFolder(), QStringLiteral("SelectFV.dlq"));
}

void LoadGroups()
{
    Groups = {GroupRecord{}};
    const QString file = GroupsFile();
    if (!isFile(file))
        return;

    QList<GroupRecord> read;
    {
        const SideFile side(file);
        QFile plain;
        openPlain(file, side, plain);
        BinaryRecord::Reader reader(plain);
        while (reader.ok() && reader.bytesLeft() > 0)
            read.append(readGroupRecord(reader));
        if (!reader.ok())
            raiseGroupsError(reader.error());
    }
    if (!read.isEmpty())
        Groups = read;
}

void SaveGroups()
{
    const QString file = GroupsFile();
    if (!platform::Folders::ensureFolder(platform::Folders::systemFolder()))
        raiseGroupsError(platform::Err::PathNotFound);

    const SideFile side(file);
    platform::AtomicFile plain(side.path());
    if (!plain.open())
        raiseGroupsError(FileErrors::openError(side.path(), true));
    BinaryRecord::Writer writer(plain);
    for (const GroupRecord& record : std::as_const(Groups)) {
        writer.writeInt32(record.ID);
        writer.writeInt32(record.Value);
        writer.writeAnsiText16(record.Text);
    }
    if (!writer.ok())
        raiseGroupsError(writer.error());
    if (!plain.commit())
        raiseGroupsError(plain.error());
    // The cipher writes beside the target and renames, so the old groups file
    // stays until the new one is complete.
    CipherErrors::check(modCryptoSys::EncryptFile(side.path(), file, CipherKeys::FileKey()), side.path(),
                        kModule);
}

GroupRecord ReadGroupSelection(const QString& FileName)
{
    const SideFile side(FileName);
    QFile plain;
    openPlain(FileName, side, plain);
    BinaryRecord::Reader reader(plain);
    const GroupRecord record = readGroupRecord(reader);
    if (!reader.ok())
        raiseGroupsError(reader.error());
    return record;
}

void ImportGroupSelection()
{
    const QString selectionFile = SelectionFile();
    if (!isFile(selectionFile))
        return;

    // A file whose bytes do not read stays unreadable: failing on it would end
    // every start until someone removes it by hand. It is kept beside instead,
    // the user is told, and the start goes on.
    GroupRecord selection;
    try {
        selection = ReadGroupSelection(selectionFile);
    } catch (const platform::RuntimeError& e) {
        if (!EncryptedDataFile::isDamaged(e.number()))
            throw;
        setAside(selectionFile, kSelectionDamaged);
        return;
    }
    try {
        LoadGroups();
    } catch (const platform::RuntimeError& e) {
        if (!EncryptedDataFile::isDamaged(e.number()))
            throw;
        // Never written over while its bytes are nowhere else.
        if (!setAside(GroupsFile(), kGroupsDamaged))
            throw;
        Groups = {GroupRecord{}};
    }

    bool known = false;
    for (GroupRecord& group : Groups) {
        if (group.ID == 0) {
            group = selection;
            SaveGroups();
            known = true;
            break;
        }
        if (group.ID == selection.ID) {
            known = true;
            break;
        }
    }
    if (!known) {
        Groups.append(selection);
        SaveGroups();
    }

    if (platform::SafeFile::removeFile(selectionFile) != platform::SafeFile::Found::File)
        raiseGroupsError(platform::Err::PathFileAccess);
}

} // namespace modGroups
