// What the start finds of the stores of work in flight, left as another
// program of the data folder left them (a child process, killed or stopped
// and continued) and as a backup, a sync tool or another user left their
// files: an older copy put back, a store deleted, something else at its name.
// The start books and gives back only what the evidence proves, and tells
// the user what it settled and what it found.

#include "MainWindowFixture.h"

#include "datastore/ComputerMemory.h"
#include "datastore/CopyBooking.h"
#include "datastore/OutputRecords.h"
#include "datastore/TransferRecords.h"
#include "platform/AtomicFile.h"
#include "support/CasePrinter.h"

#include <QProcess>
#include <QThread>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace fvtest::stores_at_start_test {
namespace {

using fvtest::PrintTo;

constexpr qint32 kUser = 1001;
constexpr qint32 kForm = 101;
constexpr qint32 kCopiesBefore = 8;

class StoresAtStartTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        writeDemo();
        FormCounterRecord r;
        r.FormID = kForm;
        r.FormName = QStringLiteral("Nr 101");
        r.PCCount = kCopiesBefore;
        r.TotalBought = kCopiesBefore;
        StoreTables::SetFormsStockForTest({FormCounterList::CurrentVersion, {r}});
        ASSERT_TRUE(modFileOperations::SaveFormsData());
    }

    /// Another program of this data folder, as the store child plays it.
    void startChild(QProcess& child, const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FV_STORE_FILE_KEY"), CipherKeys::FileKey());
        env.insert(QStringLiteral("FV_STORE_PASSWORD_KEY"), CipherKeys::PasswordKey());
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(FV_STORE_CHILD), args);
        ASSERT_TRUE(child.waitForStarted(10000));
    }
    /// The child's first line once it is ready ("bereit <id>"), and, when it
    /// stops itself there, once it stands stopped.
    static QByteArray readyLine(QProcess& child, bool stops)
    {
        if (!child.waitForReadyRead(30000))
            return {};
        const QByteArray line = child.readLine().trimmed();
        while (stops && !stopped(child.processId()))
            QThread::msleep(10);
        return line;
    }
    static bool stopped(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        return close > 0 && text.size() > close + 2 && text.at(close + 2) == 'T';
    }
    static void goOn(QProcess& child, const char* expected)
    {
        ::kill(pid_t(child.processId()), SIGCONT);
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        EXPECT_TRUE(child.readAllStandardOutput().contains(expected));
    }
    static void killNow(QProcess& child)
    {
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(30000));
    }

    /// The stock's paid copies of the form as the file holds them.
    static qint32 copiesOnDisk()
    {
        const FormCounterList before = FormsStock();
        modFileOperations::LoadFormsData();
        qint32 pc = -1;
        for (const FormCounterRecord& r : FormsStock().Items) {
            if (r.FormID == kForm)
                pc = r.PCCount;
        }
        StoreTables::SetFormsStockForTest(before);
        return pc;
    }
    QString boxesShown() const { return prompt.texts().join(QStringLiteral("\n---\n")); }
};

// A paid PDF output of another program stood booked ahead when a copy of the
// outputs' list was taken (a backup); it finished, a later print of the form
// finished, and the copy was put back. Its resurrected record finds its PDF
// whole: judged by that evidence it would be booked a second time.
TEST_F(StoresAtStartTest, AnOlderCopyOfTheOutputsListBooksAndGivesBackNothingAndIsTold)
{
    const QString target = path(QStringLiteral("ausgabe.pdf"));
    // The list has been in use before: a print of two went out.
    QProcess earlier;
    ASSERT_NO_FATAL_FAILURE(startChild(earlier, {QStringLiteral("resume"), DataPath, QString::number(kUser), QString::number(kForm), QStringLiteral("print")}));
    ASSERT_TRUE(readyLine(earlier, true).startsWith("bereit"));
    ASSERT_NO_FATAL_FAILURE(goOn(earlier, "gedruckt 2"));
    QProcess pdf;
    ASSERT_NO_FATAL_FAILURE(startChild(
        pdf, {QStringLiteral("resume"), DataPath, QString::number(kUser), QString::number(kForm), QStringLiteral("pdf"), target}));
    ASSERT_TRUE(readyLine(pdf, true).startsWith("bereit"));
    const QByteArray olderCopy = fvtest::readBytes(OutputRecords::File());
    ASSERT_FALSE(olderCopy.isEmpty());
    ASSERT_NO_FATAL_FAILURE(goOn(pdf, "ausgegeben"));
    QProcess print;
    ASSERT_NO_FATAL_FAILURE(startChild(print, {QStringLiteral("resume"), DataPath, QString::number(kUser), QString::number(kForm), QStringLiteral("print")}));
    ASSERT_TRUE(readyLine(print, true).startsWith("bereit"));
    ASSERT_NO_FATAL_FAILURE(goOn(print, "gedruckt 2"));
    ASSERT_EQ(copiesOnDisk(), kCopiesBefore - 5);

    ASSERT_TRUE(platform::AtomicFile::writeAll(OutputRecords::File(), olderCopy));
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);

    EXPECT_EQ(copiesOnDisk(), kCopiesBefore - 5) << "one PDF output and four prints came out";
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
    EXPECT_TRUE(boxesShown().contains(QStringLiteral("ist eine ältere Fassung"))) << boxesShown().toStdString();
    EXPECT_TRUE(boxesShown().contains(OutputRecords::File())) << boxesShown().toStdString();
}

