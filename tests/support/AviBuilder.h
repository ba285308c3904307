/*
 * Assembles an AVI file in memory from an AviSpec: a main header, one video stream header and a
 * bitmap format with an optional palette go into an hdrl list, each stored frame becomes a chunk
 * of the movi list, and a RIFF header wraps the whole. The little-endian helpers and aviChunk
 * build every field and chunk; aviSolid24 makes a one-colour 24-bit frame to put into frames.
 */
#pragma once
// Writes small silent AVI clips (RIFF "AVI ", one video stream) for tests,
// demos and seeds: uncompressed 8-bit with a palette or 24-bit, or RLE8.

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <cstdint>

namespace fvtest {

struct AviSpec {
    int width = 4;
    int height = 2;
    int bitCount = 24;   // 8 or 24
    int compression = 0; // 0 BI_RGB, 1 BI_RLE8
    quint32 microsPerFrame = 100000;
    QList<std::uint32_t> palette; // 0x00RRGGBB, for 8 bits
    QList<QByteArray> frames;     // the bytes of each frame chunk as stored
};

inline QByteArray aviU32(quint32 v)
{
    char raw[4];
    qToLittleEndian(v, raw);
    return QByteArray(raw, 4);
}

inline QByteArray aviU16(quint16 v)
{
    char raw[2];
    qToLittleEndian(v, raw);
    return QByteArray(raw, 2);
}

// The size field holds the data's own length, but odd data gets one zero pad byte so the next
// chunk starts on an even offset: 3 bytes of data give a 12-byte chunk.
inline QByteArray aviChunk(const char* id, const QByteArray& data)
{
    QByteArray out = QByteArray(id, 4) + aviU32(static_cast<quint32>(data.size())) + data;
    if (data.size() & 1)
        out.append('\0');
    return out;
}

inline QByteArray aviList(const char* type, const QByteArray& content)
{
    return aviChunk("LIST", QByteArray(type, 4) + content);
}

inline QByteArray aviFile(const AviSpec& s)
{
    const quint32 n = static_cast<quint32>(s.frames.size());
    QByteArray avih = aviU32(s.microsPerFrame) + aviU32(0) + aviU32(0) + aviU32(0) + aviU32(n) + aviU32(0) + aviU32(1)
        + aviU32(0) + aviU32(static_cast<quint32>(s.width)) + aviU32(static_cast<quint32>(s.height)) + aviU32(0)
        + aviU32(0) + aviU32(0) + aviU32(0);
    // Rate over scale 1 is frames per second, so 100000 µs per frame gives 10; the max keeps a
    // microsPerFrame of 0 from dividing by zero.
    QByteArray strh = QByteArray("vids") + aviU32(0) + aviU32(0) + aviU16(0) + aviU16(0) + aviU32(0) + aviU32(1)
        + aviU32(1000000 / std::max<quint32>(1, s.microsPerFrame)) + aviU32(0) + aviU32(n) + aviU32(0)
        + aviU32(0xFFFFFFFF) + aviU32(0) + aviU16(0) + aviU16(0) + aviU16(static_cast<quint16>(s.width))
        + aviU16(static_cast<quint16>(s.height));
    // A 40-byte bitmap info header whose colours-used field is the palette's entry count.
    QByteArray strf = aviU32(40) + aviU32(static_cast<quint32>(s.width)) + aviU32(static_cast<quint32>(s.height))
        + aviU16(1) + aviU16(static_cast<quint16>(s.bitCount)) + aviU32(static_cast<quint32>(s.compression))
        + aviU32(0) + aviU32(0) + aviU32(0) + aviU32(static_cast<quint32>(s.palette.size())) + aviU32(0);
    for (std::uint32_t rgb : s.palette)
        strf += aviU32(rgb & 0x00FFFFFFu); // BGRA in memory = 0x00RRGGBB little-endian
    QByteArray movi;
    for (const QByteArray& frame : s.frames)
        movi += aviChunk(s.compression == 1 ? "00dc" : "00db", frame);
    const QByteArray hdrl = aviList("hdrl", aviChunk("avih", avih)
                                                + aviList("strl", aviChunk("strh", strh) + aviChunk("strf", strf)));
    const QByteArray body = QByteArray("AVI ") + hdrl + aviList("movi", movi);
    // The RIFF size counts everything after the size field, starting with the AVI form type.
    return QByteArray("RIFF") + aviU32(static_cast<quint32>(body.size())) + body;
}

/// A 24-bit frame of one colour (rows padded to 4 bytes).
inline QByteArray aviSolid24(int width, int height, std::uint32_t rgb)
{
    // Rounds each row up to a multiple of 4 bytes: width 5 needs 15 bytes and is stored as 16.
    const int stride = (width * 3 + 3) & ~3;
    QByteArray frame(stride * height, '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Each pixel is stored blue, green, red.
            frame[y * stride + 3 * x] = static_cast<char>(rgb & 0xFF);
            frame[y * stride + 3 * x + 1] = static_cast<char>((rgb >> 8) & 0xFF);
            frame[y * stride + 3 * x + 2] = static_cast<char>((rgb >> 16) & 0xFF);
        }
    return frame;
}

} // namespace fvtest
