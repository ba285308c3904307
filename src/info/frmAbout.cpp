/*
 * Builds and fills the program's About dialog. The constructor lays out the widgets in build(),
 * fills them in fill() from version resources, configuration, the user table and update state, and
 * then sizes the window to its contents. The static text helpers only read program state, and
 * fill() and the configuration dump call them. Releasing Ctrl+Shift+Alt+F12 anywhere in the window
 * shows the configuration dump, first requesting the server configuration if it was not applied
 * yet; an event filter on every child makes this work whichever widget has the focus. ShowLog
 * swaps the dialog for the log viewer.
 */
#include "info/frmAbout.h"
#include "info/frmShowLog.h"
#include "platform/CaughtError.h"
#include "platform/EventPump.h"

#include "datastore/ProgramState.h"
#include "datastore/UserRecord.h"
#include "datastore/VersionResource.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/OleColor.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/ui/WindowFit.h"
#include "platform/ui/ShowModal.h"
#include "server/modHTTP.h"
#include "startup/modMain.h"
#include "startup/modPicRessources.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A line of a label: a label breaks lines at "\n"; a CR has no meaning there.
QString linesOf(const QString& text)
{
    // Each pair of blanks becomes a line break and single blanks stay, so "A  B" shows as two
    // lines.
    QString out = text;
    return out.replace(QStringLiteral("  "), QStringLiteral("\n"));
}

QLabel* caption(const QString& text, QWidget* parent)
{
    // The label has a parent, so the dialog deletes it. Bold is set on a copy of the label's
    // inherited font.
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

} // namespace

frmAbout::frmAbout(QWidget* requester)
    : QDialog(requester)
    , m_requester(requester)
{
    setObjectName(QStringLiteral("frmAbout"));
    // build must come first: fill writes into the labels that build creates.
    build();
    fill();
    // Qt would stop at two thirds of a small screen and cut the last lines off.
    platform::fitWindowToContents(*this);
}

frmAbout::~frmAbout() = default;

void frmAbout::ShowAbout(QWidget* requester)
{
    // The dialog lives on the stack for the modal run and is destroyed when execModal returns.
    frmAbout window(requester);
    platform::execModal(window);
}

void frmAbout::ShowLog()
{
    // The dialog is hidden before the viewer opens and closed with Rejected afterwards. A
    // registered LogViewer role takes precedence over the standalone frmShowLog window.
    hide();
    if (platform::hasRole<LogViewer>())
        platform::role<LogViewer>().ShowLogViewer();
    else
        frmShowLog::Show(nullptr);
    done(QDialog::Rejected);
}

QString frmAbout::CaptionText()
{
    return QStringLiteral("Info zu ") + ProgramName + QStringLiteral(" Version ")
        + modFileOperationsPart2::RunningVersion();
}

QString frmAbout::InfoText()
{
    // Lines are joined with "\n" alone, since a label ignores CR, and empty lines separate the
    // blocks.
    const QString crlf = QStringLiteral("\n");
    return ProgramName + QStringLiteral(" Web Client") + crlf + VersionResource::LegalCopyright() + crlf + crlf
        + linesOf(VersionResource::CompanyName()) + crlf + crlf + QStringLiteral("Support-Telefon: ")
        + modFileOperationsPart2::configText(ConfigItem::SupportPhone) + crlf + crlf
        + linesOf(VersionResource::Comments()) + crlf + crlf + linesOf(VersionResource::LegalTrademarks());
}

std::optional<frmAbout::UpdateLine> frmAbout::UpdateTextFor(qint32 state)
{
    // States 0 and 1 keep the label's default colour. A state outside 0 to 4 gives no line, and
    // fill then leaves the label empty.
    switch (state) {
    case 0: return UpdateLine {QStringLiteral("Sie arbeiten mit der aktuellen Version."), std::nullopt};
    case 1: return UpdateLine {QStringLiteral("Geringfügige Änderungen."), std::nullopt};
    case 2: return UpdateLine {QStringLiteral("Nützliche Änderungen. Update empfohlen."), OleColor::toColor(0xFF0000)};
    case 3: return UpdateLine {QStringLiteral("Erhebliche Änderungen. Update notwendig."), OleColor::toColor(0xFF00FF)};
    case 4: return UpdateLine {QStringLiteral("Sofortiges Update dringend empfohlen!"), OleColor::toColor(0x0000FF)};
    default: return std::nullopt;
    }
}

QString frmAbout::IssuerText()
{
    // Only the first word of the first issuer's Name1 is shown, so "Alpha Beta" gives "Alpha".
    // With IssuerNumber below 1 or an empty table, the label stays blank.
    if (IssuerNumber < 1)
        return QString();
    const QList<VerlagRecord>& table = modMain::IssuerTable();
    return table.isEmpty() ? QString() : table.at(0).Name1.section(QLatin1Char(' '), 0, 0);
}

