/*
 * Shows advertisements in a panel widget with five child elements: a default picture, a read-only
 * text box, an AVI player, a label for animations and a label for still pictures. ShowAdPacks
 * initializes the panel once, reloads the ad list from the work folder through AdLoader and starts
 * the rotation. ClearDisplay hides and empties the elements between ads. Sizes are given in twips
 * and converted with the twips per pixel that Processes reports. A left-button release on an
 * element opens the web address of the ad whose index its Tag holds, and the ad list, pack files
 * and temporary files live in m_data.
 */
#include "adspanel/QMBPublic.h"

#include "adspanel/AviPlayer.h"
#include "datastore/CipherKeys.h"
#include "datastore/clsFVF.h"
#include "platform/Clock.h"
#include "platform/OleColor.h"
#include "startup/Processes.h"

#include <QDir>
#include <QEvent>
#include <QHostAddress>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QTextBrowser>

#include <cmath>

namespace {

// A text box that shows what it is given and nothing more: it follows no
// link and loads no picture or style sheet named in the text.
class AdTextBox final : public QTextBrowser {
public:
    explicit AdTextBox(QWidget* parent) : QTextBrowser(parent)
    {
        setOpenLinks(false);
        setOpenExternalLinks(false);
        setReadOnly(true);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // An empty variant for every request is what keeps resources out; the link settings above only
    // stop navigation on a click.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

QImage drawnPicture(const QSize& size, const QColor& top, const QColor& bottom, const QString& caption)
{
    QImage pixmap(size, QImage::Format_RGB32);
    QPainter p(&pixmap);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.fillRect(pixmap.rect(), fill);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setBold(true);
    // Caption size follows the width: 100 pixels wide gives 12-pixel text, and anything under 80
    // wide stays at 10.
    font.setPixelSize(std::max(10, size.width() / 8));
    p.setFont(font);
    p.drawText(pixmap.rect(), Qt::AlignCenter | Qt::TextWordWrap, caption);
    return pixmap;
}

// Text of the number an element's Tag holds: its leading number, else 0.
qint32 tagNumber(const QString& tag)
{
    qsizetype end = 0;
    // Takes an optional sign and the digits after it, so "12 x" gives 12 and "-1" gives -1; no
    // digits, or a number too large for qint32, makes toInt fail and gives 0.
    if (end < tag.size() && (tag.at(end) == QLatin1Char('-') || tag.at(end) == QLatin1Char('+')))
        ++end;
    while (end < tag.size() && tag.at(end).isDigit())
        ++end;
    bool ok = false;
    const qint32 value = tag.left(end).toInt(&ok);
    return ok ? value : 0;
}

} // namespace

QImage drawDefaultAdsPicture()
{
    return drawnPicture(QSize(100, 140), QColor(0x3a, 0x6e, 0xa5), QColor(0x1f, 0x3f, 0x66), QStringLiteral("Ferrovant"));
}

QMBPublic::QMBPublic(QWidget* parent, const QImage& defaultPicture)
    : AdsPanelControl(parent)
{
    setAutoFillBackground(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &QMBPublic::onTimer);

    m_imgDefault = new QLabel(this);
    m_imgDefault->setScaledContents(true);
    // A null picture passed in falls back to the drawn default.
    m_imgDefault->setPixmap(QPixmap::fromImage(defaultPicture.isNull() ? drawDefaultAdsPicture() : defaultPicture));
    m_rtf = new AdTextBox(this);
    m_video = new AviPlayer(this);
    m_aniG = new QLabel(this);
    m_aniG->setAlignment(Qt::AlignCenter);
    m_pic = new QLabel(this);
    m_pic->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The text box receives its mouse releases on its viewport, so the filter is installed there
    // and not on the box itself.
    for (QWidget* element : {static_cast<QWidget*>(m_pic), static_cast<QWidget*>(m_aniG),
                             static_cast<QWidget*>(m_video), m_rtf->viewport()}) {
        element->installEventFilter(this);
        element->setMouseTracking(false);
    }
    for (QWidget* element : {static_cast<QWidget*>(m_pic), static_cast<QWidget*>(m_aniG),
                             static_cast<QWidget*>(m_video), static_cast<QWidget*>(m_rtf)})
        element->setAutoFillBackground(true);

    // ClearDisplay needs the elements created above; the stored pixel sizes are taken after it as
    // the content size that Border later adds its allowance to.
    ClearDisplay(ButtonFace);
    m_storedWidthPixel = WidthPixel();
    m_storedHeightPixel = HeightPixel();
    m_data.deleteIds = {0};
}

QMBPublic::~QMBPublic()
{
    m_timer.stop();
    // Only the panel's own files: the run folder also holds the form engine's
    // working copies, which a sweep by prefix would take from an open form.
    for (const QString& file : std::as_const(m_data.tempFiles))
        FVF().TempFileListRemoveFile(file);
}

// --- size, border, colour -----------------------------------------------------

double QMBPublic::tppX() const
{
    return Processes::TwipsPerPixelX(this);
}

double QMBPublic::tppY() const
{
    return Processes::TwipsPerPixelY(this);
}

qint32 QMBPublic::Width() const
{
    // Twips from pixels: 100 pixels at 15 twips per pixel give 1500.
    return static_cast<qint32>(std::lround(width() * tppX()));
}

void QMBPublic::Width(qint32 value)
{
    resize(std::max(0, static_cast<int>(std::lround(value / tppX()))), height());
}

void QMBPublic::setSizeTwips(qint32 w, qint32 h)
{
    resize(std::max(0, static_cast<int>(std::lround(w / tppX()))),
           std::max(0, static_cast<int>(std::lround(h / tppY()))));
}

qint32 QMBPublic::Heigt() const
{
    return static_cast<qint32>(std::lround(height() * tppY()));
}

void QMBPublic::Height(qint32 value)
{
    resize(width(), std::max(0, static_cast<int>(std::lround(value / tppY()))));
}

qint32 QMBPublic::WidthPixel() const
{
    // Converts back through the twips value, so the result is the pixel width after a rounding
    // round trip.
    return static_cast<qint32>(std::nearbyint(Width() / tppX()));
}

void QMBPublic::WidthPixel(qint32 value)
{
    Width(static_cast<qint32>(std::lround(value * tppX())));
    // Kept apart from the widget size so Border can rebuild the outer size from the content size.
    m_storedWidthPixel = value;
}

qint32 QMBPublic::HeightPixel() const
{
    return static_cast<qint32>(std::nearbyint(Heigt() / tppY()));
}

void QMBPublic::HeightPixel(qint32 value)
{
    Height(static_cast<qint32>(std::lround(value * tppY())));
    m_storedHeightPixel = value;
}

qint16 QMBPublic::Border() const
{
    return m_storedBorder;
}

void QMBPublic::Border(qint16 value)
{
    // Values outside 0..2 leave both size and style as they are.
    if (value < 0 || value > 2)
        return;
    // Style 2 takes 3 pixels, not 4: the sunken edge overlaps the line.
    const int allowance = value + (value == 2 ? 1 : 0);
    // For style 1, a stored content of 100 by 60 pixels becomes an outer size of 101 by 61, given
    // in twips.
    setSizeTwips(static_cast<qint32>(std::lround((m_storedWidthPixel + allowance) * tppX())),
                 static_cast<qint32>(std::lround((m_storedHeightPixel + allowance) * tppY())));
    m_storedBorder = value;
    SetBorderStyle(value);
}

void QMBPublic::SetBorderStyle(qint16 Style)
{
    // Anything but 1 or 2 means no border; update repaints so paintEvent draws the new style.
    m_borderStyle = Style == 1 || Style == 2 ? Style : 0;
    update();
}

int QMBPublic::borderWidth() const
{
    // The inset that resizeEvent and ShowDefaultPicture leave around the content: 1 pixel for
    // style 1, 2 for style 2.
    return m_borderStyle == 1 ? 1 : m_borderStyle == 2 ? 2 : 0;
}

void QMBPublic::paintEvent(QPaintEvent* event)
{
    AdsPanelControl::paintEvent(event);
    if (m_borderStyle == 0)
        return;
    QPainter p(this);
    // Shrunk by one so the right and bottom lines fall on the last pixel inside the widget.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    if (m_borderStyle == 1) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawRect(r);
        return;
    }
    // Style 2 draws a sunken edge: dark on top and left, light on bottom and right, and a shadow
    // rectangle one pixel inside.
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(palette().color(QPalette::Shadow));
    p.drawRect(r.adjusted(1, 1, -1, -1));
}

void QMBPublic::setElementColor(QWidget* element, qint32 color)
{
    QPalette pal = element->palette();
    const QColor c = OleColor::toColor(color);
    // Both roles are set because labels fill with Window while the text box paints its text area
    // with Base.
    pal.setColor(QPalette::Window, c);
    pal.setColor(QPalette::Base, c);
    element->setPalette(pal);
}

qint32 QMBPublic::BackColor() const
{
    return m_backColor;
}

qint32 QMBPublic::ActiveBackColor() const
{
    return m_backColor;
}

void QMBPublic::BackColor(qint32 value)
{
    m_backColor = value;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, OleColor::toColor(value));
    setPalette(pal);
    for (QWidget* element : {static_cast<QWidget*>(m_pic), static_cast<QWidget*>(m_video),
                             static_cast<QWidget*>(m_aniG), static_cast<QWidget*>(m_rtf)})
        setElementColor(element, value);
    // The linked object follows only after Initialize has set m_colorObjectLinked; LinkColorObject
    // alone colours it once.
    if (m_colorObjectLinked && m_colorObject)
        setElementColor(m_colorObject, value);
}

