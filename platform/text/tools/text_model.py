"""The model behind Zettelon's frozen case tables and collation weights.

This module derives, from Python's unicodedata (pinned to one Unicode
version below), the simple case mappings of the Basic Multilingual Plane and
the collation elements of every character the collation table covers. It is
used twice: by make_text_tables.py, which writes the C++ tables once, and by
the test fixture scripts, which sort strings with the same model to produce
the golden order. After generation the C++ tables are the truth; this model
only documents how they came about and lets a later, deliberate revision of
the tables start from the same rules.

Collation elements (CEs) are triples (primary, secondary, tertiary):
  primary    base character weight; 0 for combining marks
  secondary  0 for a plain base character; a combining mark's or a
             modifier's weight otherwise; LIG marks the letters that sort as
             two letters (ss, ae, oe)
  tertiary   0 lower case or caseless, 1 lower-case compatibility variant,
             2 upper case, 3 upper-case compatibility variant
Primary order: controls < space < punctuation and symbols (by code point) <
digits < Latin letters < Greek letters < Cyrillic letters < other letters <
everything outside the table (by the code point of its lower case).
"""

import re
import unicodedata

UNICODE_VERSION = "14.0.0"
if unicodedata.unidata_version != UNICODE_VERSION:
    raise SystemExit(
        f"unicodedata is {unicodedata.unidata_version}, the tables were made "
        f"from {UNICODE_VERSION}: regenerating would change the on-disk order")

# Version of the tables as a whole (case mapping and weights). Bump it with
# any change of the generated tables: the order of keys on disk depends on it.
TABLES_VERSION = 1

# Code point ranges the collation table covers; everything else sorts above
# all letters by code point.
# Latin Extended-C and -D and four single letters are in because they hold
# the case partners of covered letters.
COVERED = [(0x0000, 0x052F), (0x1D79, 0x1D79), (0x1D7D, 0x1D7D), (0x1D8E, 0x1D8E),
           (0x1E00, 0x1FFF), (0x2000, 0x214F), (0x2C60, 0x2C7F), (0xA720, 0xA7FF),
           (0xAB53, 0xAB53), (0xFB00, 0xFB06), (0xFF01, 0xFF5E)]

UNKNOWN_PRIMARY_BASE = 0x10000
T_UPPER = 2
T_VARIANT = 1

# ---------------------------------------------------------------- case ----


def simple_upper(cp):
    """Unicode's simple (1:1) upper-case mapping of a BMP code point."""
    c = chr(cp)
    u = c.upper()
    if len(u) != 1:
        # The full mapping expands (e.g. U+1F80 to two letters); the simple
        # mapping is then the title-case letter when that is a single one.
        t = c.title()
        u = t if len(t) == 1 else c
    return ord(u) if ord(u) <= 0xFFFF else cp


def simple_lower(cp):
    c = chr(cp)
    lo = c.lower()
    if len(lo) != 1:
        # U+0130 lower-cases to i + combining dot in the full mapping; its
        # simple mapping is plain i.
        lo = "i" if cp == 0x0130 else c
    return ord(lo) if ord(lo) <= 0xFFFF else cp


def bmp_code_points():
    return [cp for cp in range(0x10000) if not 0xD800 <= cp <= 0xDFFF]


UPPER = {cp: simple_upper(cp) for cp in bmp_code_points()}
LOWER = {cp: simple_lower(cp) for cp in bmp_code_points()}

# ----------------------------------------------------------- collation ----


def covered(cp):
    return any(a <= cp <= b for a, b in COVERED) and unicodedata.category(chr(cp)) != "Cn"


# Letters that sort as two letters, with a secondary difference from the
# spelled-out pair: ss < ß, ae < æ, oe < œ.
LIGATURES = {0x00DF: "ss", 0x00E6: "ae", 0x0153: "oe"}
# Letters without a decomposition that sort as a variant of a base letter.
HAND_MODIFIERS = {0x00F0: ("d", "ETH"), 0x0131: ("i", "DOTLESS")}
# Final sigma: a lower-case variant of sigma.
HAND_VARIANTS = {0x03C2: 0x03C3}

