// The display of one ad and the rotation that picks the ads.
#include "adspanel/QMBPublic.h"

#include "adspanel/AdFiles.h"
#include "adspanel/AviPlayer.h"
#include "adspanel/RtfToHtml.h"
#include "datastore/CipherKeys.h"
#include "platform/Clock.h"
#include "startup/modLog.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextBrowser>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Pictures are outside data: a header may promise any size.
constexpr int kPictureAllocationMiB = 64;

// Keeps at most the last three characters, so "banner.JPG" gives "JPG"; a text shorter than three
// comes back whole.
QString lastThree(const QString& text)
{
    return text.right(3);
}

} // namespace

void QMBPublic::centre(QWidget* element)
{
    // Centres the element inside the border. With a panel 200 wide, a border of 2 and an element
    // 100 wide, left = round((200 - 4 - 100) / 2) = 48, so the element goes to x = 50. An element
    // larger than the panel gets a negative offset and overhangs both sides alike.
    const int b = borderWidth();
    const int left = static_cast<int>(std::lround((width() - 2 * b - element->width()) / 2.0));
    const int top = static_cast<int>(std::lround((height() - 2 * b - element->height()) / 2.0));
    element->move(b + left, b + top);
}

// The tooltip doubles as the ad's name, and "Tag" keeps the ad's index as text for tagOf to read
// back.
void QMBPublic::mark(QWidget* element, qint32 Index, const QString& Name)
{
    element->setToolTip(Name);
    element->setProperty("Tag", QString::number(Index));
}

void QMBPublic::applyPointer(QWidget* element)
{
    // The cursor is set on the panel itself: a hand only when the shown element has a non-blank
    // name.
    if (element->toolTip().trimmed().isEmpty())
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
    // The text browser's viewport keeps a cursor of its own, so it is given the panel's cursor.
    if (element == m_rtf)
        m_rtf->viewport()->setCursor(cursor());
}

void QMBPublic::ShowAd(qint16 BorderStyle, qint32 Index)
{
    // The border style is applied even when the index is out of range and nothing else happens.
    SetBorderStyle(BorderStyle);
    if (Index < 0 || Index >= m_data.adList.size())
        return;
    AdRecord& ad = m_data.adList[Index];
    auto text = [&ad](const char* key) { return AdRecords::toText(AdRecords::value(ad, QLatin1String(key))); };

    QString type;
    // The type is read only when the record has LogoFileType; when that is empty it falls back to
    // the TempFile's extension, so "logo.GIF" gives "gif". Without the key the type stays empty
    // and no element is shown.
    if (AdRecords::has(ad, QStringLiteral("LogoFileType"))) {
        type = text("LogoFileType");
        if (type.isEmpty())
            type = lastThree(text("TempFile")).toLower().trimmed();
    }
    const std::optional<qint32> color = AdRecords::toLong(AdRecords::value(ad, QStringLiteral("BackColor")));
    // A readable BackColor clears the display to that colour before the new element is shown.
    if (color)
        ClearDisplay(*color);
    // The host's file (ShowSingleFile) is shown from a copy in the run's temp
    // folder, the one folder the display reads; a file that cannot be copied
    // keeps its name and is refused there.
    if (!AdRecords::has(ad, QStringLiteral("BannerFileName")) && AdRecords::has(ad, QStringLiteral("TempFile"))) {
        const QString copy = AdFiles::copyForDisplay(text("TempFile"));
        if (!copy.isEmpty())
            m_data.tempFiles.append(copy);
        ad.Add(copy.isEmpty() ? text("TempFile") : copy, QStringLiteral("BannerFileName"));
    }

    const QString richText = text("text");
    const QString banner = text("BannerFileName");
    const QString name = text("Bezeichnung");
    QVariant hoch = AdRecords::value(ad, QStringLiteral("Hoch"));
    QVariant breit = AdRecords::value(ad, QStringLiteral("Breit"));
    // A missing size takes 140 by 100 pixels, while a size that is present but not a number ends
    // the display here.
    const std::optional<qint32> height = AdRecords::has(ad, QStringLiteral("Hoch")) ? AdRecords::toLong(hoch) : 140;
    const std::optional<qint32> width = AdRecords::has(ad, QStringLiteral("Breit")) ? AdRecords::toLong(breit) : 100;
    if (!height || !width)
        return;
    // Sizes are clamped to 0..4096 pixels.
    const qint32 h = std::clamp(*height, 0, 4096);
    const qint32 w = std::clamp(*width, 0, 4096);

    type = type.toLower();
    bool shown = true;
    // Reset before each display, so only the display below can report the file as unreadable.
    m_unreadable = false;
    // Picture displays leave `shown` true even when they fail, and a type outside these lists
    // shows nothing and leaves it true too.
    if (type == QLatin1String("bmp") || type == QLatin1String("jpg") || type == QLatin1String("gif")
        || type == QLatin1String("1") || type == QLatin1String("2"))
        ShowPicture(banner, Index, name, h, w, color);
    else if (type == QLatin1String("anigif") || type == QLatin1String("3"))
        shown = ShowAnimatedGif(banner, Index, name, h, w, color);
    else if (type == QLatin1String("avi") || type == QLatin1String("4"))
        shown = ShowVideo(banner, Index, name, h, w, color);
    else if (type == QLatin1String("txt") || type == QLatin1String("0"))
        shown = ShowText(richText, Index, name, h, w, color);
    // A text ad has no banner file, so only a file ad can be dropped from the store for not
    // reading.
    if (m_unreadable && !banner.isEmpty())
        dropUnshowableAd(Index);
    // A failed display asks for the next step of the rotation at once.
    if (!shown)
        RestartRotationTimer();
}

