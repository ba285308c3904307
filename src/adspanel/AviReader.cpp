/*
 * Parses a RIFF AVI file held in memory and decodes its frames into 32-bit pixels. open walks the
 * top-level chunks and reads the frame time and the first video stream's bitmap format from the
 * header list. It then records the offset and size of each data chunk of that stream in the movie
 * list. drawFrame decodes one recorded span from the kept file copy, either as plain rows or as
 * RLE8 codes drawn over the previous frame, and every chunk is bounded by chunkAt.
 */
#include "adspanel/AviReader.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr int BI_RGB = 0;
constexpr int BI_RLE8 = 1;

quint32 u32(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

quint16 u16(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

bool fourcc(const QByteArray& b, qsizetype at, const char* tag)
{
    return b.size() >= at + 4 && std::equal(tag, tag + 4, b.constData() + at);
}

// One chunk of a list: its id at `at`, its data behind the 8-byte head.
struct Chunk {
    qsizetype at = 0;
    qsizetype data = 0;
    qsizetype size = 0;
    // Start of the following chunk; data is padded to an even length, so a 5-byte chunk at 12
    // gives data 20 and next 26.
    qsizetype next = 0;
};

// The chunk at `at` when its head and data lie within [at, end).
bool chunkAt(const QByteArray& b, qsizetype at, qsizetype end, Chunk& c)
{
    if (at < 0 || end - at < 8)
        return false;
    const quint32 size = u32(b, at + 4);
    // The size is compared as unsigned 64-bit against the room left after the head, so a size near
    // 4 GiB cannot wrap and is refused.
    if (size > quint64(end - at - 8))
        return false;
    c.at = at;
    c.data = at + 8;
    c.size = size;
    c.next = c.data + c.size + (c.size & 1);
    return true;
}

} // namespace

bool AviReader::open(const QByteArray& file)
{
    // The file is kept because frame spans point into these bytes; earlier frames, palette and
    // size are dropped first, so a failed open leaves no frames of an older clip.
    m_file = file;
    m_frames.clear();
    m_palette.clear();
    m_width = m_height = 0;
    const QByteArray& b = m_file;
    Chunk riff;
    if (!fourcc(b, 0, "RIFF") || !chunkAt(b, 0, b.size(), riff) || riff.size < 4 || !fourcc(b, 8, "AVI "))
        return false;
    const qsizetype riffEnd = riff.data + riff.size;
    qint64 microsPerFrame = 0;
    bool haveFormat = false;
    int videoStream = -1;
    QByteArray wanted;
    for (qsizetype at = riff.data + 4; at < riffEnd;) {
        Chunk c;
        if (!chunkAt(b, at, riffEnd, c))
            break;
        at = c.next;
        if (!fourcc(b, c.at, "LIST") || c.size < 4)
            continue;
        const qsizetype listEnd = c.data + c.size;
        if (fourcc(b, c.data, "hdrl")) {
            // Counts every strl list, video or not, so the count matches the stream number used in
            // the movie chunk ids.
            int stream = 0;
            for (qsizetype h = c.data + 4; h < listEnd;) {
                Chunk hc;
                if (!chunkAt(b, h, listEnd, hc))
                    break;
                h = hc.next;
                if (fourcc(b, hc.at, "avih") && hc.size >= 56) {
                    microsPerFrame = u32(b, hc.data);
                } else if (fourcc(b, hc.at, "LIST") && hc.size >= 4 && fourcc(b, hc.data, "strl")) {
                    const qsizetype strlEnd = hc.data + hc.size;
                    bool video = false;
                    for (qsizetype s = hc.data + 4; s < strlEnd;) {
                        Chunk sc;
                        if (!chunkAt(b, s, strlEnd, sc))
                            break;
                        s = sc.next;
                        if (fourcc(b, sc.at, "strh") && sc.size >= 4)
                            video = fourcc(b, sc.data, "vids");
                        else if (fourcc(b, sc.at, "strf") && video && videoStream < 0) {
                            if (!readStreamFormat(b.mid(sc.data, sc.size)))
                                return false;
                            haveFormat = true;
                            videoStream = stream;
                        }
                    }
                    ++stream;
                }
            }
        } else if (fourcc(b, c.data, "movi") && haveFormat) {
            // Chunk ids start with the two-digit stream number: stream 0 looks for 00db and 00dc,
            // stream 1 for 01db and 01dc.
            wanted = QByteArray::number(videoStream).rightJustified(2, '0');
            // Frames lie in the list directly or in "rec " lists inside it.
            std::vector<std::pair<qsizetype, qsizetype>> lists{{c.data + 4, listEnd}};
            // lists grows while it is walked, so nested lists are visited breadth-first; the limit
            // of 1000 stops a file from queueing lists without end.
            for (std::size_t li = 0; li < lists.size(); ++li) {
                const qsizetype end = lists[li].second;
                for (qsizetype m = lists[li].first; m < end;) {
                    Chunk mc;
                    if (!chunkAt(b, m, end, mc))
                        break;
                    m = mc.next;
                    if (fourcc(b, mc.at, "LIST") && mc.size >= 4 && lists.size() < 1000) {
                        lists.push_back({mc.data + 4, mc.data + mc.size});
                        continue;
                    }
                    const QByteArray id = b.mid(mc.at, 4);
                    const bool frame = id == wanted + "db" || id == wanted + "dc";
                    if (frame && m_frames.size() < std::size_t(MaxFrames))
                        m_frames.push_back({mc.data, mc.size});
                }
            }
        }
    }
    if (!haveFormat || m_frames.empty())
        return false;
    if (microsPerFrame <= 0)
        microsPerFrame = 100000;
    // A missing frame time falls back to 100000 microseconds; whole milliseconds are clamped to
    // 10..10000, so 66666 gives 66 ms and 5000 gives 10.
    m_intervalMs = static_cast<int>(std::clamp<qint64>(microsPerFrame / 1000, 10, 10000));
    return true;
}

bool AviReader::readStreamFormat(const QByteArray& f)
{
    // f is a bitmap info header: size at 0, width at 4, height at 8, bit count at 14, compression
    // at 16, colours used at 32.
    if (f.size() < 40)
        return false;
    const quint32 headerSize = u32(f, 0);
    const qint32 width = static_cast<qint32>(u32(f, 4));
    const qint32 height = static_cast<qint32>(u32(f, 8));
    m_bitCount = u16(f, 14);
    m_compression = static_cast<int>(u32(f, 16));
    const quint32 colorsUsed = u32(f, 32);
    if (headerSize < 40 || headerSize > quint32(f.size()))
        return false;
    if (width <= 0 || width > MaxSide || height == 0 || height < -MaxSide || height > MaxSide)
        return false;
    m_width = width;
    m_height = height < 0 ? -height : height;
    m_bottomUp = height > 0;
    // For example, 4096 by 1025 is 4198400 pixels, just over 2048 squared, and is refused although
    // each side is allowed.
    if (qint64(m_width) * m_height > MaxPixels)
        return false;
    const bool rgb24 = m_compression == BI_RGB && m_bitCount == 24;
    const bool pal8 = (m_compression == BI_RGB || m_compression == BI_RLE8) && m_bitCount == 8;
    if (!rgb24 && !pal8)
        return false;
    if (pal8) {
        const quint32 colors = colorsUsed == 0 || colorsUsed > 256 ? 256 : colorsUsed;
        const qsizetype available = (f.size() - headerSize) / 4;
        // Entries the chunk has no bytes for stay opaque black, and with 256 entries any 8-bit
        // index is in range while drawing.
        m_palette.assign(256, 0xff000000u);
        for (quint32 i = 0; i < colors && qsizetype(i) < available; ++i) {
            const qsizetype at = headerSize + 4 * qsizetype(i);
            const auto blue = quint8(f.at(at)), green = quint8(f.at(at + 1)), red = quint8(f.at(at + 2));
            m_palette[i] = 0xff000000u | (quint32(red) << 16) | (quint32(green) << 8) | blue;
        }
    }
    return true;
}

bool AviReader::drawFrame(int index, std::vector<std::uint32_t>& canvas) const
{
    if (index < 0 || index >= frameCount())
        return false;
    const std::size_t pixels = std::size_t(m_width) * std::size_t(m_height);
    // Any other index keeps the caller's canvas, which must still hold the previous frame for RLE8
    // frames to come out right.
    if (canvas.size() != pixels || index == 0)
        canvas.assign(pixels, 0xff000000u);
    const Span span = m_frames[std::size_t(index)];
    const auto* data = reinterpret_cast<const quint8*>(m_file.constData() + span.offset);
    const qsizetype size = span.size;
    auto rowStart = [this](int y) {
        // Maps a stored row to a canvas row: in a bottom-up clip of height 3, stored row 0 lands
        // on canvas row 2.
        const int row = m_bottomUp ? m_height - 1 - y : y;
        return std::size_t(row) * std::size_t(m_width);
    };
    if (m_compression == BI_RGB) {
        // Rows are padded to four bytes: width 10 at 24 bits gives 30 bytes, rounded up to 32.
        const qsizetype stride = ((qsizetype(m_width) * m_bitCount / 8) + 3) & ~qsizetype(3);
        if (size < stride * m_height)
            return false;
        for (int y = 0; y < m_height; ++y) {
            const quint8* src = data + stride * y;
            std::uint32_t* dst = canvas.data() + rowStart(y);
            for (int x = 0; x < m_width; ++x) {
                if (m_bitCount == 8)
                    dst[x] = m_palette[src[x]];
                else
                    dst[x] = 0xff000000u | (quint32(src[3 * x + 2]) << 16) | (quint32(src[3 * x + 1]) << 8)
                        | src[3 * x];
            }
        }
        return true;
    }
    // RLE8: runs and escapes; a frame may stop early and leave the rest as it
    // was. The position never leaves the canvas, so it cannot grow without
    // bound: a delta stops at the right edge, and a run that would write past
    // its row's end refuses the frame.
    int x = 0;
    int y = 0;
    qsizetype i = 0;
    auto fits = [&](int count) { return count <= m_width - x; };
    auto put = [&](quint8 value) { canvas[rowStart(y) + std::size_t(x++)] = m_palette[value]; };
    while (i + 1 < size) {
        // Each code is a byte pair: a nonzero first byte repeats the second that many times, and a
        // zero first byte makes the second an escape.
        const quint8 count = data[i];
        const quint8 value = data[i + 1];
        i += 2;
        if (count > 0) {
            if (!fits(count))
                return false;
            for (int k = 0; k < count; ++k)
                put(value);
            continue;
        }
        // Escape 0 ends the line, 1 ends the frame, 2 moves right and down by the next two bytes,
        // and 3 or more copies that many literal bytes.
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (i + 1 >= size)
                return false;
            x = std::min(x + int(data[i]), m_width);
            y += data[i + 1];
            i += 2;
        } else {
            if (i + value > size || !fits(value))
                return false;
            for (int k = 0; k < value; ++k)
                put(data[i + k]);
            // Literal runs are padded to an even byte count, so 3 literals take 4 bytes.
            i += value + (value & 1);
        }
        // Stopping once y passes the last row keeps put from writing past the last canvas row.
        if (y >= m_height)
            return true;
    }
    return true;
}
