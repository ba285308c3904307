/*
 * Shows one publisher's details and writes fresh ones back into that publisher's existing table
 * entry. The constructor makes thirteen address labels: 0 is the heading, 1 to 10 sit in a frame
 * with 6 holding the mail address, 11 is the note beside the logo, and 12 is the web link. An
 * opener may first fill them from a table entry with FillFromRecord. showEvent then defers
 * Form_Activate, which sends one details request per showing; hideEvent clears the flag that
 * limits this. TakeAnswer splits the ';'-separated answer into the labels, then updates and saves
 * the matching Verlage entry. If the request fails, the window stays with a note when details are
 * already shown, and closes otherwise.
 */
#include "clientui/frmVerlagInfo.h"

#include "clientui/RequestWindow.h"
#include "datastore/ProgramState.h"
#include "datastore/VerlagRecord.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/CaughtError.h"
#include "platform/EventPump.h"
#include "platform/NumberText.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/Shell.h"
#include "platform/ui/ShowModal.h"
#include "platform/ui/WindowFit.h"
#include "server/modHTTP.h"
#include "startup/Processes.h"
#include "startup/modGen.h"
#include "startup/modMain.h"
#include "startup/modPicRessources.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// The widest the logo may be, in twips; FittedLogoSize scales larger logos down to this.
constexpr int kLogoTwips = 2175;

// True when the text starts with optional blanks, an optional sign and a digit. For example, " 42"
// and "-7x" pass, while "abc" and "" fail. This check comes before every leadingNumber call, so
// text without a number never leads to a table lookup.
bool idStartsWithNumber(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?\\d"));
    return re.match(text).hasMatch();
}

} // namespace

bool frmVerlagInfo::PlainMailAddress(const QString& address)
{
    if (address.count(QLatin1Char('@')) != 1)
        return false;
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at == 0 || at == address.size() - 1)
        return false;
    static const QString forbidden = QStringLiteral(",;?&<>");
    for (QChar c : address) {
        if (c.isSpace() || c.category() == QChar::Other_Control || forbidden.contains(c))
            return false;
    }
    return true;
}

QString frmVerlagInfo::WebLink(const QString& address)
{
    if (!PlainMailAddress(address))
        return {};
    const QString host = address.section(QLatin1Char('@'), 1).toLower();
    static const QRegularExpression label(QStringLiteral("^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$"));
    const QStringList labels = host.split(QLatin1Char('.'));
    if (labels.size() < 2 || host.size() > 253)
        return {};
    for (const QString& l : labels) {
        if (!label.match(l).hasMatch())
            return {};
    }
    return QStringLiteral("www.") + host;
}

// Traced at 15 twips per pixel: a 200×100 pixel logo is 3000 twips wide, which is more than 2175.
// The width becomes 2175 / 15 = 145. The height is 1500 × 2175 / 3000 = 1087 in integer division,
// then / 15, which gives 72. So the result is 145×72. A 100-pixel-wide logo (1500 twips) comes
// back unchanged. So does a zero width, which also keeps the division from seeing zero.
QSize frmVerlagInfo::FittedLogoSize(const QSize& pixels, double twipsPerPixel)
{
    const qint64 w = qint64(pixels.width() * twipsPerPixel);
    const qint64 h = qint64(pixels.height() * twipsPerPixel);
    if (w <= kLogoTwips || w <= 0)
        return pixels;
    return QSize(int(kLogoTwips / twipsPerPixel), int(h * kLogoTwips / w / twipsPerPixel));
}

