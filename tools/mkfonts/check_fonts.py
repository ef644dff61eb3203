#!/usr/bin/env python3
"""Independent structure check of the generated system font files and the
built-in text-image font: header, slot offsets, double-byte areas, blob
layouts and glyph sizes.

Usage: check_fonts.py FONT_A FONT_B TEXT_IMAGE_FONT"""
import re
import struct
import sys

if sys.argv[1:] in (["-h"], ["--help"]):
    sys.exit(print(__doc__))

AREAS = [(0, 307408), (307408, 405220), (712628, 179916), (892544, 94 * 94 * 29)]
HEADER = 4 + 4 * 22
NOMINAL = [8, 10, 12, 14, 18, 22, 28, 36, 48, 64, 72, 16, 20, 24, 32, 40, 96, 128, 160, 192, 224, 300]
WORD_TAGS = (b"4B", b"5C", b"5E")
WIDE_TAGS = (b"5C", b"5D", b"5E", b"5F")


def fail(msg):
    print("check_fonts: " + msg)
    sys.exit(1)


def row_bytes(width, height, words):
    return (width + 31) // 32 * 4 * height if words else (width * height + 7) // 8


def check_blob(name, data, start, end, flag):
    blob = data[start:end]
    tag = blob[:2]
    words = tag in WORD_TAGS
    if flag == 0:
        layout = "old"
    else:
        layout = "wide" if tag in WIDE_TAGS else "byte"
    if layout == "wide":
        height, = struct.unpack_from("<I", blob, 8)
        table, entry, fmt = 20, 4, "<I"
    else:
        height = blob[5]
        table, entry, fmt = 8, (2 if layout == "old" else 4), ("<H" if layout == "old" else "<I")
    if not 1 <= height <= 300:
        fail("%s: height %d" % (name, height))
    widths = []
    last_end = table + 96 * entry
    for i in range(96):
        off, = struct.unpack_from(fmt, blob, table + i * entry)
        if off < table + 96 * entry or off >= len(blob):
            fail("%s: glyph %d offset %d outside the blob" % (name, i, off))
        if layout == "wide":
            width, = struct.unpack_from("<I", blob, off)
            bits = off + 4
        else:
            width = blob[off]
            bits = off + 1
        need = row_bytes(width, height, words)
        if width < 1 or bits + need > len(blob):
            fail("%s: glyph %d (width %d) runs past the blob" % (name, i, width))
        widths.append(width)
        last_end = max(last_end, bits + need)
    return layout, tag, height, widths, last_end


