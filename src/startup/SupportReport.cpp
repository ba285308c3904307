/*
 * Builds the support report as a list of SupportReportLine entries. Each entry holds the report's
 * key text, a readable label, a value and a kind, drawn from the system, the viewer facts role,
 * the current form, the local forms, the users and the toolbar buttons. SupportReportText joins
 * key and value per line for the file. SupportReportReadableText renders the same lines with
 * labels, indentation and aligned values. WriteSupportReport converts the key text with
 * BinaryRecord::toAnsi and writes it through platform::AtomicFile into FVF.rsl below DataPath.
 */
#include "startup/SupportReport.h"

#include "datastore/BinaryRecord.h"
#include "datastore/ProgramState.h"
#include "datastore/UserRecord.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "startup/MainWindowRoles.h"
#include "startup/Processes.h"
#include "startup/Registry.h"
#include "startup/StartRoles.h"
#include "viewer/ViewerApp.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace modFileOperations {
QString SupportReportFile()
{
    // The path is DataPath/Fvl/FVF.rsl; WriteSupportReport creates the folder before writing.
    return platform::joinPath(DataPath, QStringLiteral("Fvl"), QStringLiteral("FVF.rsl"));
}

// The amount is in ten-thousandths and trailing zeros are chopped: 12500 gives "1,25", 30000 gives
// "3" with no comma, and -5 gives "-0,0005".
QString SupportPriceText(qint64 amount)
{
    const bool negative = amount < 0;
    // The magnitude is negated in unsigned arithmetic, so the smallest qint64 converts without
    // overflow.
    const quint64 magnitude = negative ? 0 - quint64(amount) : quint64(amount);
    QString text = QString::number(magnitude / 10000);
    QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += QLatin1Char(',') + fraction;
    return negative ? QLatin1Char('-') + text : text;
}

