/*
 * Keeps clsFile items in a list and a case-folded key hash that must stay in step. The list gives
 * the order and the 1-based positions, and the hash looks items up by key. LoadFiles fills the
 * list with unkeyed items by walking folders recursively, letting events run between entries. The
 * outermost call owns the clearing and the record of visited folders, and nested calls share it
 * through the m_nesting counter.
 */
#include "startup/colFiles.h"

#include "platform/EventPump.h"
#include "platform/RuntimeError.h"
#include "startup/ts.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

bool folderIdentity(const QString& folder, quint64& device, quint64& inode)
{
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a folder is not a directory here and is
    // never entered. A folder is identified by its device and inode pair.
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    device = quint64(st.st_dev);
    inode = quint64(st.st_ino);
    return true;
}

} // namespace

colFiles::colFiles(QObject* parent)
    : QObject(parent)
{
}

colFiles::~colFiles() = default;

qint32 colFiles::LoadFiles(const QString& sFileSpec, bool bRecursive)
{
    const platform::RunGuard run;
    m_abort = false;
    // The counter goes down in Leave's destructor, so it is restored even when an append or a
    // nested call throws.
    ++m_nesting;
    struct Leave {
        int& nesting;
        ~Leave() { --nesting; }
    } leave{m_nesting};

    // For example, "/opt/Acro*.exe" gives the folder "/opt/" and the mask "Acro*.exe".
    const QString folderPart = ts::GetPathPart(sFileSpec, 4);
    const QString pattern = ts::GetPathPart(sFileSpec, 1 + 2);
    const QString walkFolder = ts::EnsureSuffix(folderPart, QStringLiteral("/"));

    // Only the outermost call empties the collection and records the start folder's device. Nested
    // calls then keep to that device and add to the same visited set.
    if (m_nesting == 1) {
        Clear();
        m_visited.clear();
        quint64 inode = 0;
        m_device = 0;
        if (bRecursive && folderIdentity(walkFolder, m_device, inode))
            m_visited.insert({m_device, inode});
    }

    // The range ends one above the match count, so a folder without matches still gets the range 0
    // to 1.
    Q_EMIT ProgressRange(0, ts::CountMatches(sFileSpec) + 1);
    Q_EMIT ProgressValue(0);

    if (bRecursive) {
        // This iterator lists files as well as folders. folderIdentity keeps only real folders
        // that lie on the start device and have not been visited.
        QDirIterator folders(walkFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (!m_abort && folders.hasNext()) {
            folders.next();
            const QString sub = walkFolder + folders.fileName();
            quint64 device = 0, inode = 0;
            if (folderIdentity(sub, device, inode) && device == m_device && !m_visited.contains({device, inode})) {
                m_visited.insert({device, inode});
                // The nested call adds its folder's files before this folder's own files are
                // listed, so files from deeper folders come first.
                LoadFiles(sub + QLatin1Char('/') + pattern, bRecursive);
            }
            run.letEventsRun();
        }
    }

    // A mask without a folder searches the current folder.
    const QString searchFolder = folderPart.isEmpty() ? QStringLiteral(".") : folderPart;
    if (QFileInfo(searchFolder).isDir()) {
        QDirIterator entries(searchFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        qint32 value = 0;
        while (!m_abort && entries.hasNext()) {
            entries.next();
            const QString name = entries.fileName();
            // Folders whose names match the mask also advance the progress, but only non-folders
            // are added.
            if (!ts::MatchesMask(name, pattern))
                continue;
            if (!entries.fileInfo().isDir())
                append(std::make_shared<clsFile>(folderPart + name), QString(), false);
            Q_EMIT ProgressValue(++value);
            run.letEventsRun();
        }
    }
    // The result counts the whole collection, including items added by nested calls and by earlier
    // Add calls.
    return count();
}

void colFiles::Clear()
{
    m_items.clear();
    m_keys.clear();
}

colFiles::Item_t colFiles::Add(const QString& sFileName, const QString& sKey)
{
    auto file = std::make_shared<clsFile>(sFileName);
    if (sKey.isEmpty()) {
        // Keys are case-folded, so "Readme.txt" and "README.TXT" are one key. A duplicate is
        // silently not stored, and the new unstored object is still returned.
        const QString key = sFileName.toCaseFolded();
        if (!m_keys.contains(key))
            append(file, key, true);
        return file;
    }
    const QString key = sKey.toCaseFolded();
    if (m_keys.contains(key))
        throw platform::RuntimeError(457, QStringLiteral("Dieser Schlüssel ist bereits einem Element dieser Auflistung zugeordnet"),
                                     QStringLiteral("colFiles"));
    append(file, key, true);
    return file;
}

colFiles::Item_t colFiles::Item(qint32 index) const
{
    // Positions run from 1 to count(). Zero, negative or too-large positions give nullptr.
    if (index < 1 || index > m_items.size())
        return nullptr;
    return m_items.at(index - 1).file;
}

colFiles::Item_t colFiles::Item(const QString& key) const
{
    // QHash::value gives a null shared_ptr for an unknown key.
    return m_keys.value(key.toCaseFolded());
}

void colFiles::Remove(qint32 index)
{
    if (index < 1 || index > m_items.size())
        throw platform::RuntimeError(platform::Err::SubscriptOutOfRange,
                                     QStringLiteral("Index außerhalb des gültigen Bereichs"), QStringLiteral("colFiles"));
    const Entry entry = m_items.takeAt(index - 1);
    // Unkeyed entries have no hash entry, so only keyed ones are removed from m_keys.
    if (entry.keyed)
        m_keys.remove(entry.key);
}

void colFiles::Remove(const QString& key)
{
    const QString folded = key.toCaseFolded();
    // indexOfKey checks the hash first, so an unknown key costs no list scan. The scan is still
    // needed because the hash holds only the file, not its position.
    const qsizetype i = indexOfKey(folded);
    if (i < 0)
        throw platform::RuntimeError(5, QStringLiteral("Ungültiger Prozeduraufruf oder ungültiges Argument"),
                                     QStringLiteral("colFiles"));
    m_items.removeAt(i);
    m_keys.remove(folded);
}

QList<colFiles::Item_t> colFiles::NewEnum() const
{
    QList<Item_t> out;
    // The list copies the shared pointers, so a later Remove or Clear leaves this snapshot and its
    // items alive.
    out.reserve(m_items.size());
    for (const Entry& e : m_items)
        out.append(e.file);
    return out;
}

void colFiles::append(const Item_t& file, const QString& foldedKey, bool keyed)
{
    m_items.append(Entry{file, foldedKey, keyed});
    // Every keyed entry has exactly one hash entry under the same folded key. Callers check
    // uniqueness before appending.
    if (keyed)
        m_keys.insert(foldedKey, file);
}

qsizetype colFiles::indexOfKey(const QString& foldedKey) const
{
    if (!m_keys.contains(foldedKey))
        return -1;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).keyed && m_items.at(i).key == foldedKey)
            return i;
    }
    return -1;
}
