#!/usr/bin/env python3
"""Checks a PDF file against the PDF/A rules the Zettelon PDF writer keeps.

Usage: check_pdfa.py FILE.pdf
Prints one line per broken rule and exits 1 when any rule is broken, 0 when
all hold. The file is read through qpdf's JSON view (qpdf 11), so the checks
see every object as qpdf parses it.

Rules checked (ISO 19005-1, -2 and -3, basic conformance):
  header     the header names the version the part allows (1.4 for part 1,
             at most 1.7 for parts 2 and 3) and is followed by a comment of
             at least four bytes above 127
  trailer    the trailer has an /ID of two strings and no /Encrypt
  streams    no stream dictionary has /F, /FFilter or /FDecodeParms; no
             stream uses LZWDecode (nor JPXDecode in part 1)
  metadata   the catalog's /Metadata is a /Type /Metadata /Subtype /XML
             stream (unfiltered in part 1), inside an XMP packet, that parses
             as XML and names the part and conformance the file claims
  info       each entry of the information dictionary equals its XMP
             counterpart: Title dc:title, Author dc:creator, Subject
             dc:description, Keywords pdf:Keywords, Creator xmp:CreatorTool,
             Producer pdf:Producer; CreationDate and ModDate the same moments
             as xmp:CreateDate and xmp:ModifyDate
  intent     the catalog has a GTS_PDFA1 output intent whose profile stream
             has /N 3 and is an ICC display profile in RGB ('acsp', class,
             colour space), of a version the part admits (below 4 in part 1)
  colour     no image or content stream uses DeviceCMYK under an RGB intent
  fonts      every font but Type 3 has its program embedded (FontFile,
             FontFile2 or FontFile3); a CIDFontType2 has a /CIDToGIDMap
  widths     every width a CIDFontType2 with an embedded TrueType program
             gives (/W, /DW for the glyphs /W leaves out that its text
             shows) equals the program's own advance (hmtx, read by
             fontTools, in thousandths of an em) within one unit
  glyphs     parts 2 and 3: no text shown with a Type0 font of the
             Identity-H encoding over a CIDFontType2 (the fonts this writer
             makes) refers to .notdef: no code whose glyph (through the
             /CIDToGIDMap) is 0 or lies past the embedded program's glyphs;
             text in page contents and in the form XObjects they draw
  annots     every annotation has /F with the print flag and without the
             hidden, invisible and no-view flags
  actions    no JavaScript, Launch, ImportData or ResetForm action, no
             additional actions (/AA) in catalog, pages or annotations
  transp     part 1 only: no soft masks and no transparency groups
  files      part 1: no embedded file; part 2: none either (this writer
             embeds no PDF/A files); part 3: every file specification has
             /AFRelationship, /F and /UF and is listed in the catalog's /AF,
             every embedded file stream has a /Subtype
"""
import base64
import io
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
from datetime import datetime, timedelta, timezone

NS = {
    "x": "adobe:ns:meta/",
    "rdf": "http://www.w3.org/1999/02/22-rdf-syntax-ns#",
    "dc": "http://purl.org/dc/elements/1.1/",
    "xmp": "http://ns.adobe.com/xap/1.0/",
    "pdf": "http://ns.adobe.com/pdf/1.3/",
    "pdfaid": "http://www.aiim.org/pdfa/ns/id/",
}

problems = []


def fail(rule, text):
    problems.append(f"{rule}: {text}")


def qpdf_objects(path, decode):
    out = subprocess.run(
        ["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline",
         "--decode-level=" + decode, path],
        capture_output=True, check=False)
    if out.returncode not in (0, 3):
        sys.exit(f"qpdf could not read {path}: {out.stderr.decode(errors='replace')}")
    objects = json.loads(out.stdout)["qpdf"][1]
    return {key[4:] if key.startswith("obj:") else key: value for key, value in objects.items()}