void QMBPublic::LinkColorObject(QWidget* Obj)
{
    if (!Obj)
        return;
    m_colorObject = Obj;
    // A pane has no fill colour of its own: its background is all there is.
    Obj->setAutoFillBackground(true);
    setElementColor(Obj, m_backColor);
}

void QMBPublic::LinkFocusObject(QWidget* Obj)
{
    if (!Obj)
        return;
    m_focusObject = Obj;
    Obj->setFocus();
}

void QMBPublic::resizeEvent(QResizeEvent* event)
{
    AdsPanelControl::resizeEvent(event);
    // The flag stops a resize that arrives while the children are being placed from placing them a
    // second time.
    if (m_resizing)
        return;
    m_resizing = true;
    const int b = borderWidth();
    const QRect content = rect().adjusted(b, b, -b, -b);
    // Hidden elements and the default picture are stretched to the area inside the border; a
    // visible ad element keeps the place it already has.
    for (QWidget* element : {static_cast<QWidget*>(m_imgDefault), static_cast<QWidget*>(m_rtf),
                             static_cast<QWidget*>(m_video), static_cast<QWidget*>(m_pic),
                             static_cast<QWidget*>(m_aniG)})
        element->setGeometry(element->isVisible() && element != m_imgDefault ? element->geometry() : content);
    m_resizing = false;
    // The host places the panel by its size: it re-places its pane on this.
    if (event->size() != event->oldSize()) {
        const auto twipsY = [this](int pixels) {
            // The first resize reports an old size of -1 by -1; the clamp turns that into 0 twips.
            return static_cast<qint32>(std::lround(std::max(0, pixels) * tppY()));
        };
        const auto twipsX = [this](int pixels) {
            return static_cast<qint32>(std::lround(std::max(0, pixels) * tppX()));
        };
        qint32 newWidth = twipsX(event->size().width());
        qint32 oldHeight = twipsY(event->oldSize().height());
        qint32 oldWidth = twipsX(event->oldSize().width());
        // The arguments are new height, new width, old height and old width, all in twips.
        Q_EMIT Resized(twipsY(event->size().height()), newWidth, oldHeight, oldWidth);
    }
}

