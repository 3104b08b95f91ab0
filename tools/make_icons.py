#!/usr/bin/python3
"""Draws the desktop icon of rigscoutgui in the hicolor sizes into packaging/icons/.

The icon is the window's own app image (tools/make_images.py, app_icon), drawn again
for each size rather than scaled from the 64-pixel copy, so large sizes stay sharp.

    /usr/bin/python3 tools/make_icons.py
"""
import os

from PIL import Image

import make_images

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "packaging", "icons")
SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
NAME = "rigscoutgui.png"


def draw(size):
    # The app image is laid out on a 64-unit canvas; a larger supersampling factor
    # gives enough pixels for the size and at least eight times as many to smooth from.
    saved = make_images.S
    make_images.S = max(8, -(-size * 8 // 64))
    try:
        canvas = make_images.app_icon()
    finally:
        make_images.S = saved
    return canvas.img.resize((size, size), Image.LANCZOS)


def main():
    for size in SIZES:
        folder = os.path.join(OUT, f"{size}x{size}")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, NAME)
        draw(size).save(path, optimize=True)
        print(f"{path}: {size}x{size}")


if __name__ == "__main__":
    main()
