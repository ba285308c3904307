/*
 * Checks the support report in its two forms: the file with short keys and CRLF line ends, and the
 * labelled readable text. The tests also cover the owner-only permissions of the written file, the
 * result when the disk fills, and the price text. Each test fills the stored users, the local form
 * list and the surface's form header and buttons before a report is built. SetUp registers the
 * surface roles and the viewer facts first, and TearDown drops them in reverse order and empties
 * the shared user and form state, so no test sees another's data.
 */
#include "startup/SupportReport.h"
#include "datastore/ProgramState.h"
#include "datastore/StoreTables.h"
#include "datastore/UserRecord.h"
#include "datastore/modFileOperations.h"
#include "platform/AtomicFile.h"
#include "startup/MainWindowRoles.h"
#include "support/CasePrinter.h"
#include "support/RoleDefaults.h"
#include "support/ScopedWriteFailure.h"
#include "support/ScriptedSeams.h"
#include "support/StartStandIns.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace support_report_test {

namespace {

// The toolbar and the open form as the report reads them.
class ReportSurface final : public fvtest::CurrentFormDefaults, public fvtest::MenuCommandsDefaults {
public:
    // Both overrides return the public fields unchanged, so a test controls what the report reads
    // simply by assigning header and buttons.
    FormFileHeader CurrentFormHeader() const override { return header; }
    QList<ToolbarButtonFacts> ToolbarButtons() const override { return buttons; }

    FormFileHeader header;
    QList<ToolbarButtonFacts> buttons;
};
using ReportSurfaceRoles = MainWindow::ScopedRoles<MainWindow::CurrentForm, MainWindow::MenuCommands>;

// The main engine's facts the report names.
class ReportViewer final : public fvtest::ViewerFactsDefaults {
public:
    // Fixed facts: the first test expects them in the file as FVV, ADL and ADFN, and it expects
    // the false flag to appear as "ADTY: Reader".
    modFileOperations::SupportViewerFacts ReportFacts() override
    {
        return {QStringLiteral("1.0.0"), QStringLiteral("DEU"), false, QStringLiteral("/home/u/Antrag.fvf")};
    }

private:
    // Holds this object's registration as the viewer facts source; it goes away with the viewer,
    // which TearDown resets before the role scope.
    platform::RegisteredRoles<modMain::ViewerFactsSource> m_registered {this};
};

class SupportReportTest : public fvtest::EnvironmentTest {
protected:
    // The base SetUp must run first, because path() resolves names inside the per-test folder it
    // prepares.
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        // DataPath and InstallPath are shared program state; the first test expects InstallPath
        // after "FVP:".
        DataPath = path(QStringLiteral("daten"));
        InstallPath = path(QStringLiteral("program"));
        // The data folder must exist before the report is written.
        QDir().mkpath(DataPath);
        // Registers m_window as both the current form and the menu commands for as long as m_scope
        // lives.
        m_scope = std::make_unique<ReportSurfaceRoles>(&m_window);
        m_viewer = std::make_unique<ReportViewer>();
    }
    void TearDown() override
    {
        // Tears down in the reverse order of SetUp.
        m_viewer.reset();
        m_scope.reset();
        // Users, current user and local forms are shared state, so they are emptied for the next
        // test.
        StoreTables::SetUsersForTest({});
        StoreTables::SetCurrentUser({});
        LocalForms.clear();
        EnvironmentTest::TearDown();
    }

    // Starts from UserRecord::empty() so every field not set here keeps its empty value, which
    // some tests then overwrite.
    static UserRecord user(qint32 id, const QString& company, const QString& last, const QString& first)
    {
        UserRecord u = UserRecord::empty();
        u.UserID = id;
        u.Company = company;
        u.LastName = last;
        u.FirstName = first;
        return u;
    }

    ReportSurface m_window;

private:
    std::unique_ptr<ReportSurfaceRoles> m_scope;
    std::unique_ptr<ReportViewer> m_viewer;
};

