#!/usr/bin/env python3
"""Rounds decimal numbers the way the engine's nine rounding modes mean to.

Reads lines "value digits mode" (value as exact decimal text, digits an
integer, mode 1..9 as HALFEVEN, HALFPOS, HALFNEG, HALFDOWN, HALFUP, RNDNEG,
RNDPOS, RNDDOWN, RNDUP) from stdin and prints, one per line, the value
quantized to 10^-digits by Python's decimal module, as repr of a float.
"""
import decimal
import sys
from decimal import Decimal

decimal.getcontext().prec = 60


def rounding(mode, negative):
    if mode == 1:
        return decimal.ROUND_HALF_EVEN
    if mode == 2:  # halves towards +infinity
        return decimal.ROUND_HALF_DOWN if negative else decimal.ROUND_HALF_UP
    if mode == 3:  # halves towards -infinity
        return decimal.ROUND_HALF_UP if negative else decimal.ROUND_HALF_DOWN
    return {4: decimal.ROUND_HALF_DOWN, 5: decimal.ROUND_HALF_UP, 6: decimal.ROUND_FLOOR,
            7: decimal.ROUND_CEILING, 8: decimal.ROUND_DOWN, 9: decimal.ROUND_UP}[mode]


def main():
    out = []
    for line in sys.stdin:
        text, digits, mode = line.split()
        value = Decimal(text)
        quantum = Decimal(1).scaleb(-int(digits))
        out.append(repr(float(value.quantize(quantum, rounding=rounding(int(mode), value < 0)))))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
