#include "platform/ui/ShowModal.h"

#include "platform/EventPump.h"

#include <QDialog>
#include <QDrag>

namespace platform {
namespace {

class DialogLoop final : public ShowModal {
public:
    int exec(QDialog& dialog) override { return dialog.exec(); }
};

DialogLoop loop;
ShowModal* installed = nullptr;

} // namespace

ShowModal& showModal()
{
    return installed ? *installed : loop;
}

void setShowModal(ShowModal* seam)
{
    installed = seam;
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