// A copy of the outputs' list taken while another program's output stood in
// it is put back after that output ended as it ended, and after a later print:
// an output the form's list shows settled is done; one whose copy the list
// shows booked ahead and no settlement of it, nobody settled. Such a PDF
// output is judged by its file as any left over (not written: the copy comes
// back); a print, whose record in the copy may be older than what it printed,
// cannot be judged: nothing is booked or given back and the user is told
// which output it is. Never is an output closed without a word.
struct OlderOutputsCase {
    const char* name;
    /// The other program's output while the copy is taken.
    enum class Output { PdfOutput,
                        PrintOfOne,
                        PrintOfTwo } output;
    /// How it ended after the copy: killed, or its own way ("gedruckt 2",
    /// "zurueck 0": given back). (A PDF output that finished is
    /// AnOlderCopyOfTheOutputsListBooksAndGivesBackNothingAndIsTold.)
    const char* ended;
    qint32 copiesBeforeTheStart;
    qint32 copiesAfterTheStart;
    /// Boxes of the start: parts each must hold, in order.
    QStringList boxes;
};

class OlderOutputsCopy : public StoresAtStartTest, public ::testing::WithParamInterface<OlderOutputsCase> {};

TEST_P(OlderOutputsCopy, SettlesWhatTheListsShowAndTellsWhatTheyCannot)
{
    const OlderOutputsCase& c = GetParam();
    const QString target = path(QStringLiteral("ausgabe.pdf"));
    // The list has been in use before: a print of two went out.
    QProcess earlier;
    ASSERT_NO_FATAL_FAILURE(startChild(earlier, {QStringLiteral("resume"), DataPath, QString::number(kUser), QString::number(kForm), QStringLiteral("print")}));
    ASSERT_TRUE(readyLine(earlier, true).startsWith("bereit"));
    ASSERT_NO_FATAL_FAILURE(goOn(earlier, "gedruckt 2"));

    QProcess other;
    switch (c.output) {
    case OlderOutputsCase::Output::PdfOutput:
        ASSERT_NO_FATAL_FAILURE(startChild(other, {QStringLiteral("resume"), DataPath, QString::number(kUser), QString::number(kForm), QStringLiteral("pdf"), target}));
        break;
    case OlderOutputsCase::Output::PrintOfOne:
        ASSERT_NO_FATAL_FAILURE(startChild(other, {QStringLiteral("output"), DataPath, QString::number(kForm)}));
        break;
    case OlderOutputsCase::Output::PrintOfTwo:
        ASSERT_NO_FATAL_FAILURE(startChild(other, {QStringLiteral("resume"), DataPath, QString::number(kUser), QString::number(kForm), QString::fromLatin1(c.ended == QByteArray("zurueck 0") ? "giveback" : "print")}));
        break;
    }
    ASSERT_TRUE(readyLine(other, c.output != OlderOutputsCase::Output::PrintOfOne).startsWith("bereit"));
    const QByteArray olderCopy = fvtest::readBytes(OutputRecords::File());
    ASSERT_FALSE(olderCopy.isEmpty());
    if (QByteArray(c.ended) == "killed") {
        ASSERT_NO_FATAL_FAILURE(killNow(other));
    } else {
        ASSERT_NO_FATAL_FAILURE(goOn(other, c.ended));
    }
    QProcess later;
    ASSERT_NO_FATAL_FAILURE(startChild(later, {QStringLiteral("resume"), DataPath, QString::number(kUser), QString::number(kForm), QStringLiteral("print")}));
    ASSERT_TRUE(readyLine(later, true).startsWith("bereit"));
    ASSERT_NO_FATAL_FAILURE(goOn(later, "gedruckt 2"));
    ASSERT_EQ(copiesOnDisk(), c.copiesBeforeTheStart);

    ASSERT_TRUE(platform::AtomicFile::writeAll(OutputRecords::File(), olderCopy));
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);

    EXPECT_EQ(copiesOnDisk(), c.copiesAfterTheStart);
    EXPECT_TRUE(OutputRecords::Load().isEmpty());
    ASSERT_EQ(prompt.shown().size(), c.boxes.size()) << boxesShown().toStdString();
    for (qsizetype i = 0; i < c.boxes.size(); ++i) {
        for (const QString& part : c.boxes.at(i).split(QLatin1Char('|')))
            EXPECT_TRUE(prompt.shown().at(i).text.contains(part)) << part.toStdString() << "\n"
                                                                  << boxesShown().toStdString();
    }
}

