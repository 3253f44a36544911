#!/usr/bin/python3
"""Writes the text layer's test fixtures from Python's own codecs and Unicode
data (oracles independent of our C++ code):

  data/cp1252.txt          byte -> code point by codecs 'cp1252' ("-" where
                           Python leaves the byte undefined)
  data/case_map.txt        every BMP code point whose str.upper()/str.lower()
                           differs from itself: upper, lower and title
  data/utf8_decode.txt     byte strings -> UTF-16 units of
                           bytes.decode('utf-8', 'replace'), and whether the
                           strict decoder accepts them
  data/utf16_encode.txt    UTF-16 units (lone surrogates included) -> UTF-8 of
                           the 'replace' decoding
  data/collation_golden.txt     strings in the comparator's order
  data/collation_golden_ci.txt  rank and string, case-insensitive order

The golden order comes from the model in platform/text/tools/text_model.py,
the same rules that generated the frozen tables. Once written it is frozen
too: a change of the tables must show up as a failing golden test.

    /usr/bin/python3 tests/platform/text/tools/make_fixtures.py
"""

import os
import random
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
DATA = os.path.normpath(os.path.join(HERE, "..", "data"))
sys.path.insert(0, os.path.join(ROOT, "platform", "text", "tools"))
import text_model  # noqa: E402

assert unicodedata.unidata_version == "14.0.0"


def units_hex(s):
    return " ".join(f"{u:04X}" for u in text_model.utf16_units(s))


def write(name, lines):
    with open(os.path.join(DATA, name), "w", encoding="utf-8", newline="\n") as f:
        for line in lines:
            f.write(line + "\n")


def cp1252():
    for b in range(256):
        try:
            yield f"{b:02X} {ord(bytes([b]).decode('cp1252')):04X}"
        except UnicodeDecodeError:
            yield f"{b:02X} -"