QString frmAbout::UserStatusLabel()
{
    // Looking only: a record added here would be saved later and make the
    // next start ask for the local login.
    const qint32 index = modFileOperations::FindUser(Users(), CurrentUserID());
    // A user missing from the table gets the same "Unbekannt." that build shows before fill runs.
    if (index < 0)
        return QStringLiteral("Unbekannt.");
    return linesOf(modFileOperations::UserStatusText(Users().at(index).AccountStatus));
}

QString frmAbout::ConfigurationDumpText()
{
    // The labels are padded to a common width and followed by a tab so the values line up in the
    // message box. ProgramName alone passes a fallback text to configText.
    static const struct {
        const char* label;
        ConfigItem item;
    } lines[] = {
        {"Programmname: ", ConfigItem::ProgramName},
        {"Prog Vers Cfg:", ConfigItem::OfferedVersion},
        {"Server:       ", ConfigItem::ServerAddress},
        {"ConfigFile N: ", ConfigItem::ConfigurationAddress},
        {"ConfigFile V: ", ConfigItem::ConfigurationVersion},
        {"Download Adr: ", ConfigItem::ProgramDownloadAddress},
        {"Download FV:  ", ConfigItem::DownloadPage},
        {"Download URL: ", ConfigItem::DownloadUrl},
        {"Download Rdr: ", ConfigItem::DownloadReader},
        {"Download IE:  ", ConfigItem::DownloadIe},
        {"Homepage:     ", ConfigItem::HomePage},
        {"AcroShop:     ", ConfigItem::AcroShop},
        {"BookShop:     ", ConfigItem::BookShop},
        {"SeminarShop:  ", ConfigItem::SeminarShop},
        {"OtherShop:    ", ConfigItem::OtherShop},
        {"Page Cert:    ", ConfigItem::CertificatePage},
        {"Page FAQ:     ", ConfigItem::FaqPage},
        {"Page News:    ", ConfigItem::NewsPage},
        {"Page Versions:", ConfigItem::VersionsPage},
        {"Page Srv Stat:", ConfigItem::ServerStatusPage},
        {"Page Support: ", ConfigItem::SupportPage},
        {"Page Urgent:  ", ConfigItem::UrgentNewsPage},
        {"Mail Support: ", ConfigItem::SupportMail},
    };
    QStringList out;
    for (const auto& line : lines) {
        const QString fallback = line.item == ConfigItem::ProgramName ? QStringLiteral("Ferrovant") : QString();
        out.append(QString::fromLatin1(line.label) + QLatin1Char('\t')
                   + modFileOperationsPart2::configText(line.item, fallback));
    }
    return out.join(QStringLiteral("\r\n"));
}

bool frmAbout::IsDumpKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers wanted = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    // Exactly Shift, Ctrl and Alt must be held. The keypad flag is masked out so it cannot spoil
    // the match, and auto-repeated releases are skipped so holding the keys shows the dump once.
    return event.type() == QEvent::KeyRelease && !event.isAutoRepeat() && event.key() == Qt::Key_F12
        && (event.modifiers() & ~Qt::KeypadModifier) == wanted;
}

