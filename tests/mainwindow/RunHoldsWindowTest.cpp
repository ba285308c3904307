// What the user does while a run goes (a print, a PDF output, a save, the
// counter's moves and quota check): the main window takes none of it, the run
// acts on its own form, and a close of the window waits for the run's end and
// is carried out once the run has returned. The runs go in a real event loop;
// the input is queued as the window system delivers it, so the run's first
// pump is the first moment it could arrive.
#include "MainWindowFixture.h"
#include "OrderStandIns.h"
#include "clientui/LoginState.h"
#include "datastore/CopyBooking.h"
#include "datastore/StoreTables.h"
#include "datastore/modFileOperations.h"
#include "formscounter/QMB_FormsCounter.h"
#include "pdfengine/QMBPdf.h"
#include "platform/EventPump.h"
#include "startup/ProgramPrinter.h"
#include "startup/modLog.h"
#include "support/CasePrinter.h"
#include "support/InstalledPrinters.h"
#include "support/WindowSystemInput.h"
#include "viewer/ViewerPrinting.h"

#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QInputEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace fvtest::run_holds_window_test {

namespace {

constexpr qint32 kUser = 1001;

FormCounterRecord copies(qint32 formId, qint32 pc)
{
    FormCounterRecord r;
    r.FormID = formId;
    r.FormName = QStringLiteral("Nr %1").arg(formId);
    r.PCCount = pc;
    r.TotalBought = pc;
    return r;
}

// A request's wait as the transport does it: timers and answers run, the
// user's input waits. Whether the step around it holds the window is up to the
// step, not to the request.
void serverDelay()
{
    QEventLoop wait;
    QTimer::singleShot(300, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

// Counts the user's clicks and keys that reach a widget of the main window.
class InputCounter : public QObject {
public:
    explicit InputCounter(QWidget* window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~InputCounter() override { qApp->removeEventFilter(this); }
    int reached = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if (t == QEvent::MouseButtonPress || t == QEvent::KeyPress || t == QEvent::ShortcutOverride) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == m_window)
                ++reached;
        }
        return false;
    }

private:
    QWidget* m_window;
};

} // namespace

struct RunCase {
    const char* name;
    enum Run {
        Print,
        PdfOutput,
        Save,
        // The counter's "↑", "↓" and its quota check, each against a server
        // that takes its time.
        MoveToQuota,
        MoveToPc,
        QuotaCheck,
    } run;
    enum Input {
        ClickOtherForm,
        OpenKey,
        EscapeThenClickOtherForm,
        ChoosePrinterKey,
        CloseDocumentKeys,
        CloseBox,
    } input;
    /// Paid copies of 101 left afterwards (5 before; -1: not checked).
    qint32 copiesLeft;
};

