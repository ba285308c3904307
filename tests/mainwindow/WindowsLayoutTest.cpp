// Every window the program opens, on the first start's small screen and on a
// large one: it fits the screen, nothing lies over anything else, every caption
// fits, every button takes a click at its centre, and pointing at a control
// moves no other.
#include "MainWindowFixture.h"

#include "clientui/LoginState.h"
#include "clientui/LoginValues.h"
#include "clientui/frmAnmeldung.h"
#include "clientui/frmForms.h"
#include "clientui/frmLogin.h"
#include "clientui/frmOrder.h"
#include "clientui/frmSelect.h"
#include "clientui/frmSelectVerlage.h"
#include "clientui/frmUserInfo.h"
#include "clientui/frmVerlagInfo.h"
#include "datastore/ServerAddressWrite.h"
#include "formscounter/FormsCounterControl.h"
#include "formscounter/frmToKontingent.h"
#include "formscounter/frmToPC.h"
#include "info/frmAbout.h"
#include "info/frmShowLog.h"
#include "info/frmSupport.h"
#include "mainwindow/frmListInfo.h"
#include "pdfengine/frmFormVersionList.h"
#include "pdfengine/frmPDFMaker.h"
#include "pdfengine/frmPrinting.h"
#include "pdfengine/frmTemplate.h"
#include "pdfengine/frmTemplateLoad.h"
#include "pdfengine/frmTemplateRunning.h"
#include "pdfengine/frmTxTemplate.h"
#include "platform/ui/WindowFit.h"
#include "server/ServerState.h"
#include "settings/FakePageView.h"
#include "settings/frmBrowser.h"
#include "settings/frmSetup.h"
#include "startup/ProgramPrinter.h"
#include "support/CasePrinter.h"
#include "support/FormsServerProcess.h"
#include "support/InstalledPrinters.h"
#include "support/LayoutChecks.h"
#include "support/ScreenSize.h"
#include "viewer/ViewerPrinting.h"

#include <QTest>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QPointer>
#include <QTabBar>

#include <functional>
#include <memory>
#include <optional>

namespace fvtest::windows_layout_test {
namespace {

using fvtest::PrintTo;

class WindowsLayoutTest;

/// Opens one window. A modeless window is returned; a modal one goes through
/// the show-modal seam, where the test looks at it, and nullptr is returned.
using Opener = std::function<QWidget*(WindowsLayoutTest&, mdfMain&)>;

struct WindowCase {
    std::string name;
    QSize screen;
    Opener open;
};

class WindowsLayoutTest : public MainWindowTest, public ::testing::WithParamInterface<WindowCase> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        installedPrinters.emplace(QStringList {QStringLiteral("Drucker A")}, QStringLiteral("Drucker A"));
        frmBrowser::install(&FakePageView::create);
    }

    void TearDown() override
    {
        for (const QPointer<QWidget>& w : std::as_const(m_opened))
            delete w.data();
        if (m_server) {
            FormsServerProcess::trustCa(QString());
            LoginState::SetLoginUserName(QString());
            modDefinitions::LoginPassword::clear();
            LoginState::SetAccountStatus(0);
            m_server.reset();
        }
        frmBrowser::install({});
        frmStart::Unload();
        MainWindowTest::TearDown();
        installedPrinters.reset();
        DefaultPrinterAtStart.clear();
        ProgramPrinter::SelectPrinter(QString());
    }

public:
    // The printers the windows find.
    std::optional<fvtest::InstalledPrinters> installedPrinters;
    /// Looks at a window as it shows now.
    void look(QWidget& window)
    {
        window.show();
        // Activation comes through the platform's queue, and a window may set
        // its texts when activated: on a loaded machine that is later than
        // the settling time, so wait for it and for the layouts it asks for.
        (void)QTest::qWaitForWindowActive(&window, 5000);
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // A real desktop frames and places a new window a moment after it shows.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            settle(300);
        m_title = window.windowTitle();
        m_problems = layoutProblems(&window);
        m_looked = true;
        // A window that closed itself (a request that failed) was not looked at.
        if (!window.isVisible())
            m_problems << QStringLiteral("the window closed itself; messages: ") + prompt.texts().join(QStringLiteral(" | "));
        // In a real display (FV_TEST_PLATFORM=xcb), the screen as the user sees it.
        const QString shots = qEnvironmentVariable("FV_LAYOUT_SHOTS");
        if (!shots.isEmpty()) {
            window.raise();
            settle(300);
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                shots + QLatin1Char('/') + QString::fromStdString(GetParam().name) + QStringLiteral(".png"));
        }
    }

    /// The next modal dialog is looked at and then closed.
    void lookAtNextModal()
    {
        modal.then([this](QDialog& d) {
            look(d);
            return int(QDialog::Rejected);
        });
    }

    /// The test forms server with anna logged in, for the windows that ask
    /// the server as they open (a failed request would close them).
    void useServer()
    {
        m_server = std::make_unique<FormsServerProcess>();
        ASSERT_TRUE(m_server->running()) << m_server->error().toStdString();
        const QMap<int, QString> items = m_server->configItems();
        for (auto it = items.begin(); it != items.end(); ++it)
            SystemData.Add(it.value(), it.key());
        modFileOperationsPart2::ServerAddressWrite::set(m_server->httpsBase());
        FormsServerProcess::trustCa(FormsServerProcess::caFile());
        modDefinitions::FirstRequestDone = true;
        LoginState::SetLoginUserName(QStringLiteral("anna"));
        modDefinitions::LoginPassword::set(FormsServerProcess::annaPassword());
        LoginState::SetAccountStatus(100);
    }

    /// Form 12 ("A-1"), which the test server knows, as a local form file.
    QString writeServerForm()
    {
        FormFileHeader h = header(12);
        h.FormName = QStringLiteral("A-1");
        return writeForm(h);
    }

    /// Keeps a window the test made, to be deleted at its end.
    template <typename W>
    W* keep(W* w)
    {
        m_opened << w;
        return w;
    }

    /// Loads the list row whose text names this form.
    static void loadForm(mdfMain& w, const QString& name)
    {
        const QStringList rows = listTexts(w);
        for (int k = 0; k < rows.size(); ++k)
            if (rows[k].contains(name)) {
                click(w, k);
                return;
            }
        ADD_FAILURE() << "no list row " << name.toStdString();
    }

    bool m_looked = false;
    QString m_title;
    QStringList m_problems;
    QList<QPointer<QWidget>> m_opened;
    std::unique_ptr<FormsServerProcess> m_server;
};

