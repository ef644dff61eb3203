#!/usr/bin/env python3
"""Independent reading of the generated SYSIMG.IMG and system-message tables.

usage: check_sysimg.py <bin folder> <message_texts.h>
Every record of SYSIMG.IMG is unpacked with zlib and checked as a picture
record; the type-2 records that the CE windows and the project loader name
must exist. Each message table must hold its count of 1-bit pictures, every
offset inside the file and every picture's rows complete.
"""
import re
import struct
import sys
import zlib

if sys.argv[1:] in (["-h"], ["--help"]):
    sys.exit(print(__doc__))

TAGS = {b"ZT": 0, b"ZS": 0, b"ZB": 1, b"ZA": 2, b"ZE": 5, b"ZF": 6, b"ZD": 7, b"CM": 8}
# Loaded by the project loader for CE models and drawn by the date, LCD and
# audio windows.
NEEDED = [46, 47, 52, 53, 55, 60, 61, 62, 64, 66, 198, 199, 200, 201]


def fail(text):
    print("check_sysimg: " + text)
    sys.exit(1)


def row_bytes(width, fmt, flag):
    if fmt == 1 and flag & 2:
        return (width + 31) // 32 * 4
    if fmt == 16:
        return width * 2
    return (width * fmt + 7) // 8


def check_picture(data, where, fmt_wanted=None, flag_wanted=None):
    if len(data) < 12:
        fail(f"{where}: picture header cut")
    width, height = struct.unpack(">HH", data[:4])
    fmt, flag = data[4], data[5]
    if fmt not in (1, 2, 4, 8, 16):
        fail(f"{where}: format {fmt}")
    if fmt_wanted is not None and fmt != fmt_wanted:
        fail(f"{where}: format {fmt}, expected {fmt_wanted}")
    if flag_wanted is not None and flag != flag_wanted:
        fail(f"{where}: flag {flag}, expected {flag_wanted}")
    if width == 0 or height == 0:
        fail(f"{where}: empty picture")
    need = 12 + row_bytes(width, fmt, flag) * height
    if need > len(data):
        fail(f"{where}: {len(data)} bytes, rows need {need}")
    return width, height


def check_img(path):
    data = open(path, "rb").read()
    pos, by_type = 0, {}
    while pos < len(data):
        if pos + 10 > len(data):
            fail(f"record at {pos}: head cut")
        tag = data[pos:pos + 2]
        unpacked, packed = struct.unpack("<II", data[pos + 2:pos + 10])
        if tag not in TAGS:
            fail(f"record at {pos}: unknown tag {tag!r}")
        if pos + 10 + packed > len(data):
            fail(f"record at {pos}: reaches beyond the file")
        content = zlib.decompress(data[pos + 10:pos + 10 + packed])
        if len(content) != unpacked:
            fail(f"record at {pos}: unpacked {len(content)} bytes, head says {unpacked}")
        kind = TAGS[tag]
        index = len(by_type.setdefault(kind, []))
        check_picture(content, f"type {kind} record {index}")
        by_type[kind].append(content)
        pos += 10 + packed
    pictures = by_type.get(2, [])
    for n in NEEDED:
        if n >= len(pictures):
            fail(f"type-2 record {n} missing ({len(pictures)} records)")
    widths = {n: struct.unpack(">H", pictures[n][:2])[0] for n in NEEDED}
    if widths[52] != 213 or widths[53] != 173 or widths[61] != 318 or widths[62] != 50:
        fail(f"value rows, track or knob of the wrong width: {widths}")
    return len(pictures)


def check_table(path, count, flag, ids_with_text):
    data = open(path, "rb").read()
    if len(data) < 4:
        fail(f"{path}: no count")
    (n,) = struct.unpack("<I", data[:4])
    if n != count:
        fail(f"{path}: {n} pictures, expected {count}")
    if 4 + 4 * n > len(data):
        fail(f"{path}: offsets cut")
    offsets = struct.unpack(f"<{n}I", data[4:4 + 4 * n])
    for i, at in enumerate(offsets):
        if not 4 + 4 * n <= at < len(data):
            fail(f"{path}: offset {i} outside the file")
        w, h = check_picture(data[at:], f"{path} id {i}", 1, flag)
        if i == 0 and (w, h) != (147, 16):
            fail(f"{path}: picture 0 is {w} x {h}, expected 147 x 16")
        if i in ids_with_text and i != 0 and at == offsets[0]:
            fail(f"{path}: id {i} has a text but shares picture 0")


def main():
    if len(sys.argv) != 3:
        fail("usage: check_sysimg.py <bin folder> <message_texts.h>")
    folder, header = sys.argv[1], sys.argv[2]
    ids = {int(m) for m in re.findall(r"\{(\d+), \"", open(header).read())}
    records = check_img(folder + "/SYSIMG.IMG")
    check_table(folder + "/SysMsgCE.bin", 563, 0, ids)
    check_table(folder + "/SysMsg.bin", 521, 2, {i for i in ids if i < 521})
    print(f"check_sysimg: {records} system pictures and both message tables read back")


main()
