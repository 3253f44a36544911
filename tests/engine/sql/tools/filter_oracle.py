#!/usr/bin/env python3
"""Answers filter conditions with SQLite, for the differential filter test.

Reads from stdin lines "ROW id i1 i2 s1 s2 i3 f1" ("~" for NULL) and
"COND <sql condition>"; prints, for each condition in order, the ids of
the rows of table T that satisfy it, ascending, separated by blanks.
"""
import sqlite3
import sys


def main():
    db = sqlite3.connect(":memory:")
    db.execute("CREATE TABLE T (ID INTEGER, I1 INTEGER, I2 INTEGER, S1 TEXT, S2 TEXT, I3 INTEGER, F1 REAL)")
    out = []
    for line in sys.stdin:
        line = line.rstrip("\n")
        kind, _, rest = line.partition(" ")
        if kind == "ROW":
            fields = [None if f == "~" else f for f in rest.split(" ")]
            row = ([int(fields[0])] + [None if f is None else int(f) for f in fields[1:3]] + fields[3:5]
                   + [None if fields[5] is None else int(fields[5]), None if fields[6] is None else float(fields[6])])
            db.execute("INSERT INTO T VALUES (?, ?, ?, ?, ?, ?, ?)", row)
        elif kind == "COND":
            ids = db.execute("SELECT ID FROM T WHERE " + rest + " ORDER BY ID").fetchall()
            out.append(" ".join(str(i[0]) for i in ids))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
