/*
 * Factory: the concrete QMB_FormsCounter, created with parent as its owner.
 */
#include "formscounter/FormsCounterControl.h"

#include "formscounter/QMB_FormsCounter.h"

FormsCounterControl* createFormsCounter(QWidget* parent)
{
    return new QMB_FormsCounter(parent);
}
