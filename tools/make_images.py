#!/usr/bin/python3
"""Draws every interface image of the tool into ui/resources/.

One flat, consistent set: verdict symbols in green, amber and red; thin line
icons for the window and row controls; the Halvex mark (a hexagon holding an H).
Everything is drawn at eight times its size and scaled down, which gives clean
anti-aliased edges; each image is written at its size and at twice it
(name@2x.png), for screens scaled 150 % and more. Needs Pillow (Debian: python3-pil) and the generated fonts
(tools/make_fonts.py) for the question mark and the word mark.

    /usr/bin/python3 tools/make_images.py

The saved-page templates embed the mark and the word mark; tools/make_templates.py
asks this module for them.
"""
import math
import os

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "ui", "resources")
FONT_SEMIBOLD = os.path.join(OUT, "HalvexSans-Sm.ttf")

S = 8  # supersampling factor

GREEN = (52, 199, 123, 255)
AMBER = (242, 178, 58, 255)
RED = (236, 84, 80, 255)
GREY = (164, 165, 166, 255)
DIM = (119, 120, 121, 255)
WHITE = (255, 255, 255, 255)
INK = (28, 30, 32, 255)
CLOSE_HOVER = (224, 72, 77, 255)
HOVER_TILE = (50, 52, 54, 255)
MARK_A = (99, 102, 241, 255)   # indigo
MARK_B = (34, 211, 238, 255)   # cyan


