/*
 * Installs the Qt side of the program's seams for a run with a screen: questions become message
 * boxes, file choices become Qt's file dialog, and refused input becomes the system beep. The
 * three objects are members of one run object. Their addresses go to setPrompt, setFilePicker and
 * registerRole, and the run object's destructor withdraws the beep. A message box turns the
 * request's button set into German buttons and the clicked button back into its answer code; the
 * file dialog shows sizes and dates in German through a proxy model.
 */
#include "platform/EventPump.h"
#include "platform/FilePicker.h"
#include "platform/Prompt.h"
#include "platform/Roles.h"
#include "platform/RunObjects.h"
#include "platform/ui/DesktopSettings.h"
#include "platform/ui/ModalStacking.h"
#include "platform/ui/ShowModal.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>

namespace platform {
namespace {

class MessageBoxPrompt final : public Prompt {
public:
    int ask(const PromptRequest& request) override
    {
        // One box serves both calls; a plain question drops the tick.
        bool ticked = false;
        return askWithCheckBox(request, ticked);
    }

    int askWithCheckBox(const PromptRequest& request, bool& ticked) override
    {
        // Opens over the active window, or as a window of its own when none is active.
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(request.title);
        QString text = request.text;
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // Texts of forms, files and servers reach boxes: markup in them must
        // never render (a spoofed link or a hidden line).
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        QCheckBox* check = nullptr;
        if (!request.checkBox.isEmpty()) {
            // The box owns it; its state is read after exec, while the box still exists.
            check = new QCheckBox(request.checkBox, &box);
            box.setCheckBox(check);
        }
        // Any icon code other than these four shows no icon.
        switch (request.icon()) {
        case vbCritical: box.setIcon(QMessageBox::Critical); break;
        case vbQuestion: box.setIcon(QMessageBox::Question); break;
        case vbExclamation: box.setIcon(QMessageBox::Warning); break;
        case vbInformation: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
        }

        // Answer code, German label and role of each button, in the order they are added, so an
        // index into buttons is also an index into choices.
        struct Choice { int answer; QString label; QMessageBox::ButtonRole role; };
        QList<Choice> choices;
        switch (request.buttons()) {
        case vbOKCancel:
            choices = {{vbOK, QStringLiteral("OK"), QMessageBox::AcceptRole},
                       {vbCancel, QStringLiteral("Abbrechen"), QMessageBox::RejectRole}};
            break;
        case vbAbortRetryIgnore:
            choices = {{vbAbort, QStringLiteral("Abbrechen"), QMessageBox::RejectRole},
                       {vbRetry, QStringLiteral("Wiederholen"), QMessageBox::AcceptRole},
                       {vbIgnore, QStringLiteral("Ignorieren"), QMessageBox::AcceptRole}};
            break;
        case vbYesNoCancel:
            choices = {{vbYes, QStringLiteral("Ja"), QMessageBox::YesRole},
                       {vbNo, QStringLiteral("Nein"), QMessageBox::NoRole},
                       {vbCancel, QStringLiteral("Abbrechen"), QMessageBox::RejectRole}};
            break;
        case vbYesNo:
            choices = {{vbYes, QStringLiteral("Ja"), QMessageBox::YesRole},
                       {vbNo, QStringLiteral("Nein"), QMessageBox::NoRole}};
            break;
        case vbRetryCancel:
            choices = {{vbRetry, QStringLiteral("Wiederholen"), QMessageBox::AcceptRole},
                       {vbCancel, QStringLiteral("Abbrechen"), QMessageBox::RejectRole}};
            break;
        // An unknown button set gets OK alone.
        default:
            choices = {{vbOK, QStringLiteral("OK"), QMessageBox::AcceptRole}};
            break;
        }
        QList<QPushButton*> buttons;
        for (const Choice& c : choices)
            buttons.append(box.addButton(c.label, c.role));
        // The default is a position among the buttons: 1 in a yes-no box marks Nein, and a
        // position past the last leaves Qt's choice.
        const int def = request.defaultButton();
        if (def < buttons.size())
            box.setDefaultButton(buttons.at(def));
        // Above a progress window that stays on top: keepModalWindowsAbove.
        {
            // Held only while the box is open.
            const UserWait wait;
            box.exec();
        }
        // False when no check box was asked for.
        ticked = check && check->isChecked();
        // The clicked button's position gives the answer code at the same position in choices.
        for (int i = 0; i < buttons.size(); ++i) {
            if (box.clickedButton() == buttons.at(i))
                return choices.at(i).answer;
        }
        // Closed with Escape or the window's close button.
        return choices.size() == 1 ? choices.first().answer : vbCancel;
    }
};

// Qt's file list writes sizes and dates in the session's locale (QLocale::system),
// which the program's German default does not reach: "16 Dec 2026" under "C".
class GermanFileColumns final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the display text of the size and date columns changes; other roles and columns, and a
    // source that is not a QFileSystemModel, pass through.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != kSize && index.column() != kModified))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        // A default-built QLocale is the program's default, the German one that settleLocale sets,
        // not the session's locale.
        const QLocale german;
        if (index.column() == kModified)
            return german.toString(files->lastModified(source), QLocale::ShortFormat);
        // Folders keep Qt's own text in the size column; a file gets two decimals at base 1024, so
        // 2508 bytes show as '2,45 kB'.
        return files->isDir(source) ? QIdentityProxyModel::data(index, role)
                                    : QVariant(german.formattedDataSize(files->size(source), 2, QLocale::DataSizeTraditionalFormat));
    }

private:
    // The columns of Qt's file list: 1 is the size, 3 the date modified.
    static constexpr int kSize = 1;
    static constexpr int kModified = 3;
};

