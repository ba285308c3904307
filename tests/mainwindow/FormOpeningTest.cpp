// Opening a form that takes long: past a moment a progress window offers
// "Abbrechen", and giving the open up leaves the form shown before as it was.
// The slowness comes from the preparation's step delay, not from a huge form;
// the user's answer is queued as the window system delivers it, while the
// open runs in its own pump.
#include "MainWindowFixture.h"
#include "formscounter/FormsCounterControl.h"
#include "pdfengine/frmTemplateRunning.h"
#include "support/CasePrinter.h"
#include "support/PreparationPace.h"
#include "support/WindowSystemInput.h"
#include "viewer/QpdfForms.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace fvtest::form_opening_test {

namespace {

// Ends only by the stop flag within any test's time.
constexpr int kEndlessStepMs = 600000;

frmTemplateRunning* shownProgressWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<frmTemplateRunning*>(w); p && p->isVisible())
            return p;
    return nullptr;
}

} // namespace

struct OpeningCase {
    const char* name;
    /// Added to each step of the form's preparation (0: none).
    int stepDelayMs;
    enum Answer {
        None,
        Abbrechen,
        CloseBox,
        Escape,
    } answer;
    bool windowShown;
    /// The form opened; else the one shown before stays.
    bool opened;
};

class FormOpening : public MainWindowTest, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(FormOpening, ProgressWindowPastAMomentAndGivingUpKeepsTheShownForm)
{
    const OpeningCase& c = GetParam();
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    click(*w, rowOf(*w, 101));
    QMBPdf& pdf = *w->PDFqmb();
    ASSERT_TRUE(pdf.DocIsLoaded());
    ASSERT_EQ(pdf.CurrentFormHeader.FormId, 101);
    const qint32 pages = pdf.docGetNumPages();
    const QString caption = w->Caption();
    const QString price = w->label(QStringLiteral("lblEP"))->text();

    // What the progress window showed, and the user's answer once it is up.
    bool windowShown = false;
    QString windowText;
    bool cancelOffered = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        frmTemplateRunning* p = shownProgressWindow();
        if (!p || windowShown)
            return;
        windowShown = true;
        windowText = p->lblInfo->text();
        cancelOffered = p->cmdCancel->isVisible() && p->cmdCancel->isEnabled()
            && p->cmdCancel->text() == QStringLiteral("Abbrechen");
        switch (c.answer) {
        case OpeningCase::None: break;
        case OpeningCase::Abbrechen: WindowSystemInput::click(p->cmdCancel, p->cmdCancel->rect().center()); break;
        case OpeningCase::CloseBox: WindowSystemInput::closeBox(p); break;
        case OpeningCase::Escape: WindowSystemInput::key(p, Qt::Key_Escape); break;
        }
    });
    watch.start();
    {
        const viewer::QpdfForms::ScopedPreparationStepDelay slow(c.stepDelayMs);
        click(*w, rowOf(*w, 103));
    }
    watch.stop();

    EXPECT_EQ(windowShown, c.windowShown);
    if (c.windowShown) {
        EXPECT_EQ(windowText, QStringLiteral("Formular wird geöffnet …"));
        EXPECT_TRUE(cancelOffered);
    }
    EXPECT_EQ(shownProgressWindow(), nullptr);
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(pdf.docOpenCancelled(), !c.opened);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->lstForms()->isEnabled());
    ASSERT_TRUE(pdf.DocIsLoaded());
    const qint32 shown = c.opened ? 103 : 101;
    EXPECT_EQ(pdf.CurrentFormHeader.FormId, shown);
    EXPECT_EQ(w->FormsListIndex(), rowOf(*w, shown));
    if (!c.opened) {
        // The form shown before is whole, named as before, and takes input.
        EXPECT_EQ(w->Caption(), caption);
        EXPECT_EQ(w->label(QStringLiteral("lblEP"))->text(), price);
        EXPECT_EQ(w->QMB_FormsCounter1()->FormID(), 101);
        EXPECT_EQ(pdf.docGetNumPages(), pages);
        pdf.docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Erika"));
        EXPECT_EQ(pdf.docGetFieldValueStr(QStringLiteral("Vorname")), QStringLiteral("Erika"));
        pdf.docClearFlagsAll();
        // The next open, not slowed, goes through.
        click(*w, rowOf(*w, 104));
        EXPECT_FALSE(pdf.docOpenCancelled());
        EXPECT_EQ(pdf.CurrentFormHeader.FormId, 104);
    }
}

INSTANTIATE_TEST_SUITE_P(Opens, FormOpening,
                         ::testing::ValuesIn(std::vector<OpeningCase> {
                             {"FastShowsNoWindow", 0, OpeningCase::None, false, true},
                             {"SlowLetRunOpens", 450, OpeningCase::None, true, true},
                             {"SlowAbbrechen", kEndlessStepMs, OpeningCase::Abbrechen, true, false},
                             {"SlowWindowClosed", kEndlessStepMs, OpeningCase::CloseBox, true, false},
                             {"SlowEscape", kEndlessStepMs, OpeningCase::Escape, true, false},
                         }),
                         fvtest::CaseName {});

} // namespace fvtest::form_opening_test
