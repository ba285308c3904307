// A unit that does not parse: the scan must say so, never pass over it
// (scripts/check-calls.py planted).
#include <QDialog>

int shown(QDialog& dialog)
{
    return dialog.exec() + notDeclaredAnywhere;
}
