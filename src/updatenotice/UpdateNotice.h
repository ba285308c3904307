#pragma once

#include "updatenotice/UpdateNoticeControl.h"

#include <QPointer>

class QDialog;
class QLabel;
class QPushButton;

/// The program-update notice: a window of its own, above the main window,
/// with the texts it is given and the buttons of its button set. Bits of the
/// set: 1 the help button (action 3, its caption given), 2 "Update starten"
/// (action 1), 4 "Formulare ins Kontingent übertragen und Update starten"
/// (action 4), 8 "Schließen" (closes, no action). The band at the top takes
/// the back colour given. The notice only reports the choice; whoever handles
/// the action closes it.
class UpdateNotice final : public UpdateNoticeControl {
    Q_OBJECT

public:
    explicit UpdateNotice(QWidget* parent = nullptr);
    ~UpdateNotice() override;

    /// Made on first use; stays until the control goes.
    QWidget* NoticeForm() override;
    void ShowNotice(QString& Message, QString& Text2, qint32 Buttons, const QString& Unused, QString& Text3,
                    const QString& HelpCaption, qint32 BackColor) override;
    void CloseNotice() override;

    /// The button-set bits.
    enum Button : qint32 { Help = 1, Update = 2, MoveAndUpdate = 4, Close = 8 };

private:
    void build();

    QPointer<QDialog> m_form;
    QLabel* m_band = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_text2 = nullptr;
    QLabel* m_text3 = nullptr;
    QPushButton* m_help = nullptr;
    QPushButton* m_update = nullptr;
    QPushButton* m_moveAndUpdate = nullptr;
    QPushButton* m_close = nullptr;
};