def case_map():
    for cp in range(0x10000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        c = chr(cp)
        up, lo = c.upper(), c.lower()
        if up == c and lo == c:
            continue
        fmt = lambda s: "+".join(f"{ord(x):04X}" for x in s)  # noqa: E731
        yield f"{cp:04X} {fmt(up)} {fmt(lo)} {fmt(c.title())}"


def utf8_cases(rng):
    fixed = [
        b"", b"A", b"\xc3\xa4", b"\xe2\x82\xac", b"\xf0\x9f\x98\x80",
        b"\x80", b"\xbf", b"\xc0\x80", b"\xc1\xbf", b"\xc2", b"\xc2A", b"\xe0\x80\x80",
        b"\xe0\xa0", b"\xe0\x9f\x80", b"\xed\xa0\x80", b"\xed\x9f\xbf", b"\xed\xbf\xbf",
        b"\xef\xbf\xbf", b"\xf0\x8f\xbf\xbf", b"\xf0\x90\x80", b"\xf4\x8f\xbf\xbf",
        b"\xf4\x90\x80\x80", b"\xf5\x80\x80\x80", b"\xf8\x88\x80\x80\x80", b"\xfe\xff",
        b"\xef\xbb\xbfabc", b"a\xe2\x82", b"\xe2\x82a", b"\xf0\x9f\x98", b"\xf0\x9f\x98\x80\x80",
        b"\xc3\xa4\xff\xc3\xb6",
    ]
    yield from fixed
    pieces = [b"a", b"\x00", b"\xc3\xa4", b"\xe2\x82\xac", b"\xf0\x9f\x98\x80", b"\x80", b"\xc3",
              b"\xe2", b"\xe2\x82", b"\xf0", b"\xf0\x9f", b"\xed", b"\xa0", b"\xff", b"\xc0", b"\xf4\x90"]
    for _ in range(400):
        n = rng.randint(1, 8)
        if rng.random() < 0.5:
            yield b"".join(rng.choice(pieces) for _ in range(n))
        else:
            yield bytes(rng.randrange(256) for _ in range(n))


def utf8_decode(rng):
    for b in utf8_cases(rng):
        try:
            b.decode("utf-8")
            valid = "valid"
        except UnicodeDecodeError:
            valid = "invalid"
        yield f"{b.hex().upper() or '.'} | {units_hex(b.decode('utf-8', 'replace')) or '.'} | {valid}"


def utf16_encode(rng):
    pool = [0x41, 0xE4, 0x20AC, 0xD83D, 0xDE00, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFD, 0xFFFF, 0x0000]
    cases = [[], [0xD83D, 0xDE00], [0xD83D], [0xDE00], [0xDE00, 0xD83D], [0xD83D, 0x41], [0x41, 0xDC00, 0xD800]]
    for _ in range(300):
        cases.append([rng.choice(pool) for _ in range(rng.randint(1, 6))])
    for units in cases:
        raw = b"".join(u.to_bytes(2, "little") for u in units)
        text = raw.decode("utf-16-le", "replace")
        hexu = " ".join(f"{u:04X}" for u in units) or "."
        yield f"{hexu} | {text.encode('utf-8').hex().upper() or '.'}"


def golden_strings(rng):
    words = [
        "", " ", "  ", "a", "A", "b", "B", "z", "Z", "aa", "aA", "Aa", "AA", "ab", "Ab",
        "Abend", "abend", "Äbend", "Ähre", "ähre", "Ahre", "aehre", "Aehre", "Apfel", "Äpfel", "äpfel",
        "Muller", "Müller", "Mueller", "MÜLLER", "MUELLER", "Mülheim", "Mull", "Müll",
        "Strasse", "Straße", "STRASSE", "strasse", "straße", "Strassen", "Straßen", "Strasze",
        "ss", "ß", "SS", "sS", "Ss", "st", "sa", "ssa", "ßa", "ßb", "ssb", "ẞ",
        "ae", "æ", "Æ", "AE", "af", "oe", "œ", "Œ", "OE", "of", "od", "öd", "Öd",
        "resume", "Resume", "résumé", "Résumé", "RESUME", "RÉSUMÉ", "resumes",
        "cote", "côte", "coté", "côté", "Cote", "Côte",
        "e", "é", "è", "ê", "ë", "E", "É", "È", "Ê", "Ë", "f",
        "o", "ó", "ò", "ô", "õ", "ö", "ø", "O", "Ö", "Ø", "p",
        "u", "ú", "ù", "û", "ü", "U", "Ü", "v", "y", "ý", "ÿ", "Y", "Ý", "Ÿ",
        "c", "ç", "C", "Ç", "d", "ð", "Ð", "n", "ñ", "N", "Ñ", "s", "š", "S", "Š", "z", "ž", "Ž",
        "i", "í", "ì", "î", "ï", "I", "Í", "ı", "þ", "Þ", "ƒ",
        "0", "1", "2", "9", "10", "11", "100", "1000", "2a", "a1", "a2", "a10", "A1",
        "¹", "²", "³", "¼", "½", "¾", "1/4", "1⁄4",
        "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
        ":", ";", "<", "=", ">", "?", "@", "[", "\\", "]", "^", "_", "`", "{", "|", "}", "~",
        "€", "£", "¥", "¢", "§", "©", "®", "°", "±", "µ", "¶", "·", "¿", "¡", "«", "»",
        "‚", "„", "…", "...", "†", "‡", "ˆ", "‰", "‹", "›", "‘", "’", "“", "”", "•", "–", "—",
        "˜", "™", "TM", "tm", "´", "¨", "¸", "¯", "\u00a0", "\u00ad", "×", "÷", "¬", "¦", "ª", "º",
        "a b", "ab", "a-b", "a_b", "a.b", "a,b", "a'b", "a’b", "A B", "a  b", "-a", "a-", "co-op", "coop",
        "Co-op", "e-mail", "email", "E-Mail", "Email",
        "10,50", "10.50", "10,5", "1.000,00", "1,000.00", "1'000.00", "-1", "+1", "(1)",
        "2019-03-04", "04.03.2019", "3/4/2019", "12:30", "12:30:00",
        "Zettelon", "zettelon", "ZETTELON", "Betrag", "Beträge", "Rechnung", "Rechnungsnummer",
        "Überweisung", "ueberweisung", "Ueberweisung", "Übung", "Uebung", "Ubung",
        "Öl", "Oel", "Ol", "Ölfass", "Zürich", "Zurich", "Zuerich", "Genève", "Geneve",
        "naïve", "naive", "Noël", "Noel", "façade", "facade", "Ångström", "Angstrom", "Ærø", "Aero",
        "Œuvre", "oeuvre", "Łódź", "Lodz", "Dvořák", "Dvorak", "Škoda", "Skoda", "Ÿvonne", "Yvonne",
        "e\u0301", "e\u0301a", "ea\u0301", "e\u0300", "e\u0308", "a\u030a", "å",
        "α", "Α", "ά", "β", "ω", "Ω", "σ", "ς", "Σ", "λόγος", "Λόγος",
        "а", "А", "б", "е", "ё", "Ё", "ж", "я", "Я", "й", "и", "Москва", "москва",
        "ա", "Ա", "中", "文", "日本", "😀", "😀a", "a😀",
        "ﬁ", "fi", "Fi", "ǆ", "ǅ", "Ǆ", "dž", "ĳ", "ij", "IJ",
        "\u2126", "K", "\u212a", "k", "ſ", "Ω", "ω",
    ]
    words = list(dict.fromkeys(words))
    # Short random strings over a mixed alphabet fill the gaps between words.
    alphabet = "aAbBeéÉsSßzZ0 1-.,äÄöÖüÜ€'"
    seen = set(words)
    while len(words) < 420:
        w = "".join(rng.choice(alphabet) for _ in range(rng.randint(1, 4)))
        if w not in seen and "\n" not in w:
            seen.add(w)
            words.append(w)
    return words


def golden(rng):
    words = golden_strings(rng)
    cs = sorted(words, key=text_model.sort_key)
    write("collation_golden.txt", cs)
    ci = sorted(words, key=lambda w: (text_model.sort_key(w, True), text_model.sort_key(w)))
    rank, lines, prev = 0, [], None
    for w in ci:
        k = text_model.sort_key(w, True)
        if k != prev:
            rank += 1
            prev = k
        lines.append(f"{rank}\t{w}")
    write("collation_golden_ci.txt", lines)


if __name__ == "__main__":
    rng = random.Random(1252)
    os.makedirs(DATA, exist_ok=True)
    write("cp1252.txt", cp1252())
    write("case_map.txt", case_map())
    write("utf8_decode.txt", utf8_decode(rng))
    write("utf16_encode.txt", utf16_encode(rng))
    golden(rng)
