#pragma once

#include "pdfengine/QMBPdf.h"
#include "startup/MainWindowRoles.h"
#include "support/RoleDefaults.h"
#include "support/TestEnvironment.h"
#include "support/TestForms.h"
#include "viewer/ScriptHost.h"
#include "viewer/ViewerAVDoc.h"
#include "viewer/ViewerApp.h"
#include "viewer/ViewerDocument.h"

#include <QJSEngine>
#include <QList>
#include <QWidget>

#include <memory>

namespace fvtest {

/// An initialised engine with a shown container; `open` writes a test form and
/// opens it through `docOpen`, as the main window does. Every AcroError is
/// recorded.
class FieldsViewFixture : public EnvironmentTest {
protected:
    // The engine shows the busy pointer on the main window and disables it
    // while it reads or writes form data; here that window does nothing.
    WindowFrameDefaults m_frame;
    MainWindow::ScopedRoles<MainWindow::WindowFrame> m_frameRole {&m_frame};

    struct Error {
        qint32 number;
        QString text;
    };

    void SetUp() override
    {
        EnvironmentTest::SetUp();
        viewer::ViewerApp::resetForTesting();
        container = std::make_unique<QWidget>();
        container->resize(800, 1000);
        container->show();
        pdf = std::make_unique<QMBPdf>();
        QObject::connect(pdf.get(), &QMBPdf::AcroError,
                         [this](qint32 number, const QString& text) { errors.append({number, text}); });
        pdf->Initialize(container.get());
    }

    void TearDown() override
    {
        pdf.reset();
        container.reset();
        viewer::ViewerApp::resetForTesting();
        EnvironmentTest::TearDown();
    }

    /// Starts the viewer as the reader or with another version text.
    static void presentViewerAs(bool reader, const QString& version = QStringLiteral("11.0.0"),
                                const QString& language = QStringLiteral("DEU"))
    {
        viewer::ViewerIdentity id;
        id.reader = reader;
        id.version = version;
        id.language = language;
        viewer::ViewerApp::setIdentity(id);
    }

    QString writeForm(TestForms::Kind kind, const QString& name = QStringLiteral("form.pdf"))
    {
        const QString p = path(name);
        EXPECT_TRUE(TestForms::write(kind, p));
        return p;
    }

    bool openFile(const QString& file)
    {
        return pdf->docOpen(file, -1, -1, QString(), false, false, false, true);
    }

    bool open(TestForms::Kind kind, const QString& name = QStringLiteral("form.pdf"))
    {
        return openFile(writeForm(kind, name));
    }

    /// The viewer's document behind the engine (null when none is open).
    viewer::ViewerDocument* document() const
    {
        return pdf->AcroAVDoc ? pdf->AcroAVDoc->document().get() : nullptr;
    }

    /// Runs script code in the open form, as the form's own scripts would.
    void runInForm(const QString& code)
    {
        ASSERT_NE(document(), nullptr);
        QJSEngine& engine = document()->scripts().engine();
        const QJSValue result = engine.evaluate(code);
        ASSERT_FALSE(result.isError()) << result.toString().toStdString();
    }

    QList<qint32> errorNumbers() const
    {
        QList<qint32> numbers;
        for (const Error& e : errors)
            numbers << e.number;
        return numbers;
    }

    std::unique_ptr<QWidget> container;
    std::unique_ptr<QMBPdf> pdf;
    QList<Error> errors;
};

} // namespace fvtest