// Fills a user with a password hash, bank texts, a customer key and a keyring password, and checks
// that the report names forms, users and buttons but none of these values.
TEST_F(SupportReportTest, NamesTheFormsUsersAndButtonsButNoSecret)
{
    fvtest::MemoryCredentials keyring;
    UserRecord a = user(12, QStringLiteral("Muster GmbH"), QStringLiteral("Nachname"), QStringLiteral("Vorname"));
    a.Role = QStringLiteral("Kunde");
    a.Password = QStringLiteral("pbkdf2-sha256$600000$c2FsdHNhbHQ$aGFzaGhhc2g");
    a.BankText1 = QStringLiteral("DE02120300000000202051");
    a.BankText2 = QStringLiteral("BYLADEM1001");
    a.BankText3 = QStringLiteral("Kontoinhaberin");
    a.BankText4 = QStringLiteral("Musterbank");
    a.CustomerKey = QStringLiteral("KDKEY-4711-geheim");
    // One form counter for form 301; its fields are expected as UFID 301, UFVN 2, UFST 100 and
    // UFCT 5.
    a.FormCounters.Items = {FormCounterRecord {}};
    a.FormCounters.Items[0].FormID = 301;
    a.FormCounters.Items[0].Reserved1 = 2;
    a.FormCounters.Items[0].ServerStatus = 100;
    a.FormCounters.Items[0].PCCount = 5;
    // A plain password stored in the keyring under this user's id must not reach the report
    // either.
    keyring.entries.insert(QStringLiteral("Ferrovant/12"), QStringLiteral("Klartext-Passwort"));
    // The second user has no company and no first name; the report still counts both users ("UCNT:
    // 2") and lists "UID: 13".
    StoreTables::SetUsersForTest({a, user(13, QString(), QStringLiteral("Zweiter"), QString())});
    StoreTables::SetCurrentUser(a);

    LocalFormEntry form;
    form.FilePath = QStringLiteral("/daten/Formulare/301.fvf");
    form.Header.FormId = 301;
    form.Header.FormText = QStringLiteral("Antrag");
    form.Header.FormName = QStringLiteral("A-301");
    form.Header.PublisherId = 7;
    form.Header.Version = 3;
    // Price is stored in ten-thousandths: 125000 / 10000 = 12.5, written as "12,5" under FEP.
    form.Header.Price = 125000;
    form.Header.setStatus(30);
    LocalForms = {form};
    m_window.header = form.Header;
    // The second button has an empty id, so its line reads "BT01:" followed by two spaces: the
    // empty id and then the separating space.
    m_window.buttons = {{QStringLiteral("10"), QStringLiteral("Original Drucken")}, {QString(), QStringLiteral("Speichern")}};

    // A return of 0 is the success result.
    ASSERT_EQ(modFileOperations::WriteSupportReport(), 0);
    const QString text = QString::fromLatin1(fvtest::readBytes(modFileOperations::SupportReportFile()));

    // Each fragment must occur somewhere in the text; within a fragment the order and the CRLF
    // endings are fixed, but the fragments are not checked against each other's order.
    for (const QString& line :
         {QStringLiteral("System:\r\n  WINV: "), QStringLiteral("\r\n  IEV:  \r\n\r\nPDF-Viewer:\r\n  FVV:  1.0.0\r\n"),
          QStringLiteral("  FVP:  ") + InstallPath + QStringLiteral("\r\n  ADV:  1.0.0\r\n  ADL:  DEU\r\n"),
          QStringLiteral("  ADTY: Reader\r\n  ADFN: /home/u/Antrag.fvf\r\n\r\nFerrovant:\r\n  ActForm:\r\n"),
          QStringLiteral("    FIDV: 7\r\n    FIDF: 301\r\n    FNRI: A-301\r\n    FMAX: 0\r\n    FEP:  12,5\r\n"),
          QStringLiteral("  ID_301:\r\n    FPAT:  /daten/Formulare/301.fvf\r\n    FBEZ:  Antrag\r\n    FEP:   12,5\r\n"
                         "    FNRI:  A-301\r\n    FIDV:  7\r\n    FVER:  3\r\n    FSTA:  30\r\n-----------------\r\n"),
          QStringLiteral(" Userdata:\r\n   UROL: Kunde\r\n   UCNT: 2\r\n    UID:  12\r\n    UIFA: Muster GmbH\r\n"
                         "    UINA: Nachname\r\n    UIVN: Vorname\r\n      UFID: 301\r\n      UFVN: 2\r\n"
                         "      UFST: 100\r\n      UFCT: 5\r\n    ----------------\r\n    UID:  13\r\n"),
          QStringLiteral("\r\nButtons:\r\n  BT00: 10 Original Drucken\r\n  BT01:  Speichern\r\n")})
        EXPECT_TRUE(text.contains(line)) << line.toStdString();
    // The button list ends the report, with no trailing blank line.
    EXPECT_TRUE(text.endsWith(QStringLiteral("Speichern\r\n")));
    // The encoded part of the password hash is also checked on its own, so even a partial copy of
    // the hash would fail the test.
    for (const QString& secret :
         {a.Password, QStringLiteral("c2FsdHNhbHQ"), QStringLiteral("Klartext-Passwort"), a.BankText1, a.BankText2,
          a.BankText3, a.BankText4, a.CustomerKey})
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
}

