/*
 * Plays an AVI clip in a label. open reads the file through AdFiles and checks that frame 0 draws.
 * showFrame draws a frame into the canvas and sets it as the pixmap, and the timer that play
 * starts steps to the next frame.
 */
#include "adspanel/AviPlayer.h"

#include "adspanel/AdFiles.h"

#include <QImage>
#include <QPixmap>

AviPlayer::AviPlayer(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    // Wrapping to frame 0 makes drawFrame start again from a black canvas, so each loop of the
    // clip starts clean.
    connect(&m_timer, &QTimer::timeout, this, [this] { showFrame((m_frame + 1) % m_reader.frameCount()); });
}

bool AviPlayer::open(const QString& file)
{
    close();
    const std::optional<QByteArray> bytes = AdFiles::readShown(file);
    if (!bytes || !m_reader.open(*bytes))
        return false;
    // A clip whose first frame does not draw has nothing to show.
    if (!m_reader.drawFrame(0, m_canvas)) {
        m_canvas.clear();
        return false;
    }
    m_open = true;
    showFrame(0);
    return true;
}

void AviPlayer::play()
{
    if (!m_open || m_reader.frameCount() < 2)
        return;
    m_timer.start(m_reader.frameIntervalMs());
}

void AviPlayer::close()
{
    m_timer.stop();
    m_open = false;
    m_frame = -1;
    m_canvas.clear();
    clear();
}

void AviPlayer::showFrame(int index)
{
    // A frame that does not decode keeps the picture of the one before.
    if (!m_reader.drawFrame(index, m_canvas) && index != 0) {
        m_frame = index;
        return;
    }
    m_frame = index;
    // The image only wraps the canvas bytes, so copy() is taken before the canvas is drawn over
    // again.
    const QImage image(reinterpret_cast<const uchar*>(m_canvas.data()), m_reader.width(), m_reader.height(),
                       m_reader.width() * 4, QImage::Format_ARGB32);
    setPixmap(QPixmap::fromImage(image.copy()));
}
