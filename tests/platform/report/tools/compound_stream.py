#!/usr/bin/python3
"""Reads one stream of a compound document with xlrd's reader of the
format (an outside reader) and writes its bytes to a file.

    compound_stream.py DOCUMENT STREAM OUT

Exit code 1 when the reader reports anything about the document (its
warnings included) or finds no such stream.
"""
import io
import sys

from xlrd import compdoc


def main():
    document, name, out = sys.argv[1:4]
    with open(document, "rb") as f:
        data = f.read()
    log = io.StringIO()
    doc = compdoc.CompDoc(data, logfile=log)
    stream = doc.get_named_stream(name)
    if log.getvalue() or stream is None:
        sys.stdout.write(log.getvalue() or "no stream %r\n" % name)
        sys.exit(1)
    with open(out, "wb") as f:
        f.write(stream)


if __name__ == "__main__":
    main()