def text(value):
    """The text of a qpdf JSON string ("u:..." or "b:hex")."""
    if not isinstance(value, str):
        return None
    if value.startswith("u:"):
        return value[2:]
    if value.startswith("b:"):
        raw = bytes.fromhex(value[2:])
        if raw.startswith(b"\xfe\xff"):
            return raw[2:].decode("utf-16-be")
        return raw.decode("latin-1")
    return None


def pdf_date(value):
    m = re.match(r"D:(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d\d)(?:([+-])(\d\d)'(\d\d)'?|Z)?", value or "")
    if not m:
        return None
    moment = datetime(*map(int, m.groups()[:6]))
    if m.group(7):
        offset = timedelta(hours=int(m.group(8)), minutes=int(m.group(9)))
        return moment.replace(tzinfo=timezone(offset if m.group(7) == "+" else -offset))
    return moment.replace(tzinfo=timezone.utc)


def xmp_date(value):
    try:
        return datetime.fromisoformat(value)
    except (TypeError, ValueError):
        return None


DELIMITERS = b"()<>[]{}/%"
WHITE = b" \t\r\n\f\x00"


def content_tokens(data):
    """The tokens of a content stream: ("str", bytes), ("name", text),
    ("num", value), ("[" / "]" / "<<" / ">>", None) and ("op", text);
    inline image data is skipped."""
    i, n = 0, len(data)
    while i < n:
        c = data[i:i + 1]
        if c in WHITE:
            i += 1
        elif c == b"%":
            while i < n and data[i:i + 1] not in b"\r\n":
                i += 1
        elif c == b"(":
            depth, i, out = 1, i + 1, bytearray()
            while i < n:
                b = data[i:i + 1]
                if b == b"\\":
                    e = data[i + 1:i + 2]
                    if e in b"01234567":
                        j = i + 1
                        while j < min(i + 4, n) and data[j:j + 1] in b"01234567":
                            j += 1
                        out.append(int(data[i + 1:j], 8) & 0xFF)
                        i = j
                        continue
                    out += {b"n": b"\n", b"r": b"\r", b"t": b"\t", b"b": b"\b", b"f": b"\f",
                            b"\r": b"", b"\n": b""}.get(e, e)
                    i += 2
                    continue
                if b == b"(":
                    depth += 1
                elif b == b")":
                    depth -= 1
                    if depth == 0:
                        i += 1
                        break
                out += b
                i += 1
            yield "str", bytes(out)
        elif data[i:i + 2] == b"<<":
            yield "<<", None
            i += 2
        elif data[i:i + 2] == b">>":
            yield ">>", None
            i += 2
        elif c == b"<":
            end = data.find(b">", i)
            end = n if end < 0 else end
            digits = re.sub(rb"[^0-9A-Fa-f]", b"", data[i + 1:end])
            yield "str", bytes.fromhex((digits + b"0" * (len(digits) % 2)).decode())
            i = end + 1
        elif c in b"[]":
            yield c.decode(), None
            i += 1
        else:
            j = i + 1 if c == b"/" else i
            while j < n and data[j:j + 1] not in WHITE and data[j:j + 1] not in DELIMITERS:
                j += 1
            word = data[i:j].decode("latin-1")
            i = max(j, i + 1)
            if c == b"/":
                yield "name", word
            elif re.fullmatch(r"[-+]?(\d+\.?\d*|\.\d+)", word):
                yield "num", float(word)
            elif word == "ID":
                # inline image data runs to the EI that stands on its own
                m = re.compile(rb"\sEI(?=[\s]|$)").search(data, i + 1)
                i = m.end() if m else n
            else:
                yield "op", word