const QString kOlderCopy = QStringLiteral("ist eine ältere Fassung");
INSTANTIATE_TEST_SUITE_P(
    Outputs, OlderOutputsCopy,
    ::testing::Values(
        OlderOutputsCase {"PrintThatFinished", OlderOutputsCase::Output::PrintOfTwo, "gedruckt 2", 2, 2, {kOlderCopy + QStringLiteral("|Ausdruck des Formulars Nr 101|2 Exemplare vorab gebucht")}},
        OlderOutputsCase {"PrintGivenBack", OlderOutputsCase::Output::PrintOfTwo, "zurueck 0", 4, 4, {kOlderCopy}},
        OlderOutputsCase {"PdfOutputKilledBeforeItsFile", OlderOutputsCase::Output::PdfOutput, "killed", 3, 4, {kOlderCopy, QStringLiteral("PDF-Ausgabe des Formulars Nr 101|1 Exemplar|ist zurückgebucht")}},
        OlderOutputsCase {"PrintKilled", OlderOutputsCase::Output::PrintOfOne, "killed", 3, 3, {kOlderCopy + QStringLiteral("|Ausdruck des Formulars Nr 101|1 Exemplar vorab gebucht")}}),
    fvtest::CaseName {});

struct LeftOverCase {
    const char* name;
    /// The child's output: a print booked ahead (killed while it prints) or
    /// a PDF output (killed before it wrote its file).
    bool pdf;
};

class LeftOverOutput : public StoresAtStartTest, public ::testing::WithParamInterface<LeftOverCase> {};

// A killed output's copy booked ahead comes back at the next start, once, and
// the user, who did not see it happen, is told what and why.
TEST_P(LeftOverOutput, GivenBackAtTheStartIsTold)
{
    const LeftOverCase& c = GetParam();
    QProcess child;
    if (c.pdf) {
        ASSERT_NO_FATAL_FAILURE(startChild(child, {QStringLiteral("resume"), DataPath, QString::number(kUser), QString::number(kForm), QStringLiteral("pdf"), path(QStringLiteral("nie.pdf"))}));
    } else {
        ASSERT_NO_FATAL_FAILURE(startChild(child, {QStringLiteral("output"), DataPath, QString::number(kForm)}));
    }
    ASSERT_TRUE(readyLine(child, c.pdf).startsWith("bereit"));
    ASSERT_NO_FATAL_FAILURE(killNow(child));
    ASSERT_EQ(copiesOnDisk(), kCopiesBefore - 1);

    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);

    EXPECT_EQ(copiesOnDisk(), kCopiesBefore);
    ASSERT_EQ(prompt.shown().size(), 1) << boxesShown().toStdString();
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Ausgabe abgeschlossen"));
    const QString box = prompt.shown().first().text;
    EXPECT_TRUE(box.contains(QStringLiteral("Nr 101"))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("1 Exemplar"))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("ist zurückgebucht"))) << box.toStdString();
    EXPECT_TRUE(box.contains(c.pdf ? QStringLiteral("PDF-Ausgabe") : QStringLiteral("Ausdruck"))) << box.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Outputs, LeftOverOutput,
                         ::testing::Values(LeftOverCase {"KilledPrint", false}, LeftOverCase {"KilledPdfOutput", true}),
                         fvtest::CaseName {});

