#!/usr/bin/env python3
"""Runs scripts/gallery on a small project and reads its page and pictures
back: every element of the project has a row with a picture for each of the
series A, B and CE; every picture is a sound PNG (chunk checksums, header,
pixel data of the stated size) of the element's width and height; and the
pictures differ between the series exactly where the looks do.

Where the looks differ, the data table's scroll bars are probed by the rules
of each series' look (scroll-bar width 20, content C = the element less one
bar width at the right and bottom):
- B: the corner square below the vertical bar is white; the up button,
  which starts in the column after C, has a black outline there.
- CE: the vertical track starts one column inside C (C.right - 1 = W - 22)
  and the up button's face is outlined in 0xA534 there; the corner square
  is white as well.
- A: neither (its bars are in the light system grey).
An element whose class is the same in two series has the same picture in
both. A sub-screen's element is cut from its window: its picture holds its
own frame and background, not the main screen's.

Usage: check_gallery.py SOURCE BIN   (the top folder; the folder of deskdemo)"""
import html.parser
import os
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_render import read_png  # noqa: E402

if sys.argv[1:] in (["-h"], ["--help"]):
    sys.exit(print(__doc__))

SCREEN_BACK = 0xF81F    # magenta, the main screen
SUB_BACK = 0xFFE0       # yellow, the sub-screen
FRAME, FIELD = 0x07E0, 0x001F

# (screen, element) -> (width, height) as the project gives them.
ELEMENTS = {(1, 1): (260, 160), (1, 2): (200, 150), (1, 3): (120, 40), (1, 4): (80, 60), (2, 1): (120, 40)}

# A number display with a 5-pixel frame, on both screens.
NUMBER = """[Element]
Type=5
SubType=1
X={x}
Y={y}
Width=120
Height=40
Style=1
BorderColor={frame}
ReadMemLen=2
ReadMemFmt=3
ReadVar=0100A0
IntNum=4
[State]
Value=0
BgColor={field}
FontColor=0
"""

DESCRIPTION = """@model AE801001
[Application]
Firmware=3.0
DefaultScreen=1
[History]
HistoryCount=1
ReadVar1=0400B0
ReadMemLen1=2
SampleNumber1=50
SampleCycle1=1
Save1=1
Hold1=1
[Screen]
ID=1
BgColor={screen_back}
[Element]
Type=9
SubType=2
X=10
Y=10
Width=260
Height=160
BorderColor=0
ReadBuffer=1
ShowTime=1
ShowTitle=1
ShowGrid=1
nField=2
ColumnWidth1=120
ColumnWidth2=120
MemLen1=2
MemFmt1=3
MemPos1=0
IntNum1=4
MemLen2=2
MemFmt2=3
MemPos2=1
IntNum2=4
[State]
Value=0
BgColor=65535
FontColor=0
[Element]
Type=9
SubType=3
X=300
Y=10
Width=200
Height=150
BorderColor=0
ReadBuffer=1
MemLen=2
MemPos=0
MemFmt=3
nState=1
[State]
Value=0
BgColor=65535
FontColor=0
{number_at_10_200}[Element]
Type=20
SubType=1
X=200
Y=200
Width=80
Height=60
[State]
Value=0
[Screen]
ID=2
IsSubScreen=1
IsUseTitleBar=1
SubScreenX=400
SubScreenY=250
Width=300
Height=150
BgColor={sub_back}
{number_at_20_30}""".format(screen_back=SCREEN_BACK, sub_back=SUB_BACK,
           number_at_10_200=NUMBER.format(x=10, y=200, frame=FRAME, field=FIELD),
           number_at_20_30=NUMBER.format(x=20, y=30, frame=FRAME, field=FIELD))


def rgb565(v):
    return ((v >> 11) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3)


WHITE, BLACK, CE_OUTLINE = rgb565(0xFFFF), rgb565(0), rgb565(0xA534)


