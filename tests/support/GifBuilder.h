#pragma once
// Writes small (animated) GIF files for tests and demos: each frame one
// colour of a four-colour table. The LZW stream sends a clear code before
// every pixel, so every code keeps 3 bits: large, but any decoder reads it.

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace fvtest {

inline QByteArray gifFile(int width, int height, const QList<std::uint32_t>& colors, const QList<int>& frameColor,
                          int delayCentiseconds = 10)
{
    auto u16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char((v >> 8) & 0xFF)); };
    QByteArray out("GIF89a");
    out += u16(width) + u16(height);
    out += char(0x80 | 0x01); // global table of 4 colours
    out += char(0) + QByteArray(1, 0);
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t c = i < colors.size() ? colors[i] : 0;
        out += char((c >> 16) & 0xFF);
        out += char((c >> 8) & 0xFF);
        out += char(c & 0xFF);
    }
    if (frameColor.size() > 1)
        out += QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int colour : frameColor) {
        out += QByteArray("\x21\xF9\x04\x00", 4) + u16(delayCentiseconds) + QByteArray("\x00\x00", 2);
        out += char(0x2C) + u16(0) + u16(0) + u16(width) + u16(height) + char(0);
        out += char(2); // minimum code size: clear 4, end 5, codes of 3 bits
        QByteArray data;
        quint32 bits = 0;
        int count = 0;
        auto put = [&](int code) {
            bits |= quint32(code) << count;
            count += 3;
            while (count >= 8) {
                data += char(bits & 0xFF);
                bits >>= 8;
                count -= 8;
            }
        };
        for (int i = 0; i < width * height; ++i) {
            put(4);
            put(colour);
        }
        put(5);
        if (count > 0)
            data += char(bits & 0xFF);
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            out += char(block.size()) + block;
        }
        out += char(0);
    }
    out += char(0x3B);
    return out;
}

} // namespace fvtest
