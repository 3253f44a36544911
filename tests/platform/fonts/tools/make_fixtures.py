#!/usr/bin/python3
"""Writes the fixture fonts of the font layer's tests (tests/platform/fonts/data).

zet_fixture_cff.otf  family "Zet Fixture CFF", CFF outlines only ("OTTO")
zet_fixture_tt.ttf   family "Zet Fixture TT", TrueType outlines

Both map "A" and "B". Run with Debian's fonttools:

    /usr/bin/python3 tests/platform/fonts/tools/make_fixtures.py
"""

import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
GLYPHS = [".notdef", "A", "B"]
CMAP = {ord("A"): "A", ord("B"): "B"}
METRICS = {".notdef": (500, 50), "A": (600, 50), "B": (650, 50)}


def box(pen):
    pen.moveTo((50, 0))
    pen.lineTo((50, 700))
    pen.lineTo((450, 700))
    pen.lineTo((450, 0))
    pen.closePath()


def names(family):
    return {"familyName": family, "styleName": "Regular",
            "uniqueFontIdentifier": family + " Regular",
            "fullName": family + " Regular", "psName": family.replace(" ", "") + "-Regular",
            "version": "Version 1.0"}


def common(fb, family):
    fb.setupGlyphOrder(GLYPHS)
    fb.setupCharacterMap(CMAP)
    fb.setupHorizontalMetrics(METRICS)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable(names(family))
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()


def truetype():
    fb = FontBuilder(1000, isTTF=True)
    glyphs = {}
    for name in GLYPHS:
        pen = TTGlyphPen(None)
        box(pen)
        glyphs[name] = pen.glyph()
    fb.setupGlyphOrder(GLYPHS)
    fb.setupGlyf(glyphs)
    common(fb, "Zet Fixture TT")
    fb.save(os.path.join(OUT, "zet_fixture_tt.ttf"))


def cff():
    fb = FontBuilder(1000, isTTF=False)
    charstrings = {}
    for name in GLYPHS:
        pen = T2CharStringPen(METRICS[name][0], None)
        box(pen)
        charstrings[name] = pen.getCharString()
    fb.setupGlyphOrder(GLYPHS)
    fb.setupCFF("ZetFixtureCFF-Regular", {"FullName": "Zet Fixture CFF Regular"}, charstrings, {})
    common(fb, "Zet Fixture CFF")
    fb.save(os.path.join(OUT, "zet_fixture_cff.otf"))


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    truetype()
    cff()
