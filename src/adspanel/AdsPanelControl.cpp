/*
 * Creates a QMBPublic as the concrete ads panel control.
 */
#include "adspanel/AdsPanelControl.h"

#include "adspanel/QMBPublic.h"

AdsPanelControl* createAdsPanel(QWidget* parent, const QImage& defaultPicture)
{
    return new QMBPublic(parent, defaultPicture);
}