// Form 101 shown with five paid copies (and 103 beside it), printing to files.
class RunsOn101 : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        installedPrinters.emplace(QStringList {QStringLiteral("Drucker A"), QStringLiteral("Drucker B")}, QStringLiteral("Drucker A"));
        viewer::ViewerPrinting::setMaxResolution(40);
        outFolder = path(QStringLiteral("ausdrucke"));
        QDir().mkpath(outFolder);
        viewer::ViewerPrinting::setOutputFile(outFolder + QStringLiteral("/vorher.pdf"));
        writeDemo();
        for (const UserRecord& user : Users()) {
            if (user.UserID == kUser) {
                UserRecord changed = user;
                changed.FormCounters.Items = {copies(101, 5), copies(103, 5)};
                ASSERT_TRUE(modFileOperations::SaveUserData(changed, false));
            }
        }
    }

    void TearDown() override
    {
        LoginState::SetLoginUserName(QString());
        MainWindowTest::TearDown();
        CopyBooking::Reset();
        viewer::ViewerPrinting::setOutputFile(QString());
        viewer::ViewerPrinting::setMaxResolution(300);
        installedPrinters.reset();
        DefaultPrinterAtStart.clear();
        ProgramPrinter::SelectPrinter(QString());
    }

    mdfMain* startOn101()
    {
        mdfMain* w = start({QStringLiteral("/IDH~1~")});
        if (!w)
            return nullptr;
        QObject::connect(w->PDFqmb(), &QMBPdf::AcroPrintingCopy, w, [this] {
            ++printouts;
            viewer::ViewerPrinting::setOutputFile(outFolder + QStringLiteral("/%1.pdf").arg(printouts, 3, 10, QLatin1Char('0')));
        });
        w->PrivatePublic(true);
        click(*w, rowOf(*w, 101));
        return w;
    }

    /// The user's click on form 103 in the forms list.
    static void clickOtherForm(mdfMain& w)
    {
        QListWidget* list = w.lstForms();
        const QRect r = list->visualItemRect(list->item(rowOf(w, 103)));
        WindowSystemInput::click(list->viewport(), r.center());
    }

    void queueInput(mdfMain& w, RunCase::Input input)
    {
        switch (input) {
        case RunCase::ClickOtherForm: clickOtherForm(w); break;
        case RunCase::OpenKey: WindowSystemInput::key(&w, Qt::Key_O, Qt::ControlModifier); break;
        case RunCase::ChoosePrinterKey: WindowSystemInput::key(&w, Qt::Key_W, Qt::ControlModifier); break;
        case RunCase::CloseDocumentKeys:
            WindowSystemInput::key(&w, Qt::Key_D, Qt::AltModifier);
            WindowSystemInput::key(&w, Qt::Key_L, Qt::NoModifier, QStringLiteral("l"));
            break;
        case RunCase::CloseBox: WindowSystemInput::closeBox(&w); break;
        case RunCase::EscapeThenClickOtherForm: break; // queued on the PDF window once it is up
        }
    }

    /// Runs `command` from the event loop with the input queued just before.
    void runInLoop(mdfMain& w, const RunCase& c, const std::function<void()>& command)
    {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            // A print's close comes while it prints: one made before its
            // dialog came up goes with the dialog.
            if (c.run != RunCase::PdfOutput && !(c.run == RunCase::Print && c.input == RunCase::CloseBox))
                queueInput(w, c.input);
            command();
            commandReturned = true;
            loop.quit();
        });
        loop.exec();
        // Input a run only held back would reach the window now.
        settle(100);
    }

    /// The log's lines as "code|user|form".
    QStringList logLines() const
    {
        QStringList lines;
        const QString log = QString::fromLatin1(readFile(DataPath + QStringLiteral("/Fvl/Fvf.fvl")));
        for (const QString& line : log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            lines << line.section(QLatin1Char('|'), 0, 0);
        return lines;
    }

    qint32 copiesOnDisk(qint32 formId) const
    {
        const QList<UserRecord> before = Users();
        modFileOperations::LoadUserData();
        qint32 found = -1;
        for (const UserRecord& u : Users())
            if (u.UserID == kUser)
                for (const FormCounterRecord& r : u.FormCounters.Items)
                    if (r.FormID == formId)
                        found = r.PCCount;
        StoreTables::SetUsersForTest(before);
        return found;
    }

    QString outFolder;
    int printouts = 0;
    bool commandReturned = false;
    ScriptedFilePicker picker;
    std::optional<fvtest::InstalledPrinters> installedPrinters;
};