enum class Store { Transfers,
                   Outputs };

QString fileOf(Store store)
{
    return store == Store::Transfers ? TransferRecords::File() : OutputRecords::File();
}

struct GoneCase {
    const char* name;
    Store store;
};

class GoneStore : public StoresAtStartTest, public ::testing::WithParamInterface<GoneCase> {};

// A store this computer knew is deleted after a killed run left its record
// there: what it held may be unsettled, and the start says so, once.
TEST_P(GoneStore, IsToldAtTheStartOnce)
{
    const GoneCase& c = GetParam();
    QProcess child;
    if (c.store == Store::Transfers) {
        ASSERT_NO_FATAL_FAILURE(startChild(child, {QStringLiteral("transfer"), DataPath, QString::number(kUser), QString::number(kForm)}));
    } else {
        ASSERT_NO_FATAL_FAILURE(startChild(child, {QStringLiteral("output"), DataPath, QString::number(kForm)}));
    }
    ASSERT_TRUE(readyLine(child, false).startsWith("bereit"));
    ASSERT_NO_FATAL_FAILURE(killNow(child));
    ASSERT_TRUE(QFile::remove(fileOf(c.store)));

    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);

    ASSERT_EQ(prompt.shown().size(), 1) << boxesShown().toStdString();
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Datendatei fehlt"));
    const QString box = prompt.shown().first().text;
    EXPECT_TRUE(box.contains(fileOf(c.store))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("fehlt, obwohl"))) << box.toStdString();
    // Told: the next start does not tell it again.
    EXPECT_FALSE(ComputerMemory::knew(c.store == Store::Transfers ? SettlementNotes::Store::Transfers
                                                                  : SettlementNotes::Store::Outputs));
}

INSTANTIATE_TEST_SUITE_P(Stores, GoneStore,
                         ::testing::Values(GoneCase {"TransfersAfterAKilledLoad", Store::Transfers},
                                           GoneCase {"OutputsAfterAKilledPrint", Store::Outputs}),
                         fvtest::CaseName {});

enum class Thing { Folder,
                   Link,
                   Pipe };

struct UnreadableCase {
    const char* name;
    Store store;
    Thing thing;
    /// What the box says stands there.
    const char* words;
};

class UnreadableStore : public StoresAtStartTest, public ::testing::WithParamInterface<UnreadableCase> {};

// Another user of the shared folder (or a tool) put something else at a
// store's name: the start says what and where, at once, and leaves it as it
// stands; nothing is written over it.
TEST_P(UnreadableStore, IsToldAtTheStartAndLeftAsItStands)
{
    const UnreadableCase& c = GetParam();
    const QString file = fileOf(c.store);
    const QByteArray name = QFile::encodeName(file);
    switch (c.thing) {
    case Thing::Folder: ASSERT_TRUE(QDir().mkpath(file)); break;
    case Thing::Link: ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("anderswo"))).constData(), name.constData()), 0); break;
    case Thing::Pipe: ASSERT_EQ(::mkfifo(name.constData(), 0660), 0); break;
    }
    struct stat before {};
    ASSERT_EQ(::lstat(name.constData(), &before), 0);

    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);

    ASSERT_EQ(prompt.shown().size(), 1) << boxesShown().toStdString();
    const QString box = prompt.shown().first().text;
    EXPECT_TRUE(box.contains(file)) << box.toStdString();
    EXPECT_TRUE(box.contains(QString::fromUtf8(c.words))) << box.toStdString();
    struct stat after {};
    ASSERT_EQ(::lstat(name.constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

INSTANTIATE_TEST_SUITE_P(
    Things, UnreadableStore,
    ::testing::Values(UnreadableCase {"FolderAtTheTransfers", Store::Transfers, Thing::Folder, "sondern ein Ordner"},
                      UnreadableCase {"LinkAtTheTransfers", Store::Transfers, Thing::Link, "sondern eine Verknüpfung"},
                      UnreadableCase {"PipeAtTheTransfers", Store::Transfers, Thing::Pipe, "sondern eine Pipe"},
                      UnreadableCase {"FolderAtTheOutputs", Store::Outputs, Thing::Folder, "sondern ein Ordner"},
                      UnreadableCase {"PipeAtTheOutputs", Store::Outputs, Thing::Pipe, "sondern eine Pipe"}),
    fvtest::CaseName {});

} // namespace
} // namespace fvtest::stores_at_start_test
