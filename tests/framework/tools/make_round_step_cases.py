#!/usr/bin/python3
"""Writes data/round_step_cases.txt: amounts rounded to a step the way the
x87 unit does it, computed with exact fractions.

Each line is "value step result" (shortest round-trip double texts). The
result is: value / step rounded to a 64-bit significand (ties to even),
rounded to an integer (ties to even), times step rounded to a 64-bit
significand, then rounded to a double's 53 bits.
"""
import random
from fractions import Fraction
from pathlib import Path


def round_bits(x: Fraction, bits: int) -> Fraction:
    if x == 0:
        return x
    sign = -1 if x < 0 else 1
    x = abs(x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    # scale so that 2^(bits-1) <= m < 2^bits
    while True:
        m = x / Fraction(2) ** (e - bits + 1) if e - bits + 1 >= 0 else x * Fraction(2) ** (bits - 1 - e)
        if m >= 2 ** bits:
            e += 1
        elif m < 2 ** (bits - 1):
            e -= 1
        else:
            break
    q, r = divmod(m.numerator, m.denominator)
    twice = 2 * r
    if twice > m.denominator or (twice == m.denominator and q % 2 == 1):
        q += 1
    scale = Fraction(2) ** (e - bits + 1)
    return sign * q * scale


def round_half_even(x: Fraction) -> int:
    q, r = divmod(x.numerator, x.denominator)
    twice = 2 * r
    if twice > x.denominator or (twice == x.denominator and q % 2 == 1):
        q += 1
    return q


def round_step(value: float, step: float) -> float:
    if step == 0:
        step = 0.01
    quotient = round_bits(Fraction(value) / Fraction(step), 64)
    n = round_half_even(quotient)
    product = round_bits(n * Fraction(step), 64)
    return float(round_bits(product, 53))


def main() -> None:
    rng = random.Random(20240517)
    cases = [
        (2.5, 1.0), (3.5, 1.0), (-2.5, 1.0), (0.5, 1.0), (1.5, 1.0),
        (1.02, 0.05), (1.03, 0.05), (1.025, 0.05), (1.075, 0.05), (0.125, 0.05),
        (1.005, 0.01), (1.015, 0.01), (1.025, 0.01), (2.675, 0.01), (0.125, 0.01),
        (0.135, 0.01), (0.145, 0.01), (-1.005, 0.01), (1234567.885, 0.01),
        (19.99 * 0.19, 0.01), (100 * 1.1, 0.05), (0.0, 0.01), (1.2345, 0.0),
        (7.0, 0.25), (7.125, 0.25), (7.375, 0.25), (1e15 + 0.3, 0.01),
    ]
    for _ in range(400):
        cents = rng.randrange(-10**7, 10**7)
        mills = rng.randrange(10)
        value = (cents * 10 + mills) / 1000
        cases.append((value, rng.choice([0.01, 0.05, 0.1, 0.5, 1.0, 0.0])))
    for _ in range(200):
        # products of a price and a tax rate, as the totals compute them
        price = rng.randrange(1, 10**6) / 100
        rate = rng.choice([0.07, 0.19, 0.077, 0.025, 0.081, 0.16])
        cases.append((price * rate, rng.choice([0.01, 0.05])))
    out = Path(__file__).resolve().parent.parent / "data" / "round_step_cases.txt"
    with out.open("w") as f:
        f.write("# value step RoundStep(value, step); made by tools/make_round_step_cases.py\n")
        for value, step in cases:
            f.write(f"{value!r} {step!r} {round_step(value, step)!r}\n")


if __name__ == "__main__":
    main()
