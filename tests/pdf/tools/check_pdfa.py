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
