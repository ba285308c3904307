/*
 * Builds the dialog for moving copies from the PC into the quota from one Design (title, two
 * labels and their geometries). It calls applyMaxLength once, at construction.
 */
#include "formscounter/frmToKontingent.h"

frmToKontingent::frmToKontingent(QWidget* parent)
    : CountDialog(Design{QStringLiteral("Formulare vom PC in das Kontingent verschieben"),
                         QStringLiteral("Auf dem PC verfügbare Formulare:"), QRect(8, 72, 225, 25),
                         QRect(240, 73, 57, 17), QStringLiteral("In das Kontingent verschieben:"),
                         QRect(8, 40, 225, 25), QRect(240, 40, 57, 19)},
                  parent)
{
    applyMaxLength();
}
