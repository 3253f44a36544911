#!/usr/bin/python3
"""Writes the compression samples: a text and a binary file, both small.

The text is receipt-like prose and lines of figures in Windows-1252; the
binary file mixes little-endian records, runs of zeros, a ramp and noise,
as BLOB columns hold. Both are fixed by the seed, so running this again
reproduces the committed files byte for byte.
"""
import pathlib
import random
import struct

OUT = pathlib.Path(__file__).resolve().parent.parent / "data"

WORDS = ("the receipt amount paid received from for rent of flat month tenant "
         "landlord deposit cash transfer date signature with thanks balance "
         "due invoice number street city total tax net gross euro francs "
         "service charges heating water electricity garage period until").split()


def text(rng):
    lines = []
    for n in range(260):
        if n % 7 == 6:
            amount = rng.randint(100, 999999) / 100
            lines.append(f"{n:04d};{rng.choice(WORDS).title()};{amount:.2f};"
                         f"{rng.randint(1, 28):02d}.{rng.randint(1, 12):02d}.20{rng.randint(10, 24)}")
        else:
            words = [rng.choice(WORDS) for _ in range(rng.randint(6, 14))]
            lines.append(" ".join(words).capitalize() + rng.choice([".", ",", ";", " \xe4\xf6\xfc."]))
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def binary(rng):
    out = bytearray()
    for i in range(300):
        out += struct.pack("<iqd", i, rng.randint(-2**40, 2**40), rng.random() * 1000)
        out += bytes(rng.choice([0, 4, 12]))
    out += bytes(range(256)) * 8
    out += bytes(rng.getrandbits(8) for _ in range(3000))
    return bytes(out)


def main():
    rng = random.Random(20240611)
    OUT.mkdir(exist_ok=True)
    (OUT / "sample_text.txt").write_bytes(text(rng))
    (OUT / "sample_binary.bin").write_bytes(binary(rng))


if __name__ == "__main__":
    main()