// --- blank states --------------------------------------------------------------

QString QMBPublic::tagOf(const QWidget* element)
{
    const QVariant tag = element->property("Tag");
    // An element without a Tag yields "-1", which OpenAdURL refuses as an index.
    return tag.isValid() ? tag.toString() : QStringLiteral("-1");
}

void QMBPublic::ClearDisplay(qint32 BackColor)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, OleColor::toColor(BackColor));
    setPalette(pal);
    m_backColor = BackColor;
    unsetCursor();
    m_imgDefault->hide();

    m_rtf->hide();
    m_rtf->clear();
    setElementColor(m_rtf, BackColor);

    m_video->hide();
    m_video->close();
    setElementColor(m_video, BackColor);

    m_aniG->hide();
    // The movie is taken off the label before it is stopped and scheduled for deletion, so the
    // label is not left pointing at it.
    m_aniG->setMovie(nullptr);
    if (m_movie) {
        m_movie->stop();
        m_movie->deleteLater();
        m_movie = nullptr;
    }
    m_aniG->clear();
    setElementColor(m_aniG, BackColor);

    m_pic->hide();
    m_pic->clear();
    setElementColor(m_pic, BackColor);

    for (QWidget* element : {static_cast<QWidget*>(m_rtf), static_cast<QWidget*>(m_video),
                             static_cast<QWidget*>(m_aniG), static_cast<QWidget*>(m_pic)}) {
        element->setToolTip(QString());
        // Resetting every Tag to "-1" makes a click on a blank element open nothing.
        element->setProperty("Tag", QStringLiteral("-1"));
    }
}

