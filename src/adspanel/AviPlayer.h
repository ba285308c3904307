#pragma once

#include "adspanel/AviReader.h"

#include <QLabel>
#include <QTimer>

#include <vector>

/// The video element of the ads panel: plays a silent AVI clip in a loop at
/// the clip's frame time, drawn centred in the element.
class AviPlayer final : public QLabel {
    Q_OBJECT

public:
    explicit AviPlayer(QWidget* parent = nullptr);

    /// Opens the clip and shows its first frame. False (and nothing shown)
    /// for a file the panel may not read (AdFiles::readShown), or one that is
    /// not a clip the reader plays or whose first frame does not draw.
    bool open(const QString& file);
    void play();
    /// Stops and forgets the clip.
    void close();
    bool isPlaying() const { return m_timer.isActive(); }
    int currentFrame() const { return m_frame; }

private:
    void showFrame(int index);

    AviReader m_reader;
    std::vector<std::uint32_t> m_canvas;
    QTimer m_timer;
    int m_frame = -1;
    bool m_open = false;
};
