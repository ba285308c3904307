#pragma once

#include "server/ServerState.h"

#include <QDialog>
#include <QList>

class QFrame;
class QLabel;
class QPushButton;
struct VerlagRecord;

/// The details of one publisher (name, address, mail, telephone, note,
/// logo) for the current publisher ID (IssuerVerlagId). Each showing asks
/// the server for the details (kind 2) once and updates the publisher's
/// existing table entry; it never appends one. The mail button and the web
/// link appear only for one plain address.
///
/// The opener makes it and deletes it afterwards. When the server cannot be
/// reached it closes itself, unless it shows details already (from the
/// table or an earlier answer): then it stays and says that the refresh failed.
class frmVerlagInfo : public QDialog {
    Q_OBJECT
public:
    explicit frmVerlagInfo(QWidget* parent = nullptr);

    /// Shows the details answer (a refused one comes as "" and changes nothing).
    void TakeAnswer(const QString& Result);
    void ShowModal();
    /// The details request of this showing (once per showing).
    void Form_Activate();
    void cmdMail_Click();
    void Command1_Click();
    void lblAdr_DblClick(int index);
    /// Fills the labels from a table entry (ShowVerlagInfo).
    void FillFromRecord(const VerlagRecord& v);
    /// The note that the details shown are the stored ones (the refresh failed).
    QLabel* lblRefreshFailed() const { return m_lblRefreshFailed; }

    /// One plain address: a single "@" with text on both sides, and no blank,
    /// control character, ",", ";", "?", "&", "<" or ">".
    static bool PlainMailAddress(const QString& address);
    /// "www." and the lower-cased host of a plain address whose part after
    /// "@" is a valid host name; "" otherwise.
    static QString WebLink(const QString& address);
    /// The logo's size in pixels: at most 2175 twips wide, proportions kept.
    static QSize FittedLogoSize(const QSize& pixels, double twipsPerPixel);

    QLabel* lblAdr(int index) const { return m_adr.at(index); }
    QPushButton* cmdMail() const { return m_cmdMail; }
    QFrame* frame1() const { return m_frame1; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ShowAddress(const QString& email);
    void FitLogo();
    void ShowRefreshFailed();

    bool m_requestedThisShow = false;
    /// The labels show a publisher's details (from the table or an answer).
    bool m_showsDetails = false;
    QList<QLabel*> m_adr; // 0 to 12
    QLabel* m_header0 = nullptr;
    QLabel* m_imgLogo = nullptr;
    QLabel* m_aniWait = nullptr;
    QLabel* m_lblRefreshFailed = nullptr;
    QFrame* m_frame1 = nullptr;
    QPushButton* m_cmdMail = nullptr;
    QPushButton* m_command1 = nullptr;
};
