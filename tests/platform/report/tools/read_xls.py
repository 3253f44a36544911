#!/usr/bin/python3
"""Prints every cell of a spreadsheet file as row<TAB>column<TAB>kind<TAB>value,
read by xlrd (an outside reader of the binary spreadsheet format). Kind is
"n" for a number cell, "s" for a text cell. Line breaks inside a text are
written as "\\n"."""
import sys

import xlrd


def main():
    book = xlrd.open_workbook(sys.argv[1])
    sheet = book.sheet_by_index(0)
    for row in range(sheet.nrows):
        for col in range(sheet.ncols):
            cell = sheet.cell(row, col)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            if cell.ctype == xlrd.XL_CELL_NUMBER:
                print(f"{row}\t{col}\tn\t{cell.value!r}")
            else:
                print(f"{row}\t{col}\ts\t{cell.value}".replace("\n", "\\n"))


if __name__ == "__main__":
    main()
