#!/usr/bin/env python3
"""Draws the program's small wait animations as GIF files (src/startup/animations).

Each clip is 8 frames of 48x32 pixels: a document, a globe or a folder and a
moving mark between them. Run it again only to change the pictures; the GIFs
are committed. Written without image libraries: the LZW stream emits a clear
code often enough that every code stays 8 bits wide.
"""
import math
import os
import struct
import sys

W, H = 48, 32
FRAMES = 8
PALETTE = [
    (255, 255, 255),  # 0 background
    (40, 40, 40),     # 1 outline
    (250, 250, 235),  # 2 paper
    (40, 110, 200),   # 3 blue
    (230, 150, 30),   # 4 orange
    (60, 160, 70),    # 5 green
    (170, 170, 170),  # 6 grey
    (200, 50, 50),    # 7 red
]


def blank():
    return [[0] * W for _ in range(H)]


def rect(img, x0, y0, x1, y1, fill, line=1):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if 0 <= x < W and 0 <= y < H:
                edge = x in (x0, x1) or y in (y0, y1)
                img[y][x] = line if edge else fill


def disc(img, cx, cy, r, colour):
    for y in range(H):
        for x in range(W):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                img[y][x] = colour


def document(img, x, y):
    rect(img, x, y, x + 10, y + 14, 2)
    for row in range(3, 12, 3):
        for c in range(x + 2, x + 9):
            img[y + row][c] = 6


def globe(img, cx, cy):
    disc(img, cx, cy, 7, 3)
    for y in range(cy - 7, cy + 8):
        img[y][cx] = 5
    for x in range(cx - 7, cx + 8):
        img[cy][x] = 5


def folder(img, x, y):
    rect(img, x, y + 3, x + 13, y + 13, 4)
    rect(img, x, y, x + 5, y + 3, 4)


def lens(img, cx, cy):
    disc(img, cx, cy, 5, 1)
    disc(img, cx, cy, 3, 2)
    for d in range(4, 9):
        if 0 <= cx + d < W and 0 <= cy + d < H:
            img[cy + d][cx + d] = 1


def mover(img, f, x0, x1, y, colour):
    x = x0 + (x1 - x0) * f // (FRAMES - 1)
    disc(img, x, y, 2, colour)


def clip(name, f):
    img = blank()
    if name == "COPY":
        document(img, 4, 8); document(img, 33, 8); mover(img, f, 16, 31, 16, 3)
    elif name == "DOCUMENTSEARCH":
        document(img, 6, 8); lens(img, 14 + int(8 * math.cos(f * math.pi / 4)), 14 + int(4 * math.sin(f * math.pi / 4)), )
    elif name == "DOWNLOADSMALL":
        globe(img, 24, 8); folder(img, 17, 17); disc(img, 24, 10 + f, 2, 5)
    elif name == "FILECOPYTOWEB":
        document(img, 4, 8); globe(img, 38, 16); mover(img, f, 16, 29, 16, 4)
    elif name == "SEARCH":
        lens(img, 10 + 3 * f, 12 + (f % 2))
    elif name == "TRANSFERFROMWEB":
        globe(img, 10, 16); document(img, 33, 8); mover(img, f, 19, 31, 16, 5)
    elif name == "TRANSMIT":
        document(img, 4, 8); globe(img, 38, 16); mover(img, f, 16, 29, 12, 7); mover(img, FRAMES - 1 - f, 16, 29, 20, 3)
    return img


def lzw(pixels):
    # Code size 7 (128-colour table): clear 128, end 129, codes stay 8 bits
    # when a clear follows every 120 literals.
    codes = []
    for i, p in enumerate(pixels):
        if i % 120 == 0:
            codes.append(128)
        codes.append(p)
    codes.append(129)
    out = bytearray(codes)  # 8-bit codes pack as bytes
    blocks = bytearray([7])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    blocks += b"\x00"
    return bytes(blocks)


def gif(name):
    pal = PALETTE + [(0, 0, 0)] * (128 - len(PALETTE))
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", W, H, 0xF6, 0, 0)  # global table of 128 colours
    for r, g, b in pal:
        data += bytes((r, g, b))
    data += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for f in range(FRAMES):
        data += b"\x21\xf9\x04\x00" + struct.pack("<H", 12) + b"\x00\x00"  # 120 ms a frame
        data += b"\x2c" + struct.pack("<HHHHB", 0, 0, W, H, 0)
        img = clip(name, f)
        data += lzw([p for row in img for p in row])
    data += b"\x3b"
    return bytes(data)


def main():
    folder_out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src", "startup", "animations")
    for name in ["COPY", "DOCUMENTSEARCH", "DOWNLOADSMALL", "FILECOPYTOWEB", "SEARCH", "TRANSFERFROMWEB", "TRANSMIT"]:
        with open(os.path.join(folder_out, name.lower() + ".gif"), "wb") as fh:
            fh.write(gif(name))


if __name__ == "__main__":
    main()