void frmAbout::ShowConfigurationDump()
{
    if (!ServerSettingsApplied) {
        // The wait cursor is shown only while the configuration request runs.
        setCursor(Qt::WaitCursor);
        // The answer is applied as every configuration answer is; a failure
        // shows its own message and the dump shows what is there.
        modHTTP::Send(m_requester.data(), RequestKind::Configuration);
        unsetCursor();
    }
    platform::MsgBox(ConfigurationDumpText(), platform::vbInformation, QStringLiteral("Konfiguration"));
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees a child's key release before the child does and returns true, so the child
    // does not also handle it.
    if (event->type() == QEvent::KeyRelease && IsDumpKey(*static_cast<QKeyEvent*>(event))) {
        ShowConfigurationDump();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::keyReleaseEvent(QKeyEvent* event)
{
    // Covers releases that reach the dialog itself, because the filter is installed only on the
    // children.
    if (IsDumpKey(*event)) {
        ShowConfigurationDump();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

void frmAbout::build()
{
    setWindowTitle(CaptionText());
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* logos = new QVBoxLayout;
    // The logos get Tag values "6" and "7" and no picture here; fill loads the pictures later.
    for (int i = 0; i < 2; ++i) {
        m_logos[i] = new QLabel(this);
        m_logos[i]->setObjectName(QStringLiteral("ImgLogo"));
        m_logos[i]->setProperty("Tag", QString::number(6 + i));
        m_logos[i]->setAlignment(Qt::AlignCenter);
        logos->addWidget(m_logos[i]);
    }
    logos->addStretch();
    top->addLayout(logos);

    auto* grid = new QGridLayout;
    grid->addWidget(caption(QStringLiteral("Versionsinformationen:"), this), 0, 0, 1, 2);
    m_lblHerausgeber = new QLabel(this);
    m_lblHerausgeber->setObjectName(QStringLiteral("lblHerausgeber"));
    grid->addWidget(m_lblHerausgeber, 0, 2, Qt::AlignRight);
    grid->addWidget(new QLabel(QStringLiteral("Programmversion:"), this), 1, 0);
    m_lblVersion = new QLabel(this);
    m_lblVersion->setObjectName(QStringLiteral("lblVersion"));
    grid->addWidget(m_lblVersion, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Update verfügbar:"), this), 2, 0);
    m_lblUpdate = new QLabel(this);
    m_lblUpdate->setObjectName(QStringLiteral("lblUpdate"));
    grid->addWidget(m_lblUpdate, 2, 1, 1, 2);
    m_lblUpdateTxt = new QLabel(this);
    m_lblUpdateTxt->setObjectName(QStringLiteral("lblUpdateTxt"));
    grid->addWidget(m_lblUpdateTxt, 3, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Benutzerstatus:"), this), 4, 0, Qt::AlignTop);
    m_lblBenutzerstatus = new QLabel(QStringLiteral("Unbekannt."), this);
    m_lblBenutzerstatus->setObjectName(QStringLiteral("lblBenutzerstatus"));
    grid->addWidget(m_lblBenutzerstatus, 4, 1, 1, 2);
    m_lblInfo = new QLabel(this);
    m_lblInfo->setObjectName(QStringLiteral("lblInfo"));
    m_lblInfo->setWordWrap(true);
    m_lblInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(m_lblInfo, 5, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    top->addLayout(grid, 1);
    outer->addLayout(top);

    m_lblDisclaimer = new QLabel(this);
    m_lblDisclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
    m_lblDisclaimer->setWordWrap(true);
    m_lblDisclaimer->setFrameShape(QFrame::StyledPanel);
    m_lblDisclaimer->setText(QStringLiteral(
        "Dieses Programm ist urheberrechtlich geschützt. Die Formulare sind Werke ihrer Herausgeber und "
        "Verlage; alle Rechte an ihnen bleiben bei diesen. Vervielfältigung und Weitergabe des Programms "
        "oder der Formulare, ganz oder in Teilen, sind nur im Rahmen der Lizenzbedingungen erlaubt."));
    outer->addWidget(m_lblDisclaimer);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cmdClose = new QPushButton(QStringLiteral("&Schließen"), this);
    m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
    m_cmdClose->setToolTip(QStringLiteral("Fenster schließen"));
    m_cmdClose->setDefault(true);
    // Closing hides the dialog before done, in the same order ShowLog uses, and ends with
    // Rejected.
    connect(m_cmdClose, &QPushButton::clicked, this, [this] { hide(); done(QDialog::Rejected); });
    buttons->addWidget(m_cmdClose);
    outer->addLayout(buttons);
    setMinimumWidth(520);

    // The combination works wherever the focus is.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

void frmAbout::fill()
{
    // Each optional step has its own try, so a failure with the logos or the temporary file still
    // leaves every text filled.
    const platform::RunGuard run;
    try {
        modPicRessources::SetFormPictures(this);
    } catch (const platform::RuntimeError& e) {
        // The window shows its texts without the logos.
        platform::logCaught(e, Q_FUNC_INFO);
    }
    try {
        m_reserved = ScopedTempFile();
    } catch (const platform::RuntimeError& e) {
        // Nothing of the window depends on it.
        platform::logCaught(e, Q_FUNC_INFO);
    }
    m_lblInfo->setText(InfoText());
    m_lblHerausgeber->setText(IssuerText());
    m_lblBenutzerstatus->setText(UserStatusLabel());
    m_lblVersion->setText(modFileOperationsPart2::RunningVersion());
    // With UpdateState below 1 there is no offered version to name; otherwise the offered version
    // from the configuration is shown.
    m_lblUpdate->setText(UpdateState < 1 ? QStringLiteral("Nein.")
                                         : modFileOperationsPart2::configText(ConfigItem::OfferedVersion));
    if (const std::optional<UpdateLine> line = UpdateTextFor(UpdateState)) {
        m_lblUpdateTxt->setText(line->text);
        if (line->colour) {
            // The colour is set on a copy of the label's palette in its WindowText role, and the
            // copy is then applied back.
            QPalette palette = m_lblUpdateTxt->palette();
            palette.setColor(QPalette::WindowText, *line->colour);
            m_lblUpdateTxt->setPalette(palette);
        }
    }
    run.letEventsRun();
}