/// A window that asks the server as it opens.
Opener withServer(Opener open)
{
    return [open](WindowsLayoutTest& t, mdfMain& w) -> QWidget* {
        t.useServer();
        return open(t, w);
    };
}

/// A modal window opened by `show`, looked at in the seam.
Opener modalBy(std::function<void(mdfMain&)> show)
{
    return [show](WindowsLayoutTest& t, mdfMain& w) -> QWidget* {
        t.lookAtNextModal();
        show(w);
        return nullptr;
    };
}

/// A dialog made here and shown as its opener shows it.
template <typename D>
Opener dialog(std::function<void(D&)> prepare = {})
{
    return [prepare](WindowsLayoutTest& t, mdfMain& w) -> QWidget* {
        D* d = t.keep(new D(&w));
        if (prepare)
            prepare(*d);
        return d;
    };
}

const QSize kSmall(952, 653);
const QSize kLarge(1600, 1000);

struct WindowRow {
    const char* name;
    Opener open;
};

// The user data as the server sends them (kind 6): the 18 fields, then the status.
QString userDataAnswer()
{
    QStringList fields = {QStringLiteral("501"),         QStringLiteral("Musterfirma GmbH"), QStringLiteral("Abteilung"),
                          QString(),                     QStringLiteral("Muster"),          QStringLiteral("Anna"),
                          QStringLiteral("Hauptstraße"), QStringLiteral("12a"),             QStringLiteral("80331"),
                          QStringLiteral("München"),     QStringLiteral("anna@example.org"), QStringLiteral("089 123456"),
                          QString(),                     QString(),                         QString(),
                          QStringLiteral("Stadtbank"),   QStringLiteral("Anna Muster"),     QStringLiteral("100")};
    return fields.join(QLatin1Char('|'));
}

