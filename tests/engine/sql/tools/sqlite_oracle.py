#!/usr/bin/env python3
"""Runs SQL on SQLite for the differential tests.

Reads from stdin one command a line: "SQL <statement>" is executed;
"QUERY <select>" prints the result's rows, one a line, columns separated
by a tab, NULL as "~", real numbers that are whole as integers, followed by
a line "END". Text in and out is Windows-1252, the engine's ANSI code page.
"""
import io
import sqlite3
import sys


def text(value):
    if value is None:
        return "~"
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value)


def main():
    db = sqlite3.connect(":memory:")
    out = []
    for line in io.TextIOWrapper(sys.stdin.buffer, encoding="cp1252"):
        line = line.rstrip("\n")
        kind, _, rest = line.partition(" ")
        if kind == "SQL":
            db.execute(rest)
        elif kind == "QUERY":
            for row in db.execute(rest).fetchall():
                out.append("\t".join(text(v) for v in row))
            out.append("END")
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("cp1252"))


if __name__ == "__main__":
    main()
