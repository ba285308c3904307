#pragma once

#include "formscounter/FormsCounterControl.h"

#include <QList>
#include <QString>

/// One entry of the keys' popup menu.
struct CountMenuItem {
    /// The entry's name: "m_ItemText", "men_KontingernAktuell", "L1",
    /// "men_Abbruch", "L2", "men_Item" (with `index`), "L3", "men_Help", "m_all".
    QString name;
    int index = -1;
    QString caption;
    bool visible = true;
    bool enabled = true;
    bool separator = false;
};

/// The popup menu of the forms counter's keys and rows, without a window:
/// which entries show, their captions, and the state a choice acts on
/// (direction, count, help element, the mark of the "Alle" entry). The
/// state lives as long as the control; the count entries, once created, stay.
class CountMenuModel {
public:
    CountMenuModel();

    /// Prepares the menu of the quota (`qmb_El_Kontingent`) or PC part for a
    /// row holding `n` copies.
    void build(qmb_Elements element, qint32 n);

    /// Every entry in menu order; the count entries only once created.
    const QList<CountMenuItem>& items() const { return m_items; }
    /// The entries shown, in menu order.
    QList<CountMenuItem> visibleItems() const;
    /// The entry named `name` (with `index` for a count entry), or nullptr.
    const CountMenuItem* item(const QString& name, int index = -1) const;

    /// 1: from the quota to the PC; 2: from the PC into the quota; 0 before any menu with copies.
    qint32 direction() const { return m_direction; }
    /// The row's count when the last menu with copies was built.
    qint32 menuCount() const { return m_menuCount; }
    qmb_Elements helpElement() const { return m_helpElement; }
    /// "K" after a quota menu with copies, "P" after a PC menu with copies.
    QString allMark() const { return m_allMark; }

private:
    CountMenuItem& entry(const QString& name, int index = -1);
    void ShowCountItems(qint32 n);

    QList<CountMenuItem> m_items;
    qint32 m_direction = 0;
    qint32 m_menuCount = 0;
    qmb_Elements m_helpElement = qmb_El_Undefined;
    QString m_allMark;
};
