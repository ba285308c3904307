#include "mainwindow/mdfMain.h"

#include <QAction>
#include <QToolButton>

void mdfMain::MenuEntryVisible(const QString& member, bool visible)
{
    if (QAction* action = menuAction(member))
        action->setVisible(visible);
}

QList<ToolbarButtonFacts> mdfMain::ToolbarButtons() const
{
    QList<ToolbarButtonFacts> buttons;
    for (const QToolButton* button : m_cmd) {
        if (!button) {
            buttons.append(ToolbarButtonFacts {});
            continue;
        }
        buttons.append(ToolbarButtonFacts {button->property("Tag").toString(), button->toolTip()});
    }
    return buttons;
}
