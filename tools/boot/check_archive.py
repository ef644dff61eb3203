#!/usr/bin/env python3
"""Reads a stand-alone launcher's archive from its end, independently of the
program's own reader, and checks it against the files it was made from.

usage: check_archive.py ARCHIVE PARAMETERS SOURCE...
The sources in written order (the program last); PARAMETERS is the expected
command line. Exits 0 when every entry inflates to its source's bytes.
"""
import os
import struct
import sys
import zlib

MASK = 0x5A
MAGIC = b"!TULP_KZD!"


def fail(text):
    print("check_archive: " + text, file=sys.stderr)
    sys.exit(1)


def main():
    if sys.argv[1:] in (["-h"], ["--help"]):
        sys.exit(print(__doc__))
    if len(sys.argv) < 4:
        fail("usage: check_archive.py ARCHIVE PARAMETERS SOURCE...")
    data = open(sys.argv[1], "rb").read()
    params_expected = sys.argv[2]
    sources = sys.argv[3:]
    if data[-10:] != MAGIC:
        fail("magic missing")
    if data[-14:-10] != b"1.00":
        fail("version is not 1.00")
    pos = len(data) - 14
    (plen,) = struct.unpack_from("<I", data, pos - 4)
    pos -= 4
    params = ""
    if plen:
        raw = bytes(b ^ MASK for b in data[pos - plen:pos])
        pos -= plen
        if raw[-2:] != b"\0\0":
            fail("parameters not terminated")
        params = raw[:-2].decode("utf-16-le")
    if params != params_expected:
        fail("parameters %r, expected %r" % (params, params_expected))
    (count,) = struct.unpack_from("<I", data, pos - 4)
    pos -= 4
    if count != len(sources):
        fail("%d entries, expected %d" % (count, len(sources)))
    entries = []
    for _ in range(count):
        (nlen,) = struct.unpack_from("<I", data, pos - 4)
        pos -= 4
        name = data[pos - nlen:pos]
        pos -= nlen
        if name[-2:] != b"\0\0" or nlen != len(name):
            fail("bad name record")
        offset, unpacked, packed = struct.unpack_from("<III", data, pos - 12)
        pos -= 12
        entries.append((name[:-2].decode("utf-16-le"), offset, unpacked, packed))
    entries.reverse()  # the directory is read backwards
    expected_offset = None
    for (name, offset, unpacked, packed), source in zip(entries, sources):
        original = open(source, "rb").read()
        if name != os.path.basename(source):
            fail("entry %r, expected %r" % (name, os.path.basename(source)))
        if expected_offset is not None and offset != expected_offset:
            fail("%s: streams are not back to back" % name)
        expected_offset = offset + packed
        stream = data[offset:offset + packed]
        if stream[0] & 0x0F != 8:
            fail("%s: not a zlib stream" % name)
        d = zlib.decompressobj()
        inflated = d.decompress(stream) + d.flush()
        if not d.eof or d.unused_data:
            fail("%s: stream does not end exactly at its packed size" % name)
        if inflated != original or unpacked != len(original):
            fail("%s: contents differ from the source" % name)
    if expected_offset != pos:
        fail("the directory does not follow the last stream")
    print("check_archive: %d entries good" % count)


main()
