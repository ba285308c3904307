/*
 * Stores every ShowNotice argument except the unused text and counts the calls, so a caller can
 * check what would have been shown.
 */
#include "updatenotice/UpdateNoticePlaceholder.h"

void UpdateNoticePlaceholder::ShowNotice(QString& Message, QString& Text2, qint32 Buttons, const QString& Unused,
                                         QString& Text3, const QString& HelpCaption, qint32 BackColor)
{
    Q_UNUSED(Unused);
    message = Message;
    text2 = Text2;
    text3 = Text3;
    helpCaption = HelpCaption;
    buttons = Buttons;
    backColor = BackColor;
    ++showCalls;
}