class DialogFilePicker final : public FilePicker {
public:
    FilePickResult pick(const FilePickRequest& request) override
    {
        // An empty or missing folder opens in the documents folder or the home folder instead.
        QFileDialog dialog(QApplication::activeWindow(), request.title, pickerStartFolder(request.folder));
        dialog.setProxyModel(new GermanFileColumns(&dialog));
        // The German sizes ("2,45 kB") are wider than the column Qt sizes for its own.
        if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
            list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        dialog.setNameFilters(request.filters);
        // An index outside the filters leaves Qt's own selected filter.
        if (request.filterIndex >= 0 && request.filterIndex < request.filters.size())
            dialog.selectNameFilter(request.filters.at(request.filterIndex));
        if (!request.fileName.isEmpty())
            dialog.selectFile(request.fileName);
        dialog.setDefaultSuffix(request.defaultSuffix);
        switch (request.kind) {
        case FilePickRequest::Kind::OpenFile:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            // Without mustExist, a typed name of a file that does not exist yet is accepted.
            dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
            break;
        case FilePickRequest::Kind::OpenFiles:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFiles);
            break;
        case FilePickRequest::Kind::SaveFile:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            // The option is the inverse of the request's flag: with confirmOverwrite set, the
            // dialog asks before a file is replaced.
            dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
            break;
        case FilePickRequest::Kind::Folder:
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, true);
            break;
        }
        FilePickResult result;
        // Paths and filter are read only when the user accepts; otherwise the result keeps
        // FilePickResult's own defaults.
        result.accepted = execModal(dialog) == QDialog::Accepted;
        if (result.accepted) {
            result.paths = dialog.selectedFiles();
            // A chosen filter that the request did not list gives -1 from indexOf, and 0 is
            // reported instead.
            result.filterIndex = qMax(0, request.filters.indexOf(dialog.selectedNameFilter()));
        }
        return result;
    }
};

// Refused input is answered with the system's beep.
class Beep final : public RefusalSign {
public:
    void give() override { QApplication::beep(); }
};

// The seams of a run with a screen, installed for as long as the run lasts.
struct QtSeams {
    QtSeams() = default;
    QtSeams(const QtSeams&) = delete;
    QtSeams& operator=(const QtSeams&) = delete;
    // Withdraws the beep's role before the member is destroyed, so the registry is not left
    // holding the address of a destroyed member.
    ~QtSeams() { unregisterRole<RefusalSign>(&beep); }

    MessageBoxPrompt messageBoxes;
    DialogFilePicker filePickers;
    Beep beep;
};

} // namespace

void installQtSeams()
{
    QtSeams& seams = runObject<QtSeams>();
    setPrompt(&seams.messageBoxes);
    setFilePicker(&seams.filePickers);
    registerRole<RefusalSign>(&seams.beep);
    // From here on, a modal window shown while another window stays on top visibly opens above it,
    // these boxes and dialogs among them.
    keepModalWindowsAbove();
}

} // namespace platform
