#pragma once

#include "app/ProgramWiring.h"
#include "datastore/CipherKeys.h"
#include "datastore/FormCounterList.h"
#include "datastore/ProgramState.h"
#include "datastore/StoreTables.h"
#include "datastore/UserRecord.h"
#include "datastore/VerlagRecord.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "mainwindow/AccountController.h"
#include "mainwindow/PublishersController.h"
#include "mainwindow/VersionsController.h"
#include "mainwindow/WindowRoles.h"
#include "mainwindow/mdfMain.h"
#include "pdfengine/QMBPdf.h"
#include "platform/Folders.h"
#include "startup/Processes.h"
#include "startup/Registry.h"
#include "startup/frmStart.h"
#include "startup/modGen.h"
#include "startup/modMain.h"
#include "startup/modPicRessources.h"
#include "support/FormFiles.h"
#include "support/LocalUsers.h"
#include "support/PictureResources.h"
#include "support/ScriptedSeams.h"
#include "support/StartSettings.h"
#include "support/StartStandIns.h"
#include "support/TestEnvironment.h"
#include "viewer/ViewerApp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace fvtest {

inline const QString kMainTestFileKey = QStringLiteral("TestFileKey-0123456789");
inline const QString kMainTestPasswordKey = QStringLiteral("TestPasswordKey-0123456789-abcdefghijklm");

/// A data folder settled as the start settles it, issuer 1's pictures, one
/// publisher and the forms the test writes; the start runs through modMain::Main
/// with the real main window.
class MainWindowTest : public EnvironmentTest {
public:
    static FormFileHeader header(qint32 id, qint64 price = 25000, qint32 publisher = 1)
    {
        FormFileHeader h;
        h.FormId = id;
        h.PublisherId = publisher;
        h.FormName = QStringLiteral("Nr %1").arg(std::abs(id));
        h.FormText = QStringLiteral("Bezeichnung %1").arg(std::abs(id));
        h.ChangeNotes = QStringLiteral("Beschreibung %1").arg(std::abs(id));
        h.Version = 1;
        h.Price = price;
        h.MaxCount = 3;
        return h;
    }

protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        platform::Folders::setProgramFolder(path(QStringLiteral("program")));
        CipherKeys::setKeys(kMainTestFileKey, kMainTestPasswordKey);
        ResetFVF();
        viewer::ViewerApp::resetForTesting();
        modPicRessources::Reset();
        SystemData.Clear();
        StoreTables::SetUsersForTest({UserRecord {}});
        StoreTables::SetCurrentUser(UserRecord {});
        StoreTables::SetCurrentUserID(0);
        LocalForms = {LocalFormEntry {}};
        Verlage = {VerlagRecord {}};
        StoreTables::SetFormsStockForTest(FormCounterList {});
        StartFile.clear();
        CommandLine.clear();
        frmStart::setAbortDelay(60000);
        // The window and what it calls above itself, wired as the program wires them.
        ProgramWiring::wireMainWindow();
        endAtOnce.emplace();
        modMain::InitSettingDefaults();
        fvtest::settleNoFormsUpdateAtStart();
        modGen::InitDataFolders();
        IssuerNumber = 1;
    }

    void TearDown() override
    {
        if (mdfMain* w = mdfMain::Instance()) {
            if (w->PDFqmb())
                w->PDFqmb()->docClose(true, QString());
            delete w;
        }
        frmStart::Unload();
        QCoreApplication::processEvents();
        ProgramWiring::unwireMainWindow();
        endAtOnce.reset();
        modMain::ReleaseInstanceLock();
        viewer::ViewerApp::resetForTesting();
        SystemData.Clear();
        CipherKeys::reset();
        ResetFVF();
        platform::Folders::setProgramFolder(QString());
        EnvironmentTest::TearDown();
    }

    QString formsFolder() const { return DataPath + QStringLiteral("/Formulare"); }

    void writePictures(const QList<ResourcePicture>& pictures = {{QStringLiteral("1"), drawnLogo(1)},
                                                                 {QStringLiteral("2"), drawnLogo(2)}})
    {
        ASSERT_TRUE(writePictureResourceFile(DataPath + QStringLiteral("/system/1.rrs"), pictures, kMainTestFileKey));
    }

    void writePublisher(qint32 id = 1, const QString& name = QStringLiteral("Verlag Eins"))
    {
        VerlagRecord v;
        v.VerlagID = id;
        v.Name1 = name;
        Verlage = {v};
        modFileOperations::SaveVerlage();
    }


    QString writeForm(const FormFileHeader& h, TestForms::Kind kind = TestForms::OnePage, QString file = QString())
    {
        if (file.isEmpty())
            file = formsFolder() + QStringLiteral("/%1.fvf").arg(std::abs(h.FormId));
        EXPECT_TRUE(writeOwnFormFile(file, h, kind, kMainTestFileKey));
        return file;
    }

    /// A user saved on this computer (with a password: its hash in the users
    /// file, the password in the keyring).
    static void writeLocalUser(qint32 id, const QString& name, qint16 status = 100,
                               const QString& password = QString())
    {
        fvtest::saveLocalUser(id, name, QStringLiteral("Erika"), password, status);
    }

    /// Issuer 1's pictures, its publisher, four forms (one free) and the one
    /// user of this computer (no welcome question, no login at the start).
    void writeDemo()
    {
        writeLocalUser(1001, QStringLiteral("demo"));
        writePictures();
        writePublisher();
        writeForm(header(101));
        writeForm(header(102, 0));
        writeForm(header(103));
        writeForm(header(104));
    }

    /// Runs the start with these arguments and the first activation after it.
    mdfMain* start(const QStringList& arguments)
    {
        modMain::Main(arguments);
        settle();
        return mdfMain::Instance();
    }

    static void settle(int ms = 50)
    {
        QElapsedTimer t;
        t.start();
        // A few rounds at least: on a loaded machine one round can outlast
        // the time, and what it posts (layouts, activation) needs the next.
        for (int round = 0; round < 3 || t.elapsed() < ms; ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    static QStringList listTexts(mdfMain& w)
    {
        QStringList texts;
        for (const FormsListRow& row : w.FormsListRows())
            texts << row.text;
        return texts;
    }

    /// The forms list's row of the stock form `formId`; -1 when it has none.
    static int rowOf(mdfMain& w, qint32 formId)
    {
        const QList<FormsListRow> rows = w.FormsListRows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).path.endsWith(QStringLiteral("/%1.fvf").arg(formId)))
                return i;
        return -1;
    }

    /// Selects row `k` and clicks it, as the user does.
    static void click(mdfMain& w, int k)
    {
        w.FormsListIndex(k);
        w.lstForms_Click();
        settle(10);
    }

    ScriptedPrompt prompt;
    ScriptedShowModal modal;
    std::optional<fvtest::EndAtOnceThrows> endAtOnce;
};

} // namespace fvtest
