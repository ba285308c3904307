#pragma once

#include <QObject>
#include <QString>

class QAction;
class QLabel;
class UpdateNoticeControl;
class mdfMain;

/// The program update as the main window shows it: the update label and the
/// menu entry, the update notice and what its buttons start. The window owns
/// it and forwards its update members here; the window's closing stays the
/// window's (the controller asks it through `mdfMain`'s close query).
class UpdateController final : public QObject {
public:
    UpdateController(mdfMain& window, QLabel* label, UpdateNoticeControl* notice);

    /// The update menu entry: shown or hidden, with its caption ("" keeps the
    /// designed one).
    void msUpdate(bool Visible, const QString& Caption);
    /// The update notice label: shown or hidden, caption, tag (the notice's
    /// link) and back colour (an OLE colour; -1 keeps the label's own).
    void lblUpdateInfo(bool Visible, const QString& Caption, const QString& Tag, qint32 BackColor);
    /// Shows the update notice of the present update state; an empty record shows nothing.
    void lblUpdateInfo_Click();
    /// The notice's choice: 3 the update's page; 1 and 4 start the update
    /// program (4 moves the paid forms to the quota first) and end the program.
    void qmbUpdate_NoticeAction(qint16 Action, qint32 Second);
    /// The update program: item 599, a bare file name, in the running
    /// program's own folder (never the folder a setting names). "" when the
    /// item names no bare file name (a folder part, "." or ".."), so nothing
    /// outside that folder is ever started.
    static QString UpdateProgramPath();

private:
    QAction* menuEntry() const;

    mdfMain& m_window;
    QLabel* m_label;
    UpdateNoticeControl* m_notice;
    QString m_tag;
};