class Canvas:
    """A transparent image drawn in supersampled pixel units of the final size."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * S, h * S), (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.img)

    def p(self, *xy):
        return [v * S for v in xy]

    def line(self, points, colour, width):
        pts = [(x * S, y * S) for x, y in points]
        self.d.line(pts, fill=colour, width=int(round(width * S)), joint="curve")
        r = width * S / 2
        for x, y in (pts[0], pts[-1]):  # round caps
            self.d.ellipse([x - r, y - r, x + r, y + r], fill=colour)

    def circle(self, cx, cy, r, fill=None, outline=None, width=0):
        self.d.ellipse(self.p(cx - r, cy - r, cx + r, cy + r), fill=fill, outline=outline,
                       width=int(round(width * S)))

    def rrect(self, x0, y0, x1, y1, radius, fill=None, outline=None, width=0):
        self.d.rounded_rectangle(self.p(x0, y0, x1, y1), radius=radius * S, fill=fill, outline=outline,
                                 width=int(round(width * S)))

    def arc(self, cx, cy, r, start, end, colour, width):
        self.d.arc(self.p(cx - r, cy - r, cx + r, cy + r), start, end, fill=colour, width=int(round(width * S)))
        # Pillow strokes an arc inside its box; put the round caps on the stroke's centre line
        for a in (start, end):
            x = cx + (r - width / 2) * math.cos(math.radians(a))
            y = cy + (r - width / 2) * math.sin(math.radians(a))
            self.circle(x, y, width / 2, fill=colour)

    def text(self, cx, cy, s, size, colour, font=FONT_SEMIBOLD):
        f = ImageFont.truetype(font, int(size * S))
        box = self.d.textbbox((0, 0), s, font=f)
        tw, th = box[2] - box[0], box[3] - box[1]
        self.d.text((cx * S - tw / 2 - box[0], cy * S - th / 2 - box[1]), s, font=f, fill=colour)

    def final(self, scale=1):
        return self.img.resize((self.w * scale, self.h * scale), Image.LANCZOS)

    def save(self, name, scale=1):
        path = os.path.join(OUT, name)
        self.final(scale).save(path, optimize=True)
        return path


def gradient(size, a, b):
    """Diagonal gradient from a (top left) to b (bottom right)."""
    w, h = size
    g = Image.new("RGBA", (w, h))
    px = g.load()
    for y in range(h):
        for x in range(w):
            t = (x / max(w - 1, 1) + y / max(h - 1, 1)) / 2
            px[x, y] = tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(4))
    return g


def hexagon(cx, cy, r):
    return [(cx + r * math.cos(math.radians(90 + 60 * k)), cy + r * math.sin(math.radians(90 + 60 * k)))
            for k in range(6)]


def draw_mark(c, cx, cy, r, h_colour=WHITE):
    """The Halvex mark: a gradient hexagon with rounded corners and an H cut in light."""
    w, h = c.img.size
    mask = Image.new("L", (w, h), 0)
    md = ImageDraw.Draw(mask)
    pts = [(x * S, y * S) for x, y in hexagon(cx, cy, r)]
    md.polygon(pts, fill=255)
    # soften the corners: round joints of a thick outline of the same polygon
    md.line(pts + [pts[0]], fill=255, width=int(r * 0.16 * S), joint="curve")
    grad = gradient((w, h), MARK_A, MARK_B)
    c.img.paste(grad, (0, 0), mask)
    # the H: two posts and a visor-like bar
    sw = r * 0.2
    top, bottom = cy - r * 0.46, cy + r * 0.46
    left, right = cx - r * 0.34, cx + r * 0.34
    c.line([(left, top), (left, bottom)], h_colour, sw)
    c.line([(right, top), (right, bottom)], h_colour, sw)
    c.line([(left, cy + r * 0.02), (right, cy + r * 0.02)], h_colour, sw * 0.9)


def check(c, cx, cy, scale, colour, width):
    c.line([(cx - 4.6 * scale, cy + 0.2 * scale), (cx - 1.4 * scale, cy + 3.4 * scale),
            (cx + 4.8 * scale, cy - 3.4 * scale)], colour, width)


def cross(c, cx, cy, half, colour, width):
    c.line([(cx - half, cy - half), (cx + half, cy + half)], colour, width)
    c.line([(cx - half, cy + half), (cx + half, cy - half)], colour, width)


def verdict(size, kind):
    c = Canvas(size, size)
    k = size / 24.0
    cx = cy = size / 2
    r = size / 2 - 1.5 * k
    if size >= 48:  # the big symbols get a soft halo
        halo = {"pass": GREEN, "minspec": GREEN, "fail": RED, "unknown": AMBER}[kind]
        c.circle(cx, cy, size / 2 - 0.5, fill=halo[:3] + (46,))
        r = size / 2 - 6
        k = r / 10.5
    if kind == "pass":
        c.circle(cx, cy, r, fill=GREEN)
        check(c, cx, cy, k, WHITE, 2.1 * k)
    elif kind == "minspec":
        c.circle(cx, cy, r, fill=INK)
        c.circle(cx, cy, r, outline=GREEN, width=2.0 * k)
        check(c, cx, cy, k * 0.9, GREEN, 2.0 * k)
    elif kind == "fail":
        c.circle(cx, cy, r, fill=RED)
        cross(c, cx, cy, 3.6 * k, WHITE, 2.1 * k)
    else:
        c.circle(cx, cy, r, fill=AMBER)
        c.text(cx, cy - 0.4 * k, "?", 15 * k, INK)
    return c


def window_button(kind, on):
    c = Canvas(24, 24)
    if kind == "close":
        if on:
            c.d.rectangle(c.p(0, 0, 24, 24), fill=CLOSE_HOVER)
        cross(c, 12, 12, 4.2, WHITE if on else GREY, 1.5)
    else:
        if on:
            c.d.rectangle(c.p(0, 0, 24, 24), fill=HOVER_TILE)
        c.line([(7.5, 12.5), (16.5, 12.5)], WHITE if on else GREY, 1.5)
    return c


def back_arrow(on):
    c = Canvas(48, 48)
    if on:
        c.circle(24, 24, 17, fill=HOVER_TILE)
    colour = WHITE if on else GREY
    c.line([(27, 16), (19, 24), (27, 32)], colour, 2.2)
    return c


def checkbox(on):
    c = Canvas(24, 24)
    if on:
        c.rrect(3, 3, 21, 21, 4.5, fill=WHITE)
        check(c, 12, 12.2, 0.95, INK, 2.1)
    else:
        c.rrect(3.75, 3.75, 20.25, 20.25, 4, outline=DIM, width=1.5)
    return c


def expand_button(on):
    c = Canvas(24, 24)
    if on:
        c.line([(7, 14.5), (12, 9.5), (17, 14.5)], WHITE, 1.8)
    else:
        c.line([(7, 9.5), (12, 14.5), (17, 9.5)], GREY, 1.8)
    return c


def save_icon():
    c = Canvas(24, 24)
    c.line([(12, 4), (12, 14)], GREY, 1.8)
    c.line([(7.5, 10), (12, 14.5), (16.5, 10)], GREY, 1.8)
    c.line([(4.5, 15.5), (4.5, 19.5), (19.5, 19.5), (19.5, 15.5)], GREY, 1.8)
    return c


def reload_icon():
    c = Canvas(24, 24)
    # a circle open at the upper right, travelling clockwise into an arrow head at the top
    c.arc(12, 12.5, 8.4, -25, 268, GREY, 1.8)
    ex, ey = 12.6, 12.5 - 8.4 + 0.9
    c.line([(ex - 3.2, ey - 3.6), (ex + 0.6, ey), (ex - 3.2, ey + 3.6)], GREY, 1.8)
    return c


def bit_image(one):
    c = Canvas(50, 32)
    if one:
        w, h = c.img.size
        mask = Image.new("L", (w, h), 0)
        ImageDraw.Draw(mask).rounded_rectangle(c.p(5, 7, 45, 25), radius=9 * S, fill=255)
        c.img.paste(gradient((w, h), MARK_A, MARK_B), (0, 0), mask)
        c.circle(36, 16, 4, fill=WHITE)
    else:
        c.rrect(5.75, 7.75, 44.25, 24.25, 8.25, outline=(70, 73, 76, 255), width=1.5)
        c.circle(14, 16, 4, fill=(70, 73, 76, 255))
    return c


def no_network():
    c = Canvas(56, 44)
    layer = Canvas(56, 44)
    cx, cy = 28, 38
    for r in (30, 21, 12):
        layer.arc(cx, cy, r, 225, 315, DIM, 3)
    layer.circle(cx, cy - 1, 2.6, fill=DIM)
    # cut a gap around the slash so it reads on any background
    gap = Image.new("L", layer.img.size, 255)
    ImageDraw.Draw(gap).line([(12 * S, 4 * S), (44 * S, 41 * S)], fill=0, width=int(7 * S))
    alpha = Image.composite(layer.img.getchannel("A"), Image.new("L", layer.img.size, 0), gap)
    layer.img.putalpha(alpha)
    c.img = layer.img
    c.d = ImageDraw.Draw(c.img)
    c.line([(12, 4), (44, 41)], DIM, 3)
    return c


def device_info():
    c = Canvas(465, 240)
    # its label is 461 wide: the card keeps clear of the last four columns
    c.rrect(1, 1, 460, 239, 14, fill=(36, 38, 41, 255), outline=(50, 52, 54, 255), width=1)
    # faint grid
    for x in range(23, 450, 24):
        c.d.line(c.p(x, 10, x, 230), fill=(44, 47, 50, 255), width=S)
    for y in range(24, 240, 24):
        c.d.line(c.p(10, y, 451, y), fill=(44, 47, 50, 255), width=S)
    # the headset in outline: band, visor and two lenses
    w, h = c.img.size
    lines = Canvas(465, 240)
    lines.arc(230, 150, 130, 200, 340, WHITE, 3)
    lines.rrect(140, 86, 320, 168, 34, outline=WHITE, width=3)
    lines.rrect(160, 104, 220, 150, 20, outline=WHITE, width=2.5)
    lines.rrect(240, 104, 300, 150, 20, outline=WHITE, width=2.5)
    lines.line([(220, 127), (240, 127)], WHITE, 2.5)
    grad = gradient((w, h), MARK_A, MARK_B)
    c.img.paste(grad, (0, 0), lines.img.getchannel("A"))
    # a row of bits under it
    for i in range(8):
        x = 174 + i * 16
        if i in (0, 2, 5):
            c.circle(x, 200, 4, fill=MARK_B)
        else:
            c.circle(x, 200, 4, outline=(90, 93, 96, 255), width=1.5)
    return c


def app_icon():
    c = Canvas(64, 64)
    w, h = c.img.size
    mask = Image.new("L", (w, h), 0)
    ImageDraw.Draw(mask).rounded_rectangle(c.p(2, 2, 62, 62), radius=14 * S, fill=255)
    c.img.paste(gradient((w, h), (44, 47, 52, 255), (22, 24, 26, 255)), (0, 0), mask)
    draw_mark(c, 32, 32, 22)
    return c


def splash_mark():
    c = Canvas(64, 64)
    draw_mark(c, 32, 32, 28)
    return c


def page_logo():
    """The mark for the saved page (80 x 50, light background)."""
    c = Canvas(80, 50)
    draw_mark(c, 40, 25, 23)
    return c


def page_wordmark():
    """The word mark for the saved page (120 x 32, light background)."""
    c = Canvas(120, 32)
    f = ImageFont.truetype(FONT_SEMIBOLD, 20 * S)
    x = 4 * S
    for ch in "HALVEX":
        c.d.text((x, 4 * S), ch, font=f, fill=INK)
        x += c.d.textlength(ch, font=f) + 3.2 * S
    # centre what was drawn
    bbox = c.img.getbbox()
    content = c.img.crop(bbox)
    out = Image.new("RGBA", c.img.size, (0, 0, 0, 0))
    out.paste(content, ((c.img.width - content.width) // 2, (c.img.height - content.height) // 2))
    c.img = out
    return c


def main():
    images = {
        "halvex.png": app_icon(),
        "logo_wordmark.png": splash_mark(),
        "logo.png": bit_image(True),
        "logo2.png": bit_image(False),
        "close-default.png": window_button("close", False),
        "close-on.png": window_button("close", True),
        "minimize-default.png": window_button("minimize", False),
        "minimize-on.png": window_button("minimize", True),
        "back-arrow-default.png": back_arrow(False),
        "back-arrow-on.png": back_arrow(True),
        "checkbox-default.png": checkbox(False),
        "checkbox-on.png": checkbox(True),
        "check-result.png": verdict(24, "pass"),
        "minspec-result.png": verdict(24, "minspec"),
        "failure-result.png.png": verdict(24, "fail"),
        "warning-result.png": verdict(24, "unknown"),
        "expand-button-default.png": expand_button(False),
        "expand-button-on.png": expand_button(True),
        "result-pass-symbol.png": verdict(48, "pass"),
        "result-pass-minspec-symbol.png": verdict(48, "minspec"),
        "result-fail-symbol.png": verdict(48, "fail"),
        "result-unknown-symbol.png": verdict(48, "unknown"),
        "no_wi_fi_updated_grey.png": no_network(),
        "save.png": save_icon(),
        "reload.png": reload_icon(),
        "di.png": device_info(),
    }
    for name, canvas in images.items():
        path = canvas.save(name)
        print(f"{path}: {canvas.w}x{canvas.h}")
        # Qt picks name@2x.png beside name.png on screens scaled 1.5x and more.
        base, ext = os.path.splitext(name)
        path = canvas.save(f"{base}@2x{ext}", 2)
        print(f"{path}: {canvas.w * 2}x{canvas.h * 2}")


if __name__ == "__main__":
    main()
