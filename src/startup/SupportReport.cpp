#include "startup/SupportReport.h"

#include "datastore/BinaryRecord.h"
#include "datastore/MainWindowRoles.h"
#include "datastore/ProgramState.h"
#include "datastore/UserRecord.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/Folders.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "startup/Processes.h"
#include "startup/Registry.h"

#include <QDir>
#include <QFileInfo>

namespace modFileOperations {
namespace {

std::function<SupportViewerFacts()> g_viewerFacts;

} // namespace

void setSupportViewerFacts(std::function<SupportViewerFacts()> provider)
{
    g_viewerFacts = std::move(provider);
}

QString SupportReportFile()
{
    return platform::joinPath(DataPath, QStringLiteral("Fvl"), QStringLiteral("FVF.rsl"));
}

QString SupportPriceText(qint64 amount)
{
    const bool negative = amount < 0;
    const quint64 magnitude = negative ? 0 - quint64(amount) : quint64(amount);
    QString text = QString::number(magnitude / 10000);
    QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += QLatin1Char(',') + fraction;
    return negative ? QLatin1Char('-') + text : text;
}

QString SupportReportText()
{
    QString out;
    const auto line = [&out](const QString& label, const QString& value = QString()) {
        out += label + value + QStringLiteral("\r\n");
    };
    const auto number = [](qint64 n) { return QString::number(n); };

    line(QStringLiteral("Windows:"));
    line(QStringLiteral("  WINV: "), Processes::GetWindowsVersion());
    line(QStringLiteral("  IEV:  "), Registry::GetIEVersion());
    line(QString());

    SupportViewerFacts viewer;
    if (g_viewerFacts)
        viewer = g_viewerFacts();
    line(QStringLiteral("PDF-Viewer:"));
    line(QStringLiteral("  FVV:  "), modFileOperationsPart2::RunningVersion());
    line(QStringLiteral("  FVP:  "), InstallPath);
    line(QStringLiteral("  ADV:  "), viewer.version);
    line(QStringLiteral("  ADL:  "), viewer.language);
    line(QStringLiteral("  ADTY: "), viewer.isAcrobat ? QStringLiteral("Acrobat") : QStringLiteral("Reader"));
    line(QStringLiteral("  ADFN: "), viewer.lastFileName);
    line(QString());

    const FormFileHeader current = MainWindow::currentForm().CurrentFormHeader();
    line(QStringLiteral("Ferrovant:"));
    line(QStringLiteral("  ActForm:"));
    line(QStringLiteral("    FIDV: "), number(current.PublisherId));
    line(QStringLiteral("    FIDF: "), number(current.FormId));
    line(QStringLiteral("    FNRI: "), current.FormName);
    line(QStringLiteral("    FMAX: "), number(current.MaxCount));
    line(QStringLiteral("    FEP:  "), SupportPriceText(current.Price));
    for (const LocalFormEntry& form : std::as_const(LocalForms)) {
        line(QStringLiteral("  ID_") + number(form.Header.FormId) + QLatin1Char(':'));
        line(QStringLiteral("    FPAT:  "), form.FilePath);
        line(QStringLiteral("    FBEZ:  "), form.Header.FormText);
        line(QStringLiteral("    FEP:   "), SupportPriceText(form.Header.Price));
        line(QStringLiteral("    FNRI:  "), form.Header.FormName);
        line(QStringLiteral("    FIDV:  "), number(form.Header.PublisherId));
        line(QStringLiteral("    FVER:  "), number(form.Header.Version));
        line(QStringLiteral("    FSTA:  "), number(form.Header.Status()));
        line(QStringLiteral("-----------------"));
    }
    line(QString());

    // Names and counters only: passwords, their hashes, bank data and the
    // customer key stay out of a file that leaves the computer.
    line(QStringLiteral(" Userdata:"));
    line(QStringLiteral("   UROL: "), CurrentUser.Role);
    line(QStringLiteral("   UCNT: "), number(Users.size()));
    for (const UserRecord& user : std::as_const(Users)) {
        line(QStringLiteral("    UID:  "), number(user.UserID));
        line(QStringLiteral("    UIFA: "), user.Company);
        line(QStringLiteral("    UINA: "), user.LastName);
        line(QStringLiteral("    UIVN: "), user.FirstName);
        for (const FormCounterRecord& counter : user.FormCounters.Items) {
            line(QStringLiteral("      UFID: "), number(counter.FormID));
            line(QStringLiteral("      UFVN: "), number(counter.Reserved1));
            line(QStringLiteral("      UFST: "), number(counter.ServerStatus));
            line(QStringLiteral("      UFCT: "), number(counter.PCCount));
            line(QStringLiteral("    ----------------"));
        }
    }
    line(QString());

    line(QStringLiteral("Buttons:"));
    const QList<ToolbarButtonFacts> buttons = MainWindow::menuCommands().ToolbarButtons();
    for (qsizetype i = 0; i < buttons.size(); ++i)
        line(QStringLiteral("  BT") + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')) + QStringLiteral(": ")
             + buttons.at(i).tag + QLatin1Char(' ') + buttons.at(i).toolTip);
    return out;
}

qint32 WriteSupportReport()
{
    const QString file = SupportReportFile();
    platform::Folders::ensureFolder(QFileInfo(file).absolutePath());
    int error = 0;
    platform::AtomicFile::writeAll(file, BinaryRecord::toAnsi(SupportReportText()),
                                   QFileDevice::ReadOwner | QFileDevice::WriteOwner, platform::AtomicFile::Sync::Yes,
                                   &error);
    return error;
}

} // namespace modFileOperations
