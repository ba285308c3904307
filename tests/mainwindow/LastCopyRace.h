#pragma once

// Two programs of one data folder print or save as PDF its last paid copy at
// the same moment, each output taking a second (a slow printer, a slow disk).
// Both sides live here: the child, a whole program started on the shared data
// folder, and the round that sets the stock to one copy, starts two children,
// lets them go together and reads back what came out and what was booked.
// The kill tests of the output (tests/mainwindow/OutputKillTest.cpp) and the
// soak program bench_lastcopy both run it.

#include "MainWindowFixture.h"

#include "datastore/CopyBooking.h"
#include "datastore/OutputRecords.h"
#include "datastore/StoreTables.h"
#include "platform/ProgramSettings.h"
#include "startup/ProgramPrinter.h"
#include "support/InstalledPrinters.h"
#include "viewer/ViewerPrinting.h"

#include <QComboBox>
#include <QDialog>
#include <QProcess>
#include <QPushButton>
#include <QThread>

#include <cstdio>
#include <optional>

namespace fvtest {

/// The child programs' mode: which output, and the kill points of the kill tests.
inline const char* const kOutputChildVariable = "FV_OUTPUT_KILL_CHILD";
inline constexpr qint32 kOutputForm = 101;

// How long the last copy's output takes.
inline constexpr unsigned long kSlowOutputMs = 1000;

enum class LastCopyOutput {
    Print,
    Pdf,
};

inline const char* lastCopyMode(LastCopyOutput o)
{
    return o == LastCopyOutput::Pdf ? "last-copy-pdf" : "last-copy-print";
}

/// The demo's forms and user, printouts in PDF files of their own ("print
/// system"); the children and the checking side share it.
class OutputFixture : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        installedPrinters.emplace(QStringList {QStringLiteral("Drucker A")}, QStringLiteral("Drucker A"));
        viewer::ViewerPrinting::setMaxResolution(40);
    }

    void TearDown() override
    {
        MainWindowTest::TearDown();
        CopyBooking::Reset();
        viewer::ViewerPrinting::setOutputFile(QString());
        viewer::ViewerPrinting::setMaxResolution(300);
        installedPrinters.reset();
        DefaultPrinterAtStart.clear();
        ProgramPrinter::SelectPrinter(QString());
    }

    /// Shows form 101 of the running window, as a click in the list does.
    void showTheForm(mdfMain& w)
    {
        const QList<FormsListRow> rows = w.FormsListRows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).path.endsWith(QStringLiteral("/%1.fvf").arg(kOutputForm)))
                click(w, i);
    }

    // Answers the output window as a user does: the PDF window saves to
    // |target|; the print window prints the entry |printsIndex| of its paid
    // prints, one printout each.
    void answerTheOutputWindow(bool pdf, const QString& target, int printsIndex)
    {
        if (pdf) {
            picker.choose(target);
            modal.then([](QDialog& d) {
                d.findChild<QPushButton*>(QStringLiteral("cmdSavePDF"))->click();
                return int(QDialog::Accepted);
            });
            return;
        }
        modal.then([printsIndex](QDialog& d) {
            d.findChild<QComboBox*>(QStringLiteral("cmbPrints"))->setCurrentIndex(printsIndex);
            d.findChild<QComboBox*>(QStringLiteral("cmbCopies"))->setCurrentIndex(0);
            d.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
            return int(QDialog::Accepted);
        });
    }

    ScriptedFilePicker picker;
    std::optional<fvtest::InstalledPrinters> installedPrinters;
};

/// The child: another program of the shared data folder (FV_SHARED_DATA)
/// outputs its last copy slowly once a file (FV_GO_FILE) is there; it reports
/// the complete outputs it made and the boxes it showed ("fertig N M").
class LastCopyChild final : public OutputFixture {
public:
    explicit LastCopyChild(bool pdf)
        : m_pdf(pdf)
    {
    }

    void TestBody() override
    {
        Registry::SetValue(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey, ProgramSettings::Path,
                           qEnvironmentVariable("FV_SHARED_DATA"));
        const QString printouts = path(QStringLiteral("ausdrucke"));
        QDir().mkpath(printouts);
        viewer::ViewerPrinting::setOutputFile(path(QStringLiteral("vorab.pdf")));
        mdfMain* w = start({QStringLiteral("/IDH~1~")});
        ASSERT_NE(w, nullptr);
        int started = 0;
        QObject::connect(w->PDFqmb(), &QMBPdf::AcroPrintingCopy, w, [&started, printouts] {
            ++started;
            viewer::ViewerPrinting::setOutputFile(printouts + QStringLiteral("/%1.pdf").arg(started, 3, 10, QLatin1Char('0')));
            QThread::msleep(kSlowOutputMs);
        });
        const QString pdf = path(QStringLiteral("ausgabe.pdf"));
        QObject::connect(w->PDFqmb(), &QMBPdf::AcroSavingStart, w, [pdf](const QString& file) {
            if (file == pdf)
                QThread::msleep(kSlowOutputMs);
        });
        w->PrivatePublic(false);
        showTheForm(*w);
        answerTheOutputWindow(m_pdf, pdf, 0);
        std::printf("bereit %s\n%s\n", qPrintable(root()), qPrintable(DataPath));
        std::fflush(stdout);
        const QString go = qEnvironmentVariable("FV_GO_FILE");
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(go) && waited.elapsed() < 60000)
            QThread::msleep(2);
        m_pdf ? w->msSavePDFAs_Click() : w->mDrucken_Click();
        // What came out: the complete files, not what was begun.
        int made = mdfMain::IsCompleteFlatPdf(pdf) ? 1 : 0;
        const QDir folder(printouts);
        for (const QString& name : folder.entryList({QStringLiteral("0*.pdf")}, QDir::Files))
            if (mdfMain::IsCompleteFlatPdf(folder.filePath(name)))
                ++made;
        std::printf("fertig %d %d\n", made, int(prompt.texts().size()));
        std::fflush(stdout);
    }

    /// The child for a mode of FV_OUTPUT_KILL_CHILD; none for another mode.
    static OutputFixture* forMode(const QByteArray& mode)
    {
        if (mode == lastCopyMode(LastCopyOutput::Print))
            return new LastCopyChild(false);
        if (mode == lastCopyMode(LastCopyOutput::Pdf))
            return new LastCopyChild(true);
        return nullptr;
    }