frmVerlagInfo::frmVerlagInfo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmVerlagInfo"));
    setModal(true);
    auto* root = new QVBoxLayout(this);
    m_header0 = new QLabel(this);
    m_header0->setAutoFillBackground(true);
    // Plain text on every label, so details from the server or the table are never interpreted as
    // markup.
    for (int i = 0; i <= 12; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QStringLiteral("lblAdr%1").arg(i));
        l->setTextFormat(Qt::PlainText);
        m_adr << l;
    }
    m_adr[0]->setAutoFillBackground(true);
    QFont big = m_adr[0]->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.2);
    m_adr[0]->setFont(big);
    root->addWidget(m_header0);
    root->addWidget(m_adr[0]);

    auto* frame2 = new QFrame(this);
    frame2->setFrameShape(QFrame::StyledPanel);
    auto* lines = new QVBoxLayout(frame2);
    for (int i = 1; i <= 10; ++i)
        lines->addWidget(m_adr[i]);
    // Label 12 looks like a link but stays hidden until ShowAddress finds a web host. The event
    // filter passes its double-click on to lblAdr_DblClick.
    m_adr[12]->setStyleSheet(QStringLiteral("color: #0000C0; text-decoration: underline;"));
    m_adr[12]->setCursor(Qt::PointingHandCursor);
    m_adr[12]->setVisible(false);
    m_adr[12]->installEventFilter(this);
    lines->addWidget(m_adr[12]);
    root->addWidget(frame2);

    m_frame1 = new QFrame(this);
    m_frame1->setFrameShape(QFrame::StyledPanel);
    auto* note = new QHBoxLayout(m_frame1);
    m_adr[11]->setWordWrap(true);
    m_adr[11]->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    note->addWidget(m_adr[11], 1);
    m_imgLogo = new QLabel(m_frame1);
    m_imgLogo->setObjectName(QStringLiteral("imgLogo"));
    m_imgLogo->setProperty("Tag", QStringLiteral("1"));
    note->addWidget(m_imgLogo, 0, Qt::AlignTop);
    root->addWidget(m_frame1, 1);

    m_lblRefreshFailed = new QLabel(QStringLiteral("Die Angaben konnten nicht aktualisiert werden; "
                                                   "angezeigt werden die gespeicherten."),
                                    this);
    m_lblRefreshFailed->setObjectName(QStringLiteral("lblRefreshFailed"));
    m_lblRefreshFailed->setWordWrap(true);
    m_lblRefreshFailed->setVisible(false);
    root->addWidget(m_lblRefreshFailed);

    auto* buttons = new QHBoxLayout;
    m_aniWait = new QLabel(this);
    m_aniWait->setVisible(false);
    buttons->addWidget(m_aniWait);
    buttons->addStretch(1);
    m_cmdMail = new QPushButton(QStringLiteral("&EMail senden"), this);
    m_cmdMail->setEnabled(false);
    m_command1 = new QPushButton(QStringLiteral("&Schließen"), this);
    // The mail button does not become the default button when it has focus.
    m_cmdMail->setAutoDefault(false);
    buttons->addWidget(m_cmdMail);
    buttons->addWidget(m_command1);
    root->addLayout(buttons);
    connect(m_cmdMail, &QPushButton::clicked, this, [this] { cmdMail_Click(); });
    connect(m_command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

    // A failure in colouring or in loading the pictures is only logged, so the logo may have no
    // pixmap. FitLogo runs afterwards because only then can the logo hold one.
    try {
        modGen::SetHeaderColors(this, m_header0, m_adr[0]);
        modPicRessources::SetFormPictures(this);
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    FitLogo();
}

void frmVerlagInfo::FitLogo()
{
    // A logo already within the limit keeps its natural size. Only a wider one is scaled into the
    // fixed, fitted size.
    const QPixmap logo = m_imgLogo->pixmap();
    if (logo.isNull())
        return;
    const QSize fitted = FittedLogoSize(logo.size(), Processes::TwipsPerPixelX(this));
    if (fitted != logo.size()) {
        m_imgLogo->setScaledContents(true);
        m_imgLogo->setFixedSize(fitted);
    }
}

void frmVerlagInfo::ShowModal()
{
    platform::fitWindowToContents(*this);
    platform::execModal(*this);
}

// The zero-delay timer sends the request only after the showing has finished. The isVisible check
// skips it if the window was hidden in the meantime.
void frmVerlagInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            Form_Activate();
    });
}

