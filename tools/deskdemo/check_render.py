#!/usr/bin/env python3
"""Renders one number display with deskdemo --render in 65536 and in 256
colours and reads the PNG back with a decoder of its own: the picture is the
element's size, the 5-pixel band is the border colour, the field the
background colour and the digits the font colour, as the project gives them.
The colour values are turned into RGB here by the colour modes' own rules
(RGB565 widened by shifting; RRRGGGBB through the 256-colour table).

Usage: check_render.py DESKDEMO   (the program)"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

if sys.argv[1:] in (["-h"], ["--help"]):
    sys.exit(print(__doc__))

DESCRIPTION = """@model {model}
[Application]
Firmware=3.0
DefaultScreen=1
[Screen]
ID=1
BgColor=0
[Element]
Type=5
SubType=1
X=40
Y=30
Width=120
Height=40
Style=1
BorderColor={border}
ReadMemLen=2
ReadMemFmt=3
ReadVar=0100A0
IntNum=4
[State]
Value=0
BgColor={back}
FontColor={font}
FontSize=6
FontAlign=34
"""


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height = 8, b"", 0, 0
    colour_type = bit_depth = None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, bit_depth, colour_type = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    assert bit_depth == 8 and colour_type in (2, 6), (bit_depth, colour_type)
    channels = 3 if colour_type == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def rgb565(v):
    return ((v >> 11) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3)


def rgb332(v):
    # Three bits of red and green, two of blue, each spread over 0..255.
    return ((v >> 5) * 255 // 7, ((v >> 2) & 7) * 255 // 7, (v & 3) * 255 // 3)


def main():
    deskdemo = sys.argv[1]
    cases = [("AE641001", 65536, 0x07E0, 0xFFFF, 0x001F, rgb565), ("AE641001", 256, 0x1C, 0xFF, 0x03, rgb332)]
    with tempfile.TemporaryDirectory() as folder:
        for model, colours, border, back, font, to_rgb in cases:
            text = os.path.join(folder, "element.txt")
            with open(text, "w") as f:
                f.write(DESCRIPTION.format(model=model, border=border, back=back, font=font))
            out = os.path.join(folder, "element_%d" % colours)
            subprocess.run([deskdemo, "--render", text, out, "--element", "1", "--colours", str(colours),
                            "--item", "1=2:1234"], check=True)
            width, height, rows = read_png(out + ".png")
            assert (width, height) == (120, 40), (width, height)
            assert rows[20][2] == to_rgb(border), (colours, rows[20][2], to_rgb(border))
            assert rows[38][117] == to_rgb(border), (colours, rows[38][117])
            assert rows[10][12] == to_rgb(back), (colours, rows[10][12], to_rgb(back))
            ink = sum(1 for row in rows[6:34] for pixel in row[10:110] if pixel == to_rgb(font))
            assert ink > 40, (colours, ink)
    # The demo's trend screen: the curves come from the requests the elements
    # put off while drawing, which the render runs as the session would. Each
    # curve shows its project colour inside its box (trend: 63488 and 1631;
    # X-Y: 31), and the curve the panel draws itself is more than its
    # background (2113) and grid (42260).
    demo = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "demo", "demo.txt")
    with tempfile.TemporaryDirectory() as folder:
        # An output that names the picture's suffix is that very file.
        out = os.path.join(folder, "trend.png")
        subprocess.run([deskdemo, "--render", demo, out, "--screen", "6"], check=True)
        assert os.listdir(folder) == ["trend.png"], os.listdir(folder)
        width, height, rows = read_png(out)

        def count(x, y, w, h, colour):
            return sum(1 for row in rows[y:y + h] for pixel in row[x:x + w] if pixel == colour)

        for x, y, colour in ((20, 20, 63488), (20, 20, 1631), (410, 20, 31)):
            assert count(x + 8, y + 8, 354, 174, rgb565(colour)) > 100, ("no curve of colour", colour, x, y)
        own = sum(1 for row in rows[233:392] for pixel in row[608:772]
                  if pixel not in (rgb565(2113), rgb565(42260)))
        assert own > 100, ("the panel's own curve is missing", own)
    # The history trend of the same screen (20, 225, 560 x 175) after the
    # panel sampled a while: its red curve (63488) goes up and down inside
    # its 0-100 scale, rather than lying along the plot's top edge.
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "history.png")
        subprocess.run([deskdemo, "--render", demo, out, "--screen", "6", "--steps", "300"], check=True)
        width, height, rows = read_png(out)
        red = [y for y in range(225, 400) if rgb565(63488) in rows[y][20:580]]
        assert red and max(red) - min(red) > 20, ("the history curve does not move on its scale", red[:3], red[-3:])
    # A screen the project lacks, or no screen number: one line, status 2,
    # and no picture.
    with tempfile.TemporaryDirectory() as folder:
        for screen in ("999", "abc", "0"):
            run = subprocess.run([deskdemo, "--render", demo, os.path.join(folder, "x"), "--screen", screen],
                                 capture_output=True, text=True)
            assert run.returncode == 2 and run.stderr.startswith("deskdemo: ") and not os.listdir(folder), \
                (screen, run.returncode, run.stderr, os.listdir(folder))
            assert run.stderr.count("\n") == 1 or "usage:" in run.stderr, (screen, run.stderr)
    print("render ok")


if __name__ == "__main__":
    main()
