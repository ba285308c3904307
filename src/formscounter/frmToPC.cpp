/*
 * Builds the dialog for moving copies from the quota to the PC from its Design. Unlike
 * frmToKontingent, it calls applyMaxLength on every show rather than once at construction.
 */
#include "formscounter/frmToPC.h"

#include <QShowEvent>

frmToPC::frmToPC(QWidget* parent)
    : CountDialog(Design{QStringLiteral("Formulare vom Kontingent zum PC verschieben"),
                         QStringLiteral("Im Kontingent verfügbare Formulare:"), QRect(0, 40, 233, 25),
                         QRect(240, 41, 57, 17), QStringLiteral("In denPC verschieben:"), QRect(40, 72, 193, 25),
                         QRect(240, 72, 57, 19)},
                  parent)
{
}

void frmToPC::showEvent(QShowEvent* event)
{
    // Runs before the base class's show handling, on each show.
    applyMaxLength();
    CountDialog::showEvent(event);
}