def sfnt_glyph_count(program):
    """numGlyphs of a TrueType font program's maxp table, or None."""
    if not program or len(program) < 12:
        return None
    count = int.from_bytes(program[4:6], "big")
    for k in range(count):
        entry = program[12 + 16 * k:28 + 16 * k]
        if len(entry) < 16:
            return None
        if entry[:4] == b"maxp":
            at = int.from_bytes(entry[8:12], "big")
            return int.from_bytes(program[at + 4:at + 6], "big") if at + 6 <= len(program) else None
    return None


def cid_widths(w):
    """The widths of a /W array as {cid: width}."""
    out, i = {}, 0
    while i + 1 < len(w):
        first = w[i]
        if isinstance(w[i + 1], list):
            for k, value in enumerate(w[i + 1]):
                out[int(first) + k] = value
            i += 2
        elif i + 2 < len(w):
            for cid in range(int(first), int(w[i + 1]) + 1):
                out[cid] = w[i + 2]
            i += 3
        else:
            break
    return out


def check_widths(plain, resolve, stream_data, shown):
    """/W against the embedded program's advances; `shown` maps each
    CIDFontType2 reference to the codes its text shows."""
    from fontTools.ttLib import TTFont
    for ref, entry in plain.items():
        d = entry.get("value")
        if not isinstance(d, dict) or d.get("/Subtype") != "/CIDFontType2":
            continue
        fd = resolve(d.get("/FontDescriptor")) or {}
        program = stream_data(fd["/FontFile2"]) if "/FontFile2" in fd else None
        if not program:
            continue
        if d.get("/CIDToGIDMap", "/Identity") != "/Identity":
            continue  # this writer maps CIDs to glyphs one to one
        try:
            font = TTFont(io.BytesIO(program))
            upem = font["head"].unitsPerEm
            metrics = font["hmtx"].metrics
            order = font.getGlyphOrder()
        except Exception as error:  # a program fontTools cannot read
            fail("widths", f"{ref}: the font program does not parse: {error}")
            continue
        widths = cid_widths(resolve(d.get("/W")) or [])
        default = d.get("/DW", 1000)
        for cid in sorted(set(widths) | shown.get(ref, set())):
            if cid >= len(order):
                continue  # the glyphs rule reports codes past the program
            advance = metrics[order[cid]][0] * 1000 / upem
            given = widths.get(cid, default)
            if abs(given - advance) > 1:
                fail("widths", f"{ref}: glyph {cid} is {given} wide in /W, {advance:g} in the font program")