// The system information shows the same facts under labels: no key of the
// file, no fact this system lacks, every value in one column.
TEST_F(SupportReportTest, ReadableText_LabelsEveryFactAndLeavesTheKeysOut)
{
    // Builds a smaller data set and checks the readable text: labels instead of keys, no section
    // names, no browser line, and all values aligned in one column.
    UserRecord a = user(12, QStringLiteral("Muster GmbH"), QStringLiteral("Nachname"), QStringLiteral("Vorname"));
    a.FormCounters.Items = {FormCounterRecord {}};
    a.FormCounters.Items[0].FormID = 301;
    a.FormCounters.Items[0].PCCount = 5;
    StoreTables::SetUsersForTest({a});
    LocalFormEntry form;
    form.FilePath = QStringLiteral("/daten/Formulare/301.fvf");
    form.Header.FormId = 301;
    form.Header.FormText = QStringLiteral("Antrag");
    LocalForms = {form};
    m_window.buttons = {{QStringLiteral("10"), QStringLiteral("Original Drucken")}};

    // The readable text and the line list come from the same report data; the line list gives the
    // keys that must stay out of the readable text.
    const QString text = modFileOperations::SupportReportReadableText();
    const QList<modFileOperations::SupportReportLine> lines = modFileOperations::SupportReportLines();
    for (const modFileOperations::SupportReportLine& line : lines) {
        // Only fact lines carry a key; heading and separator lines are skipped.
        if (line.kind != modFileOperations::SupportReportLine::Fact
            && line.kind != modFileOperations::SupportReportLine::FactIfKnown)
            continue;
        // A key such as "  FIDV: " becomes "FIDV", so the check looks for the bare key.
        const QString key = line.key.trimmed().remove(QLatin1Char(':'));
        EXPECT_FALSE(text.contains(key)) << key.toStdString();
    }
    // Section names of the file form must not appear either.
    for (const QString& key : {QStringLiteral("ActForm"), QStringLiteral("ID_301"), QStringLiteral("Userdata"),
                               QStringLiteral("Buttons"), QStringLiteral("Windows")})
        EXPECT_FALSE(text.contains(key)) << key.toStdString();
    // No browser version is known on this system, so its line is left out rather than shown empty.
    EXPECT_FALSE(text.contains(QStringLiteral("Internet Explorer"))) << "no such browser here";
    // -1 means no column has been measured yet; the first label with a value sets it.
    qsizetype column = -1;
    for (const QString& expected :
         {QStringLiteral("Programmordner: "), QStringLiteral("Art des PDF-Viewers: "), QStringLiteral("Formular 301:"),
          QStringLiteral("Bezeichnung: "), QStringLiteral("Exemplare auf diesem PC: "), QStringLiteral("Firma: "),
          QStringLiteral("Schaltfläche 00: ")}) {
        const qsizetype at = text.indexOf(expected);
        ASSERT_GE(at, 0) << expected.toStdString() << "\n"
                         << text.toStdString();
        // "Formular 301:" is a heading with no value after it, so it is only checked for presence.
        if (!expected.endsWith(QLatin1Char(' ')))
            continue;
        // lastIndexOf gives -1 on the first line, so +1 yields a line start of 0 there.
        const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), at) + 1;
        qsizetype value = at + expected.size();
        // Skips the padding after the label, so value ends at the first character of the value.
        while (text.at(value) == QLatin1Char(' '))
            ++value;
        // For example, a line starting at index 100 whose value begins at 128 sets the column to
        // 28, and every later label must also put its value 28 characters in.
        if (column < 0)
            column = value - lineStart;
        EXPECT_EQ(value - lineStart, column) << expected.toStdString();
    }
    // The readable text ends its lines with LF alone, here right after the form's name.
    EXPECT_TRUE(text.contains(QStringLiteral("Antrag\n")));
    // The user reads the program's own viewer; the file keeps the code our
    // support reads.
    const qsizetype kind = text.indexOf(QStringLiteral("Art des PDF-Viewers: "));
    // Cuts the line from the label up to its line end.
    const QString kindLine = text.mid(kind, text.indexOf(QLatin1Char('\n'), kind) - kind);
    EXPECT_TRUE(kindLine.endsWith(QStringLiteral(" PDF-Viewer des Programms"))) << kindLine.toStdString();
    // The file form keeps the short viewer type, while the readable text names the program's own
    // viewer.
    EXPECT_TRUE(modFileOperations::SupportReportText().contains(QStringLiteral("  ADTY: Reader\r\n")));
    EXPECT_TRUE(text.contains(InstallPath + QLatin1Char('\n')));
    EXPECT_TRUE(text.contains(QStringLiteral("10 Original Drucken\n")));
}