CYRILLIC_ORDER = "абвгдђеєжзѕиіјклљмнњопрстћуфхцчџшщъыьэюя"
GREEK_ORDER = "αβγδεζηθικλμνξοπρστυφχψω"
LATIN_ORDER = "abcdefghijklmnopqrstuvwxyz"

NAME_WITH = re.compile(r"^(LATIN|GREEK|CYRILLIC) (SMALL|CAPITAL) LETTER (.+?) WITH (.+)$")


def _lookup(name):
    try:
        return ord(unicodedata.lookup(name))
    except KeyError:
        return None


def _script(cp):
    name = unicodedata.name(chr(cp), "")
    for script in ("LATIN", "GREEK", "COPTIC", "CYRILLIC"):
        if name.startswith(script):
            return "GREEK" if script == "COPTIC" else script
    return "OTHER"


def _classify(cp):
    """How a covered code point gets its elements (first rule that applies)."""
    c = chr(cp)
    cat = unicodedata.category(c)
    if cp in LIGATURES:
        return ("lig", LIGATURES[cp])
    if cp in HAND_MODIFIERS:
        return ("mod", ord(HAND_MODIFIERS[cp][0]), HAND_MODIFIERS[cp][1])
    if cp in HAND_VARIANTS:
        return ("variant", HAND_VARIANTS[cp])
    nfd = unicodedata.normalize("NFD", c)
    if nfd != c:
        return ("canonical", [ord(x) for x in nfd])
    nfkd = unicodedata.normalize("NFKD", c)
    if (nfkd != c and not (nfkd[0] == " " and len(nfkd) > 1)
            and all(covered(ord(x)) for x in nfkd)):
        return ("compat", [ord(x) for x in nfkd])
    if LOWER[cp] != cp:
        return ("upper", LOWER[cp])
    m = NAME_WITH.match(unicodedata.name(c, ""))
    if m:
        base = _lookup(f"{m.group(1)} SMALL LETTER {m.group(3)}")
        if base is not None and covered(base):
            return ("mod", base, m.group(4), m.group(2) == "CAPITAL")
    if cat in ("Mn", "Me", "Mc"):
        return ("mark",)
    if cat == "Cc":
        return ("control",)
    if cp == 0x20:
        return ("space",)
    if cat == "Nd":
        return ("digit",)
    if cat[0] == "L" and cat != "Lm":
        return ("letter",)
    return ("symbol",)


CLASS = {cp: _classify(cp) for a, b in COVERED for cp in range(a, b + 1) if covered(cp)}
# Case partners of covered letters are covered too, so a letter and its case
# partner always get elements from the same rules.
assert all(covered(LOWER[cp]) and covered(UPPER[cp]) for cp in CLASS)


def _build_weights():
    marks = sorted(cp for cp, k in CLASS.items() if k[0] == "mark")
    modifiers = sorted({k[2] for k in CLASS.values() if k[0] == "mod"})
    secondary = {}
    for i, cp in enumerate(marks):
        secondary[("mark", cp)] = i + 1
    for i, phrase in enumerate(modifiers):
        secondary[("mod", phrase)] = len(marks) + i + 1
    secondary["LIG"] = len(marks) + len(modifiers) + 1
    assert secondary["LIG"] <= 0xFF, "secondary weights must fit one byte"

    order = []
    order += sorted(cp for cp, k in CLASS.items() if k[0] == "control")
    order += [0x20]
    order += sorted(cp for cp, k in CLASS.items() if k[0] == "symbol")
    order += [ord(d) for d in "0123456789"]
    letters = {cp for cp, k in CLASS.items() if k[0] == "letter"}
    for script, base in (("LATIN", LATIN_ORDER), ("GREEK", GREEK_ORDER),
                         ("CYRILLIC", CYRILLIC_ORDER), ("OTHER", "")):
        named = [ord(x) for x in base]
        assert all(cp in letters for cp in named)
        order += named
        order += sorted(cp for cp in letters if _script(cp) == script and cp not in named)
    assert len(order) == len(set(order))
    assert set(order) == {cp for cp, k in CLASS.items()
                          if k[0] in ("control", "space", "symbol", "digit", "letter")}
    primary = {cp: i + 1 for i, cp in enumerate(order)}
    assert len(order) < UNKNOWN_PRIMARY_BASE
    return primary, secondary


