#include "adspanel/AdsPanelControl.h"

#include "adspanel/QMBPublic.h"

AdsPanelControl* createAdsPanel(QWidget* parent)
{
    return new QMBPublic(parent);
}
