/*
 * Builds the main window's forms list from the loaded local forms of one issuer and selects, or
 * switches to the issuer of, a form file named in a text. It also colours and widens the header
 * labels and hands out new temporary files. The issuer shown and a guard against nested issuer
 * switches live in one run object, so a later refill can ask which issuer to reuse.
 */
#include "startup/modGen.h"

#include "datastore/ProgramState.h"
#include "datastore/UserRecord.h"
#include "datastore/clsDataCollection.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/OleColor.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "startup/MainWindowRoles.h"
#include "startup/modMain.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QWidget>

using modFileOperationsPart2::configText;

namespace modGen {
namespace {

// The run's forms list: the issuer it shows, and whether a form of another
// issuer is switching to its own now.
struct FormsListState {
    // Set only while the publishers menu is being clicked, so a fill reached from inside that
    // click does not start another switch.
    bool switchingIssuer = false;
    qint32 listIssuer = 1;
};

// One instance per run, shared by every call below.
FormsListState& formsListState()
{
    return platform::runObject<FormsListState>();
}

} // namespace

qint32 FormsListIssuer()
{
    return formsListState().listIssuer;
}

// Only the first ".fvf" counts, in any case, and anything after it is dropped.
QString FormFileInText(const QString& fileText)
{
    const qsizetype at = fileText.toLower().indexOf(QLatin1String(".fvf"));
    if (fileText.isEmpty() || at < 0)
        return QString();
    const qsizetype end = at + 4;
    // A quoted path is taken whole; an unquoted one from its last blank on.
    if (end < fileText.size() && fileText.at(end) == QLatin1Char('"')) {
        const qsizetype open = fileText.lastIndexOf(QLatin1Char('"'), at);
        if (open >= 0)
            return fileText.mid(open + 1, end - open - 1);
    }
    // With no blank before the name, blank is -1 and the result starts at the text's first
    // character.
    const qsizetype blank = fileText.lastIndexOf(QLatin1Char(' '), at);
    return fileText.mid(blank + 1, end - blank - 1);
}

void FillFormsList(qint32 issuer, const QString& fileText)
{
    ResetFVF();
    if (issuer < 1)
        issuer = 1;
    formsListState().listIssuer = issuer;
    QList<FormsListRow> rows;
    for (qsizetype i = 0; i < LocalForms.size(); ++i) {
        const LocalFormEntry& entry = LocalForms.at(i);
        // Negative publisher ids count by their magnitude, and an id of 0 never matches an issuer.
        const qint64 publisher = std::abs(static_cast<qint64>(entry.Header.PublisherId));
        if (publisher > 0 && publisher == issuer)
            rows.append(FormsListRow {entry.Header.FormName, static_cast<qint32>(i), entry.FilePath});
    }
    // The placeholder's index of -1 keeps it out of the selection step.
    if (rows.isEmpty())
        rows.append(FormsListRow {QStringLiteral("Keine Formulare"), -1, QString()});
    MainWindow::formsList().SetFormsList(rows);

    const QString file = FormFileInText(fileText);
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        try {
            const FormFileHeader header = modFileOperations::ReadFormHeader(file, false);
            // A form of another issuer is not selected here; the menu entry whose tag holds its
            // publisher number is clicked instead.
            if (header.PublisherId != issuer) {
                if (bool& switching = formsListState().switchingIssuer; !switching) {
                    switching = true;
                    const QList<VerlagMenuEntry> menu = MainWindow::publishersMenu().VerlagMenuRows();
                    for (qsizetype k = 0; k < menu.size(); ++k) {
                        bool ok = false;
                        // A tag that does not parse as a number is skipped, even when its value
                        // would match.
                        if (menu.at(k).tag.trimmed().toLongLong(&ok) == header.PublisherId && ok) {
                            MainWindow::publishersMenu().msVerlage_Click(static_cast<qint32>(k));
                            break;
                        }
                    }
                    switching = false;
                }
            } else {
                const QList<FormsListRow> shown = MainWindow::formsList().FormsListRows();
                const qint64 wanted = std::abs(static_cast<qint64>(header.FormId));
                for (qsizetype k = 0; k < shown.size(); ++k) {
                    const qint32 index = shown.at(k).index;
                    // Guards against the placeholder's -1 and against indices outside LocalForms.
                    if (index >= 0 && index < LocalForms.size()
                        && std::abs(static_cast<qint64>(LocalForms.at(index).Header.FormId)) == wanted) {
                        MainWindow::formsList().FormsListIndex(static_cast<qint32>(k));
                        break;
                    }
                }
            }
        } catch (const platform::RuntimeError&) {
            // A header that cannot be read runs menu command 7 instead of a selection.
            MainWindow::menuCommands().cmd_Click(7);
        }
    }
    // Runs on every path, including no file and an unreadable header.
    MainWindow::frame().Enabled(true);
}

void SetHeaderColors(QWidget* window, QLabel* label1, QLabel* label2)
{
    // Both colours are OLE colour numbers read as text; a missing item takes the default given,
    // and text that does not parse becomes 0.
    const qint32 back
        = static_cast<qint32>(configText(ConfigItem::ListBackColour, QStringLiteral("16777215")).toLongLong());
    const qint32 fore = static_cast<qint32>(configText(ConfigItem::ListTextColour, QStringLiteral("0")).toLongLong());
    for (QLabel* label : {label1, label2}) {
        if (!label)
            continue;
        QPalette p = label->palette();
        p.setColor(QPalette::Window, OleColor::toColor(back, p));
        p.setColor(QPalette::WindowText, OleColor::toColor(fore, p));
        label->setPalette(p);
        label->setAutoFillBackground(true);
        // Stretches the label across the whole window while keeping its top and height.
        if (window)
            label->setGeometry(0, label->y(), window->width(), label->height());
    }
}

QString GetNewTempFileName()
{
    ResetFVF();
    return FVF().CreateTempFileAuto();
}

} // namespace modGen
