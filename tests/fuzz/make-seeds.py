#!/usr/bin/env python3
"""Writes a starting corpus of stored tile pictures into the folder given as argument: uniform
texts, packed bitmaps of every depth and compression, and (when the shared test data are
present) JPEG and PNG pictures taken from the bitmap suite."""
import os
import struct
import sys

out = sys.argv[1]
testdata = sys.argv[2] if len(sys.argv) > 2 else ""
os.makedirs(out, exist_ok=True)


def header(w, h, bits, comp, size, used=0, important=0, planes=1):
    return struct.pack("<IiiHHIIiiII", 40, w, h, planes, bits, comp, size, 3780, 3780, used,
                       important)


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


write("uniform", b"RGB\t255\t0\t0\t")
write("uniform-short", b"RGB\t1\t2\t3")
for bits, table in ((1, 2), (4, 16), (8, 256)):
    stride = ((8 * bits + 31) // 32) * 4
    pal = b"".join(bytes((i * 37 % 256, i * 11 % 256, i * 3 % 256, 0)) for i in range(table))
    pixels = bytes((i * 13) % 256 for i in range(stride * 8))
    write("pal%d" % bits, header(8, 8, bits, 0, len(pixels)) + pal + pixels)
    write("pal%d-999" % bits, header(8, 8, bits, 0, len(pixels), 0, 999) + pal + pixels)
for bits in (16, 24, 32):
    stride = ((8 * bits + 31) // 32) * 4
    pixels = bytes((i * 7) % 256 for i in range(stride * 8))
    write("rgb%d" % bits, header(8, -8, bits, 0, len(pixels)) + pixels)
masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
write("bf16", header(8, 8, 16, 3, 128) + masks + bytes(range(128)))
masks = struct.pack("<III", 0xFF000000, 0x00000FF0, 0x00FF0000)
write("bf32", header(8, 8, 32, 3, 256) + masks + bytes(range(256)))
pal = b"".join(bytes((i, 255 - i, i // 2, 0)) for i in range(256))
rle8 = bytes([3, 5, 0, 3, 7, 8, 9, 0, 0, 0, 0, 2, 2, 1, 4, 4, 0, 0, 2, 9, 0, 1])
write("rle8", header(8, 8, 8, 1, len(rle8)) + pal + rle8)
rle4 = bytes([3, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 0, 2, 1, 1, 5, 0xAB, 0, 1])
write("rle4", header(8, 8, 4, 2, len(rle4)) + pal[:64] + rle4)

# JPEG and PNG streams from the bitmap suite, after a 40-byte header with bit count 0.
for name, comp in (("rgb24jpeg.bmp", 4), ("rgb24png.bmp", 5)):
    path = os.path.join(testdata, "bmp", "q", name)
    if testdata and os.path.exists(path):
        data = open(path, "rb").read()
        offset = struct.unpack_from("<I", data, 10)[0]
        stream = data[offset:]
        write(name[:-4], header(127, 64, 0, comp, len(stream)) + stream)
# Every bitmap of the suite without its file header is a packed bitmap too.
for sub in ("g", "q", "b"):
    folder = os.path.join(testdata, "bmp", sub)
    if testdata and os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            data = open(os.path.join(folder, name), "rb").read()[14:]
            if len(data) <= 28000:
                write("suite-%s-%s" % (sub, name), data)
