#!/usr/bin/env python3
"""PE facts for the signing test.

    pe.py same-but-signature UNSIGNED SIGNED
        exit 0 when SIGNED is UNSIGNED with a certificate table appended and only the
        header fields that point to it and the checksum changed; prints every other
        difference.
    pe.py flip FILE WHERE OUT
        OUT is FILE with one byte changed; WHERE is "code" (the middle of the first
        section with code), "header" (the COFF header's time stamp, which the
        Authenticode digest covers) or "text:WORDS" (the first place WORDS stand in,
        as ASCII or UTF-16BE, in the certificate table: the program's name in the
        signature).
"""
import struct
import sys


def layout(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit("not a PE file")
    sections, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    optional = pe + 24
    magic, = struct.unpack_from("<H", data, optional)
    directories = optional + (112 if magic == 0x20B else 96)
    table = optional + optional_size
    return {
        "time": pe + 8,
        "checksum": optional + 64,
        "security": directories + 4 * 8,
        # name, virtual size and address, raw size and offset, relocations, characteristics
        "sections": [struct.unpack_from("<8sIIIII", data, table + 40 * i)
                     + struct.unpack_from("<I", data, table + 40 * i + 36) for i in range(sections)],
    }


def same_but_signature(unsigned_path, signed_path):
    unsigned = open(unsigned_path, "rb").read()
    signed = open(signed_path, "rb").read()
    fields = layout(unsigned)
    allowed = set(range(fields["checksum"], fields["checksum"] + 4))
    allowed |= set(range(fields["security"], fields["security"] + 8))
    bad = [i for i in range(min(len(unsigned), len(signed))) if unsigned[i] != signed[i] and i not in allowed]
    table, size = struct.unpack_from("<II", signed, fields["security"])
    ok = True
    if bad:
        print("bytes outside the checksum and the security directory differ, first at offsets",
              ", ".join(hex(i) for i in bad[:8]))
        ok = False
    if len(signed) <= len(unsigned) or not (len(unsigned) <= table and table + size == len(signed)):
        print(f"the certificate table ({table:#x}, {size} bytes) is not what was appended to the"
              f" {len(unsigned)} bytes of the program ({len(signed)} now)")
        ok = False
    return 0 if ok else 1


def flip(path, where, out):
    data = bytearray(open(path, "rb").read())
    if where == "code":
        code = [s for s in layout(data)["sections"] if s[6] & 0x20 and s[3]]
        at = code[0][4] + code[0][3] // 2
    elif where == "header":
        at = layout(data)["time"]
    elif where.startswith("text:"):
        words = where[5:]
        table, _ = struct.unpack_from("<II", data, layout(data)["security"])
        found = [data.find(words.encode(c), table) if table else -1 for c in ("ascii", "utf-16-be")]
        found = [f for f in found if f >= 0]
        if not found:
            sys.exit(f"{words!r} is not in {path}")
        at = min(found) + 1
    else:
        sys.exit(f"unknown place {where}")
    data[at] ^= 0x01
    open(out, "wb").write(data)
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["same-but-signature"] and len(sys.argv) == 4:
        sys.exit(same_but_signature(sys.argv[2], sys.argv[3]))
    if sys.argv[1:2] == ["flip"] and len(sys.argv) == 5:
        sys.exit(flip(sys.argv[2], sys.argv[3], sys.argv[4]))
    sys.exit(__doc__)
