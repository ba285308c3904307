#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <vector>

/// Reader of the silent AVI clips a video ad plays: the first video stream of
/// a RIFF "AVI " file, uncompressed with 8 bits (palette) or 24 bits per pixel,
/// or RLE8. Every chunk size, count and frame size is checked against the file
/// and against the caps below; a clip outside them does not open.
class AviReader {
public:
    /// Largest width or height, and largest number of pixels per frame.
    static constexpr int MaxSide = 4096;
    static constexpr qint64 MaxPixels = 2048LL * 2048;
    /// Largest number of frames indexed.
    static constexpr int MaxFrames = 100000;

    /// Parses the headers and indexes the frames. False for anything it cannot play.
    bool open(const QByteArray& file);

    int width() const { return m_width; }
    int height() const { return m_height; }
    /// Time of one frame in milliseconds (at least 10).
    int frameIntervalMs() const { return m_intervalMs; }
    int frameCount() const { return static_cast<int>(m_frames.size()); }

    /// Draws frame `index` onto canvas (width × height pixels, 0xAARRGGBB, top
    /// row first). RLE8 frames draw over the canvas as the frame before left
    /// it; the first frame starts from black; a delta stops at the right edge.
    /// False when the frame's bytes do not hold what its header promises or a
    /// run would write past the end of its row; the canvas may then be half
    /// drawn, but nothing is ever written outside it.
    bool drawFrame(int index, std::vector<std::uint32_t>& canvas) const;

private:
    bool readStreamFormat(const QByteArray& strf);

    QByteArray m_file;
    struct Span {
        qsizetype offset = 0;
        qsizetype size = 0;
    };
    std::vector<Span> m_frames;
    std::vector<std::uint32_t> m_palette;
    int m_width = 0;
    int m_height = 0;
    bool m_bottomUp = true;
    int m_bitCount = 0;
    int m_compression = 0;
    int m_intervalMs = 100;
};
