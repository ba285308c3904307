/*
 * Holds the popup menu as a flat list of named entries and switches their visibility and captions
 * for the row that was clicked. build records the direction, the count and the mark of the "Alle"
 * entry, then calls ShowCountItems. On its first use with copies, ShowCountItems inserts count
 * entries 1 to 8 after entry 0. entry looks up an entry for changes and item looks one up for
 * reading, both by name and index.
 */
#include "formscounter/CountMenuModel.h"

namespace {

// The indexes 0 to 8 stand for moving 1 to 9 copies.
constexpr int kCountItems = 9;

CountMenuItem makeItem(const QString& name, const QString& caption, bool separator = false, int index = -1)
{
    CountMenuItem item;
    item.name = name;
    item.caption = caption;
    item.separator = separator;
    item.index = index;
    return item;
}

// Example: index 0 gives "1  Formular", and index 4 gives "5  Formulare".
QString countCaption(int index)
{
    if (index == 0)
        return QStringLiteral("1  Formular");
    return QString::number(index + 1) + QStringLiteral("  Formulare");
}

} // namespace

CountMenuModel::CountMenuModel()
{
    // Only count entry 0 exists at first. Entries 1 to 8 appear on the first call to
    // ShowCountItems.
    m_items = {
        makeItem(QStringLiteral("m_ItemText"), QStringLiteral("In den PC verschieben ...")),
        makeItem(QStringLiteral("men_KontingernAktuell"), QStringLiteral("&Kontingentdaten aktualisieren")),
        makeItem(QStringLiteral("L1"), QString(), true),
        makeItem(QStringLiteral("men_Abbruch"), QStringLiteral("Abbrechen")),
        makeItem(QStringLiteral("L2"), QString(), true),
        makeItem(QStringLiteral("men_Item"), countCaption(0), false, 0),
        makeItem(QStringLiteral("L3"), QString(), true),
        makeItem(QStringLiteral("men_Help"), QStringLiteral("Hilfe")),
        makeItem(QStringLiteral("m_all"), QStringLiteral("Alle Formulare verschieben")),
    };
    entry(QStringLiteral("m_ItemText")).enabled = false;
}

// Linear search. The pair must exist, so count indexes above 0 may be asked for only after
// ShowCountItems.
CountMenuItem& CountMenuModel::entry(const QString& name, int index)
{
    for (CountMenuItem& item : m_items) {
        if (item.name == name && item.index == index)
            return item;
    }
    Q_UNREACHABLE();
}

const CountMenuItem* CountMenuModel::item(const QString& name, int index) const
{
    for (const CountMenuItem& item : m_items) {
        if (item.name == name && item.index == index)
            return &item;
    }
    return nullptr;
}

QList<CountMenuItem> CountMenuModel::visibleItems() const
{
    QList<CountMenuItem> out;
    for (const CountMenuItem& item : m_items) {
        if (item.visible)
            out.append(item);
    }
    return out;
}

void CountMenuModel::ShowCountItems(qint32 n)
{
    int existing = 0;
    for (const CountMenuItem& item : m_items)
        existing += item.name == QLatin1String("men_Item") ? 1 : 0;
    // The entries are created once and never removed, so later calls only change visibility.
    if (existing < kCountItems) {
        // The new entries follow item 0, before the last separator.
        qsizetype at = 0;
        while (!(m_items.at(at).name == QLatin1String("men_Item") && m_items.at(at).index == 0))
            ++at;
        for (int k = 1; k < kCountItems; ++k)
            m_items.insert(at + k, makeItem(QStringLiteral("men_Item"), countCaption(k), false, k));
    }
    // Example: n = 3 shows entries 0 to 2. With n of 10 or more, all nine entries show.
    for (int k = 0; k < kCountItems; ++k)
        entry(QStringLiteral("men_Item"), k).visible = k < n;
    // From 6 to 9 copies the "Alle" entry offers the highest count itself.
    if (n >= 6 && n <= 9)
        entry(QStringLiteral("men_Item"), n - 1).visible = false;
}

void CountMenuModel::build(qmb_Elements element, qint32 n)
{
    const bool quota = element == qmb_El_Kontingent;
    m_helpElement = quota ? qmb_El_Kontingent : qmb_El_PC;
    entry(QStringLiteral("men_KontingernAktuell")).visible = quota;

    // A row without copies offers no move. A negative count (a row the host
    // left blank) is treated the same: the entries of an earlier menu would
    // otherwise stay and move copies of the other row.
    if (n > 0) {
        // These values stay from the last menu with copies when a later menu has none.
        m_direction = quota ? 1 : 2;
        m_menuCount = n;
        m_allMark = quota ? QStringLiteral("K") : QStringLiteral("P");
        // Creates entries: references into the list are taken afterwards.
        ShowCountItems(n);
        CountMenuItem& title = entry(QStringLiteral("m_ItemText"));
        title.caption = quota ? QStringLiteral("In den PC verschieben ...")
                              : QStringLiteral("In das Kontingent verschieben ...");
        title.enabled = false;
        title.visible = true;
        CountMenuItem& all = entry(QStringLiteral("m_all"));
        all.caption = QStringLiteral("Alle ") + QString::number(n) + QStringLiteral(" Formulare verschieben ...");
        // "Alle" shows from 6 copies on. Up to 5, the count entries already cover every count.
        all.visible = n > 5;
        entry(QStringLiteral("L1")).visible = true;
        entry(QStringLiteral("L2")).visible = true;
    } else {
        // The Abbrechen, Hilfe and L3 entries stay shown in both branches.
        entry(QStringLiteral("m_ItemText")).visible = false;
        for (CountMenuItem& item : m_items) {
            if (item.name == QLatin1String("men_Item"))
                item.visible = false;
        }
        entry(QStringLiteral("L1")).visible = false;
        entry(QStringLiteral("L2")).visible = false;
        entry(QStringLiteral("m_all")).visible = false;
    }
}
