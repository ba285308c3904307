// The platform layer runs the modal loops: nothing here is reported.
#include <QDialog>
#include <QMessageBox>

namespace planted {

int seam(QDialog& dialog)
{
    return dialog.exec();
}

int box(QWidget* parent)
{
    return QMessageBox::question(parent, QString(), QString());
}

} // namespace planted
