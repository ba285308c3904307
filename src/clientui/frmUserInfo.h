#pragma once

#include <QDialog>
#include <QList>

class QLabel;
class QScrollArea;

/// The read-only "Benutzerliste": one row per entry of the local users table
/// with the name, the account status the server last reported and the time
/// of the last login. Reads the table as it is when the window is made;
/// sends nothing and changes nothing.
class frmUserInfo : public QDialog {
    Q_OBJECT
public:
    explicit frmUserInfo(QWidget* parent = nullptr);

    /// The status word of an account status code ("" for an unknown code).
    static QString StatusWord(qint32 status);
    void ShowModal();

    int rowCount() const { return int(m_names.size()); }
    QLabel* lblUser(int i) const { return m_names.at(i); }
    QLabel* lblStatus(int i) const { return m_status.at(i); }
    QLabel* lblDatum(int i) const { return m_dates.at(i); }

private:
    QList<QLabel*> m_names;
    QList<QLabel*> m_status;
    QList<QLabel*> m_dates;
};