QList<SupportReportLine> SupportReportLines()
{
    QList<SupportReportLine> out;
    // key: the report's own text before the value; label: what the line is
    // about, in words the user reads in the system information.
    const auto line = [&out](int level, const QString& key, const QString& label, const QString& value = QString()) {
        out.append(SupportReportLine {key, label, value, QString(), level, SupportReportLine::Fact});
    };
    const auto heading = [&out](int level, const QString& key, const QString& label) {
        out.append(SupportReportLine {key, label, QString(), QString(), level, SupportReportLine::Heading});
    };
    const auto separator = [&out](const QString& key) {
        out.append(SupportReportLine {key, QString(), QString(), QString(), 0, SupportReportLine::Separator});
    };
    // A separator with an empty key writes an empty line in the key text and at most one blank
    // line in the readable text.
    const auto blank = [&separator] { separator(QString()); };
    const auto number = [](qint64 n) { return QString::number(n); };

    heading(0, QStringLiteral("System:"), QStringLiteral("System"));
    line(1, QStringLiteral("  WINV: "), QStringLiteral("Betriebssystem"), Processes::GetWindowsVersion());
    // Only a system with Internet Explorer has a version of it.
    line(1, QStringLiteral("  IEV:  "), QStringLiteral("Internet Explorer"), Registry::GetIEVersion());
    // The kind is changed after the line is added: the readable text drops the line when the
    // version is empty, while the key text keeps "IEV:" with nothing after it.
    out.last().kind = SupportReportLine::FactIfKnown;
    blank();

    SupportViewerFacts viewer;
    // Without a registered role the viewer facts stay default-constructed, so their lines carry
    // empty values.
    if (platform::hasRole<modMain::ViewerFactsSource>())
        viewer = platform::role<modMain::ViewerFactsSource>().ReportFacts();
    heading(0, QStringLiteral("PDF-Viewer:"), QStringLiteral("Programm und PDF-Viewer"));
    line(1, QStringLiteral("  FVV:  "), QStringLiteral("Ferrovant-Version"), modFileOperationsPart2::RunningVersion());
    line(1, QStringLiteral("  FVP:  "), QStringLiteral("Programmordner"), InstallPath);
    line(1, QStringLiteral("  ADV:  "), QStringLiteral("Version des PDF-Viewers"), viewer.version);
    line(1, QStringLiteral("  ADL:  "), QStringLiteral("Sprache des PDF-Viewers"), viewer.language);
    // Our support reads the viewer's mode by the names of the product it
    // stands in for; the user reads which viewer it is.
    line(1, QStringLiteral("  ADTY: "), QStringLiteral("Art des PDF-Viewers"),
         viewer.isAcrobat ? QStringLiteral("Acrobat") : QStringLiteral("Reader"));
    // The readable text shows this name in place of "Acrobat" or "Reader"; the key text keeps the
    // value.
    out.last().shownValue = viewer::ViewerApp::ownName();
    line(1, QStringLiteral("  ADFN: "), QStringLiteral("Zuletzt geöffnete Datei"), viewer.lastFileName);
    blank();

    const FormFileHeader current = MainWindow::currentForm().CurrentFormHeader();
    heading(0, QStringLiteral("Ferrovant:"), QStringLiteral("Formulare"));
    heading(1, QStringLiteral("  ActForm:"), QStringLiteral("Angezeigtes Formular"));
    line(2, QStringLiteral("    FIDV: "), QStringLiteral("Verlagsnummer"), number(current.PublisherId));
    line(2, QStringLiteral("    FIDF: "), QStringLiteral("Formularnummer"), number(current.FormId));
    line(2, QStringLiteral("    FNRI: "), QStringLiteral("Formularname"), current.FormName);
    line(2, QStringLiteral("    FMAX: "), QStringLiteral("Kopien je Ausdruck (höchstens)"), number(current.MaxCount));
    line(2, QStringLiteral("    FEP:  "), QStringLiteral("Einzelpreis"), SupportPriceText(current.Price));
    // One heading and seven lines per local form, each block closed by a dashed separator.
    for (const LocalFormEntry& form : std::as_const(LocalForms)) {
        heading(1, QStringLiteral("  ID_") + number(form.Header.FormId) + QLatin1Char(':'),
                QStringLiteral("Formular ") + number(form.Header.FormId));
        line(2, QStringLiteral("    FPAT:  "), QStringLiteral("Datei"), form.FilePath);
        line(2, QStringLiteral("    FBEZ:  "), QStringLiteral("Bezeichnung"), form.Header.FormText);
        line(2, QStringLiteral("    FEP:   "), QStringLiteral("Einzelpreis"), SupportPriceText(form.Header.Price));
        line(2, QStringLiteral("    FNRI:  "), QStringLiteral("Formularname"), form.Header.FormName);
        line(2, QStringLiteral("    FIDV:  "), QStringLiteral("Verlagsnummer"), number(form.Header.PublisherId));
        line(2, QStringLiteral("    FVER:  "), QStringLiteral("Version"), number(form.Header.Version));
        line(2, QStringLiteral("    FSTA:  "), QStringLiteral("Status"), number(form.Header.Status()));
        separator(QStringLiteral("-----------------"));
    }
    blank();

    // Names and counters only: passwords, their hashes, bank data and the
    // customer key stay out of a file that leaves the computer.
    heading(0, QStringLiteral(" Userdata:"), QStringLiteral("Benutzer"));
    line(1, QStringLiteral("   UROL: "), QStringLiteral("Rolle"), CurrentUser().Role);
    line(1, QStringLiteral("   UCNT: "), QStringLiteral("Anzahl der Benutzer"), number(Users().size()));
    for (const UserRecord& user : Users()) {
        line(1, QStringLiteral("    UID:  "), QStringLiteral("Benutzernummer"), number(user.UserID));
        line(2, QStringLiteral("    UIFA: "), QStringLiteral("Firma"), user.Company);
        line(2, QStringLiteral("    UINA: "), QStringLiteral("Name"), user.LastName);
        line(2, QStringLiteral("    UIVN: "), QStringLiteral("Vorname"), user.FirstName);
        // The counter lines sit one level deeper than the user's own lines, and each counter block
        // ends with its own separator.
        for (const FormCounterRecord& counter : user.FormCounters.Items) {
            line(2, QStringLiteral("      UFID: "), QStringLiteral("Formularnummer"), number(counter.FormID));
            line(3, QStringLiteral("      UFVN: "), QStringLiteral("Formularversion"), number(counter.Reserved1));
            line(3, QStringLiteral("      UFST: "), QStringLiteral("Status beim Server"), number(counter.ServerStatus));
            line(3, QStringLiteral("      UFCT: "), QStringLiteral("Exemplare auf diesem PC"), number(counter.PCCount));
            separator(QStringLiteral("    ----------------"));
        }
    }
    blank();

    heading(0, QStringLiteral("Buttons:"), QStringLiteral("Schaltflächen der Symbolleiste"));
    const QList<ToolbarButtonFacts> buttons = MainWindow::menuCommands().ToolbarButtons();
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // The index is two digits counted from zero, so the first button's key is "  BT00: ".
        const QString index = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        line(1, QStringLiteral("  BT") + index + QStringLiteral(": "), QStringLiteral("Schaltfläche ") + index,
             buttons.at(i).tag + QLatin1Char(' ') + buttons.at(i).toolTip);
    }
    return out;
}