def check_glyphs(plain, decoded, resolve, stream_data, shown, report):
    fonts = {}

    def font_info(ref):
        """(glyph of each code, glyph count) of a Type0 Identity-H font over
        a CIDFontType2, or None for fonts this rule does not read."""
        if ref in fonts:
            return fonts[ref]
        info = None
        font = resolve(ref)
        if isinstance(font, dict) and font.get("/Subtype") == "/Type0" and font.get("/Encoding") == "/Identity-H":
            kids = resolve(font.get("/DescendantFonts")) or []
            cid = resolve(kids[0]) if kids else None
            if isinstance(cid, dict) and cid.get("/Subtype") == "/CIDFontType2":
                mapping = cid.get("/CIDToGIDMap", "/Identity")
                table = None if mapping == "/Identity" else stream_data(mapping)
                fd = resolve(cid.get("/FontDescriptor")) or {}
                program = stream_data(fd["/FontFile2"]) if "/FontFile2" in fd else None

                def glyph(code, table=table):
                    if table is None:
                        return code
                    return int.from_bytes(table[2 * code:2 * code + 2], "big") if 2 * code + 2 <= len(table) else 0
                info = (glyph, sfnt_glyph_count(program), kids[0])
        fonts[ref] = info
        return info

    def check(where, data, resources, seen):
        resources = resolve(resources) or {}
        font_names = resolve(resources.get("/Font")) or {}
        forms = resolve(resources.get("/XObject")) or {}
        stack, current, arrays, saved = [], None, [], []
        for kind, value in content_tokens(data or b""):
            if kind == "[":
                arrays.append(stack)
                stack = []
            elif kind == "]":
                array, stack = stack, arrays.pop() if arrays else []
                stack.append(("array", array))
            elif kind != "op":
                stack.append((kind, value))
            else:
                if value == "q":
                    saved.append(current)
                elif value == "Q":
                    current = saved.pop() if saved else current
                elif value == "Tf" and len(stack) >= 2 and stack[-2][0] == "name":
                    current = font_names.get(stack[-2][1])
                elif value in ("Tj", "'", '"', "TJ") and stack and current is not None:
                    info = font_info(current)
                    operand = stack[-1]
                    strings = [v for k, v in operand[1] if k == "str"] if operand[0] == "array" else \
                        [operand[1]] if operand[0] == "str" else []
                    if info:
                        glyph, count, cid_ref = info
                        for s in strings:
                            for k in range(0, len(s) - 1, 2):
                                g = glyph(int.from_bytes(s[k:k + 2], "big"))
                                shown.setdefault(cid_ref, set()).add(g)
                                if report and (g == 0 or (count is not None and g >= count)):
                                    fail("glyphs", f"{where}: text refers to .notdef (code {s[k:k + 2].hex()})")
                                    return
                elif value == "Do" and stack and stack[-1][0] == "name":
                    ref = forms.get(stack[-1][1])
                    entry = plain.get(ref, {}) if isinstance(ref, str) else {}
                    d = entry.get("stream", {}).get("dict", {})
                    if d.get("/Subtype") == "/Form" and ref not in seen:
                        check(ref, stream_data(ref), d.get("/Resources", resources), seen | {ref})
                stack = []

    for ref, entry in plain.items():
        page = entry.get("value")
        if not isinstance(page, dict) or page.get("/Type") != "/Page":
            continue
        resources, node = page.get("/Resources"), page
        while resources is None and isinstance(node, dict) and "/Parent" in node:
            node = resolve(node["/Parent"])
            resources = node.get("/Resources") if isinstance(node, dict) else None
        contents = page.get("/Contents", [])
        data = b"".join(stream_data(c) or b"" for c in (contents if isinstance(contents, list) else [contents]))
        check(ref, data, resources, {ref})


