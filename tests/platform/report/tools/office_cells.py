#!/usr/bin/python3
"""Reads spreadsheet files with two readers nobody here wrote, xlrd and
LibreOffice, and checks that they see the same cells.

    office_cells.py FILE...

All files are converted in one LibreOffice call (soffice --headless
--convert-to csv, a profile of its own in a temporary folder, values as
stored, every text cell quoted). The first line says whether LibreOffice
read them: "office<TAB>yes" or, without soffice, "office<TAB>no" (then
xlrd alone reads them). For each file, in the order given, it prints
"file<TAB>NAME", then every cell xlrd reads in its first sheet as
row<TAB>column<TAB>kind<TAB>value (kind "n" for a number, "s" for a text;
a line break in a text as "\\n"); each further sheet of a workbook
follows in the same way under "file<TAB>NAME:SHEET". A cell LibreOffice reads otherwise (a
number where xlrd has a text or the other way round, another value, a cell
only one of them has) is printed as "differs<TAB>row<TAB>column<TAB>xlrd
<TAB>LibreOffice" and makes the exit code 1, as does a file LibreOffice
cannot convert. Exit code 77 without xlrd.
"""
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77


def xlrd_sheets(path):
    """[(sheet name, its cells)] of every sheet, in order."""
    import xlrd
    return [(sheet.name, sheet_cells(sheet)) for sheet in xlrd.open_workbook(path).sheets()]


def sheet_cells(sheet):
    import xlrd
    cells = {}
    for row in range(sheet.nrows):
        for col in range(sheet.ncols):
            cell = sheet.cell(row, col)
            if cell.ctype == xlrd.XL_CELL_NUMBER:
                cells[(row, col)] = ("n", cell.value)
            elif cell.ctype == xlrd.XL_CELL_TEXT and cell.value != "":
                cells[(row, col)] = ("s", cell.value)
    return cells


def csv_cells(path):
    """The cells of LibreOffice's CSV: a quoted field is a text, an unquoted
    one a number (or an empty cell)."""
    with open(path, encoding="utf-8", newline="") as f:
        data = f.read()
    cells = {}
    row = col = 0
    i = 0
    while i < len(data):
        if data[i] == '"':
            j = i + 1
            text = []
            while True:
                if data[j] == '"' and j + 1 < len(data) and data[j + 1] == '"':
                    text.append('"')
                    j += 2
                elif data[j] == '"':
                    j += 1
                    break
                else:
                    text.append(data[j])
                    j += 1
            if text:
                cells[(row, col)] = ("s", "".join(text))
            i = j
        else:
            j = i
            while j < len(data) and data[j] not in ",\r\n":
                j += 1
            if j > i:
                cells[(row, col)] = ("n", float(data[i:j]))
            i = j
        if i < len(data) and data[i] == ",":
            col += 1
            i += 1
        elif i < len(data) and data[i] in "\r\n":
            i += 2 if data[i:i + 2] == "\r\n" else 1
            row += 1
            col = 0
    return cells


def main():
    files = [os.path.abspath(f) for f in sys.argv[1:]]
    if not files:
        sys.exit(__doc__)
    office = shutil.which("soffice") is not None
    try:
        import xlrd  # noqa: F401
    except ImportError:
        print("SKIPPED: xlrd is not installed")
        sys.exit(SKIPPED)
    failed = False
    print("office\t" + ("yes" if office else "no"))
    with tempfile.TemporaryDirectory(prefix="office_cells") as work:
        # Field separator ",", text delimiter '"', UTF-8, from line 1, values
        # as stored (not as shown), every text cell quoted, every sheet to a
        # file of its own (NAME-SHEET.csv).
        options = 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,false,false,false,-1'
        if office:
            # Numbers in the CSV with a decimal point, whatever the caller's locale.
            env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
            done = subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"),
                                   "--headless", "--convert-to", options, "--outdir", work] + files,
                                  capture_output=True, timeout=300, env=env)
        for path in files:
            base = os.path.splitext(os.path.basename(path))[0]
            for number, (sheet, ours) in enumerate(xlrd_sheets(path)):
                print("file\t" + os.path.basename(path) + ("" if number == 0 else ":" + sheet))
                for (row, col), (kind, value) in sorted(ours.items()):
                    print(("%d\t%d\t%s\t%s" % (row, col, kind, repr(value) if kind == "n" else value))
                          .replace("\n", "\\n"))
                if not office:
                    continue
                csv = os.path.join(work, base + "-" + sheet + ".csv")
                if not os.path.exists(csv) and number == 0:
                    csv = os.path.join(work, base + ".csv")
                if not os.path.exists(csv):
                    print("LibreOffice could not convert %s (%s):\n%s"
                          % (path, sheet, done.stdout.decode() + done.stderr.decode()))
                    failed = True
                    continue
                failed = compare(ours, csv_cells(csv)) or failed
    sys.exit(1 if failed else 0)


def compare(ours, theirs):
    """Prints every cell the two readers see otherwise; whether there was one."""
    failed = False
    for key in sorted(set(ours) | set(theirs)):
        a, b = ours.get(key), theirs.get(key)
        if a != b and not (a and b and a[0] == b[0] == "n" and abs(a[1] - b[1]) <= 1e-9 * max(1, abs(a[1]))):
            print(("differs\t%d\t%d\t%r\t%r" % (key[0], key[1], a, b)).replace("\n", "\\n"))
            failed = True
    return failed


if __name__ == "__main__":
    main()