// An earlier report readable by group and others must still end up owner-only after the new report
// replaces it.
TEST_F(SupportReportTest, OwnerOnlyAlsoOverAnOldReadableReport)
{
    const QString file = modFileOperations::SupportReportFile();
    fvtest::writeBytes(file, "alt");
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    StoreTables::SetUsersForTest({user(12, QStringLiteral("Muster GmbH"), QStringLiteral("Nachname"), QStringLiteral("Vorname"))});

    // The mask keeps only the nine rwx bits, so other permission flags cannot affect the
    // comparison.
    ASSERT_EQ(modFileOperations::WriteSupportReport(), 0);
    const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                   | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                                   | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(file) & all, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(fvtest::readBytes(file).contains("Muster GmbH"));
}

// A write that runs out of space must leave the earlier report untouched and return the error
// code.
TEST_F(SupportReportTest, FullDisk_KeepsTheOldReportAndGivesTheError)
{
    const QString file = modFileOperations::SupportReportFile();
    fvtest::writeBytes(file, "alt");
    // Length of the report text; the write failure below is sized one short of it, so the write
    // cannot complete.
    const qint64 size = modFileOperations::SupportReportText().size();
    {
        platform::ScopedWriteFailure full(size - 1);
        // 61 is the code the test expects for a failed write.
        EXPECT_EQ(modFileOperations::WriteSupportReport(), 61);
    }
    // The old content survives, so the report is not written in place over the old file.
    EXPECT_EQ(fvtest::readBytes(file), QByteArray("alt"));
    // Only the report file remains in its folder, hidden files included, so no partial or
    // temporary file is left behind.
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList {QStringLiteral("FVF.rsl")});
}

// An amount in ten-thousandths and the text expected for it.
struct PriceCase {
    qint64 amount;
    const char* text;
};

class SupportReportPrices : public ::testing::TestWithParam<PriceCase> {};

TEST_P(SupportReportPrices, DecimalCommaWithoutCurrencySign)
{
    // Each amount is divided by 10000 and written with a decimal comma, no currency sign and no
    // trailing zeros.
    EXPECT_EQ(modFileOperations::SupportPriceText(GetParam().amount), QString::fromLatin1(GetParam().text));
}

// Worked cases: 10000 gives "1", 1 gives "0,0001", -25000 gives "-2,5", and 123456789 gives
// "12345,6789"; each case is named after its amount.
INSTANTIATE_TEST_SUITE_P(Amounts, SupportReportPrices,
                         ::testing::Values(PriceCase {0, "0"}, PriceCase {125000, "12,5"}, PriceCase {10000, "1"},
                                           PriceCase {1, "0,0001"}, PriceCase {-25000, "-2,5"},
                                           PriceCase {123456789, "12345,6789"}),
    [](const auto& info) { return fvtest::nameFrom(info, "amount", info.param.amount); });

} // namespace

} // namespace support_report_test
