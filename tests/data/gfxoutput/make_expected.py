#!/usr/bin/env python3
"""Writes the expected screenshot files of the 8 x 4, 16-colour test picture (see
tests/video/test_screenshot_drivers.cpp), straight from the published file formats:
Windows BMP, PCX version 5, IFF ILBM and plain PPM."""
import struct, os

W, H = 8, 4
ROWS = [
    [7] * 8,
    [1, 2] * 4,
    list(range(8)),
    list(range(15, 7, -1)),
]
PAL = [(i * 16, 255 - i * 16, (i * 37) & 255) for i in range(16)]
DPI = 100
here = os.path.dirname(os.path.abspath(__file__))

def bmp():
    bpp, count = 4, 16
    row = (W * bpp + 31) // 32 * 4
    ppm = (DPI * 10000 // 2) // 127
    out = b"BM" + struct.pack("<IHHI", 54 + count * 4 + row * H, 0, 0, 54 + count * 4)
    out += struct.pack("<IiiHHIIiiII", 40, W, H, 1, bpp, 0, 0, ppm, ppm, count, count)
    for r, g, b in PAL:
        out += bytes([b, g, r, 0])
    for y in reversed(range(H)):
        px = ROWS[y]
        data = bytes((px[i] << 4) | px[i + 1] for i in range(0, W, 2))
        out += data + bytes(row - len(data))
    return out

def pcx():
    hdr = bytearray(128)
    hdr[0:4] = bytes([0x0A, 5, 1, 8])
    struct.pack_into("<HHHHHH", hdr, 4, 0, 0, W - 1, H - 1, DPI, DPI)
    hdr[65] = 1
    struct.pack_into("<H", hdr, 66, W)
    body = b""
    for px in ROWS:
        i = 0
        while i < W:
            v, n = px[i], 1
            while i + n < W and px[i + n] == v and n < 63:
                n += 1
            body += bytes([v]) if n == 1 and v < 0xC0 else bytes([0xC0 + n, v])
            i += n
    pal = b"".join(bytes(c) for c in PAL) + bytes(768 - 48)
    return bytes(hdr) + body + b"\x0c" + pal

def iff():
    rowbytes = (W + 15) // 16 * 2
    body = b""
    for px in ROWS:
        px = px + [0] * (rowbytes * 8 - W)
        for p in range(8):
            for j in range(rowbytes):
                byte = 0
                for k in range(8):
                    byte |= ((px[j * 8 + k] >> p) & 1) << (7 - k)
                body += bytes([byte])
    bmhd = struct.pack(">HHhhBBBBHBBHH", W, H, 0, 0, 8, 0, 0, 0, 0, 0, 0, W, H)
    cmap = b"".join(bytes(c) for c in PAL) + bytes(768 - 48)
    form = b"ILBM" + b"BMHD" + struct.pack(">I", 20) + bmhd + b"CMAP" + struct.pack(">I", 768) + cmap
    form += b"CAMG" + struct.pack(">II", 4, 0) + b"BODY" + struct.pack(">I", len(body)) + body
    return b"FORM" + struct.pack(">I", len(body) + 828) + form

def ppm():
    out = "P3\n# Kelp generated PPM screenshot\n%d %d\n255\n" % (W, H)
    for px in ROWS:
        for i in px:
            out += "%3d %3d %3d\n" % PAL[i]
    return out.encode()

for name, data in (("picture.bmp", bmp()), ("picture.pcx", pcx()), ("picture.iff", iff()),
                   ("picture.ppm", ppm())):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
