#!/usr/bin/python3
"""Builds the interface fonts "Halvex Sans" and "Halvex Sans SemiBold".

Both are Noto Sans (SIL Open Font License 1.1, from Debian's fonts-noto-core),
cut down to the Latin ranges the three interface languages need and renamed so
they never clash with an installed Noto. Debian ships no SemiBold cut of Noto
Sans, so the SemiBold family is made from the Bold cut with its weight class
set to 600. The line height is tightened to 1.2 em on every platform.

    /usr/bin/python3 tools/make_fonts.py [source-font-dir]

Needs python3-fonttools and fonts-noto-core. SOURCE_DATE_EPOCH, when set, is the
fonts' modification time, so the same sources give the same files.

writes ui/resources/HalvexSans-Rg.ttf and ui/resources/HalvexSans-Sm.ttf.
"""
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "ui", "resources")
SRC = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/fonts/truetype/noto"

# Basic Latin, Latin-1, Latin Extended-A, general punctuation, euro and a few symbols.
UNICODES = (list(range(0x20, 0x7F)) + list(range(0xA0, 0x180)) + list(range(0x2010, 0x2028))
            + list(range(0x2030, 0x203B)) + [0x20AC, 0x2122, 0x2190, 0x2191, 0x2192, 0x2193, 0x2212])

ASCENT, DESCENT = 940, -260  # per 1000 units

FACES = [
    # source file, output file, family, postscript name, weight class
    ("NotoSans-Regular.ttf", "HalvexSans-Rg.ttf", "Halvex Sans", "HalvexSans-Regular", 400),
    ("NotoSans-Bold.ttf", "HalvexSans-Sm.ttf", "Halvex Sans SemiBold", "HalvexSans-SemiBold", 600),
]


def rename(font, family, psname, weight):
    name = font["name"]
    copyright_text = name.getDebugName(0)
    version = name.getDebugName(5).split(";")[0]
    licence = name.getDebugName(13)
    licence_url = name.getDebugName(14)
    name.names = []
    entries = {
        0: copyright_text,
        1: family,
        2: "Regular",
        3: f"{version};HALVEX;{psname}",
        4: family,
        5: version,
        6: psname,
        10: "Interface face of the Halvex Compatibility Check, a renamed subset of Noto Sans.",
        13: licence,
        14: licence_url,
    }
    for name_id, text in entries.items():
        name.setName(text, name_id, 3, 1, 0x409)
        name.setName(text, name_id, 1, 0, 0)
    os2 = font["OS/2"]
    os2.usWeightClass = weight
    # Noto's line height of 1.36 em does not fit the fixed label boxes of the window;
    # 1.2 em does, in all three sets of vertical metrics: Windows' GDI spaces lines by
    # the win metrics alone, whatever USE_TYPO_METRICS says, so with Noto's there the
    # text ran out of its boxes at 100 % on Windows. No glyph of the interface's three
    # languages reaches past 1.2 em; a few accented capitals of other Latin languages
    # do, by under 0.1 em, which is less than a pixel at the window's text sizes.
    hhea = font["hhea"]
    hhea.ascent = os2.sTypoAscender = os2.usWinAscent = ASCENT
    hhea.descent = os2.sTypoDescender = DESCENT
    os2.usWinDescent = -DESCENT
    hhea.lineGap = os2.sTypoLineGap = 0
    os2.fsSelection |= 1 << 7  # USE_TYPO_METRICS
    # One face per family: mark it as the family's regular style.
    os2.fsSelection = (os2.fsSelection & ~0b1100001) | 0b1000000
    font["head"].macStyle = 0
    if "CFF " in font:
        raise SystemExit("expected a TrueType outline font")


def main():
    for src, dst, family, psname, weight in FACES:
        font = TTFont(os.path.join(SRC, src))
        options = subset.Options()
        options.hinting = True
        options.name_IDs = ["*"]
        options.name_languages = ["*"]
        options.layout_features = ["*"]
        options.notdef_outline = True
        sub = subset.Subsetter(options)
        sub.populate(unicodes=UNICODES)
        sub.subset(font)
        rename(font, family, psname, weight)
        path = os.path.join(OUT, dst)
        font.save(path)
        print(f"{path}: {os.path.getsize(path)} bytes")


if __name__ == "__main__":
    main()
