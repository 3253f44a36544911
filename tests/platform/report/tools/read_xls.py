#!/usr/bin/python3
"""Prints every cell of a spreadsheet file as row<TAB>column<TAB>kind<TAB>value,
read by xlrd (an outside reader of the binary spreadsheet format). Kind is
"n" for a number cell, "s" for a text cell. Line breaks inside a text are
written as "\\n". With --breaks first, the sheet's horizontal page breaks
follow as break<TAB>row (the row that begins a printed page)."""
import sys

import xlrd


def main():
    args = sys.argv[1:]
    breaks = args[0] == "--breaks"
    if breaks:
        args = args[1:]
    book = xlrd.open_workbook(args[0], formatting_info=breaks)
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
    if breaks:
        for row, _, _ in sheet.horizontal_page_breaks:
            print(f"break\t{row}")


if __name__ == "__main__":
    main()