private:
    bool m_pdf = false;
};

/// One round of the race, as read back once both children ended.
struct LastCopyRound {
    QString fault;       ///< a child that did not start, report or end; empty when the round ran
    int made = 0;        ///< complete outputs of both children
    int boxes = 0;       ///< boxes both children showed
    qint32 left = -1;    ///< copies on file afterwards
    qint32 records = -1; ///< output records left afterwards

    /// Outputs that came out without their copy booked, and copies booked without an output.
    int unbooked() const { return std::max(0, made - (1 - left)); }
    int lost() const { return std::max(0, (1 - left) - made); }
};

/// The checking side: the demo on a data folder the children share.
class LastCopyRaceTest : public OutputFixture {
protected:
    /// Leaves one copy of form 101 in the stock, starts a child of each kind
    /// on the data folder and lets both output at once; `program` runs the
    /// child with FV_OUTPUT_KILL_CHILD set (this program unless named).
    LastCopyRound raceRound(int round, LastCopyOutput first, LastCopyOutput second,
                            const QString& program = QCoreApplication::applicationFilePath())
    {
        LastCopyRound r;
        FormCounterRecord last;
        last.FormID = kOutputForm;
        last.FormName = QStringLiteral("Nr 101");
        last.TotalBought = 5;
        last.PCCount = 1;
        StoreTables::SetFormsStockForTest({FormCounterList::CurrentVersion, {last}});
        if (!modFileOperations::SaveFormsData()) {
            r.fault = QStringLiteral("the stock was not saved");
            return r;
        }
        const QString go = path(QStringLiteral("los-%1").arg(round));
        QProcess children[2];
        QByteArray seen[2];
        for (int i = 0; i < 2; ++i) {
            const QString tmp = path(QStringLiteral("kind-%1-%2").arg(round).arg(i));
            QDir().mkpath(tmp);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TMPDIR"), tmp);
            env.insert(QString::fromLatin1(kOutputChildVariable), QString::fromLatin1(lastCopyMode(i == 0 ? first : second)));
            env.insert(QStringLiteral("FV_SHARED_DATA"), DataPath);
            env.insert(QStringLiteral("FV_GO_FILE"), go);
            children[i].setProcessEnvironment(env);
            children[i].setStandardErrorFile(QProcess::nullDevice());
            children[i].start(program, {QStringLiteral("--gtest_filter=OutputKillChild.*")});
        }
        const auto waitFor = [&](int i, const QByteArray& word) {
            QElapsedTimer t;
            t.start();
            while (!seen[i].contains(word) && t.elapsed() < 60000 && children[i].state() != QProcess::NotRunning) {
                children[i].waitForReadyRead(20);
                seen[i] += children[i].readAllStandardOutput();
            }
            seen[i] += children[i].readAllStandardOutput();
            return seen[i].contains(word);
        };
        if (!waitFor(0, "bereit ") || !waitFor(1, "bereit ")) {
            r.fault = QStringLiteral("a child never got ready: ") + QString::fromLocal8Bit(seen[0] + seen[1]);
            return r;
        }
        writeBytes(go, "los");
        for (int i = 0; i < 2; ++i) {
            if (!waitFor(i, "fertig ") || !waitFor(i, "\n")) {
                r.fault = QStringLiteral("a child never ended its output: ") + QString::fromLocal8Bit(seen[i]);
                return r;
            }
            const QList<QByteArray> words = seen[i].mid(seen[i].indexOf("fertig ")).split('\n').first().split(' ');
            if (words.size() != 3) {
                r.fault = QStringLiteral("a child's report: ") + QString::fromLocal8Bit(seen[i]);
                return r;
            }
            r.made += words.at(1).toInt();
            r.boxes += words.at(2).toInt();
            children[i].waitForFinished(30000);
        }
        modFileOperations::LoadFormsData();
        r.left = FormsStock().Items.size() == 1 ? FormsStock().Items.at(0).PCCount : -1;
        r.records = qint32(OutputRecords::Load().size());
        return r;
    }
};

} // namespace fvtest
