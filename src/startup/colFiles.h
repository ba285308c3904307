#pragma once

#include "startup/clsFile.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

/// An ordered collection of clsFile objects (positions from 1, optional text
/// keys that compare without regard to case), and a recursive file search
/// that fills it.
///
/// LoadFiles lets pending window events run after every directory entry, so a
/// handler can set AbortSearch to stop a running search at every level; the
/// items found so far stay. Handlers must not start another search on the same
/// object while one runs. Items are shared: an item lives as long as the
/// collection or a caller holds it.
class colFiles : public QObject {
    Q_OBJECT

public:
    using Item_t = std::shared_ptr<clsFile>;

    explicit colFiles(QObject* parent = nullptr);
    ~colFiles() override;

    /// Fills the collection from sFileSpec, a path whose last component is a
    /// file mask ("/opt/Acro*.exe"); a mask without folder searches the current
    /// folder and, recursively, walks from "/". With bRecursive the subfolders
    /// of each folder are searched first, depth first in the order the file
    /// system lists them, hidden folders too. The walk never follows symbolic
    /// links, never leaves the file system it starts on and never enters a
    /// folder twice, so a search from "/" ends. The outermost call empties the
    /// collection first. Returns the number of items when the call ends.
    /// Emits ProgressRange and ProgressValue for every folder searched.
    qint32 LoadFiles(const QString& sFileSpec, bool bRecursive = false);
    /// Empties the collection.
    void Clear();
    /// A new clsFile for sFileName, added under sKey. With an empty sKey it is
    /// added under sFileName, and when that key is taken it is returned all the
    /// same but not added. A taken non-empty sKey throws RuntimeError 457.
    Item_t Add(const QString& sFileName, const QString& sKey = QString());
    /// The item at a position (from 1); nullptr when there is none.
    Item_t Item(qint32 index) const;
    /// The item under a key; nullptr when there is none.
    Item_t Item(const QString& key) const;
    qint32 count() const { return qint32(m_items.size()); }
    /// Removes the item at a position; a bad position throws RuntimeError 9.
    void Remove(qint32 index);
    /// Removes the item under a key; an unknown key throws RuntimeError 5.
    void Remove(const QString& key);
    /// The items in order (a snapshot that stays valid while the collection changes).
    QList<Item_t> NewEnum() const;

    /// Set to true to stop a running LoadFiles at its next step; every
    /// LoadFiles call sets it back to false when it starts.
    bool AbortSearch() const { return m_abort; }
    void AbortSearch(bool abort) { m_abort = abort; }

Q_SIGNALS:
    /// A folder's search starts: the progress runs from Min to Max (the number
    /// of matching entries + 1) and stands at Min.
    void ProgressRange(qint32 Min, qint32 Max);
    /// One more entry of the folder's matching entries has been taken.
    void ProgressValue(qint32 Value);

private:
    struct Entry {
        Item_t file;
        QString key; // case-folded
        bool keyed = false;
    };

    void append(const Item_t& file, const QString& foldedKey, bool keyed);
    qsizetype indexOfKey(const QString& foldedKey) const;

    QList<Entry> m_items;
    QHash<QString, Item_t> m_keys;
    bool m_abort = false;
    int m_nesting = 0;
    // Of the outermost search: its file system and the folders entered.
    quint64 m_device = 0;
    QSet<QPair<quint64, quint64>> m_visited;
};
