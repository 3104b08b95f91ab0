#!/usr/bin/env python3
"""Saves one window of an Xvfb screen as PNG: reads the screen from the XWD file that
Xvfb keeps with -fbdir, and the window's place from xwininfo.

  screenshot.py XVFB_SCREEN_FILE WINDOW_NAME OUT.png
"""

import re
import struct
import subprocess
import sys
import zlib

screen_file, name, out = sys.argv[1:4]
tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, check=True).stdout
# Lines look like: 0x600003 "Halvex Compatibility Check": ("..." "...")  514x770+703+215  +703+215
best = None
for line in tree.splitlines():
    if f'"{name}"' not in line:
        continue
    m = re.search(r"(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", line)
    if m:
        w, h, x, y = map(int, m.groups())
        if w > 50 and h > 50 and (best is None or w * h > best[0] * best[1]):
            best = (w, h, x, y)
if not best:
    sys.exit(f"no window named {name!r}")
w, h, x, y = best

data = open(screen_file, "rb").read()
header = struct.unpack(">25I", data[:100])
header_size, width, height, bits_per_pixel, bytes_per_line, ncolors = (
    header[0], header[4], header[5], header[11], header[12], header[19])
if bits_per_pixel != 32:
    sys.exit("expected a 32-bit screen")
pixels = header_size + ncolors * 12
x, y = max(0, x), max(0, y)
w, h = min(w, width - x), min(h, height - y)
rows = []
for row in range(y, y + h):
    start = pixels + row * bytes_per_line + x * 4
    line = data[start:start + w * 4]
    rgb = bytearray(w * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
    rows.append(b"\0" + bytes(rgb))


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(out, "wb").write(png)
print(f"{out}: {w}x{h}")