void QMBPublic::ShowDefaultPicture()
{
    ClearDisplay(ButtonFace);
    // Calling BackColor after ClearDisplay also recolours the linked colour object, which
    // ClearDisplay leaves alone.
    BackColor(ButtonFace);
    const int b = borderWidth();
    m_imgDefault->setGeometry(rect().adjusted(b, b, -b, -b));
    m_imgDefault->show();
}

void QMBPublic::RestartRotationTimer()
{
    m_timer.stop();
    // An interval of 1 ms makes onTimer run almost at once instead of waiting out the interval the
    // timer had.
    m_timer.setInterval(1);
    m_timer.start();
}

// --- clicks --------------------------------------------------------------------

namespace {

// A host of the public web: an IP address, or a name of at least two labels
// of letters, digits and inner hyphens whose last label is no number. The
// completion turns "file:///x" into "http://file:///x" and "ftp://a.de" into
// "http://ftp://a.de"; their "hosts" are one bare word and fail here.
bool isWebHost(const QString& host)
{
    if (host.isEmpty())
        return false;
    if (QHostAddress address; address.setAddress(host))
        return true;
    QString name = host;
    // A trailing dot marks a fully qualified name and is dropped before the length limits: 253 for
    // the name and 63 per label.
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.size() > 253)
        return false;
    const QStringList labels = name.split(QLatin1Char('.'));
    if (labels.size() < 2)
        return false;
    for (const QString& label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-'))
            || label.endsWith(QLatin1Char('-')))
            return false;
        for (const QChar c : label) {
            // Only lower-case ASCII is accepted, because the caller lowercases the host and
            // encodes it to ASCII first.
            if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('-')))
                return false;
        }
    }
    bool numeric = false;
    labels.last().toLongLong(&numeric);
    return !numeric;
}

// An http or https address of a web host without a user name or password
// (an ad that puts "www.bank.de@" before its real host shows a false name).
bool isWebPageAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && url.userInfo().isEmpty() && isWebHost(url.host(QUrl::EncodeUnicode).toLower());
}

} // namespace

bool QMBPublic::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Releases on the text box arrive from its viewport and are handled as if they came from
        // the box.
        QWidget* element = watched == m_rtf->viewport() ? m_rtf : qobject_cast<QWidget*>(watched);
        if (element == m_rtf) {
            // The cursor goes back to the start with no selection, so a click leaves no text
            // highlighted.
            QTextCursor cursor = m_rtf->textCursor();
            cursor.clearSelection();
            cursor.setPosition(0);
            m_rtf->setTextCursor(cursor);
        }
        // Only a left release inside the element counts, so pressing and then dragging out cancels
        // the click.
        if (element && mouse->button() == Qt::LeftButton && element->rect().contains(mouse->position().toPoint()))
            OpenAdURL(tagNumber(tagOf(element)));
    }
    return AdsPanelControl::eventFilter(watched, event);
}

void QMBPublic::OpenAdURL(qint32 Index)
{
    // The list may have been reloaded while the ad stayed on screen.
    if (Index < 0 || Index >= m_data.adList.size())
        return;
    const AdRecord& ad = m_data.adList.at(Index);
    if (!AdRecords::has(ad, QStringLiteral("URL")))
        return;
    QString address = AdRecords::toText(AdRecords::value(ad, QStringLiteral("URL")));
    const QString lower = address.toLower();
    if (address.trimmed().size() > 5 && !lower.startsWith(QLatin1String("http://"))
        && !lower.startsWith(QLatin1String("https://")))
        address.prepend(QLatin1String("http://"));
    // An ad names a web page; anything else in its address (a program, a file,
    // a bare word) is not handed to the desktop.
    if (!isWebPageAddress(QUrl(address, QUrl::StrictMode))) {
        qWarning().noquote() << "Werbung: Adresse nicht geöffnet:" << address;
        return;
    }
    Processes::StartBrowserWithURL(address);
}

// --- entry points --------------------------------------------------------------