def check_png(path):
    """The chunks of a whole PNG, each with its checksum, header first and
    the end last; gives the decoded picture."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path + ": no PNG signature"
    pos, kinds = 8, []
    while pos < len(data):
        assert pos + 12 <= len(data), path + ": a chunk cut short"
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        assert len(body) == length, path + ": a chunk cut short"
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert crc == zlib.crc32(kind + body) & 0xFFFFFFFF, "%s: bad checksum of %r" % (path, kind)
        kinds.append(kind)
        pos += 12 + length
    assert kinds[0] == b"IHDR" and kinds[-1] == b"IEND" and b"IDAT" in kinds, (path, kinds)
    width, height, rows = read_png(path)
    assert len(rows) == height and all(len(r) == width for r in rows), path
    return width, height, rows


class Page(html.parser.HTMLParser):
    """The rows of the page: id, then per cell its picture and text."""

    def __init__(self):
        super().__init__()
        self.rows, self.cell = {}, None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "tr" and "id" in a:
            self.row = self.rows.setdefault(a["id"], [])
        elif tag == "td" and self.rows and self.cell is None:
            self.cell = {"img": None, "text": ""}
        elif tag == "img" and self.cell is not None:
            self.cell["img"] = a

    def handle_endtag(self, tag):
        if tag == "td" and self.cell is not None:
            self.row.append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell["text"] += data


def main():
    source, bin_dir = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        description = os.path.join(folder, "small.txt")
        with open(description, "w") as f:
            f.write(DESCRIPTION)
        out = os.path.join(folder, "gallery")
        subprocess.run([os.path.join(source, "scripts", "gallery"), out, "--bin", bin_dir, "--steps", "30",
                        description], check=True)
        page = Page()
        with open(os.path.join(out, "index.html"), encoding="utf-8") as f:
            page.feed(f.read())

        pictures = {}
        for (screen, element), size in ELEMENTS.items():
            row = page.rows.get("small-%d-%d" % (screen, element))
            assert row, "no row for screen %d element %d" % (screen, element)
            cells = row[1:]
            assert len(cells) == 3, row
            for series, c in zip(("A", "B", "CE"), cells):
                assert c["img"], (screen, element, series, c)
                path = os.path.join(out, c["img"]["src"])
                assert os.path.dirname(c["img"]["src"]) == series, c["img"]["src"]
                width, height, rows = check_png(path)
                assert (width, height) == size, (path, width, height, size)
                assert (c["img"]["width"], c["img"]["height"]) == (str(width), str(height)), c["img"]
                pictures[(screen, element, series)] = (rows, c["img"]["alt"])
        assert len(page.rows) == len(ELEMENTS), sorted(page.rows)

        # The same class draws the same picture; another class another one.
        for screen, element in ELEMENTS:
            for one, other in (("A", "B"), ("A", "CE"), ("B", "CE")):
                rows1, class1 = pictures[(screen, element, one)]
                rows2, class2 = pictures[(screen, element, other)]
                if class1 == class2:
                    assert rows1 == rows2, (screen, element, one, other, class1)
                else:
                    assert rows1 != rows2, (screen, element, one, other, class1, class2)

        classes = {s: pictures[(1, 1, s)][1] for s in ("A", "B", "CE")}
        assert classes == {"A": "CHistoryPart2Box", "B": "CHistoryPart2BoxB", "CE": "CHistoryPart2BoxCE"}, classes
        assert pictures[(1, 2, "CE")][1] == "CHistoryPart3BoxCE", pictures[(1, 2, "CE")][1]
        assert pictures[(1, 4, "A")][1] == pictures[(1, 4, "CE")][1], "the shape is one class"

        # The data table's bars by the rules of each look.
        w, h = ELEMENTS[(1, 1)]
        a, b, ce = (pictures[(1, 1, s)][0] for s in ("A", "B", "CE"))
        corner, up_edge, ce_edge = (w - 10, h - 10), (w - 20, 10), (w - 22, 10)
        at = lambda rows, p: rows[p[1]][p[0]]  # noqa: E731
        assert at(b, corner) == WHITE and at(ce, corner) == WHITE and at(a, corner) != WHITE, \
            (at(a, corner), at(b, corner), at(ce, corner))
        assert at(b, up_edge) == BLACK and at(a, up_edge) != BLACK and at(ce, up_edge) != BLACK, \
            (at(a, up_edge), at(b, up_edge), at(ce, up_edge))
        assert at(ce, ce_edge) == CE_OUTLINE and at(a, ce_edge) != CE_OUTLINE and at(b, ce_edge) != CE_OUTLINE, \
            (at(a, ce_edge), at(b, ce_edge), at(ce, ce_edge))

        # The sub-screen's number display: its frame band and its field, in
        # the A look, where the frame is 5 pixels of the border colour.
        sub, _ = pictures[(2, 1, "A")]
        assert sub[20][2] == rgb565(FRAME) and sub[37][60] == rgb565(FRAME), (sub[20][2], sub[37][60])
        assert sub[10][12] == rgb565(FIELD), sub[10][12]
        assert rgb565(SUB_BACK) not in sub[20] and rgb565(SCREEN_BACK) not in sub[20], sub[20]
    print("gallery ok")


if __name__ == "__main__":
    main()
