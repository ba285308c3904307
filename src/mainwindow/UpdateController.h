#pragma once

#include <QObject>
#include <QString>

class QAction;
class QLabel;
class UpdateNoticeControl;

/// The program update as the main window shows it: the update label and the
/// menu entry, the update notice and what its buttons start. The window owns
/// it and forwards its update members here; the window's closing stays the
/// window's (the controller asks it through the window's close query).
class UpdateController final : public QObject {
public:
    /// What the controller asks of the window it works for.
    class Window {
    public:
        /// The window's menu entry by its designed name; null when none.
        virtual QAction* menuAction(const QString& member) const = 0;
        /// The window's close query (unsaved data, the forms update at exit);
        /// true when the program may end.
        virtual bool mayClose() = 0;
        /// Unloads and closes the window without asking again: the close query has run.
        virtual void closeWithoutQuery() = 0;

    protected:
        ~Window() = default;
    };

    UpdateController(QObject* parent, Window& window, QLabel* label, UpdateNoticeControl* notice);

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

protected:
    /// A mouse button released over the notice label is its click.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* menuEntry() const;

    Window& m_window;
    QLabel* m_label;
    UpdateNoticeControl* m_notice;
    QString m_tag;
};
