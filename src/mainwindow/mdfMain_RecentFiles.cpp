#include "mainwindow/mdfMain.h"

#include "mainwindow/RecentFiles.h"
#include "platform/AtomicFile.h"
#include "platform/EventPump.h"
#include "platform/Prompt.h"
#include "platform/SafeFile.h"

#include <QAction>
#include <QFile>
#include <QMenu>

#include <sys/stat.h>

namespace {

// Ten texts of at most MaxTextBytes each: anything larger is no store of ours,
// and is not read into memory.
constexpr qint64 kLargestStore = RecentFiles::MaxEntries * (4 + RecentFiles::MaxTextBytes);

} // namespace

QAction* mdfMain::mFiles(qint32 Index) const
{
    if (Index == 0) {
        // The separator the menu table puts before the hidden row.
        QAction* row = menuAction(QStringLiteral("mFiles"));
        QMenu* file = row ? menuAction(QStringLiteral("mDatei"))->menu() : nullptr;
        if (!file)
            return nullptr;
        const QList<QAction*> actions = file->actions();
        QAction* before = actions.value(actions.indexOf(row) - 1);
        return before && before->isSeparator() ? before : nullptr;
    }
    return m_recentActions.value(Index - 1);
}

void mdfMain::LoadOldFiles()
{
    QStringList stored;
    QFile store;
    if (platform::SafeFile::open(store, RecentFiles::StorePath(), QIODevice::ReadOnly) && store.size() <= kLargestStore) {
        // A damaged store gives an empty list; the next unload writes a sound one.
        RecentFiles::Decode(store.read(kLargestStore + 1), &stored);
    }
    // From the oldest to the newest, so the saved order comes back.
    for (qsizetype i = stored.size() - 1; i >= 0; --i) {
        if (!stored.at(i).trimmed().isEmpty())
            AddRecentFile(stored.at(i));
    }
    RefreshRecentCaptions();
}

bool mdfMain::SaveRecentFiles()
{
    return platform::AtomicFile::writeAll(RecentFiles::StorePath(), RecentFiles::Encode(m_recentFiles));
}

void mdfMain::AddRecentFile(const QString& Path)
{
    const platform::RunGuard run;
    // A stock form shown from disk has no own file to come back to.
    if (Path.isEmpty())
        return;
    RecentFiles::Add(m_recentFiles, Path);
    RefreshRecentCaptions();
    run.letEventsRun();
}

bool mdfMain::FindRecentFile(const QString& Path)
{
    const bool found = RecentFiles::Find(m_recentFiles, Path);
    if (found)
        RefreshRecentCaptions();
    return found;
}

void mdfMain::RemoveRecentFile(qint32 Index)
{
    RecentFiles::Remove(m_recentFiles, Index);
    RefreshRecentCaptions();
}

void mdfMain::RefreshRecentCaptions()
{
    QAction* row = menuAction(QStringLiteral("mFiles"));
    QMenu* file = row ? menuAction(QStringLiteral("mDatei"))->menu() : nullptr;
    if (!file)
        return;
    while (m_recentActions.size() > m_recentFiles.size()) {
        QAction* gone = m_recentActions.takeLast();
        file->removeAction(gone);
        gone->deleteLater();
    }
    while (m_recentActions.size() < m_recentFiles.size()) {
        auto* entry = new QAction(file);
        entry->setObjectName(QStringLiteral("mFiles"));
        const QList<QAction*> actions = file->actions();
        const QAction* last = m_recentActions.isEmpty() ? row : m_recentActions.last();
        file->insertAction(actions.value(actions.indexOf(last) + 1), entry);
        // The entry's position is looked up at the click: the list may have moved.
        connect(entry, &QAction::triggered, this,
                [this, entry] { mFiles_Click(static_cast<qint32>(m_recentActions.indexOf(entry)) + 1); });
        m_recentActions.append(entry);
    }
    for (qsizetype i = 0; i < m_recentFiles.size(); ++i) {
        m_recentActions.at(i)->setText(RecentFiles::Caption(static_cast<qint32>(i) + 1, m_recentFiles.at(i)));
        m_recentActions.at(i)->setData(m_recentFiles.at(i));
    }
    if (QAction* separator = mFiles(0))
        separator->setVisible(!m_recentFiles.isEmpty());
}

void mdfMain::mFiles_Click(qint32 Index)
{
    if (Index < 1 || Index > m_recentFiles.size())
        return;
    // The stored path is a file's own: read as a command line, a folder such
    // as "/1/" would be taken for a switch.
    QString path = m_recentFiles.at(Index - 1);
    // Only where nothing stands any more is the file gone; anything else
    // there (a pipe, a folder, a link) the open names for what it is.
    struct stat st {};
    if (platform::SafeFile::statEntry(path, &st)) {
        m_loadPathAsGiven = true;
        LoadForm(path, false);
    } else {
        RemoveRecentFile(Index);
        platform::MsgBox(QStringLiteral("Die Datei\r\n\r\n") + path
                             + QStringLiteral("\r\n\r\nexistiert nicht mehr an der angegebenen Stelle."),
                         platform::vbExclamation, QStringLiteral("Datei nicht gefunden"));
    }
    CheckActualVersion_2();
}
