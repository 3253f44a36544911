#!/usr/bin/python3
"""The 100-page report of bench/pdf_report.cc, drawn by cairo as well.

Usage: pdf_report_compare.py BUILD/bench/bench_pdf_report [REPEATS]

Runs each benchmark of the binary (the PDF writer, Qt's QPdfWriter) in a
process of its own, so that neither is timed in a process the other has
already worked in (Qt measured after the PDF writer in one process took
twice its time alone); then draws the same pages with cairo through
python3-cairo (text, the logo and a frame on each of 100 A4 pages, fonts
embedded as subsets) in this script's process, and prints time and file
size of each with the PDF writer's ratios to them. Times are the fastest of
REPEATS runs (default 5).
"""
import io
import json
import re
import subprocess
import sys
import time

import cairo

PAGES, LINES = 100, 25


def logo():
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, 200, 100)
    data = surface.get_data()
    stride = surface.get_stride()
    for y in range(100):
        for x in range(200):
            d = (x - 100) ** 2 + (y - 50) ** 2
            a = 255 if d < 1600 else (255 * (2500 - d) // 900 if d < 2500 else 0)
            r, g, b = 200, 30, 90 + x // 4
            # cairo keeps premultiplied BGRA in native order
            i = y * stride + 4 * x
            data[i:i + 4] = bytes((b * a // 255, g * a // 255, r * a // 255, a))
    surface.mark_dirty()
    return surface


def line(page, i):
    return f"Zettelon Nr. {1000 + page}, Zeile {i}: Betrag erhalten von Müller & Söhne"


def draw(image):
    out = io.BytesIO()
    surface = cairo.PDFSurface(out, 595.28, 841.89)
    ctx = cairo.Context(surface)
    ctx.scale(0.75, 0.75)  # report pixels
    ctx.select_font_face("Liberation Sans")
    ctx.set_font_size(10 * 96 / 72)
    for p in range(PAGES):
        ctx.set_line_width(1)
        ctx.rectangle(40, 40, 714, 1040)
        ctx.stroke()
        ctx.save()
        ctx.translate(560, 60)
        ctx.scale(150 / 200, 75 / 100)
        ctx.set_source_surface(image, 0, 0)
        ctx.paint()
        ctx.restore()
        for i in range(LINES):
            ctx.move_to(62, 160 + 30 * i + 15)
            ctx.show_text(line(p, i))
        ctx.show_page()
    surface.finish()
    return len(out.getvalue())


def main():
    binary = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    names = subprocess.run([binary, "--benchmark_list_tests"], capture_output=True, check=True,
                           text=True).stdout.split()
    runs = {}
    for name in names:
        bench = json.loads(subprocess.run(
            [binary, f"--benchmark_filter=^{re.escape(name)}$", "--benchmark_format=json",
             f"--benchmark_repetitions={repeats}", "--benchmark_report_aggregates_only=false"],
            capture_output=True, check=True).stdout)
        for b in bench["benchmarks"]:
            if b.get("run_type") != "iteration":
                continue
            ms = b["real_time"] if b["time_unit"] == "ms" else b["real_time"] / 1e6
            best = runs.get(name, (float("inf"), 0))
            runs[name] = (min(best[0], ms), int(b["bytes"]))
    image = logo()
    times, size = [], 0
    for _ in range(repeats):
        start = time.perf_counter()
        size = draw(image)
        times.append((time.perf_counter() - start) * 1000)
    runs["cairo"] = (min(times), size)
    ours = runs["BM_ZettelonReport"]
    print(f"{'writer':24} {'ms':>9} {'bytes':>10} {'time ratio':>11} {'size ratio':>11}")
    for name, (ms, size) in runs.items():
        print(f"{name:24} {ms:9.1f} {size:10d} {ours[0] / ms:11.2f} {ours[1] / size:11.2f}")


if __name__ == "__main__":
    main()
