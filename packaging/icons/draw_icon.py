#!/usr/bin/env python3
"""Draws Mirvalo's icon: three cards fanned on green felt, the front one with a red heart.

Writes the scalable SVG and the PNGs of the hicolor sizes from one description of the shapes, so
the two never drift apart. Only the standard library is used; the outputs are committed and this
is run by hand after a change to the picture:

    python3 packaging/icons/draw_icon.py packaging/icons
"""

import math
import struct
import sys
import zlib
from pathlib import Path

ICON_ID = "org.example.mirvalo.Mirvalo"
SIZES = (48, 64, 128, 256)
VIEW = 256.0  # the shapes are laid out on a 256 x 256 grid

FELT = (46, 125, 79)
FELT_EDGE = (24, 74, 46)
CARD = (251, 248, 240)
CARD_EDGE = (60, 60, 60)
RED = (200, 30, 45)
BLACK = (30, 30, 30)

CARD_W, CARD_H, CARD_R = 96.0, 136.0, 12.0
CARD_X, CARD_Y = 128.0 - CARD_W / 2, 46.0
PIVOT = (128.0, 214.0)  # the fan turns about a point below the cards


def rounded_rect(x, y, w, h, r):
    def inside(px, py):
        qx = min(max(px, x + r), x + w - r)
        qy = min(max(py, y + r), y + h - r)
        return (px - qx) ** 2 + (py - qy) ** 2 <= r * r and x <= px <= x + w and y <= py <= y + h

    svg = f'<rect x="{x:g}" y="{y:g}" width="{w:g}" height="{h:g}" rx="{r:g}"'
    return inside, svg


def circle(cx, cy, r):
    return (lambda px, py: (px - cx) ** 2 + (py - cy) ** 2 <= r * r), (
        f'<circle cx="{cx:g}" cy="{cy:g}" r="{r:g}"'
    )


def polygon(points):
    def inside(px, py):
        hit = False
        n = len(points)
        for i in range(n):
            (x1, y1), (x2, y2) = points[i], points[(i + 1) % n]
            if (y1 > py) != (y2 > py) and px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
                hit = not hit
        return hit

    pts = " ".join(f"{x:g},{y:g}" for x, y in points)
    return inside, f'<polygon points="{pts}"'


def heart(cx, cy, s):
    """A heart of width 2s centred on (cx, cy): two round lobes over a point."""
    r = s * 0.52
    return [
        circle(cx - s * 0.48, cy - s * 0.28, r),
        circle(cx + s * 0.48, cy - s * 0.28, r),
        polygon([(cx - s * 0.98, cy - s * 0.12), (cx + s * 0.98, cy - s * 0.12), (cx, cy + s * 0.95)]),
    ]


def spade(cx, cy, s):
    """A heart upside down with a foot."""
    r = s * 0.5
    return [
        circle(cx - s * 0.46, cy + s * 0.22, r),
        circle(cx + s * 0.46, cy + s * 0.22, r),
        polygon([(cx - s * 0.95, cy + s * 0.08), (cx + s * 0.95, cy + s * 0.08), (cx, cy - s * 0.95)]),
        polygon([(cx, cy + s * 0.3), (cx - s * 0.4, cy + s * 1.05), (cx + s * 0.4, cy + s * 1.05)]),
    ]


def club(cx, cy, s):
    """Three round leaves with a foot."""
    r = s * 0.42
    return [
        circle(cx, cy - s * 0.45, r),
        circle(cx - s * 0.5, cy + s * 0.2, r),
        circle(cx + s * 0.5, cy + s * 0.2, r),
        polygon([(cx, cy - s * 0.1), (cx - s * 0.4, cy + s * 1.05), (cx + s * 0.4, cy + s * 1.05)]),
    ]


class Group:
    """Shapes in one colour, turned by `angle` degrees about the fan's pivot."""

    def __init__(self, colour, shapes, angle=0.0):
        self.colour = colour
        self.shapes = shapes
        self.angle = angle
        a = math.radians(-angle)
        self.cos, self.sin = math.cos(a), math.sin(a)

    def covers(self, px, py):
        if self.angle:
            dx, dy = px - PIVOT[0], py - PIVOT[1]
            px = PIVOT[0] + dx * self.cos - dy * self.sin
            py = PIVOT[1] + dx * self.sin + dy * self.cos
        return any(inside(px, py) for inside, _ in self.shapes)

    def svg(self):
        fill = "#%02x%02x%02x" % self.colour
        turn = f' transform="rotate({self.angle:g} {PIVOT[0]:g} {PIVOT[1]:g})"' if self.angle else ""
        body = "".join(f"\n    {tag}/>" for _, tag in self.shapes)
        return f'  <g fill="{fill}"{turn}>{body}\n  </g>'


def card(angle, pips):
    edge = 3.0
    return [
        Group(CARD_EDGE, [rounded_rect(CARD_X - edge, CARD_Y - edge, CARD_W + 2 * edge,
                                       CARD_H + 2 * edge, CARD_R + edge)], angle),
        Group(CARD, [rounded_rect(CARD_X, CARD_Y, CARD_W, CARD_H, CARD_R)], angle),
    ] + [Group(colour, shapes, angle) for colour, shapes in pips]


def scene():
    layers = [
        Group(FELT_EDGE, [rounded_rect(8, 8, 240, 240, 48)]),
        Group(FELT, [rounded_rect(16, 16, 224, 224, 40)]),
    ]
    # Back cards show a corner each, the one the front card leaves free.
    layers += card(-22, [(BLACK, spade(CARD_X + 20, CARD_Y + 24, 12))])
    layers += card(22, [(BLACK, club(CARD_X + CARD_W - 20, CARD_Y + 24, 12))])
    layers += card(0, [(RED, heart(128, CARD_Y + CARD_H / 2 - 2, 30)),
                       (RED, heart(CARD_X + 18, CARD_Y + 22, 9))])
    return layers


def render(layers, size, samples):
    scale = VIEW / size
    rows = []
    for y in range(size):
        row = bytearray([0])  # PNG filter: none
        for x in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    px = (x + (sx + 0.5) / samples) * scale
                    py = (y + (sy + 0.5) / samples) * scale
                    for layer in reversed(layers):
                        if layer.covers(px, py):
                            r += layer.colour[0]
                            g += layer.colour[1]
                            b += layer.colour[2]
                            a += 1
                            break
            if a:
                # Colours averaged over the covered samples only: edges fade by alpha, not to black.
                row += bytes((r // a, g // a, b // a, round(255 * a / samples**2)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def svg(layers):
    body = "\n".join(layer.svg() for layer in layers)
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
            f'viewBox="0 0 256 256">\n{body}\n</svg>\n')


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    layers = scene()
    (out / f"{ICON_ID}.svg").write_text(svg(layers))
    for size in SIZES:
        samples = 4 if size >= 128 else 6
        (out / f"{ICON_ID}-{size}.png").write_bytes(png(size, render(layers, size, samples)))


if __name__ == "__main__":
    main()