bool QMBPublic::ShowPicture(const QString& File, qint32 Index, const QString& Name, qint32 Hoch, qint32 Breit,
                            const std::optional<qint32>& color)
{
    // The requested size stays only when the picture does not decode; a decoded picture resizes
    // the element to its own size.
    m_pic->setGeometry(0, 0, Breit, Hoch);
    setElementColor(m_pic, 0);
    // A picture ad gives the whole panel its size.
    setSizeTwips(static_cast<qint32>(std::lround(Breit * tppX())), static_cast<qint32>(std::lround(Hoch * tppY())));
    if (color)
        BackColor(*color);
    QImage image;
    // The file is decoded from memory with an allocation cap, so a header that claims a huge size
    // fails to read.
    if (const std::optional<QByteArray> bytes = AdFiles::readShown(File)) {
        QBuffer buffer;
        buffer.setData(*bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAllocationLimit(kPictureAllocationMiB);
        image = reader.read();
    }
    m_unreadable = image.isNull();
    if (!image.isNull()) {
        m_pic->setPixmap(QPixmap::fromImage(image));
        m_pic->resize(image.size());
    }
    centre(m_pic);
    mark(m_pic, Index, Name);
    applyPointer(m_pic);
    m_pic->show();
    return !image.isNull();
}

bool QMBPublic::ShowAnimatedGif(const QString& File, qint32 Index, const QString& Name, qint32 Hoch, qint32 Breit,
                                const std::optional<qint32>& color)
{
    bool ok = true;
    m_aniG->setGeometry(0, 0, Breit, Hoch);
    // The label lets go of the old movie before it is stopped and deleted later, so nothing is
    // left pointing at a deleted movie.
    m_aniG->setMovie(nullptr);
    if (m_movie) {
        m_movie->stop();
        m_movie->deleteLater();
    }
    m_movie = new QMovie(this);
    bool firstFrame = false;
    if (const std::optional<QByteArray> bytes = AdFiles::readShown(File)) {
        // A file that names itself a GIF may still hold no frame.
        QBuffer probe;
        probe.setData(*bytes);
        probe.open(QIODevice::ReadOnly);
        QImageReader first(&probe);
        first.setAllocationLimit(kPictureAllocationMiB);
        firstFrame = !first.read().isNull();
        auto* buffer = new QBuffer(m_movie);
        buffer->setData(*bytes);
        m_movie->setDevice(buffer);
    }
    if (firstFrame && m_movie->isValid()) {
        m_aniG->setMovie(m_movie);
        m_movie->start();
    } else {
        ok = false;
        m_unreadable = true;
    }
    // An ad without a readable BackColor is still shown, but the call reports failure.
    if (color)
        BackColor(*color);
    else
        ok = false;
    centre(m_aniG);
    mark(m_aniG, Index, Name);
    applyPointer(m_aniG);
    m_aniG->show();
    return ok;
}

bool QMBPublic::ShowVideo(const QString& File, qint32 Index, const QString& Name, qint32 Hoch, qint32 Breit,
                          const std::optional<qint32>& color)
{
    // The element is placed and marked even when the file does not open, so the failed ad still
    // carries its name and index.
    bool ok = m_video->open(File);
    m_unreadable = !ok;
    if (ok)
        m_video->play();
    m_video->setGeometry(0, 0, Breit, Hoch);
    if (color)
        BackColor(*color);
    else
        ok = false;
    centre(m_video);
    mark(m_video, Index, Name);
    applyPointer(m_video);
    m_video->show();
    return ok;
}

bool QMBPublic::ShowText(const QString& Text, qint32 Index, const QString& Name, qint32 Hoch, qint32 Breit,
                         const std::optional<qint32>& color)
{
    bool ok = true;
    m_rtf->clear();
    if (color)
        BackColor(*color);
    else
        ok = false;
    // The text element takes the panel's colour after BackColor may have changed it.
    setElementColor(m_rtf, m_backColor);
    m_rtf->setGeometry(0, 0, Breit, Hoch);
    centre(m_rtf);
    // RTF is converted to HTML; any other text is shown as plain text.
    if (RtfToHtml::isRtf(Text))
        m_rtf->setHtml(RtfToHtml::convert(Text));
    else
        m_rtf->setPlainText(Text);
    mark(m_rtf, Index, Name);
    applyPointer(m_rtf);
    m_rtf->show();
    return ok;
}

void QMBPublic::ShowBuiltInBanner()
{
    // The banner has the size of the default ad, 100 by 140 pixels. Its tag "-1" marks it as no ad
    // of the list.
    QPixmap banner(100, 140);
    banner.fill(QColor(0x1f, 0x3f, 0x66));
    {
        QPainter p(&banner);
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(14);
        p.setFont(font);
        p.drawText(banner.rect(), Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Ferrovant\nWerbung"));
    }
    m_pic->setPixmap(banner);
    m_pic->resize(banner.size());
    centre(m_pic);
    m_pic->setToolTip(QStringLiteral("Werbung"));
    m_pic->setProperty("Tag", QStringLiteral("-1"));
    applyPointer(m_pic);
    m_pic->show();
}

void QMBPublic::dropUnshowableAd(qint32 Index)
{
    AdRecord& ad = m_data.adList[Index];
    const std::optional<qint32> id = AdRecords::toLong(AdRecords::value(ad, QStringLiteral("ID_AD")));
    // A single file the host shows is no ad of the store.
    if (!id)
        return;
    // Set to zero in the loaded list, so the rotation skips the ad from now on even when the store
    // cannot be changed.
    ad.Add(0, QStringLiteral("Active"));
    m_droppedShown = true;
    // Without a work folder there is no store, and the ad counts as dropped.
    const bool dropped = m_data.workDir.isEmpty() || AdLoader::dropFromStore(m_data.workDir, *id, CipherKeys::FileKey());
    const QString type = AdRecords::toText(AdRecords::value(ad, QStringLiteral("LogoFileType")));
    modLog::WriteLog(modLog::logAdDropped, *id,
                     AdRecords::toLong(AdRecords::value(ad, QStringLiteral("ID_Kunde"))).value_or(0), -1, -1,
                     QStringLiteral("Anzeige nicht darstellbar (Typ %1), %2")
                         .arg(type, dropped ? QStringLiteral("aus dem Speicher entfernt") : QStringLiteral("Speicher nicht geändert")),
                     0, 0, QString());
}

// --- rotation ------------------------------------------------------------------

void QMBPublic::onTimer()
{
    // An empty list gives no step, so the built-in banner does not appear from the timer alone.
    if (!m_data.adList.isEmpty())
        RotationStep(false);
}

void QMBPublic::RotationStep(bool Restart)
{
    if (!m_initialized)
        return;
    // `entry` lets a second restart in a row be seen. The first restart on an empty list leaves
    // the index at 1000000 (999999 + 1), and the next one lands on the same 1000000 again.
    const qint32 entry = m_currentAdIndex;
    if (Restart) {
        m_currentAdIndex = 999999;
        m_lookedAt.clear();
    }
    m_timer.stop();
    ++m_currentAdIndex;
    if (m_currentAdIndex == entry) {
        ShowBuiltInBanner();
        m_timer.stop();
        return;
    }
    // A list that was never loaded: the step ends here, and a second restart
    // in a row shows the built-in banner above.
    if (m_data.adList.isEmpty())
        return;
    const qint32 last = static_cast<qint32>(m_data.adList.size()) - 1;
    // Past the end the rotation starts afresh at floor(r * last), which never reaches `last`
    // itself. With five ads (last 4) and r = 0.9 the start is floor(3.6) = 3; with one ad it is 0.
    if (m_currentAdIndex > last) {
        const double r = m_fixedRandom ? *m_fixedRandom : QRandomGenerator::global()->generateDouble();
        qint32 start = static_cast<qint32>(std::floor(r * last));
        if (start > last || start < 0)
            start = 0;
        m_currentAdIndex = start;
    }
    // The marks are reset whenever the list length has changed since the last step.
    if (m_lookedAt.size() != std::size_t(last + 1))
        m_lookedAt.assign(std::size_t(last + 1), false);
    m_lookedAt[std::size_t(m_currentAdIndex)] = true;
    const bool everyEntryLooked = std::all_of(m_lookedAt.begin(), m_lookedAt.end(), [](bool b) { return b; });

    const AdRecord& ad = m_data.adList.at(m_currentAdIndex);
    const std::optional<qint32> id = AdRecords::toLong(AdRecords::value(ad, QStringLiteral("ID_AD")));
    const std::optional<qint32> customer = AdRecords::toLong(AdRecords::value(ad, QStringLiteral("ID_Kunde")));
    // An entry without a numeric ID_AD or ID_Kunde ends the step with the timer stopped, so the
    // rotation stands until the next restart.
    if (!id || !customer)
        return;
    // Commas around the list let ",7," match the issuer 7 only as a whole entry, never as part of
    // 17 or 70.
    const QString excluded =
        QLatin1Char(',') + AdRecords::toText(AdRecords::value(ad, QStringLiteral("ExclID_V"))) + QLatin1Char(',');
    std::optional<qint32> active = 1;
    if (AdRecords::has(ad, QStringLiteral("Active")))
        active = AdRecords::toLong(AdRecords::value(ad, QStringLiteral("Active")));
    if (!active)
        return;

    // Nothing to show anywhere: the default picture instead of scanning for ever.
    auto nothingEligible = [this] {
        ShowDefaultPicture();
        m_timer.stop();
    };

    // Inactive or excluded entries are passed over after 10 ms. A single entry, or one where every
    // entry has now been looked at, shows the default picture instead.
    const bool skip = *active == 0
        || excluded.contains(QLatin1Char(',') + QString::number(m_issuerId) + QLatin1Char(','));
    if (skip) {
        m_timer.setInterval(10);
        m_timer.start();
        if (last == 0 || everyEntryLooked)
            nothingEligible();
        return;
    }

    const QDate stopDay = AdRecords::toDate(AdRecords::value(ad, QStringLiteral("DateStop")));
    const QDate startDay = AdRecords::toDate(AdRecords::value(ad, QStringLiteral("DateStart")));
    const QDateTime now = platform::now();
    // The stop day counts up to 23:59:59 and the start day from midnight, so both days are
    // inclusive. Only when there is no start day is the stop compared strictly.
    const QDateTime stop = stopDay.isValid() ? QDateTime(stopDay, QTime(23, 59, 59)) : QDateTime();
    const QDateTime start = startDay.isValid() ? QDateTime(startDay, QTime(0, 0)) : QDateTime();
    bool eligible = false;
    if (stop.isValid() && start.isValid())
        eligible = start <= now && now <= stop;
    else if (!stop.isValid() && start.isValid())
        eligible = start <= now;
    else if (stop.isValid() && !start.isValid())
        eligible = now < stop;
    else
        eligible = true;
    if (!eligible) {
        m_timer.setInterval(100);
        m_timer.start();
        if (everyEntryLooked)
            nothingEligible();
        return;
    }

    const qint32 minimum =
        AdRecords::toLong(AdRecords::value(ad, QStringLiteral("MinimumTime"))).value_or(0);
    // MinimumTime is in seconds: below 1 it gives 20 s, 1 to 59 give that many seconds (15 gives
    // 15000 ms), and 60 or more give 60 s.
    m_timer.setInterval(minimum < 1 ? 20000 : minimum < 60 ? minimum * 1000 : 60000);
    const qint32 shownIndex = m_currentAdIndex;
    const QString name = AdRecords::has(ad, QStringLiteral("Bezeichnung"))
        ? AdRecords::toText(AdRecords::value(ad, QStringLiteral("Bezeichnung")))
        : QStringLiteral("<no name>");
    const qint32 idAd = *id;
    const qint32 idHs = *customer;
    // Saved before ShowAd, since a failed display may restart the timer with its own interval.
    const int interval = m_timer.interval();
    ShowAd(0, shownIndex);
    if (std::exchange(m_droppedShown, false)) {
        // The ad left the rotation: the next one shows at once, and with none
        // left that may still show the default picture.
        const bool anyLeft = std::any_of(m_data.adList.cbegin(), m_data.adList.cend(), [](const AdRecord& other) {
            // A record counts as left when it has an ID_AD and its Active is missing, not a
            // number, or non-zero.
            return AdRecords::has(other, QStringLiteral("ID_AD"))
                && AdRecords::toLong(AdRecords::value(other, QStringLiteral("Active"))).value_or(1) != 0;
        });
        if (anyLeft)
            RestartRotationTimer();
        else
            nothingEligible();
        return;
    }
    // A shown ad begins a new round of marks, so only a full round of unshowable entries ends in
    // the default picture.
    m_lookedAt.assign(std::size_t(last + 1), false);
    Q_EMIT AdChanged(idAd, idHs, name);
    if (last > 0) {
        // A display that failed asked for the next step at once (1 ms); keep that.
        if (!m_timer.isActive())
            m_timer.setInterval(interval);
        m_timer.start();
    } else {
        // A single ad stays on screen, even one whose display failed: asking
        // for the next step would show it again every millisecond.
        m_timer.stop();
    }
}
