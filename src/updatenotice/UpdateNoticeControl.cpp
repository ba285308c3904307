#include "updatenotice/UpdateNoticeControl.h"

#include "updatenotice/UpdateNoticePlaceholder.h"

UpdateNoticeControl* createUpdateNotice(QWidget* parent)
{
    return new UpdateNoticePlaceholder(parent);
}
