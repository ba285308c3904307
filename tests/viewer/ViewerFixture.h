#pragma once

#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "support/TestForms.h"
#include "viewer/JsBridge.h"
#include "viewer/ScriptHost.h"
#include "viewer/ViewerAVDoc.h"
#include "viewer/ViewerApp.h"
#include "viewer/ViewerDocument.h"
#include "viewer/ViewerPDDoc.h"
#include "viewer/ViewerPageView.h"
#include "viewer/ViewerPrinting.h"
#include "viewer/ViewerWidget.h"

#include <QCoreApplication>
#include <QWidget>

#include <memory>

namespace fvtest {

/// A container window with a document view; `open` writes a test form and
/// opens it as the program does.
class ViewerFixture : public EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        viewer::ViewerApp::resetForTesting();
        viewer::ViewerPrinting::setOutputFile(QString());
        viewer::ViewerPrinting::setPrinterName(QString());
        container = std::make_unique<QWidget>();
        container->resize(800, 1000);
        container->show();
        avdoc = std::make_unique<viewer::ViewerAVDoc>();
    }

    void TearDown() override
    {
        bridge.reset();
        pddoc.reset();
        avdoc.reset();
        container.reset();
        viewer::ViewerApp::resetForTesting();
        viewer::ScriptHost::setTimeLimit(2000);
        viewer::ScriptHost::setMemoryLimit(512);
        EnvironmentTest::TearDown();
    }

    /// Writes `kind` to `name` below the test folder and returns the path.
    QString writeForm(TestForms::Kind kind, const QString& name = QStringLiteral("form.pdf"))
    {
        const QString p = path(name);
        EXPECT_TRUE(TestForms::write(kind, p));
        return p;
    }

    /// Opens a file with the arguments the engine passes; true when open.
    bool openFile(const QString& file)
    {
        if (avdoc->OpenInWindowEx(file, container.get(), 2, 1, 0, 7, 5, 50, 0, 0) != -1)
            return false;
        QCoreApplication::processEvents();
        pddoc = avdoc->GetPDDoc();
        bridge = pddoc ? pddoc->GetJSObject() : nullptr;
        return pddoc != nullptr;
    }

    bool open(TestForms::Kind kind) { return openFile(writeForm(kind)); }

    viewer::ViewerWidget* widget() const { return avdoc->widget(); }
    viewer::ViewerDocument& doc() const { return *avdoc->document(); }

    std::unique_ptr<QWidget> container;
    std::unique_ptr<viewer::ViewerAVDoc> avdoc;
    std::shared_ptr<viewer::ViewerPDDoc> pddoc;
    std::shared_ptr<viewer::JsBridge> bridge;
};

} // namespace fvtest
