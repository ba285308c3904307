/*
 * Creates the concrete UpdateNotice behind the abstract control interface.
 */
#include "updatenotice/UpdateNoticeControl.h"

#include "updatenotice/UpdateNotice.h"

UpdateNoticeControl* createUpdateNotice(QWidget* parent)
{
    return new UpdateNotice(parent);
}
