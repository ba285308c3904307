/*
 * Sends every modal dialog through one replaceable loop kept as a run object. showModal() returns
 * the installed ShowModal when one is set, else a DialogLoop that calls QDialog::exec. execModal
 * holds a UserWait for the whole time the dialog is shown, while execDrag calls Qt's drag loop
 * directly without the seam.
 */
#include "platform/ui/ShowModal.h"

#include "platform/EventPump.h"
#include "platform/RunObjects.h"

#include <QDialog>
#include <QDrag>

namespace platform {
namespace {

class DialogLoop final : public ShowModal {
public:
    int exec(QDialog& dialog) override { return dialog.exec(); }
};

// The run's modal loop: the one installed, else the dialog's own.
struct ShowModalSeam {
    DialogLoop loop;
    ShowModal* installed = nullptr;
};

} // namespace

ShowModal& showModal()
{
    ShowModalSeam& seam = runObject<ShowModalSeam>();
    // The seam does not own the installed object, so it must stay alive while installed;
    // setShowModal(nullptr) makes the DialogLoop answer again.
    return seam.installed ? *seam.installed : seam.loop;
}

void setShowModal(ShowModal* seam)
{
    runObject<ShowModalSeam>().installed = seam;
}

int execModal(QDialog& dialog)
{
    const UserWait wait;
    return showModal().exec(dialog);
}

Qt::DropAction execDrag(QDrag& drag, Qt::DropActions supported, Qt::DropAction preferred)
{
    return drag.exec(supported, preferred);
}

} // namespace platform