def check_file(path, flag):
    data = open(path, "rb").read()
    if data[:3] != b"DFH":
        fail("%s: no DFH header" % path)
    count = struct.unpack_from("<b", data, 3)[0]
    if count != 22:
        fail("%s: %d slots" % (path, count))
    area_end = AREAS[3][0] + AREAS[3][1]
    offsets = list(struct.unpack_from("<22I", data, 4))
    if sorted(offsets) != offsets or offsets[0] != area_end:
        fail("%s: slot offsets %r do not follow the areas in order" % (path, offsets))
    ends = offsets[1:] + [len(data)]
    for slot, (start, end) in enumerate(zip(offsets, ends)):
        name = "%s slot %d" % (path, slot)
        layout, tag, height, widths, used = check_blob(name, data, start, end, flag)
        if used != end - start:
            fail("%s: %d bytes used of %d" % (name, used, end - start))
        if height > NOMINAL[slot] or (height != NOMINAL[slot] and layout != "old"):
            fail("%s: height %d for nominal %d" % (name, height, NOMINAL[slot]))
        if layout == "old" and struct.unpack_from("<H", data, start + 8 + 95 * 2)[0] > 0xFFFF:
            fail(name + ": offset past 16 bits")
        if flag == 1 and (tag != (b"4B" if NOMINAL[slot] <= 48 else b"5D")):
            fail("%s: tag %r" % (name, tag))
        if flag == 0 and tag in WIDE_TAGS:
            fail("%s: tag %r" % (name, tag))
        if max(widths[1:95]) < 1 or sum(widths) < 96:
            fail(name + ": empty glyphs")
    # Double-byte areas: each holds some rendered glyphs and only whole glyphs.
    for n, (start, size) in enumerate(AREAS):
        s = 13 if n % 2 == 0 else 15
        glyph = (s * s + 7) // 8
        area = data[start + (HEADER if n == 0 else 0):start + size]
        inked = sum(1 for i in range(0, len(area) - glyph, glyph) if any(area[i:i + glyph]))
        if inked < 100:
            fail("%s: area %d has %d inked glyphs" % (path, n + 1, inked))
    # Every character of Big5 and GB2312 (as Python's own codecs know the two
    # sets) has ink in both sizes, except the blank ones.
    for n, (start, size) in enumerate(AREAS):
        s = 13 if n % 2 == 0 else 15
        glyph = (s * s + 7) // 8
        big5 = n < 2
        codes = [(lead, trail) for lead in range(0xA1, 0xFA if big5 else 0xFF)
                 for trail in (list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF)) if big5 else range(0xA1, 0xFF))]
        known = blank = 0
        for lead, trail in codes:
            try:
                char = bytes([lead, trail]).decode("big5" if big5 else "gb2312")
            except UnicodeDecodeError:
                continue
            # The ETEN extension rows (C6A1-C8FE) are not part of the C
            # library's Big5, which the tool converts with.
            if char.isspace() or (lead, trail) == (0xA3, 0xE1) or (big5 and 0xC6A1 <= lead << 8 | trail <= 0xC8FE):
                continue
            index = (lead - 0xA1) * (157 if big5 else 94) + (
                (trail - 0x40 if trail <= 0x7E else trail - 0xA1 + 63) if big5 else trail - 0xA1)
            at = start + index * glyph
            if at < HEADER or index * glyph + glyph > size:
                continue
            known += 1
            if not any(data[at:at + glyph]):
                blank += 1
        if known < (13000 if big5 else 7400) or blank > known // 200:
            fail("%s: area %d: %d of %d characters blank" % (path, n + 1, blank, known))
    # Two ideographs by hand: Big5 A4A4 and GB2312 D6D0 are both "中".
    for n, index in ((0, 3 * 157 + 63 + 3), (1, 3 * 157 + 63 + 3), (2, 53 * 94 + 47), (3, 53 * 94 + 47)):
        s = 13 if n % 2 == 0 else 15
        glyph = (s * s + 7) // 8
        if not any(data[AREAS[n][0] + index * glyph:AREAS[n][0] + (index + 1) * glyph]):
            fail("%s: area %d: no ink for the ideograph 中" % (path, n + 1))
    return data


def check_text_image_font(path):
    text = open(path).read()
    blob = bytes(int(h, 16) for h in re.findall(r"0x([0-9A-F]{2})", text))
    if len(blob) != 11624:
        fail("text-image font is %d bytes" % len(blob))
    if blob[:5] != b"4B29 " or blob[5:8] != bytes([29, 23, 23]):
        fail("text-image font header %r" % blob[:8])
    widths = {}
    for i in range(96):
        off, = struct.unpack_from("<I", blob, 8 + 4 * i)
        if off != 8 + 384 + 117 * i:
            fail("text-image glyph %d at %d" % (i, off))
        width = blob[off]
        rows = struct.unpack_from("<29I", blob, off + 1)
        if any(rows[:5]):
            fail("text-image glyph %d has ink above row 5" % i)
        if any(r & ((1 << (32 - width)) - 1) for r in rows):
            fail("text-image glyph %d has ink right of its width" % i)
        widths[chr(0x20 + i)] = width
    expect = {" ": 7, "A": 17, "M": 21, "W": 23, "i": 7}
    expect.update({d: 13 for d in "0123456789"})
    for c, w in expect.items():
        if widths[c] != w:
            fail("text-image width of %r is %d" % (c, widths[c]))
    if min(widths.values()) != 6 or max(widths.values()) != 23:
        fail("text-image widths run %d..%d" % (min(widths.values()), max(widths.values())))


def main():
    a = check_file(sys.argv[1], 0)
    b = check_file(sys.argv[2], 1)
    if a[:AREAS[3][0] + AREAS[3][1]][HEADER:] != b[:AREAS[3][0] + AREAS[3][1]][HEADER:]:
        fail("the two files differ in their double-byte areas")
    check_text_image_font(sys.argv[3])
    print("check_fonts: both font files and the text-image font are well formed")


main()
