/*
 * An UpdateNoticeControl that draws nothing. It keeps the last ShowNotice arguments in public
 * fields and counts ShowNotice and CloseNotice calls. Its NoticeForm returns null, and it never
 * emits NoticeAction itself.
 */
#pragma once

#include "updatenotice/UpdateNoticeControl.h"

/// Stands in for the update notice: keeps what it is given and shows nothing.
class UpdateNoticePlaceholder final : public UpdateNoticeControl {
    Q_OBJECT

public:
    explicit UpdateNoticePlaceholder(QWidget* parent = nullptr) : UpdateNoticeControl(parent) {}

    QWidget* NoticeForm() override { return nullptr; }
    void ShowNotice(QString& Message, QString& Text2, qint32 Buttons, const QString& Unused, QString& Text3,
                    const QString& HelpCaption, qint32 BackColor) override;
    void CloseNotice() override { ++closeCalls; }

    QString message;
    QString text2;
    QString text3;
    QString helpCaption;
    qint32 buttons = 0;
    qint32 backColor = 0;
    qint32 showCalls = 0;
    qint32 closeCalls = 0;
};
