/*
 * Builds a read-only list of the local users table in a grid. The heading row comes first, and
 * each entry of Users() gets one row with its name, status word and last-login time. StatusWord
 * turns the account status code into text. The OLE date in Date1 goes through
 * BinaryRecord::fromOleDate. The window reads the table once, when it is made, and the Close
 * button only hides it.
 */
#include "clientui/frmUserInfo.h"

#include "datastore/BinaryRecord.h"
#include "datastore/UserRecord.h"
#include "platform/CaughtError.h"
#include "platform/RuntimeError.h"
#include "platform/ui/ShowModal.h"
#include "startup/modGen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// Only the five listed codes have a word, e.g. 50 gives "Neu angemeldet"; any other code, such as
// 60, gives an empty string, so that user's status label stays blank.
QString frmUserInfo::StatusWord(qint32 status)
{
    switch (status) {
    case 10: return QStringLiteral("Gelöscht");
    case 20: return QStringLiteral("Gesperrt");
    case 50: return QStringLiteral("Neu angemeldet");
    case 70: return QStringLiteral("Kontingentkauf");
    case 100: return QStringLiteral("Uneingeschränkt");
    default: return {};
    }
}

frmUserInfo::frmUserInfo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUserInfo"));
    setWindowTitle(QStringLiteral("Benutzerliste"));
    setModal(true);
    resize(560, 360);
    auto* root = new QVBoxLayout(this);
    auto* header0 = new QLabel(this);
    auto* header = new QLabel(
        QStringLiteral("Anzeige der Benutzer, die bisher auf diesem Computer mit Ferrovant gearbeitet haben"), this);
    header->setWordWrap(true);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    for (QLabel* h : {header0, header}) {
        h->setAutoFillBackground(true);
        h->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        root->addWidget(h);
    }
    // A failure while colouring the header is only logged; the window is still built without the
    // colours.
    try {
        modGen::SetHeaderColors(this, header0, header);
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }

    auto* area = new QScrollArea(this);
    area->setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* grid = new QGridLayout(inner);
    // 3 pixels between rows, 30 below the last.
    grid->setVerticalSpacing(3);
    grid->setContentsMargins(4, 4, 4, 30);
    const char* headings[] = {"Benutzer", "Status", "Letztes Login"};
    for (int c = 0; c < 3; ++c) {
        auto* h = new QLabel(QString::fromUtf8(headings[c]), inner);
        h->setFont(bold);
        grid->addWidget(h, 0, c);
    }
    // User k goes into grid row k + 1 because row 0 holds the headings. The three label lists are
    // appended in the table's order, so index i of lblUser, lblStatus and lblDatum always belongs
    // to user i.
    for (int k = 0; k < Users().size(); ++k) {
        const UserRecord& u = Users().at(k);
        auto* name = new QLabel(u.LastName + QLatin1Char(' ') + u.FirstName, inner);
        auto* status = new QLabel(StatusWord(u.AccountStatus), inner);
        // For a value outside the range fromOleDate accepts, it returns an invalid QDateTime, and
        // toString of that gives an empty text, so the date cell stays empty.
        auto* date = new QLabel(BinaryRecord::fromOleDate(u.Date1).toString(QStringLiteral("dd.MM.yyyy HH:mm")), inner);
        // Plain text, so names taken from the table are shown literally and never read as markup.
        for (QLabel* l : {name, status, date})
            l->setTextFormat(Qt::PlainText);
        grid->addWidget(name, k + 1, 0);
        grid->addWidget(status, k + 1, 1);
        grid->addWidget(date, k + 1, 2);
        m_names << name;
        m_status << status;
        m_dates << date;
    }
    // The stretch row after the last user takes the spare height, so the rows stay packed at the
    // top; column 0 takes the spare width for the names.
    grid->setRowStretch(int(Users().size()) + 1, 1);
    grid->setColumnStretch(0, 1);
    area->setWidget(inner);
    root->addWidget(area, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("&Schließen"), this);
    // Close only hides the dialog; the object and its labels stay in place for the opener.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    buttons->addWidget(close);
    root->addLayout(buttons);
}

void frmUserInfo::ShowModal()
{
    platform::execModal(*this);
}
