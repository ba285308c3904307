/*
 * Checks modGetFolder::BrowseForFolder against fvtest::ScriptedFilePicker. The picker answers each
 * call from the choices queued on it and keeps the requests, so a test checks both the returned
 * path and what was asked.
 */
#include "startup/modGetFolder.h"

#include "platform/Folders.h"
#include "support/ScriptedSeams.h"

#include <gtest/gtest.h>

namespace mod_get_folder_test {

namespace {

using Kind = platform::FilePickRequest::Kind;

// The single request must be a Folder pick whose title and start folder are the passed texts.
TEST(BrowseForFolderTest, ChosenFolder_IsReturnedAndThePickerAskedForAFolder)
{
    fvtest::ScriptedFilePicker picker;
    picker.choose(QStringLiteral("/srv/vorlagen"));

    const QString chosen = modGetFolder::BrowseForFolder(nullptr, QStringLiteral("/srv"),
                                                         QStringLiteral("Bitte Pfad für Formularvorlagen wählen:"),
                                                         false, true);

    EXPECT_EQ(chosen, QStringLiteral("/srv/vorlagen"));
    ASSERT_EQ(picker.requests().size(), 1);
    const platform::FilePickRequest& request = picker.requests().first();
    EXPECT_EQ(request.kind, Kind::Folder);
    EXPECT_EQ(request.title, QStringLiteral("Bitte Pfad für Formularvorlagen wählen:"));
    EXPECT_EQ(request.folder, QStringLiteral("/srv"));
}

// An empty start folder becomes the desktop special folder. That folder must itself be non-empty,
// so two empty strings cannot pass.
TEST(BrowseForFolderTest, EmptyStartFolder_OpensAtTheDesktop)
{
    fvtest::ScriptedFilePicker picker;
    picker.cancel();

    modGetFolder::BrowseForFolder(nullptr, QString(), QStringLiteral("Titel"), false, true);

    ASSERT_EQ(picker.requests().size(), 1);
    EXPECT_EQ(picker.requests().first().folder,
              platform::Folders::specialFolder(platform::Folders::CSIDL_DESKTOP));
    EXPECT_FALSE(picker.requests().first().folder.isEmpty());
}

// Two queued answers, one per call: a cancel and a choice without a path both give an empty
// string, whichever boolean arguments are passed.
TEST(BrowseForFolderTest, CancelOrChoiceWithoutPath_GivesEmptyText)
{
    fvtest::ScriptedFilePicker picker;
    picker.cancel();
    picker.choose(QString());

    EXPECT_EQ(modGetFolder::BrowseForFolder(nullptr, QStringLiteral("/srv"), QStringLiteral("T"), false, true),
              QString());
    EXPECT_EQ(modGetFolder::BrowseForFolder(nullptr, QStringLiteral("/srv"), QStringLiteral("T"), true, false),
              QString());
}

} // namespace

} // namespace mod_get_folder_test
