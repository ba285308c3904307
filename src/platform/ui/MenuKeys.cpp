/*
 * Adds to a menu a key filter that handles only letters a disabled entry shares. It moves the
 * selection among the enabled entries with that access letter, and chooses the entry when only one
 * is enabled. The filter is found again by its object name, so each menu gets one.
 */
#include "platform/ui/MenuKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

namespace platform {

namespace {

/// The letter Alt goes with in |text|, upper case; null without one.
QChar accessLetterOf(const QString& text)
{
    const QKeySequence key = QKeySequence::mnemonic(text);
    if (key.isEmpty())
        return {};
    // Both sides are in upper case, so a pressed 'd' matches an entry marked with '&D'.
    return QChar(char32_t(key[0].key())).toUpper();
}

class EnabledEntriesByKey final : public QObject {
public:
    explicit EnabledEntriesByKey(QMenu& menu)
        : QObject(&menu)
        , m_menu(menu)
    {
        setObjectName(QStringLiteral("EnabledEntriesByKey"));
        menu.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_menu || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is ignored so that digits from the number pad count; Control or combined
        // modifiers leave the key to Qt.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->text().size() != 1 || !key->text().at(0).isLetterOrNumber()
            || (mods != Qt::NoModifier && mods != Qt::AltModifier && mods != Qt::ShiftModifier))
            return false;
        const QChar letter = key->text().at(0).toUpper();
        QList<QAction*> enabled;
        bool disabledShares = false;
        for (QAction* a : m_menu.actions()) {
            if (!a->isVisible() || a->isSeparator() || accessLetterOf(a->text()) != letter)
                continue;
            if (a->isEnabled())
                enabled << a;
            else
                disabledShares = true;
        }
        if (!disabledShares)
            return false;
        // Only disabled entries have the letter, so the key is swallowed.
        if (enabled.isEmpty())
            return true;
        // indexOf gives -1 when the active entry is none of them, so the first is taken; with
        // three enabled and the third active, the modulo wraps to the first.
        const qsizetype current = enabled.indexOf(m_menu.activeAction());
        QAction* next = enabled.at((current + 1) % enabled.size());
        m_menu.setActiveAction(next);
        if (enabled.size() == 1) {
            // The menu's own Return chooses it: the menus close as for a click.
            QKeyEvent choose(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(&m_menu, &choose);
        }
        return true;
    }

private:
    QMenu& m_menu;
};

} // namespace

void reachEnabledEntriesByKey(QMenu& menu)
{
    if (!menu.findChild<EnabledEntriesByKey*>(QStringLiteral("EnabledEntriesByKey"), Qt::FindDirectChildrenOnly))
        new EnabledEntriesByKey(menu);
}

} // namespace platform
