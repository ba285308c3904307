/*
 * Main-window members that show or hide menu entries, list the toolbar buttons and pass menu
 * clicks to the account, versions and publishers controllers. The viewer facts the window shows
 * come from facts a test set for the run, when there are any. Those facts are held in a run
 * object, so they last until cleared. Otherwise the facts are read from the form engine.
 */
#include "mainwindow/mdfMain.h"

#include "mainwindow/AccountController.h"
#include "mainwindow/PublishersController.h"
#include "mainwindow/VersionsController.h"
#include "pdfengine/QMBPdf.h"
#include "platform/RunObjects.h"

#include <QAction>
#include <QToolButton>

void mdfMain::MenuEntryVisible(const QString& member, bool visible)
{
    if (QAction* action = menuAction(member))
        action->setVisible(visible);
}

// Gives one entry per slot of m_cmd, in order, so an entry's index matches its slot.
QList<ToolbarButtonFacts> mdfMain::ToolbarButtons() const
{
    QList<ToolbarButtonFacts> buttons;
    for (const QToolButton* button : m_cmd) {
        if (!button) {
            // An empty slot still gets an entry, so the entries after it keep their slots'
            // indexes.
            buttons.append(ToolbarButtonFacts {});
            continue;
        }
        buttons.append(ToolbarButtonFacts {button->property("Tag").toString(), button->toolTip()});
    }
    return buttons;
}

// --- the viewer box's facts and the roles the controllers answer -----------------

namespace {

// The viewer facts a test gave for the run, instead of the engine's.
struct GivenViewerFacts {
    std::optional<mdfMain::ViewerFacts> facts;
};

} // namespace

mdfMain::ViewerFacts mdfMain::ReadViewerFacts(QMBPdf* engine)
{
    // Facts a test set win over the engine, even when an engine is given.
    if (const std::optional<ViewerFacts>& given = platform::runObject<GivenViewerFacts>().facts)
        return *given;
    mdfMain::ViewerFacts facts;
    // Without an engine, the default-constructed facts are returned.
    if (!engine)
        return facts;
    facts.loaded = engine->appIsAcrobatOrReaderLoaded();
    facts.version = engine->appGetExeVersionInformation();
    facts.language = engine->appGetLanguage();
    facts.languageLong = engine->appGetLanguageLong(1);
    // Saving is offered when the bridge was obtained, or when appIsAcrobat answers true.
    facts.canSave = engine->docCanModify() || engine->appIsAcrobat();
    return facts;
}

// Passing std::nullopt makes ReadViewerFacts read the engine again.
void mdfMain::setViewerFacts(std::optional<ViewerFacts> facts)
{
    platform::runObject<GivenViewerFacts>().facts = std::move(facts);
}

// These handlers hold no state; each passes the click straight to its controller.
void mdfMain::mAcrobatInfo_Click()
{
    m_account->mAcrobatInfo_Click();
}

void mdfMain::mStoerungsmeldung_Click()
{
    m_account->mStoerungsmeldung_Click();
}

void mdfMain::mInternetInfo_Click()
{
    m_account->mInternetInfo_Click();
}

void mdfMain::CheckActualVersion_2()
{
    m_versions->CheckActualVersion_2();
}

void mdfMain::msVerlage_Click(qint32 index)
{
    m_publishers->msVerlage_Click(index);
}