const QList<WindowRow>& windowRows()
{
    static const QList<WindowRow> rows = {
        {"mainWindow", [](WindowsLayoutTest&, mdfMain& w) -> QWidget* { return &w; }},
        {"mainWindowWithCopies", [](WindowsLayoutTest&, mdfMain& w) -> QWidget* {
             // A form with copies in the quota and on this PC: both rows, their keys and numbers.
             WindowsLayoutTest::loadForm(w, QStringLiteral("Nr 102"));
             w.QMB_FormsCounter1()->SetCounters(3, 12);
             return &w;
         }},
        {"splash", [](WindowsLayoutTest&, mdfMain&) -> QWidget* { return frmStart::Show(); }},
        {"login", modalBy([](mdfMain& w) {
             QPointer<frmLogin> d = new frmLogin(&w);
             d->ShowModal();
             delete d;
         })},
        {"registrationNew", modalBy([](mdfMain& w) { w.accountController().msRegisterUser_Click(); })},
        {"userData", dialog<frmAnmeldung>([](frmAnmeldung& d) {
             d.ShowOnly(true);
             platform::fitWindowToContents(d);
             d.show();
             QString answer = userDataAnswer();
             d.TakeAnswer(RequestKind::CustomerData, answer);
         })},
        {"userDataChanging", dialog<frmAnmeldung>([](frmAnmeldung& d) {
             d.ShowOnly(true);
             platform::fitWindowToContents(d);
             d.show();
             QString answer = userDataAnswer();
             d.TakeAnswer(RequestKind::CustomerData, answer);
             d.cmdAdresseChange_Click();
         })},
        {"userDataChangeSent", withServer(dialog<frmAnmeldung>([](frmAnmeldung& d) {
             // The change sent: the notes below the fields turn longer.
             d.ShowOnly(true);
             platform::fitWindowToContents(d);
             d.show();
             QString answer = userDataAnswer();
             d.TakeAnswer(RequestKind::CustomerData, answer);
             d.cmdAdresseChange_Click();
             d.txAnmeldung(frmAnmeldung::IBAN)->setText(QStringLiteral("DE89370400440532013000"));
             d.txAnmeldung(frmAnmeldung::SWIFT)->setText(QStringLiteral("COBADEFFXXX"));
             d.cmdSend_Click();
         }))},
        {"usersList", modalBy([](mdfMain& w) { w.accountController().mUserliste_Click(); })},
        {"publisherSelection", withServer(dialog<frmSelectVerlage>())},
        {"publisherDetails", withServer(dialog<frmVerlagInfo>())},
        {"formsReconciliation", withServer(dialog<frmForms>())},
        {"order", withServer([](WindowsLayoutTest& t, mdfMain& w) -> QWidget* {
             // A form the test server sells.
             QString file = t.writeServerForm();
             w.LoadForm(file);
             return t.keep(new frmOrder(&w));
         })},
        {"selection", dialog<frmSelect>()},
        {"toQuota", dialog<frmToKontingent>()},
        {"toPC", dialog<frmToPC>()},
        {"listPopup", [](WindowsLayoutTest&, mdfMain& w) -> QWidget* {
             w.ListInfo()->lbl()->setText(QStringLiteral("Nr 101 Bezeichnung 101"));
             return w.ListInfo();
         }},
        {"formVersions", dialog<frmFormVersionList>()},
        {"pdfExport", [](WindowsLayoutTest& t, mdfMain& w) -> QWidget* {
             WindowsLayoutTest::loadForm(w, QStringLiteral("Nr 102"));
             return t.keep(new frmPDFMaker(&w));
         }},
        {"print", modalBy([](mdfMain& w) {
             WindowsLayoutTest::loadForm(w, QStringLiteral("Nr 102"));
             w.msPrint_Click();
         })},
        {"printNoPrinter", [](WindowsLayoutTest& t, mdfMain& w) -> QWidget* {
             t.installedPrinters.emplace(QStringList {}, QString());
             t.lookAtNextModal();
             WindowsLayoutTest::loadForm(w, QStringLiteral("Nr 102"));
             w.msPrint_Click();
             return nullptr;
         }},
        {"printing", [](WindowsLayoutTest& t, mdfMain&) -> QWidget* {
             auto* p = t.keep(new frmPrinting);
             p->SetLines(QStringLiteral("Nr 102 Bezeichnung 102"), QStringLiteral("Seite 1 bis 1"),
                         QStringLiteral("Exemplar 1 von 1"));
             return p;
         }},
        {"templateSave", [](WindowsLayoutTest& t, mdfMain& w) -> QWidget* {
             return t.keep(new frmTemplate(101, 1, &w));
         }},
        {"templateLoad", dialog<frmTemplateLoad>()},
        {"templateRunning", dialog<frmTemplateRunning>()},
        {"textBlocks", [](WindowsLayoutTest& t, mdfMain& w) -> QWidget* {
             WindowsLayoutTest::loadForm(w, QStringLiteral("Nr 102"));
             return t.keep(new frmTxTemplate(w.PDFqmb(), &w));
         }},
        {"about", dialog<frmAbout>()},
        {"browser", [](WindowsLayoutTest& t, mdfMain&) -> QWidget* {
             // A size stored on a large screen.
             SystemData.Add(1440 * 15, 9);
             SystemData.Add(900 * 15, 8);
             SystemData.Add(0, 10);
             SystemData.Add(0, 11);
             return t.keep(new frmBrowser);
         }},
        {"settings", dialog<frmSetup>()},
        {"settingsFormUpdates", dialog<frmSetup>([](frmSetup& d) {
             for (QTabBar* tabs : d.findChildren<QTabBar*>())
                 tabs->setCurrentIndex(4);
         })},
        {"activityLog", dialog<frmShowLog>()},
        {"support", dialog<frmSupport>()},
    };
    return rows;
}

std::vector<WindowCase> allCases()
{
    std::vector<WindowCase> cases;
    for (const WindowRow& row : windowRows())
        for (const auto& [size, label] : {std::pair {kSmall, "952x653"}, std::pair {kLarge, "1600x1000"}})
            cases.push_back({std::string(row.name) + "_" + label, size, row.open});
    return cases;
}

TEST_P(WindowsLayoutTest, FitsTheScreenAndHoldsStill)
{
    ScopedScreenSize screen(GetParam().screen);
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    QPointer<QWidget> window = GetParam().open(*this, *w);
    if (!m_looked) {
        ASSERT_TRUE(window) << "the window did not open";
        look(*window);
    }
    ASSERT_TRUE(m_looked);
    EXPECT_TRUE(m_problems.isEmpty()) << m_title.toStdString() << ":\n"
                                      << m_problems.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowsLayoutTest, ::testing::ValuesIn(allCases()), fvtest::CaseName {});

} // namespace
} // namespace fvtest::windows_layout_test