// Clearing the flag lets the next showing ask the server again.
void frmVerlagInfo::hideEvent(QHideEvent* event)
{
    m_requestedThisShow = false;
    QDialog::hideEvent(event);
}

void frmVerlagInfo::Form_Activate()
{
    const platform::RunGuard run;
    // Once per showing: Qt activates the window again whenever a message box
    // closes, so a request per activation would loop while the server is down.
    if (m_requestedThisShow)
        return;
    m_requestedThisShow = true;
    m_frame1->setVisible(false);
    m_lblRefreshFailed->setVisible(false);
    // Lets queued events run, so the hidden frame and note take effect before the request is sent.
    run.letEventsRun();
    modMain::TransmitAnimation(m_aniWait, true);
    modHTTP::RequestAnswer details = modHTTP::Send(
        this, RequestKind::PublisherDetails, modHTTP::RequestValues().add(QStringLiteral("ID_Verlag"), IssuerVerlagId.trimmed()));
    // The answer is read only when it was delivered; ReadAnswer hands its body to TakeAnswer.
    if (details.delivered)
        modHTTP::ReadAnswer(details, [&] { TakeAnswer(details.body); });
    // Details already on display stay useful when the server cannot be
    // reached; a window with nothing to show has no errand left.
    if (details.failed() && m_showsDetails)
        ShowRefreshFailed();
    else
        RequestWindow::closeAfterConnectionFailure(*this, details);
    // The ads panel is told whether the request failed.
    modHTTP::RefreshAdsPanel(details.failed());
}

void frmVerlagInfo::ShowRefreshFailed()
{
    modMain::TransmitAnimation(m_aniWait, false);
    m_frame1->setVisible(true);
    m_lblRefreshFailed->setVisible(true);
    // The note and the frame need room the window was not sized for.
    platform::fitWindowToContents(*this);
}

void frmVerlagInfo::ShowAddress(const QString& email)
{
    m_adr[6]->setText(email);
    const QString link = WebLink(email.trimmed());
    m_adr[12]->setText(link);
    m_adr[12]->setVisible(!link.isEmpty());
    m_cmdMail->setEnabled(PlainMailAddress(email.trimmed()));
}

// Labels 0 and 1 both show Name1. Label 4 joins Address3 and Address4, and label 5 joins Address1
// and Address2. An entry with a blank Name1 does not count as details, so a later failed request
// still closes the window.
void frmVerlagInfo::FillFromRecord(const VerlagRecord& v)
{
    m_adr[0]->setText(v.Name1);
    m_adr[1]->setText(v.Name1);
    m_adr[2]->setText(v.Name2);
    m_adr[3]->setText(v.Name3);
    m_adr[4]->setText(v.Address3 + QLatin1Char(' ') + v.Address4);
    m_adr[5]->setText(v.Address1 + QLatin1Char(' ') + v.Address2);
    m_adr[7]->setText(v.PhoneMain + QStringLiteral("   (Telefon)"));
    m_adr[8]->setText(v.FaxMain + QStringLiteral("   (Fax)"));
    m_adr[9]->setText(v.FaxSales);
    m_adr[11]->setText(v.WebAddress);
    ShowAddress(v.EMail);
    QFont bold = m_adr[1]->font();
    bold.setBold(true);
    m_adr[1]->setFont(bold);
    m_showsDetails = !v.Name1.trimmed().isEmpty();
}

