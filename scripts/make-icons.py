#!/usr/bin/env python3
"""Draws the program's small icons (plain shapes) as PNG files into resources/RES.

Run by hand when an icon is added; the PNGs are committed."""
import math, os, struct, sys, zlib

SIZE = 32
OUT = os.path.join(os.path.dirname(__file__), '..', 'resources', 'RES')


def png(path, pixels):
    raw = b''.join(b'\x00' + bytes(sum(row, ())) for row in pixels)
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', SIZE, SIZE, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(data)


def draw(shape, colour):
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            u, v = (x + 0.5) / SIZE * 2 - 1, (y + 0.5) / SIZE * 2 - 1
            row.append(colour + (255,) if shape(u, v) else (0, 0, 0, 0))
        rows.append(row)
    return rows


def seg(u, v, x0, y0, x1, y1, w):
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((u - x0) * dx + (v - y0) * dy) / (dx * dx + dy * dy)))
    return math.hypot(u - x0 - t * dx, v - y0 - t * dy) < w


ICONS = {
    'Cancel.png': (lambda u, v: seg(u, v, -.6, -.6, .6, .6, .16) or seg(u, v, -.6, .6, .6, -.6, .16), (200, 40, 40)),
    'Go down.png': (lambda u, v: seg(u, v, 0, -.7, 0, .6, .14) or seg(u, v, -.5, .1, 0, .6, .14) or seg(u, v, .5, .1, 0, .6, .14), (40, 120, 200)),
    'Error.png': (lambda u, v: (math.hypot(u, v) < .9) and not (seg(u, v, 0, -.5, 0, .15, .12) or math.hypot(u, v - .45) < .12), (210, 40, 40)),
    'Warning.png': (lambda u, v: (v < .8 and abs(u) < (v + .9) * .55) and not (seg(u, v, 0, -.3, 0, .3, .1) or math.hypot(u, v - .55) < .1), (230, 170, 20)),
    'Info.png': (lambda u, v: (math.hypot(u, v) < .9) and not (seg(u, v, 0, -.1, 0, .55, .12) or math.hypot(u, v + .45) < .12), (40, 120, 200)),
    'Erase.png': (lambda u, v: seg(u, v, -.6, .5, .5, -.5, .25), (150, 150, 150)),
    'OK.png': (lambda u, v: seg(u, v, -.6, 0, -.15, .5, .15) or seg(u, v, -.15, .5, .65, -.5, .15), (40, 160, 60)),
}

if __name__ == '__main__':
    os.makedirs(OUT, exist_ok=True)
    for name, (shape, colour) in ICONS.items():
        if len(sys.argv) > 1 and name not in sys.argv[1:]:
            continue
        png(os.path.join(OUT, name), draw(shape, colour))