class RunHoldsWindow : public RunsOn101, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunHoldsWindow, TheInputNeverReachesTheWindowAndTheRunActsOnItsOwnForm)
{
    const RunCase& c = GetParam();
    mdfMain* w = startOn101();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->CurrentFormHeader().FormId, 101);
    ProgramPrinter::SelectPrinter(QStringLiteral("Drucker B"));
    const QString ownFile = path(QStringLiteral("eigen/101.fvf"));
    if (c.run == RunCase::Save) {
        QDir().mkpath(QFileInfo(ownFile).absolutePath());
        writeForm(header(101), TestForms::OnePage, ownFile);
        QString p = ownFile;
        ASSERT_TRUE(w->LoadForm(p, false));
        w->PDFqmb()->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Erika"));
    }
    if (c.input == RunCase::CloseBox && c.run != RunCase::Save) {
        // Changed, so the close asks its usual question; the answer lets the
        // changes go.
        w->PDFqmb()->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Erika"));
        prompt.answer(platform::vbNo);
    }
    const qsizetype boxesBefore = prompt.shown().size();
    const int rowBefore = w->lstForms()->currentRow();
    InputCounter counter(w);
    int closedTooEarly = 0;
    struct CloseWatch : QObject {
        const bool* returned;
        int* tooEarly;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Close && (!*returned || platform::RunGuard::active()))
                ++*tooEarly;
            return false;
        }
    } closeWatch;
    closeWatch.returned = &commandReturned;
    closeWatch.tooEarly = &closedTooEarly;
    w->installEventFilter(&closeWatch);
    LoginState::SetLoginUserName(QStringLiteral("demo"));
    qint32 movedToPc = 1;
    qint32 quotaShown = 0;

    switch (c.run) {
    case RunCase::Print:
        modal.then([](QDialog& d) {
            d.findChild<QComboBox*>(QStringLiteral("cmbPrints"))->setCurrentIndex(2);
            d.findChild<QComboBox*>(QStringLiteral("cmbCopies"))->setCurrentIndex(0);
            d.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
            return int(QDialog::Accepted);
        });
        if (c.input == RunCase::CloseBox) {
            QObject::connect(w->PDFqmb(), &QMBPdf::AcroPrintingCopy, w, [w, queued = false]() mutable {
                if (!std::exchange(queued, true))
                    WindowSystemInput::closeBox(w);
            });
        }
        runInLoop(*w, c, [w] { w->mDrucken_Click(); });
        EXPECT_EQ(printouts, 3);
        EXPECT_EQ(SelectedPrinter, QStringLiteral("Drucker B")) << "the printer the user chose";
        break;
    case RunCase::PdfOutput:
        picker.choose(path(QStringLiteral("ausgabe.pdf")));
        modal.then([w](QDialog& d) {
            // The PDF window up as the user sees it; Escape on it and a click
            // on another form are what the export's first pump meets.
            d.show();
            WindowSystemInput::key(&d, Qt::Key_Escape);
            clickOtherForm(*w);
            d.findChild<QPushButton*>(QStringLiteral("cmdSavePDF"))->click();
            return int(QDialog::Accepted);
        });
        runInLoop(*w, c, [w] { w->msSavePDFAs_Click(); });
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("ausgabe.pdf"))));
        break;
    case RunCase::Save:
        runInLoop(*w, c, [w] { w->msSaveDoc_Click(); });
        EXPECT_EQ(modFileOperations::ReadFormHeader(ownFile, false).FormId, 101) << "the saved file is the user's form";
        if (c.input != RunCase::CloseBox) {
            EXPECT_EQ(w->PDFqmb()->docGetFieldValueStr(QStringLiteral("Vorname")), QStringLiteral("Erika"));
            EXPECT_EQ(w->CurrentDocFile(), ownFile);
        }
        break;
    case RunCase::MoveToQuota: {
        const ScriptedQuotaMove quotaMove([](qint32, qint32, bool) { serverDelay(); });
        runInLoop(*w, c, [w] { Q_EMIT w->QMB_FormsCounter1()->MoveToKontingent(101, 1); });
        break;
    }
    case RunCase::MoveToPc:
    case RunCase::QuotaCheck: {
        const ScriptedOrderDialog orderDialog([](bool, qint32) {
            serverDelay();
            return 3;
        });
        if (c.run == RunCase::MoveToPc)
            runInLoop(*w, c, [&] { Q_EMIT w->QMB_FormsCounter1()->MoveToPC(101, movedToPc); });
        else
            runInLoop(*w, c, [&] { Q_EMIT w->QMB_FormsCounter1()->RefreshKontingentInfo(quotaShown); });
        break;
    }
    }
    w->removeEventFilter(&closeWatch);

    EXPECT_EQ(counter.reached, 0) << "the user's input reached the main window";
    if (c.input == RunCase::CloseBox) {
        // A close never cuts a run, nor is it lost under the print's modal
        // progress window: the program ends once the run has returned, from
        // the event loop, its lines before the last, after its usual question.
        EXPECT_EQ(closedTooEarly, 0) << "the window was closed before the run had returned";
        const QStringList asked = prompt.texts().mid(boxesBefore);
        if (c.run == RunCase::Save)
            EXPECT_EQ(asked, QStringList {});
        else
            EXPECT_TRUE(asked.size() == 1 && asked.at(0).startsWith(QStringLiteral("Diese Formular wurde geändert.")))
                << asked.join(QLatin1Char('\n')).toStdString();
        const QStringList codes = logLines();
        ASSERT_FALSE(codes.isEmpty());
        EXPECT_EQ(codes.last(), QStringLiteral("0002")) << codes.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(codes.count(QStringLiteral("0002")), 1);
        EXPECT_FALSE(w->isVisible());
    } else {
        EXPECT_EQ(prompt.texts().mid(boxesBefore), QStringList {});
        EXPECT_EQ(w->CurrentFormHeader().FormId, 101) << "the form of the run is still shown";
        EXPECT_EQ(w->lstForms()->currentRow(), rowBefore);
    }
    if (c.copiesLeft >= 0) {
        EXPECT_EQ(copiesOnDisk(101), c.copiesLeft);
        EXPECT_EQ(copiesOnDisk(103), 5) << "nothing booked on the form the user clicked";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunHoldsWindow,
    ::testing::Values(RunCase {"PrintWhileAnotherFormIsClicked", RunCase::Print, RunCase::ClickOtherForm, 2},
                      RunCase {"PrintWhileOpenIsPressed", RunCase::Print, RunCase::OpenKey, 2},
                      RunCase {"PdfWhileEscapeAndAnotherFormAreClicked", RunCase::PdfOutput,
                               RunCase::EscapeThenClickOtherForm, 4},
                      RunCase {"SaveWhileAnotherFormIsClicked", RunCase::Save, RunCase::ClickOtherForm, 5},
                      RunCase {"PrintWhileThePrinterChoiceIsPressed", RunCase::Print, RunCase::ChoosePrinterKey, 2},
                      RunCase {"PrintWhileCloseDocumentIsChosen", RunCase::Print, RunCase::CloseDocumentKeys, 2},
                      RunCase {"PrintWhileTheWindowIsClosed", RunCase::Print, RunCase::CloseBox, 2},
                      RunCase {"SaveWhileTheWindowIsClosed", RunCase::Save, RunCase::CloseBox, 5},
                      RunCase {"MoveToQuotaWhileAnotherFormIsClicked", RunCase::MoveToQuota, RunCase::ClickOtherForm, -1},
                      RunCase {"MoveToPcWhileAnotherFormIsClicked", RunCase::MoveToPc, RunCase::ClickOtherForm, -1},
                      RunCase {"QuotaCheckWhileOpenIsPressed", RunCase::QuotaCheck, RunCase::OpenKey, -1},
                      RunCase {"QuotaCheckWhileAnotherFormIsClicked", RunCase::QuotaCheck, RunCase::ClickOtherForm, -1},
                      RunCase {"MoveToQuotaWhileTheWindowIsClosed", RunCase::MoveToQuota, RunCase::CloseBox, -1}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// A dialog of a run that waits for the user (the print dialog, the picker of
// "Speichern unter"), under its real loop: the main window's close box
// meanwhile is ignored, as the dialog blocks the window, and neither the
// dialog's "Abbrechen" nor a print after "Drucken" ends the program.
struct WaitCase {
    const char* name;
    enum Dialog { PrintDialog,
                  SaveAsPicker,
                  LoginAtALoad } dialog;
    /// The dialog's button the user answers with.
    const char* answer;
    int printouts;
    /// How the one box the answer itself brings begins; empty: none.
    const char* answersBox = "";
};

class DialogWaitsForTheUser : public RunsOn101, public ::testing::WithParamInterface<WaitCase> {};

namespace {

// Clicks `button` as the user does once the window system has handed over
// what it queued before (the close box), or a second has passed.
void clickOnceHandedOver(QPushButton* button, int triesLeft = 100)
{
    QTimer::singleShot(10, button, [button, triesLeft] {
        if (WindowSystemInput::queued() && triesLeft > 0)
            clickOnceHandedOver(button, triesLeft - 1);
        else
            WindowSystemInput::click(button, button->rect().center());
    });
}

// A picker that stands for the desktop's: a dialog under its real loop, with
// the picker's "Abbrechen".
class PickerUnderItsLoop final : public platform::FilePicker {
public:
    platform::FilePickResult pick(const platform::FilePickRequest&) override
    {
        QDialog dialog;
        dialog.setObjectName(QStringLiteral("picker"));
        auto* abort = new QPushButton(QStringLiteral("Abbrechen"), &dialog);
        abort->setObjectName(QStringLiteral("cmdAbort"));
        QObject::connect(abort, &QPushButton::clicked, &dialog, &QDialog::reject);
        platform::FilePickResult result;
        result.accepted = platform::execModal(dialog) == QDialog::Accepted;
        return result;
    }
};

} // namespace

TEST_P(DialogWaitsForTheUser, TheCloseBoxIsIgnoredAndTheAnswerLeavesTheProgramRunning)
{
    const WaitCase& c = GetParam();
    mdfMain* w = startOn101();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->CurrentFormHeader().FormId, 101);
    PickerUnderItsLoop realPicker;
    const qsizetype boxesBefore = prompt.shown().size();
    bool answered = false;
    modal.then([&](QDialog& d) {
        QTimer::singleShot(0, &d, [&] {
            if (c.dialog == WaitCase::PrintDialog) {
                d.findChild<QComboBox*>(QStringLiteral("cmbPrints"))->setCurrentIndex(2);
                d.findChild<QComboBox*>(QStringLiteral("cmbCopies"))->setCurrentIndex(0);
            }
            WindowSystemInput::closeBox(w);
            answered = true;
            clickOnceHandedOver(d.findChild<QPushButton*>(QString::fromLatin1(c.answer)));
        });
        QTimer::singleShot(15000, &d, &QDialog::reject);
        return d.exec();
    });
    if (c.dialog == WaitCase::SaveAsPicker)
        platform::setFilePicker(&realPicker);
    if (c.dialog == WaitCase::LoginAtALoad) {
        // Nobody logged in: the form the user clicks asks for a login first.
        StoreTables::SetCurrentUserID(0);
        LoginState::SetLoginUserName(QString());
        runInLoop(*w, RunCase {c.name, RunCase::Print, RunCase::CloseBox, -1}, [w] { click(*w, rowOf(*w, 103)); });
        EXPECT_TRUE(modal.shown().contains(QStringLiteral("frmLogin")));
        EXPECT_EQ(w->CurrentFormHeader().FormId, 101) << "the load went on without a login";
    } else {
        runInLoop(*w, RunCase {c.name, RunCase::Print, RunCase::EscapeThenClickOtherForm, -1},
                  [w, &c] { c.dialog == WaitCase::PrintDialog ? w->mDrucken_Click() : w->msSaveDocAs_Click(); });
    }
    platform::setFilePicker(&picker);
    settle(100);

    EXPECT_TRUE(answered);
    EXPECT_EQ(printouts, c.printouts);
    EXPECT_TRUE(w->isVisible()) << "the answer to a dialog ended the program";
    EXPECT_EQ(logLines().count(QStringLiteral("0002")), 0);
    const QStringList boxes = prompt.texts().mid(boxesBefore);
    if (*c.answersBox == '\0') {
        EXPECT_EQ(boxes, QStringList {}) << "the close asked its question";
    } else {
        ASSERT_EQ(boxes.size(), 1) << "the close asked its question: " << boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(boxes.first().startsWith(QString::fromUtf8(c.answersBox))) << boxes.first().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogWaitsForTheUser,
    ::testing::Values(WaitCase {"PrintDialogAbbrechen", WaitCase::PrintDialog, "cmdAbort", 0},
                      WaitCase {"PrintDialogDrucken", WaitCase::PrintDialog, "cmdPrint", 3},
                      WaitCase {"SaveAsPickerAbbrechen", WaitCase::SaveAsPicker, "cmdAbort", 0},
                      WaitCase {"LoginAtAFormsLoadAbbrechen", WaitCase::LoginAtALoad, "cmdAbort", 0,
                                "Da mehr als ein Benutzer auf diesem Computer angemeldet ist"}),
    fvtest::CaseName {});

} // namespace fvtest::run_holds_window_test
