#!/usr/bin/env python3
"""Runs scripts/demo as a user would (without building: the build is there)
for a few seconds with a screenshot, and checks the picture: the window is
exactly the bezel picture's size, and the panel's whole screen sits inside it
at the model's offset, its four corners in the screen's background colour.

Expected values come from the data files themselves: the size from the BMP
header of the model's bezel picture, the offset from Panel.dat, the colour
from the BgColor of the screen the demo project opens on, read as RGB565."""
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

root, preset_bin = sys.argv[1], sys.argv[2]


def fail(message):
    print("check_demo: " + message)
    sys.exit(1)


def png_pixels(path):
    """Width, height and a pixel function of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("the screenshot is no PNG")
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                fail("unexpected PNG form %d/%d" % (depth, colour))
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, lambda x, y: tuple(rows[y][x * channels:x * channels + 3])


def model_entry(model):
    text = open(os.path.join(root, "data/Panel.dat"), encoding="latin-1").read()
    section = re.search(r"^\[%s\]\n(.*?)(?=^\[|\Z)" % model, text, re.M | re.S).group(1)
    return dict(re.findall(r"^(\w+)=(\S*)", section, re.M))


demo = open(os.path.join(root, "data/demo/demo.txt")).read()
model = re.search(r"^@model (\w+)", demo, re.M).group(1)
entry = model_entry(model)
panel_w, panel_h = int(entry["Width"]), int(entry["Height"])
left, top = int(entry["Left"]), int(entry["Top"])
bmp = open(os.path.join(preset_bin, entry["Mylar"]), "rb").read(26)
bezel_w, bezel_h = struct.unpack("<ii", bmp[18:26])
# The background of the screen the project opens on.
default_screen = re.search(r"^DefaultScreen=(\d+)", demo, re.M).group(1)
screen = re.search(r"^\[Screen\]\nID=%s\n(.*?)(?=^\[Screen\]|\Z)" % default_screen, demo, re.M | re.S).group(1)
colour = int(re.search(r"^BgColor=(\d+)", screen, re.M).group(1))
want = ((colour >> 11) * 255 // 31, (colour >> 5 & 63) * 255 // 63, (colour & 31) * 255 // 31)

with tempfile.TemporaryDirectory() as work:
    shot = os.path.join(work, "demo.png")
    preset = os.path.basename(os.path.dirname(preset_bin.rstrip("/")))
    # In a network namespace of its own: the demo's panelsim answers the
    # panel search on its standard port, which the search tests running
    # beside this one must not hear.
    run = subprocess.run([os.path.join(root, "scripts/netns-run"), os.path.join(root, "scripts/demo"), "--preset",
                          preset, "--no-build", "--seconds", "8", "--screenshot", shot],
                         capture_output=True, text=True, timeout=120, env=dict(os.environ, TMPDIR=work))
    print(run.stdout, run.stderr)
    if run.returncode != 0:
        fail("the demo ended with %d" % run.returncode)
    if "screenshot: " + shot not in run.stdout:
        fail("the demo did not say it took the screenshot")
    if re.search(r'password "demo"', run.stdout):
        fail("the password is not made for the run")
    width, height, pixel = png_pixels(shot)
    if (width, height) != (bezel_w, bezel_h):
        fail("the window is %dx%d, the bezel %dx%d" % (width, height, bezel_w, bezel_h))
    corners = [(left, top), (left + panel_w - 1, top), (left, top + panel_h - 1),
               (left + panel_w - 1, top + panel_h - 1)]
    for x, y in corners:
        got = pixel(x, y)
        if any(abs(g - w) > 8 for g, w in zip(got, want)):
            fail("panel corner %d,%d is %r, not the screen's %r: the panel is cut or misplaced" % (x, y, got, want))
    outside = pixel(left - 1, top - 1)
    if all(abs(g - w) <= 8 for g, w in zip(outside, want)):
        fail("the screen's colour reaches past the panel's top left corner")
    leftovers = [n for n in os.listdir(work) if n != "demo.png"]
    if leftovers:
        fail("the demo left %r in its temporary folder" % leftovers)
print("check_demo: the whole panel shows inside its bezel")