QString SupportReportText()
{
    QString out;
    // Only key and value go in, with a CRLF ending. Labels, kinds and shownValue play no part, so
    // a FactIfKnown line without a value still appears, and a heading gives just its key.
    for (const SupportReportLine& line : SupportReportLines())
        out += line.key + line.value + QStringLiteral("\r\n");
    return out;
}

QString SupportReportReadableText()
{
    const QList<SupportReportLine> lines = SupportReportLines();
    // The values start in one column.
    qsizetype width = 0;
    for (const SupportReportLine& line : lines)
        if (line.kind == SupportReportLine::Fact || line.kind == SupportReportLine::FactIfKnown)
            width = std::max(width, line.level * 2 + line.label.size() + 2);
    QString out;
    for (const SupportReportLine& line : lines) {
        const QString indent(line.level * 2, QLatin1Char(' '));
        switch (line.kind) {
        case SupportReportLine::Separator:
            // Blank lines collapse: a separator adds a newline only when the text does not already
            // end in an empty line, and adds none at the very start.
            if (!out.isEmpty() && !out.endsWith(QStringLiteral("\n\n")))
                out += QLatin1Char('\n');
            break;
        case SupportReportLine::Heading: out += indent + line.label + QStringLiteral(":\n"); break;
        case SupportReportLine::FactIfKnown:
            if (line.value.isEmpty())
                break;
            [[fallthrough]];
        case SupportReportLine::Fact: {
            const QString label = indent + line.label + QLatin1Char(':');
            // The padding is the width minus the label with its colon, so at least one space stays
            // and every value starts in the same column.
            out += label + QString(width - label.size(), QLatin1Char(' '))
                + (line.shownValue.isEmpty() ? line.value : line.shownValue) + QLatin1Char('\n');
            break;
        }
        }
    }
    return out;
}

qint32 WriteSupportReport()
{
    const QString file = SupportReportFile();
    // The folder is created first so that AtomicFile has a place to write the file.
    platform::Folders::ensureFolder(QFileInfo(file).absolutePath());
    int error = 0;
    platform::AtomicFile::writeAll(file, BinaryRecord::toAnsi(SupportReportText()),
                                   QFileDevice::ReadOwner | QFileDevice::WriteOwner, platform::AtomicFile::Sync::Yes,
                                   &error);
    // The result is 0 on success, otherwise the error number that writeAll left in error.
    return error;
}

} // namespace modFileOperations
