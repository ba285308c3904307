#pragma once

#include <QString>
#include <QWidget>

/// What the main window uses of the program-update notice: its members as
/// typed functions, its event as a signal.
class UpdateNoticeControl : public QWidget {
    Q_OBJECT

public:
    explicit UpdateNoticeControl(QWidget* parent = nullptr) : QWidget(parent) {}
    ~UpdateNoticeControl() override = default;

    /// The notice window (kept above the others while it shows).
    virtual QWidget* NoticeForm() = 0;
    /// Shows the notice: message, second text, button set, an unused text,
    /// third text, help button caption and the back colour (OLE value).
    virtual void ShowNotice(QString& Message, QString& Text2, qint32 Buttons, const QString& Unused, QString& Text3,
                            const QString& HelpCaption, qint32 BackColor) = 0;
    virtual void CloseNotice() = 0;

Q_SIGNALS:
    /// The user's choice: 1, 3 or 4.
    void NoticeAction(qint16 Action, qint32 Second);
};

/// Creates the update notice as a child of `parent` (owned by it).
UpdateNoticeControl* createUpdateNotice(QWidget* parent);
