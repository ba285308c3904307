#include "platform/ui/ShowModal.h"

#include "platform/EventPump.h"

#include <QDialog>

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

} // namespace platform