PRIMARY, SECONDARY = _build_weights()
LIG = SECONDARY["LIG"]


def _with_tertiary(ces, bits):
    return [(p, s, t | bits) if p else (p, s, t) for p, s, t in ces]


_CE_CACHE = {}


def table_ces(cp):
    """Collation elements of a covered code point (the table's content)."""
    if cp in _CE_CACHE:
        return _CE_CACHE[cp]
    k = CLASS[cp]
    kind = k[0]
    if kind == "lig":
        ces = [(ces_of(ord(x))[0][0], LIG, 0) for x in k[1]]
    elif kind == "mod":
        ces = ces_of(k[1]) + [(0, SECONDARY[("mod", k[2])], 0)]
        if len(k) > 3 and k[3]:
            ces = _with_tertiary(ces, T_UPPER)
    elif kind == "variant":
        ces = _with_tertiary(ces_of(k[1]), T_VARIANT)
    elif kind == "canonical":
        ces = [ce for x in k[1] for ce in ces_of(x)]
    elif kind == "compat":
        ces = _with_tertiary([ce for x in k[1] for ce in ces_of(x)], T_VARIANT)
    elif kind == "upper":
        ces = _with_tertiary(ces_of(k[1]), T_UPPER)
    elif kind == "mark":
        ces = [(0, SECONDARY[("mark", cp)], 0)]
    else:
        t = T_UPPER if unicodedata.category(chr(cp)) == "Lu" else 0
        ces = [(PRIMARY[cp], 0, t)]
    assert 1 <= len(ces) <= 4, (hex(cp), ces)
    assert all(p < UNKNOWN_PRIMARY_BASE for p, _, _ in ces), hex(cp)
    _CE_CACHE[cp] = ces
    return ces


def ces_of(cp):
    """Collation elements of any code point, as the comparator computes them."""
    if cp <= 0xFFFF and cp in CLASS:
        return table_ces(cp)
    if cp <= 0xFFFF and LOWER.get(cp, cp) != cp:
        return _with_tertiary(ces_of(LOWER[cp]), T_UPPER)
    return [(UNKNOWN_PRIMARY_BASE + cp, 0, 0)]


def _code_points(units):
    """UTF-16 units to code points; a lone surrogate stands for itself."""
    i, out = 0, []
    while i < len(units):
        u = units[i]
        if 0xD800 <= u <= 0xDBFF and i + 1 < len(units) and 0xDC00 <= units[i + 1] <= 0xDFFF:
            out.append(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00))
            i += 2
        else:
            out.append(u)
            i += 1
    return out


def utf16_units(s):
    b = s.encode("utf-16-le", "surrogatepass")
    return [b[i] | (b[i + 1] << 8) for i in range(0, len(b), 2)]


def sort_key(s, ignore_case=False):
    """The comparator's order as a Python sort key."""
    units = utf16_units(s)
    ces = [ce for cp in _code_points(units) for ce in ces_of(cp)]
    l1 = tuple(p for p, _, _ in ces if p)
    l2 = tuple(s2 for _, s2, _ in ces)
    if ignore_case:
        return (l1, l2, tuple(LOWER.get(u, u) for u in units))
    return (l1, l2, tuple(t for _, _, t in ces), tuple(units))
