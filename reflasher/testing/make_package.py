#!/usr/bin/env python3
"""Writes a firmware package as the package layout describes it, for tests.

usage: make_package.py OUTPUT MASK VERSION TAIL_TEXT_EXTRA IMAGE_SPEC...

IMAGE_SPEC is CODE,NAME,VERSION,ROMTYPES,HEXBYTES; each image gets its
CRC-32 appended big-endian. TAIL_TEXT_EXTRA ("-" for none) is appended to
the tail text verbatim (for damaged tails). MASK is the tail's byte mask.
"""
import sys
import zlib


def main():
    out, mask, version, extra = sys.argv[1], int(sys.argv[2], 0), sys.argv[3], sys.argv[4]
    body = b""
    lines = ["[VER]=%s|\r\n" % version]
    for firmware in sys.argv[5:]:
        code, name, fw_version, roms, hexbytes = firmware.split(",")
        image = bytes.fromhex(hexbytes)
        image += zlib.crc32(image).to_bytes(4, "big")
        lines.append("[Type]Code=%s|Name=%s|Version=%s|Size=%d|Offset=%d|RomType=%s\r\n"
                     % (code, name, fw_version, len(image), len(body), roms))
        body += image
    text = "".join(lines)
    if extra != "-":
        text += extra.replace("\\r\\n", "\r\n")
    n = len(text) + 20
    size_record = ("[TailSize]=%d\r\n" % n).encode()
    plain = text.encode() + size_record
    block = bytes(b ^ mask for b in plain) + bytes(20 - len(size_record))
    crc = zlib.crc32(plain).to_bytes(4, "little")
    with open(out, "wb") as f:
        f.write(body + block + crc)


if __name__ == "__main__":
    main()
