#!/usr/bin/env python3
"""Expected results of the SQL string functions, computed by SQLite through
Python's sqlite3 module.

Usage: string_function_oracle.py SEED COUNT

Prints COUNT random cases per function, one per line, tab-separated:
  function, arguments (text as hex of its bytes, numbers in decimal; "-"
  for an absent argument, three in all), expected result (text as hex, an
  integer in decimal).
Arguments stay where SQLite agrees with the engine: ASCII text (SQLite's
UPPER and LOWER are ASCII-only), non-empty text (the engine's empty text is
NULL), start positions from 0 and lengths from 0 (SQLite counts negative
ones from the end).
"""
import random
import sqlite3
import sys


def rand_text(rng, alphabet, lo, hi):
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(lo, hi)))


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    db = sqlite3.connect(":memory:")
    q = lambda sql, *args: db.execute(sql, args).fetchone()[0]
    hx = lambda s: s.encode("latin-1").hex()
    blanks = "".join(chr(c) for c in range(1, 33))
    printable = "".join(chr(c) for c in range(32, 127))
    out = []
    for _ in range(count):
        s = rand_text(rng, printable, 1, 12)
        out.append(("UPPER", hx(s), "-", "-", hx(q("SELECT upper(?)", s))))
        out.append(("LOWER", hx(s), "-", "-", hx(q("SELECT lower(?)", s))))
        out.append(("LENGTH", hx(s), "-", "-", str(q("SELECT length(?)", s))))
        t = rand_text(rng, "ab \t\r\n\x01\x1f!", 1, 10)
        out.append(("TRIM", hx(t), "-", "-", hx(q("SELECT trim(?, ?)", t, blanks))))
        out.append(("LTRIM", hx(t), "-", "-", hx(q("SELECT ltrim(?, ?)", t, blanks))))
        out.append(("RTRIM", hx(t), "-", "-", hx(q("SELECT rtrim(?, ?)", t, blanks))))
        needle, hay = rand_text(rng, "ab", 1, 3), rand_text(rng, "abc", 1, 9)
        out.append(("POS", hx(needle), hx(hay), "-", str(q("SELECT instr(?, ?)", hay, needle))))
        u = rand_text(rng, "abcdefgh", 1, 8)
        start, length = rng.randint(0, 10), rng.randint(0, 10)
        out.append(("SUBSTRING", hx(u), str(start), str(length), hx(q("SELECT substr(?, ?, ?)", u, start, length))))
        out.append(("SUBSTRING", hx(u), str(start), "-", hx(q("SELECT substr(?, ?)", u, start))))
        v, w = rand_text(rng, printable, 1, 5), rand_text(rng, printable, 1, 5)
        out.append(("CONCAT", hx(v), hx(w), "-", hx(q("SELECT ? || ?", v, w))))
    sys.stdout.write("".join("\t".join(line) + "\n" for line in out))


if __name__ == "__main__":
    main()
