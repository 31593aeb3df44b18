#!/usr/bin/env python3
"""Writes a PNG with Python's standard library only (zlib), as an independent
source of test files for the PNG readers.

make_png.py OUT WIDTH HEIGHT BIT_DEPTH COLOR_TYPE PIXELS_HEX [--plte HEX] [--trns HEX] [--gama INT]

PIXELS_HEX holds the packed samples of every row, top row first, without the
filter bytes; each row is ceil(width * channels * bit_depth / 8) bytes.
"""
import struct
import sys
import zlib

CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(argv):
    out, width, height, depth, ctype, pixels = argv[1], int(argv[2]), int(argv[3]), int(argv[4]), int(argv[5]), argv[6]
    extra = dict(zip(argv[7::2], argv[8::2]))
    raw = bytes.fromhex(pixels)
    row = (width * CHANNELS[ctype] * depth + 7) // 8
    scanlines = b"".join(b"\x00" + raw[y * row:(y + 1) * row] for y in range(height)) if row else b""
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, ctype, 0, 0, 0))
    if "--gama" in extra:
        png += chunk(b"gAMA", struct.pack(">I", int(extra["--gama"])))
    if "--plte" in extra:
        png += chunk(b"PLTE", bytes.fromhex(extra["--plte"]))
    if "--trns" in extra:
        png += chunk(b"tRNS", bytes.fromhex(extra["--trns"]))
    png += chunk(b"IDAT", zlib.compress(scanlines)) + chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv)
