#include "adspanel/AdsPanelControl.h"

#include "adspanel/AdsPanelPlaceholder.h"

AdsPanelControl* createAdsPanel(QWidget* parent)
{
    return new AdsPanelPlaceholder(parent);
}
