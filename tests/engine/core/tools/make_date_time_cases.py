#!/usr/bin/python3
"""Writes data/date_time_cases.txt: random dates and times with the day
number and milliseconds the engine must derive from them, as Python's
calendar (date.toordinal(): 0001-01-01 is day 1) computes them.

Each line: "YYYY-MM-DD HH:MM:SS.mmm ordinal ms tdatetime_hex"
  ordinal        date.toordinal()
  ms             the engine's Time: milliseconds since midnight, negated for
                 dates before 1899-12-30 (the fraction of a TDateTime carries
                 the value's sign there)
  tdatetime_hex  TDateTime as float.hex(): days since
                 1899-12-30 plus the fraction of the day

Run with /usr/bin/python3 from this folder's parent; the output is fixed by
the seed.
"""
import datetime
import os
import random

DELTA = datetime.date(1899, 12, 30).toordinal()  # 693594
MS_PER_DAY = 86400000


def line(d, ms):
    o = d.toordinal()
    days = o - DELTA
    if days >= 0:
        x = days + ms / MS_PER_DAY
        zms = ms
    else:
        x = days - ms / MS_PER_DAY
        zms = -ms
    s, milli = divmod(ms, 1000)
    stamp = "%s %02d:%02d:%02d.%03d" % (d.isoformat(), s // 3600, s // 60 % 60, s % 60, milli)
    return "%s %d %d %s" % (stamp, o, zms, x.hex())


def main():
    rng = random.Random(20240611)
    lo = datetime.date(1, 1, 1).toordinal()
    hi = datetime.date(9999, 12, 31).toordinal()
    cases = [
        (datetime.date(1, 1, 1), 0),
        (datetime.date(1899, 12, 30), 0),
        (datetime.date(1899, 12, 29), 6 * 3600000),
        (datetime.date(1899, 12, 31), 12 * 3600000),
        (datetime.date(9999, 12, 31), MS_PER_DAY - 1),
        (datetime.date(2000, 2, 29), 1),
    ]
    for _ in range(10000):
        cases.append((datetime.date.fromordinal(rng.randint(lo, hi)), rng.randrange(MS_PER_DAY)))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "date_time_cases.txt")
    with open(out, "w") as f:
        for d, ms in cases:
            f.write(line(d, ms) + "\n")


if __name__ == "__main__":
    main()
