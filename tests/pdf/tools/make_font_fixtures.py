#!/usr/bin/python3
"""Writes the small fixture fonts of the TrueType subsetting tests
(tests/pdf/data). Run with Debian's fonttools:

    /usr/bin/python3 tests/pdf/tools/make_font_fixtures.py

composite.ttf      family "Zet Composite": glyphs .notdef A B C D E and 26
                   plain fillers; C is a composite of A and B (B scaled), D of
                   C (word offsets), E of D and A (a 2x2 matrix), so E draws
                   on components three levels deep. The fillers share one
                   advance, so numberOfHMetrics is less than numGlyphs; the
                   font is small, so its loca uses the short format.
cycle.ttf          composite.ttf with D's component pointing at E: E -> D ->
                   E, a cycle (checksums made right again).
bad_checksum.ttf   composite.ttf with a wrong stored checksum for "post".
roboto_cn.ttf      the same fault in a font of the family "Roboto Cn".
cff.otf            an OpenType font with CFF outlines ("OTTO").
"""

import os
import struct

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
FILLERS = ["f%02d" % i for i in range(26)]
ORDER = [".notdef", "A", "B", "C", "D", "E"] + FILLERS
ADVANCES = {".notdef": 500, "A": 600, "B": 650, "C": 700, "D": 720, "E": 740}


def rect(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def names(family):
    return {"familyName": family, "styleName": "Regular",
            "uniqueFontIdentifier": family + " Regular 1.0",
            "fullName": family, "psName": family.replace(" ", "") + "-Regular",
            "version": "Version 1.0"}


def build(family, path):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(ORDER)
    glyphs = {}
    for i, name in enumerate([".notdef", "A", "B"] + FILLERS):
        pen = TTGlyphPen(None)
        rect(pen, 50, 0, 400 + 3 * i, 700)
        glyphs[name] = pen.glyph()
    pen = TTGlyphPen(glyphs)
    pen.addComponent("A", (1, 0, 0, 1, 0, 0))
    pen.addComponent("B", (0.5, 0, 0, 0.5, 300, 0))
    glyphs["C"] = pen.glyph()
    pen = TTGlyphPen(glyphs)
    pen.addComponent("C", (1, 0, 0, 1, 1000, -300))
    glyphs["D"] = pen.glyph()
    pen = TTGlyphPen(glyphs)
    pen.addComponent("D", (0.8, 0.1, 0.2, 0.9, 0, 0))
    pen.addComponent("A", (1, 0, 0, 1, 5, 5))
    glyphs["E"] = pen.glyph()
    fb.setupGlyf(glyphs)
    cmap = {ord(c): c for c in "ABCDE"}
    cmap.update({0x61 + i: n for i, n in enumerate(FILLERS)})
    fb.setupCharacterMap(cmap)
    fb.setupHorizontalMetrics({n: (ADVANCES.get(n, 500), 50) for n in ORDER})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable(names(family))
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,
                xAvgCharWidth=555)
    fb.setupPost()
    fb.setupMaxp()
    fb.save(path)
    font = TTFont(path)
    assert font["hhea"].numberOfHMetrics < font["maxp"].numGlyphs
    assert font["head"].indexToLocFormat == 0


def table_record(data, tag):
    num = struct.unpack(">H", data[4:6])[0]
    for i in range(num):
        rec = 12 + 16 * i
        if data[rec:rec + 4] == tag:
            return rec
    raise KeyError(tag)


def checksum(data):
    data = data + b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def fix_checksums(data):
    data = bytearray(data)
    num = struct.unpack(">H", data[4:6])[0]
    head = table_record(data, b"head")
    head_off = struct.unpack(">I", data[head + 8:head + 12])[0]
    data[head_off + 8:head_off + 12] = b"\0\0\0\0"
    for i in range(num):
        rec = 12 + 16 * i
        off, length = struct.unpack(">II", data[rec + 8:rec + 16])
        data[rec + 4:rec + 8] = struct.pack(">I", checksum(bytes(data[off:off + length])))
    data[head_off + 8:head_off + 12] = struct.pack(">I", (0xB1B0AFBA - checksum(bytes(data))) & 0xFFFFFFFF)
    return bytes(data)


def make_cycle(src, dst):
    font = TTFont(src)
    gid = {n: i for i, n in enumerate(font.getGlyphOrder())}
    data = bytearray(open(src, "rb").read())
    glyf = struct.unpack(">I", data[table_record(data, b"glyf") + 8:][:4])[0]
    d_off = glyf + font["loca"][gid["D"]]
    # D's only component record: flags at +10, glyph index at +12.
    assert struct.unpack(">H", data[d_off + 12:d_off + 14])[0] == gid["C"]
    data[d_off + 12:d_off + 14] = struct.pack(">H", gid["E"])
    open(dst, "wb").write(fix_checksums(bytes(data)))


def break_post_checksum(src, dst):
    data = bytearray(open(src, "rb").read())
    rec = table_record(data, b"post")
    stored = struct.unpack(">I", data[rec + 4:rec + 8])[0]
    data[rec + 4:rec + 8] = struct.pack(">I", (stored + 1) & 0xFFFFFFFF)
    open(dst, "wb").write(bytes(data))


def cff(path):
    fb = FontBuilder(1000, isTTF=False)
    order = [".notdef", "A"]
    strings = {}
    for name in order:
        pen = T2CharStringPen(600, None)
        rect(pen, 50, 0, 450, 700)
        strings[name] = pen.getCharString()
    fb.setupGlyphOrder(order)
    fb.setupCFF("ZetCFF-Regular", {"FullName": "Zet CFF"}, strings, {})
    fb.setupCharacterMap({ord("A"): "A"})
    fb.setupHorizontalMetrics({n: (600, 50) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable(names("Zet CFF"))
    fb.setupOS2()
    fb.setupPost()
    fb.save(path)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    composite = os.path.join(OUT, "composite.ttf")
    build("Zet Composite", composite)
    make_cycle(composite, os.path.join(OUT, "cycle.ttf"))
    break_post_checksum(composite, os.path.join(OUT, "bad_checksum.ttf"))
    roboto = os.path.join(OUT, "roboto_source.ttf")
    build("Roboto Cn", roboto)
    break_post_checksum(roboto, os.path.join(OUT, "roboto_cn.ttf"))
    os.remove(roboto)
    cff(os.path.join(OUT, "cff.otf"))
