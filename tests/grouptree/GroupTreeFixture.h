#pragma once

// A group tree on a real folder below the test's own root (XDG_DATA_HOME lies
// there too, so the trash is on the same file system), shown offscreen.

#include "grouptree/LumaroFVTree.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <memory>

namespace fvtest {

class GroupTreeTest : public EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        m_base = path(QStringLiteral("Formulare"));
        QDir().mkpath(m_base);
        tree = std::make_unique<LumaroFVTree>();
        tree->resize(320, 600);
        tree->show();
        QObject::connect(tree.get(), &LumaroFVTree::Click,
                         [this](QString& Fullpath, QString& Text, QString& Key, qint32& Item) {
                             clicks.append(QStringList{Fullpath, Text, Key, QString::number(Item)});
                         });
    }

    void TearDown() override
    {
        if (tree)
            tree->nodeMenue->hide();
        tree.reset();
        EnvironmentTest::TearDown();
    }

    QString base() const { return m_base; }
    QString at(const QString& relative) const { return m_base + QLatin1Char('/') + relative; }

    /// Makes files and folders below the base folder: a trailing "/" names a folder.
    void make(const QStringList& layout) const
    {
        for (const QString& entry : layout) {
            if (entry.endsWith(QLatin1Char('/')))
                QDir().mkpath(at(entry));
            else
                writeBytes(at(entry), "%PDF-1.4 " + entry.toUtf8());
        }
    }

    bool exists(const QString& relative) const { return QFileInfo::exists(at(relative)); }

    /// The tree as shown: roots in order, each "Text[child,child]".
    QString outline() const
    {
        QStringList roots;
        for (int i = 0; i < tree->tvFiles->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* root = tree->tvFiles->topLevelItem(i);
            if (LumaroFVTree::hasTag(root)) {
                roots.append(root->text(0));
                continue;
            }
            QStringList children;
            for (int c = 0; c < root->childCount(); ++c)
                children.append(root->child(c)->text(0));
            roots.append(root->text(0) + QLatin1Char('[') + children.join(QLatin1Char(',')) + QLatin1Char(']'));
        }
        return roots.join(QLatin1Char(','));
    }

    QTreeWidgetItem* byText(const QString& text) const
    {
        for (QTreeWidgetItem* n : tree->nodes()) {
            if (n->text(0) == text)
                return n;
        }
        return nullptr;
    }

    QPoint centre(const QTreeWidgetItem* n) const
    {
        return tree->tvFiles->visualItemRect(n).center();
    }

    /// A point below the last row.
    QPoint emptySpace() const { return QPoint(20, tree->tvFiles->viewport()->height() - 5); }

    void click(const QPoint& p, Qt::MouseButton button = Qt::LeftButton) const
    {
        QTest::mouseClick(tree->tvFiles->viewport(), button, {}, p);
    }

    void select(QTreeWidgetItem* n) const
    {
        tree->tvFiles->setCurrentItem(n);
        n->setSelected(true);
    }

    /// Runs the queued end of a label edit and removes closed editors.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QLineEdit* openEditor() const
    {
        for (QLineEdit* e : tree->tvFiles->findChildren<QLineEdit*>()) {
            if (!e->isHidden())
                return e;
        }
        return nullptr;
    }

    /// Types into the open label editor and presses Return (or Escape).
    void type(const QString& text, bool escape = false) const
    {
        QLineEdit* editor = openEditor();
        ASSERT_NE(editor, nullptr) << "no label edit open";
        editor->setText(text);
        QTest::keyClick(editor, escape ? Qt::Key_Escape : Qt::Key_Return);
        settle();
    }

    /// Sends a whole drag (enter, move, drop) at p; returns the action the drop reported.
    Qt::DropAction drop(const QMimeData& data, const QPoint& p, bool* accepted = nullptr) const
    {
        QWidget* viewport = tree->tvFiles->viewport();
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(p, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(p, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QDropEvent dropped(QPointF(p), offered, &data, Qt::LeftButton, Qt::NoModifier);
        dropped.setDropAction(Qt::MoveAction);
        QCoreApplication::sendEvent(viewport, &dropped);
        if (accepted)
            *accepted = dropped.isAccepted();
        return dropped.dropAction();
    }

    /// Mime data of files from outside.
    static std::unique_ptr<QMimeData> filesData(const QStringList& files)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& f : files)
            urls.append(QUrl::fromLocalFile(f));
        data->setUrls(urls);
        return data;
    }

    /// The data the tree itself gives an internal drag of the node.
    std::unique_ptr<QMimeData> dragOf(QTreeWidgetItem* n) const
    {
        select(n);
        return std::unique_ptr<QMimeData>(tree->OLEStartDrag());
    }

    /// Where the desktop trash keeps a moved file or folder.
    QString trashed(const QString& name) const { return path(QStringLiteral("data/Trash/files/")) + name; }

    std::unique_ptr<LumaroFVTree> tree;
    QList<QStringList> clicks;

private:
    QString m_base;
};

} // namespace fvtest
