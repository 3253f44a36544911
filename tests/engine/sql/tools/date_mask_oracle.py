#!/usr/bin/env python3
"""Expected texts and values of date format masks, from Python's strftime and
strptime (C locale names).

Usage: date_mask_oracle.py SEED COUNT

Prints COUNT random cases per mask, one per line, tab-separated:
  mask, written text, text to read ("" when the mask is not read back),
  source "Y M D H N S", value read "Y M D H N S"
A mask without date words reads as 1899-12-30, the engine's day 0.
"""
import datetime
import random
import sys


def two(n):
    return "%02d" % n


def strptime_fields(text, fmt):
    t = datetime.datetime.strptime(text, fmt)
    return (t.year, t.month, t.day, t.hour, t.minute, t.second)


ROMAN = ["I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"]


def cases():
    # (mask, first year, last year, write(dt) -> text, read(dt) -> (text, fields) or None)
    same = lambda fmt: (lambda t: t.strftime(fmt))
    back = lambda fmt: (lambda t: (t.strftime(fmt), strptime_fields(t.strftime(fmt), fmt)))
    day0 = lambda fields: (1899, 12, 30) + fields[3:]
    return [
        ("DD.MM.YYYY", 1000, 9999, same("%d.%m.%Y"), back("%d.%m.%Y")),
        ("yyyymmdd", 1000, 9999, same("%Y%m%d"), back("%Y%m%d")),
        ("YYYY-MM-DD HH24:NN:SS", 1000, 9999, same("%Y-%m-%d %H:%M:%S"), back("%Y-%m-%d %H:%M:%S")),
        # Two-digit years: the engine's window (00-29 in the 2000s) and
        # strptime's (69-99 in the 1900s) agree on 1969-2029.
        ("D.M.YY", 1969, 2029, lambda t: "%d.%d.%s" % (t.day, t.month, t.strftime("%y")), back("%d.%m.%y")),
        ("MM/DD/YY H24:N:S", 1969, 2029,
         lambda t: t.strftime("%m/%d/%y ") + "%d:%d:%d" % (t.hour, t.minute, t.second),
         back("%m/%d/%y %H:%M:%S")),
        ("HH24:NN", 1000, 9999, same("%H:%M"),
         lambda t: (t.strftime("%H:%M"), day0(strptime_fields(t.strftime("%H:%M"), "%H:%M")))),
        ("Day, DD Month YYYY", 1000, 9999, same("%A, %d %B %Y"), back("%A, %d %B %Y")),
        ("DDD DD-MON-YYYY", 1000, 9999, same("%a %d-%b-%Y"), back("%a %d-%b-%Y")),
        # The engine writes 12-hour values 00 to 11; people write 12 for noon
        # and midnight, which it reads as strptime does.
        ("DD.MM.YYYY HH12:NN:SS AMPM", 1000, 9999,
         lambda t: t.strftime("%d.%m.%Y ") + two(t.hour % 12) + t.strftime(":%M:%S %p"),
         back("%d.%m.%Y %I:%M:%S %p")),
        ("H:NN ampm", 1000, 9999,
         lambda t: "%d" % (t.hour % 12) + t.strftime(":%M %p"),
         lambda t: (t.strftime("%I:%M %p"), day0(strptime_fields(t.strftime("%I:%M %p"), "%I:%M %p")))),
        ("YYYY/DY", 1000, 9999, lambda t: "%d/%d" % (t.year, int(t.strftime("%j"))),
         lambda t: ("%d/%d" % (t.year, int(t.strftime("%j"))), strptime_fields(t.strftime("%Y/%j"), "%Y/%j"))),
        ('"Quarter" Q, DW', 1000, 9999, lambda t: "Quarter %d, %s" % ((t.month - 1) // 3 + 1, t.strftime("%u")),
         None),
        ("YEAR-RM-D", 1000, 9999, lambda t: "%d-%s-%d" % (t.year, ROMAN[t.month - 1], t.day),
         lambda t: ("%d-%s-%d" % (t.year, ROMAN[t.month - 1], t.day), (t.year, t.month, t.day, 0, 0, 0))),
    ]


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    out = []
    for mask, first, last, write, read in cases():
        lo = datetime.datetime(first, 1, 1).toordinal()
        hi = datetime.datetime(last, 12, 31).toordinal()
        for _ in range(count):
            d = datetime.date.fromordinal(rng.randint(lo, hi))
            t = datetime.datetime(d.year, d.month, d.day, rng.randrange(24), rng.randrange(60), rng.randrange(60))
            text_read, fields = read(t) if read else ("", (0, 0, 0, 0, 0, 0))
            source = (t.year, t.month, t.day, t.hour, t.minute, t.second)
            out.append("\t".join([mask, write(t), text_read, " ".join(map(str, source)),
                                  " ".join(map(str, fields))]))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
