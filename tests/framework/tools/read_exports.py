#!/usr/bin/env python3
"""Reads an exported file with a reader nobody here wrote and prints its
cells, one row per line, values separated by the unit separator (0x1F) and
escaped: backslash, CR, LF and TAB as \\\\, \\r, \\n and \\t.

  read_exports.py csv  FILE DELIMITER   Python's csv module (UTF-8)
  read_exports.py xls  FILE             xlrd; each cell as <type>:<value>,
                                        type t (text), n (number), e (empty)
  read_exports.py html FILE             html.parser: the th/td texts of each
                                        tr, <br> as LF, &nbsp; as a blank
  read_exports.py xml  FILE             xml.etree: first line the declared
                                        encoding, then per tr the children as
                                        <tag>=<text>
"""
import csv
import html.parser
import re
import sys
import xml.etree.ElementTree as ET


def esc(v):
    return (v.replace('\\', '\\\\').replace('\r', '\\r').replace('\n', '\\n')
            .replace('\t', '\\t'))


def out(row):
    sys.stdout.write('\x1f'.join(esc(v) for v in row) + '\n')


def read_csv(path, delimiter):
    with open(path, newline='', encoding='utf-8') as f:
        for row in csv.reader(f, delimiter=delimiter):
            out(row)


def read_xls(path):
    import xlrd
    book = xlrd.open_workbook(path)
    sys.stdout.write('sheets=%d\n' % book.nsheets)
    sheet = book.sheet_by_index(0)
    for r in range(sheet.nrows):
        row = []
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_TEXT:
                row.append('t:' + cell.value)
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                row.append('n:' + repr(cell.value))
            else:
                row.append('e:')
        out(row)


class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.title, self.in_title = [], None, '', False

    def handle_starttag(self, tag, attrs):
        if tag == 'tr':
            self.rows.append([])
        elif tag in ('td', 'th'):
            self.cell = ''
        elif tag == 'br' and self.cell is not None:
            self.cell += '\n'
        elif tag == 'h1':
            self.in_title = True

    def handle_endtag(self, tag):
        if tag in ('td', 'th'):
            self.rows[-1].append(self.cell.replace('\xa0', ' '))
            self.cell = None
        elif tag == 'h1':
            self.in_title = False

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data
        elif self.in_title:
            self.title += data


def read_html(path):
    p = Cells()
    with open(path, encoding='utf-8') as f:
        p.feed(f.read())
    p.close()
    out(['title=' + p.title.replace('\xa0', ' ')])
    for row in p.rows:
        out(row)


def read_xml(path):
    with open(path, 'rb') as f:
        first = f.readline().decode('ascii')
    m = re.search(r'encoding="([^"]+)"', first)
    out(['encoding=' + (m.group(1) if m else '')])
    root = ET.parse(path).getroot()
    for tr in root:
        out(['%s=%s' % (child.tag, child.text or '') for child in tr])


if __name__ == '__main__':
    kind, path = sys.argv[1], sys.argv[2]
    if kind == 'csv':
        read_csv(path, sys.argv[3])
    elif kind == 'xls':
        read_xls(path)
    elif kind == 'html':
        read_html(path)
    else:
        read_xml(path)
