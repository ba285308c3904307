#include "startup/frmStart.h"

void frmStart::StartText(const QString& text)
{
    Q_UNUSED(text);
}
