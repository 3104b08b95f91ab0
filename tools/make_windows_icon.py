#!/usr/bin/python3
"""Writes app/windows/rigscout.ico, the programs' icon in Windows Explorer and the
task bar, from the same drawing as the window icon (tools/make_images.py)."""

import os
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_images  # noqa: E402

SIZES = [16, 20, 24, 32, 40, 48, 64, 96, 128, 256]


def main():
    drawing = make_images.app_icon().img
    biggest = drawing.resize((256, 256), Image.LANCZOS)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "windows", "rigscout.ico")
    biggest.save(out, format="ICO", sizes=[(s, s) for s in SIZES])
    print(out)


if __name__ == "__main__":
    main()