namespace {

QString folderWithSlash(const QString& folder)
{
    // An empty folder stays empty, and an existing trailing slash is not doubled: "ads" and "ads/"
    // both give "ads/".
    if (folder.isEmpty())
        return folder;
    QString dir = QDir::fromNativeSeparators(folder);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace

qint32 QMBPublic::ShowAdPacks(const QString& Init, const QString& WorkDir, qint32 Id, qint16 Border,
                              QWidget* ObjectBackColor, QWidget* ObjectSetFocus, const QString& PLZ,
                              const QString& Branche)
{
    const QString dir = folderWithSlash(WorkDir);
    // Initialize runs only while the panel is not yet marked initialized (ShowSingleFile marks it
    // too), so Border and the objects passed in later calls are ignored.
    if (!m_initialized)
        Initialize(Init, dir, Border, ObjectBackColor, ObjectSetFocus);
    m_data.workDir = dir;
    m_branche = Branche;
    m_plz = PLZ;
    m_issuerId = Id;
    // The count is kept for ActiveAdsCount; with no ads nothing rotates, and the call returns 0 in
    // every case.
    m_activeAdsCount = ReloadAdPacks(m_data.workDir);
    if (m_activeAdsCount > 0)
        RotationStep(true);
    return 0;
}

void QMBPublic::Initialize(const QString& Init, const QString& WorkDir, qint16 Border, QWidget* ObjectBackColor,
                           QWidget* ObjectSetFocus)
{
    Q_UNUSED(Init); // the panel reads the file key itself and never keeps the host's copy
    m_timer.stop();
    m_data.packFiles.clear();
    m_data.workDir = folderWithSlash(WorkDir);
    m_initialized = true;
    // Only a colour object that is passed in gets linked; with none, BackColor colours just the
    // panel and its elements.
    if (ObjectBackColor) {
        LinkColorObject(ObjectBackColor);
        m_colorObjectLinked = true;
    }
    LinkFocusObject(ObjectSetFocus);
    SetBorderStyle(Border);
}

void QMBPublic::Halt()
{
    m_timer.stop();
    ClearDisplay(ButtonFace);
    m_data.adList = {AdRecord()};
}

void QMBPublic::ShowSingleFile(const QString& Init, const QString& datei, const QString& Url, qint16 Border,
                               const QString& TypeOfFIle, qint32 BackColor, const QString& Bezeichnung, qint32 Hoch,
                               qint32 Breit)
{
    Q_UNUSED(Init);
    m_initialized = true;
    AdRecord ad;
    ad.Add(Url, QStringLiteral("URL"));
    ad.Add(TypeOfFIle, QStringLiteral("LogoFileType"));
    ad.Add(BackColor, QStringLiteral("BackColor"));
    ad.Add(Bezeichnung, QStringLiteral("Bezeichnung"));
    ad.Add(datei, TypeOfFIle != QLatin1String("0") ? QStringLiteral("TempFile") : QStringLiteral("Text"));
    // Stored under the keys the display reads, so the size given is the size shown.
    ad.Add(Hoch, QStringLiteral("Hoch"));
    ad.Add(Breit, QStringLiteral("Breit"));
    // The single ad replaces the whole list and is shown as index 0.
    m_data.adList = {ad};
    ShowAd(Border, 0);
}

void QMBPublic::ShowSingleAd(const QString& datei)
{
    Q_UNUSED(datei);
}

bool QMBPublic::AdPacksLoaded() const
{
    return false;
}

qint32 QMBPublic::ActiveAdsCount() const
{
    return m_activeAdsCount;
}

qint32 QMBPublic::ReloadAdPacks(const QString& WorkDir)
{
    // ReloadStarted and ReloadFinished bracket every reload, including one that finds no pack
    // files.
    Q_EMIT ReloadStarted();
    m_data.packFiles = AdLoader::listPackFiles(WorkDir);
    qint32 count = 0;
    if (!m_data.packFiles.isEmpty()) {
        m_imgDefault->hide();
        // The load works on a copy that carries the given folder. Afterwards the panel's own
        // workDir is put back, and the rest of m_data is replaced by what was loaded.
        AdData data = m_data;
        data.workDir = WorkDir;
        count = AdLoader::loadAdPacks(data, platform::now(), CipherKeys::FileKey());
        data.workDir = m_data.workDir;
        m_data = std::move(data);
    } else {
        ShowDefaultPicture();
    }
    Q_EMIT ReloadFinished(count);
    return count;
}