def main(path):
    raw = open(path, "rb").read()
    plain = qpdf_objects(path, "none")
    decoded = qpdf_objects(path, "generalized")

    def resolve(value, objects=plain):
        if isinstance(value, str) and re.fullmatch(r"\d+ \d+ R", value):
            entry = objects.get(value, {})
            return entry.get("value", entry.get("stream"))
        return value

    def stream_dict(ref, objects=plain):
        entry = objects.get(ref, {})
        return entry.get("stream", {}).get("dict") if "stream" in entry else None

    def stream_data(ref):
        entry = decoded.get(ref, {}).get("stream", {})
        data = entry.get("data")
        return base64.b64decode(data) if data is not None else None

    trailer = plain["trailer"]["value"]
    catalog = resolve(trailer.get("/Root"))
    metadata_ref = catalog.get("/Metadata")

    # metadata first: it names the part
    part, conformance, xmp = None, None, None
    if metadata_ref is None:
        fail("metadata", "the catalog has no /Metadata")
    else:
        d = stream_dict(metadata_ref)
        if d is None or d.get("/Type") != "/Metadata" or d.get("/Subtype") != "/XML":
            fail("metadata", "/Metadata is not a /Type /Metadata /Subtype /XML stream")
        packet = stream_data(metadata_ref) or b""
        if not packet.lstrip().startswith(b"<?xpacket begin=") or b"<?xpacket end=" not in packet:
            fail("metadata", "the metadata is not an XMP packet")
        try:
            xmp = ET.fromstring(packet)
        except ET.ParseError as error:
            fail("metadata", f"the XMP packet does not parse: {error}")
        if xmp is not None:
            part = xmp.findtext(".//pdfaid:part", namespaces=NS)
            conformance = xmp.findtext(".//pdfaid:conformance", namespaces=NS)
            if part not in ("1", "2", "3"):
                fail("metadata", f"pdfaid:part is {part!r}")
            if conformance not in ("A", "B", "U"):
                fail("metadata", f"pdfaid:conformance is {conformance!r}")
            if part == "1" and d is not None and "/Filter" in d:
                fail("metadata", "the metadata stream of a PDF/A-1 file is filtered")

    # header
    m = re.match(rb"%PDF-1\.(\d)\r?\n%([^\r\n]*)", raw)
    if not m:
        fail("header", "no %PDF-1.n header followed by a comment")
    else:
        minor = int(m.group(1))
        if part == "1" and minor != 4:
            fail("header", f"PDF/A-1 with version 1.{minor}")
        if part in ("2", "3") and minor > 7:
            fail("header", f"PDF/A-{part} with version 1.{minor}")
        if len([b for b in m.group(2) if b > 127]) < 4:
            fail("header", "the comment after the header has fewer than four bytes above 127")

    # trailer
    ids = trailer.get("/ID")
    if not isinstance(ids, list) or len(ids) != 2:
        fail("trailer", "no /ID of two strings")
    if "/Encrypt" in trailer:
        fail("trailer", "the file is encrypted")

    # streams, fonts, annotations, actions, colour, transparency, files
    for ref, entry in plain.items():
        d = entry.get("stream", {}).get("dict") if "stream" in entry else entry.get("value")
        if "stream" in entry:
            for key in ("/F", "/FFilter", "/FDecodeParms"):
                if key in d:
                    fail("streams", f"{ref}: stream dictionary has {key}")
            filters = d.get("/Filter", [])
            filters = filters if isinstance(filters, list) else [filters]
            if "/LZWDecode" in filters or (part == "1" and "/JPXDecode" in filters):
                fail("streams", f"{ref}: forbidden filter {filters}")
            if d.get("/Subtype") == "/Image":
                if resolve(d.get("/ColorSpace")) == "/DeviceCMYK":
                    fail("colour", f"{ref}: DeviceCMYK image under an RGB output intent")
                if part == "1" and "/SMask" in d:
                    fail("transp", f"{ref}: soft mask in PDF/A-1")
            if d.get("/Type") == "/EmbeddedFile" and "/Subtype" not in d:
                fail("files", f"{ref}: embedded file without /Subtype")
        if not isinstance(d, dict):
            continue
        kind = d.get("/Type")
        if kind == "/Font" and d.get("/Subtype") not in ("/Type3", "/Type0"):
            fd = resolve(d.get("/FontDescriptor"))
            if not isinstance(fd, dict) or not any(k in fd for k in ("/FontFile", "/FontFile2", "/FontFile3")):
                fail("fonts", f"{ref}: font {d.get('/BaseFont')} is not embedded")
            if d.get("/Subtype") == "/CIDFontType2" and "/CIDToGIDMap" not in d:
                fail("fonts", f"{ref}: CIDFontType2 without /CIDToGIDMap")
        if kind == "/Annot" or "/Subtype" in d and d.get("/Subtype") in ("/Link", "/Widget", "/Text"):
            flags = d.get("/F", 0)
            if not isinstance(flags, int) or not flags & 4 or flags & (1 | 2 | 32):
                fail("annots", f"{ref}: annotation flags {flags!r}")
        if "/AA" in d and kind in ("/Catalog", "/Page", "/Annot"):
            fail("actions", f"{ref}: additional actions")
        action = resolve(d.get("/A")) if "/A" in d else (d if d.get("/Type") == "/Action" else None)
        if isinstance(action, dict) and action.get("/S") in ("/JavaScript", "/Launch", "/ImportData", "/ResetForm"):
            fail("actions", f"{ref}: {action.get('/S')} action")
        if kind == "/Page" and part == "1" and isinstance(d.get("/Group"), dict):
            fail("transp", f"{ref}: transparency group in PDF/A-1")
        if kind == "/Filespec" or "/EF" in d:
            if part in ("1", "2"):
                fail("files", f"{ref}: embedded file in PDF/A-{part}")
            else:
                for key in ("/AFRelationship", "/F", "/UF"):
                    if key not in d:
                        fail("files", f"{ref}: file specification without {key}")
                af = resolve(catalog.get("/AF")) or []
                if ref not in af:
                    fail("files", f"{ref}: file specification not in the catalog's /AF")

    # content streams of the pages: the k and K operators set DeviceCMYK
    for ref, entry in plain.items():
        page = entry.get("value")
        if not isinstance(page, dict) or page.get("/Type") != "/Page":
            continue
        contents = page.get("/Contents", [])
        for content in contents if isinstance(contents, list) else [contents]:
            tokens = (stream_data(content) or b"").split()
            for i, token in enumerate(tokens):
                if token in (b"k", b"K") and i >= 4 and all(
                        re.fullmatch(rb"[-+]?(\d+\.?\d*|\.\d+)", t) for t in tokens[i - 4:i]):
                    fail("colour", f"{ref}: content uses DeviceCMYK ({token.decode()})")
                    break

    # glyphs: text shown must not refer to .notdef (parts 2 and 3); widths:
    # /W as the font programs have them
    shown = {}
    check_glyphs(plain, decoded, resolve, stream_data, shown, part in ("2", "3"))
    check_widths(plain, resolve, stream_data, shown)

    # output intent
    intents = resolve(catalog.get("/OutputIntents")) or []
    pdfa_intents = [resolve(i) for i in intents if (resolve(i) or {}).get("/S") == "/GTS_PDFA1"]
    if not pdfa_intents:
        fail("intent", "no GTS_PDFA1 output intent")
    for intent in pdfa_intents:
        ref = intent.get("/DestOutputProfile")
        d = stream_dict(ref) if ref else None
        profile = stream_data(ref) if ref else None
        if d is None or profile is None:
            fail("intent", "the output intent has no profile stream")
            continue
        if d.get("/N") != 3:
            fail("intent", f"profile /N is {d.get('/N')}")
        if len(profile) < 128 or profile[36:40] != b"acsp" or profile[16:20] != b"RGB ":
            fail("intent", "the profile is not an ICC profile of RGB colour")
        elif profile[12:16] not in (b"mntr", b"prtr", b"scnr", b"spac"):
            fail("intent", f"profile class {profile[12:16]!r}")
        elif part == "1" and profile[8] >= 4:
            fail("intent", f"ICC version {profile[8]} in PDF/A-1")

    # info against XMP
    info = resolve(trailer.get("/Info")) or {}
    if xmp is not None:
        def one(path):
            return xmp.findtext(path, namespaces=NS) or ""
        pairs = {
            "/Title": one(".//dc:title/rdf:Alt/rdf:li"),
            "/Author": one(".//dc:creator/rdf:Seq/rdf:li"),
            "/Subject": one(".//dc:description/rdf:Alt/rdf:li"),
            "/Keywords": one(".//pdf:Keywords"),
            "/Creator": one(".//xmp:CreatorTool"),
            "/Producer": one(".//pdf:Producer"),
        }
        for key, expected in pairs.items():
            if key in info and text(info[key]) != expected:
                fail("info", f"{key} {text(info[key])!r} differs from its XMP value {expected!r}")
        for key, path in (("/CreationDate", ".//xmp:CreateDate"), ("/ModDate", ".//xmp:ModifyDate")):
            if key in info:
                a, b = pdf_date(text(info[key])), xmp_date(one(path))
                if a is None or b is None or a != b:
                    fail("info", f"{key} {text(info[key])!r} differs from XMP {one(path)!r}")

    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
