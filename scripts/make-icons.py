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
    # Keypad, line edits, menus and status symbols of the shared widgets.
    'Back.png': (lambda u, v: seg(u, v, -.7, 0, .7, 0, .13) or seg(u, v, -.7, 0, -.25, -.45, .13) or seg(u, v, -.7, 0, -.25, .45, .13), (90, 90, 90)),
    'Apply.png': (lambda u, v: seg(u, v, -.65, .05, -.2, .5, .17) or seg(u, v, -.2, .5, .7, -.55, .17), (30, 170, 60)),
    'Calculator.png': (lambda u, v: (abs(u) < .65 and abs(v) < .85) and not ((abs(u) < .5 and -.7 < v < -.3) or any(abs(u - cx) < .12 and abs(v - cy) < .1 for cx in (-.33, 0, .33) for cy in (0, .3, .6))), (70, 70, 90)),
    'Funnel.png': (lambda u, v: (-.7 < v < .1 and abs(u) < .8 - (v + .7) * .8) or (.1 <= v < .8 and abs(u) < .14), (90, 90, 90)),
    'Settings.png': (lambda u, v: (.35 < math.hypot(u, v) < .7) or (math.hypot(u, v) < .9 and (math.atan2(v, u) * 8 / math.pi) % 2 < .8 and math.hypot(u, v) > .35), (100, 100, 110)),
    'Search.png': (lambda u, v: (.3 < math.hypot(u + .15, v + .15) < .5) or seg(u, v, .2, .2, .75, .75, .13), (60, 60, 160)),
    'Time.png': (lambda u, v: (.72 < math.hypot(u, v) < .9) or seg(u, v, 0, 0, 0, -.55, .09) or seg(u, v, 0, 0, .4, .2, .09), (40, 90, 200)),
    'alarm.png': (lambda u, v: (math.hypot(u, v + .1) < .65 and v < .35) or (abs(u) < .8 and .35 <= v < .5) or math.hypot(u, v - .7) < .15, (220, 130, 20)),
    'db.png': (lambda u, v: (abs(u) < .65 and abs(v) < .65) or math.hypot(u / .65, (v + .65) / .22) < 1 or math.hypot(u / .65, (v - .65) / .22) < 1, (60, 120, 60)),
    'asterisk.png': (lambda u, v: any(seg(u, v, -.75 * math.cos(a), -.75 * math.sin(a), .75 * math.cos(a), .75 * math.sin(a), .12) for a in (math.pi / 2, math.pi / 6, -math.pi / 6)), (230, 150, 0)),
    'barrier.png': (lambda u, v: seg(u, v, -.8, .1, .8, .1, .12) or seg(u, v, -.7, .1, -.7, .8, .1), (200, 40, 40)),
    # The main window: quit, the product button and the system messages page.
    # Ways of paying: cash, cheque, card, transfer stamp, voucher, company card, terminal.
    'Money.png': (lambda u, v: (abs(u) < .8 and abs(v) < .45 and not (abs(u) < .6 and abs(v) < .25)) or math.hypot(u, v) < .18, (40, 150, 60)),
    'Cheque.png': (lambda u, v: (abs(u) < .85 and abs(v) < .5 and not (abs(u) < .75 and abs(v) < .4)) or seg(u, v, -.5, .15, .5, .15, .06) or seg(u, v, -.5, -.1, .1, -.1, .06), (60, 90, 160)),
    'Visa.png': (lambda u, v: (abs(u) < .85 and abs(v) < .55 and not (abs(u) < .75 and -.05 < v < .45)) or (-.35 < v < -.2 and abs(u) < .85), (30, 60, 150)),
    'Stamp.png': (lambda u, v: (abs(u) < .6 and .35 < v < .6) or (abs(u) < .2 and -.2 < v < .4) or math.hypot(u, v + .45) < .3, (150, 40, 40)),
    'voucher.png': (lambda u, v: abs(u) < .85 and abs(v) < .45 and math.hypot(abs(u) - .85, v) > .2 and not seg(u, v, .25, -.45, .25, .45, .03), (200, 130, 30)),
    'vip.png': (lambda u, v: (abs(u) < .85 and abs(v) < .55 and not (abs(u) < .75 and abs(v) < .45)) or (math.hypot(u, v) < .3 and abs(math.atan2(v, u)) % 1.26 < .63), (170, 140, 20)),
    'pallet.png': (lambda u, v: (abs(u) < .85 and (abs(v - .55) < .08 or abs(v - .25) < .08)) or (abs(v - .4) < .15 and any(abs(u - x) < .1 for x in (-.7, 0, .7))) or (abs(u) < .6 and -.6 < v < .12), (150, 110, 60)),
    'kiosk_printer.png': (lambda u, v: (abs(u) < .75 and -.2 < v < .35) or (abs(u) < .45 and -.75 < v <= -.2 and not (abs(u) < .35 and -.65 < v < -.2)) or (abs(u) < .45 and .35 <= v < .8 and abs(v - .55) > .06), (70, 70, 80)),
    'Payment.png': (lambda u, v: (abs(u) < .55 and abs(v) < .8 and not (abs(u) < .45 and -.7 < v < -.1)) or (math.hypot(u - .2, v - .45) < .1) or (math.hypot(u + .2, v - .45) < .1), (80, 80, 90)),
    'off.png': (lambda u, v: (.55 < math.hypot(u, v) < .78 and not (abs(u) < .25 and v < 0)) or seg(u, v, 0, -.85, 0, -.05, .12), (200, 40, 40)),
    'Corvalen.png': (lambda u, v: (math.hypot(u, v) < .92 and not math.hypot(u, v) < .72) or seg(u, v, -.3, -.45, -.3, .45, .13) or seg(u, v, -.25, 0, .35, -.45, .13) or seg(u, v, -.2, -.05, .35, .45, .13), (30, 110, 190)),
    'log.png': (lambda u, v: (abs(u) < .7 and abs(v) < .88 and not (abs(u) < .58 and abs(v) < .76)) or any(seg(u, v, -.4, y, .4, y, .07) for y in (-.45, -.15, .15, .45)), (80, 80, 90)),
    # Addresses, delivery and the buyer's contact: the form buttons, the city list and the
    # leading icons of the contact inputs.
    'broom.png': (lambda u, v: seg(u, v, .7, -.8, .05, .05, .09) or (v > -.1 and v < .85 and abs(u + .15 - (v + .1) * -.2) < .2 + (v + .1) * .45), (170, 120, 50)),
    'city.png': (lambda u, v: (-.8 < u < -.25 and -.2 < v < .85) or (-.2 < u < .3 and -.8 < v < .85) or (.35 < u < .8 and .1 < v < .85), (90, 100, 130)),
    'Delivery.png': (lambda u, v: (-.9 < u < .25 and -.5 < v < .35) or (.25 <= u < .85 and -.15 < v < .35 and not (u > .7 and v < 0)) or math.hypot(u + .5, v - .5) < .2 or math.hypot(u - .5, v - .5) < .2, (200, 110, 30)),
    'Admin.png': (lambda u, v: math.hypot(u, v + .35) < .35 or (v > .15 and v < .85 and math.hypot(u, (v - .85) * 1.2) < .75), (60, 90, 150)),
    'fingerprint.png': (lambda u, v: any(abs(math.hypot(u, v - .2) - r) < .06 for r in (.2, .4, .6, .8)) and (v < .55 or abs(u) > .15), (70, 70, 90)),
    'id_card.png': (lambda u, v: (abs(u) < .9 and abs(v) < .6 and not (abs(u) < .8 and abs(v) < .5)) or math.hypot(u + .4, v + .1) < .18 or (abs(u + .4) < .28 and .15 < v < .35) or any(seg(u, v, .05, y, .6, y, .06) for y in (-.2, .05, .3)), (40, 120, 160)),
    'phone.png': (lambda u, v: (abs(u) < .45 and abs(v) < .88 and not (abs(u) < .33 and -.65 < v < .55)) or math.hypot(u, v - .72) < .07, (60, 60, 70)),
    'gmail.png': (lambda u, v: (abs(u) < .85 and abs(v) < .6 and not (abs(u) < .73 and abs(v) < .48)) or seg(u, v, -.8, -.55, 0, .1, .08) or seg(u, v, .8, -.55, 0, .1, .08), (200, 50, 40)),
    'Invoice.png': (lambda u, v: (abs(u) < .65 and abs(v) < .88 and not (abs(u) < .53 and abs(v) < .76)) or any(seg(u, v, -.35, y, .35, y, .07) for y in (-.45, -.15, .15)) or seg(u, v, .05, .48, .35, .48, .07), (50, 130, 80)),
}

if __name__ == '__main__':
    os.makedirs(OUT, exist_ok=True)
    for name, (shape, colour) in ICONS.items():
        if len(sys.argv) > 1 and name not in sys.argv[1:]:
            continue
        png(os.path.join(OUT, name), draw(shape, colour))