void frmVerlagInfo::TakeAnswer(const QString& Result)
{
    // A refused answer comes as "".
    if (Result.trimmed().isEmpty())
        return;
    // field(n) is the trimmed, 1-based n-th part between ';'. For "17;Name;Zusatz", field(2) is
    // "Name"; a field past the end is "". The labels take the same field numbers that the table
    // entry gets below.
    auto field = [&Result](int n) { return Result.section(QLatin1Char(';'), n - 1, n - 1).trimmed(); };
    m_adr[0]->setText(field(2));
    m_adr[1]->setText(field(2));
    m_adr[2]->setText(field(3));
    m_adr[3]->setText(field(4));
    m_adr[4]->setText(field(7) + QLatin1Char(' ') + field(8));
    m_adr[5]->setText(field(5) + QLatin1Char(' ') + field(6));
    m_adr[7]->setText(field(11) + QStringLiteral("   (Telefon)"));
    m_adr[8]->setText(field(13) + QStringLiteral("   (Fax)"));
    m_adr[9]->setText(field(14));
    m_adr[11]->setText(field(15));
    ShowAddress(field(9));
    QFont bold = m_adr[1]->font();
    bold.setBold(true);
    m_adr[1]->setFont(bold);
    // A failure while stopping the animation is only logged; the answer is still shown and stored.
    try {
        modMain::AnimationShow(m_aniWait, false);
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
    m_frame1->setVisible(true);
    // After any non-empty answer, a later failed request in this window keeps it open with the
    // refresh-failed note.
    m_showsDetails = true;

    // Only an entry the table already holds is updated: the publisher list
    // decides which publishers are there.
    const QString id = field(1);
    // Field 1 must start with a number, e.g. "17" becomes 17. The rounded number must find an
    // index inside Verlage, or nothing is stored.
    if (!idStartsWithNumber(id))
        return;
    const qint32 index = modFileOperationsPart2::FindVerlagIndex(platform::roundToInt32(platform::leadingNumber(id)));
    if (index < 0 || index >= Verlage.size())
        return;
    VerlagRecord& v = Verlage[index];
    // Fields 2 to 15 are assigned in this order: Name1 from field 2 through WebAddress from field
    // 15, with EMail from field 9. ExtraText (field 10) and PhoneSales (field 12) are stored but
    // not displayed.
    QString* members[] = {&v.Name1, &v.Name2, &v.Name3, &v.Address1, &v.Address2, &v.Address3, &v.Address4,
                          &v.EMail, &v.ExtraText, &v.PhoneMain, &v.PhoneSales, &v.FaxMain, &v.FaxSales, &v.WebAddress};
    for (int k = 0; k < 14; ++k)
        *members[k] = field(k + 2);
    // Extra1 takes the leading number of field 16, or 0 when that field does not start with a
    // number.
    v.Extra1 = idStartsWithNumber(field(16)) ? platform::roundToInt32(platform::leadingNumber(field(16))) : 0;
    try {
        // If saving fails, a message box reports it; the entry in memory keeps the new values.
        modFileOperations::SaveVerlage();
    } catch (const platform::RuntimeError& e) {
        platform::MsgBox(e.description(), platform::vbExclamation, QStringLiteral("Fehler"));
    }
}

void frmVerlagInfo::cmdMail_Click()
{
    // The address is checked again here, because the label's text is the only source, and a mailto
    // URL with a subject and an empty body is built from it.
    const QString address = m_adr[6]->text().trimmed();
    if (!PlainMailAddress(address))
        return;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("Subject"), QStringLiteral("Nachricht aus ") + ProgramName);
    query.addQueryItem(QStringLiteral("Body"), QString());
    url.setQuery(query);
    Processes::OpenMailAddress(url);
}

void frmVerlagInfo::Command1_Click()
{
    hide();
}

void frmVerlagInfo::lblAdr_DblClick(int index)
{
    if (index != 12 || m_adr[12]->text().isEmpty())
        return;
    Processes::StartBrowserWithURL(QStringLiteral("http://") + m_adr[12]->text());
}

bool frmVerlagInfo::eventFilter(QObject* watched, QEvent* event)
{
    // The double-click is passed on, and the base result is returned, so the event is still
    // handled normally.
    if (watched == m_adr.value(12) && event->type() == QEvent::MouseButtonDblClick)
        lblAdr_DblClick(12);
    return QDialog::eventFilter(watched, event);
}
