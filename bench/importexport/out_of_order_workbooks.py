#!/usr/bin/env python3
"""Makes the out-of-order workbooks that importexport_bands.sh imports.

  long-values-N.xlsx   N rows in reverse order, one cell each whose value is
                       32000 characters and whose text is "False" (a logical
                       value): held whole, a cell takes 32 KB, counted as its
                       text, a hundred bytes.
  grid-reversed.xlsx   2000 columns x 6000 rows of 1, the rows in reverse order
  grid-in-order.xlsx   the same rows in order

Usage: out_of_order_workbooks.py FOLDER
"""
import os
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'fixtures',
                                'hostile'))
from workbook_parts import CONTENT_TYPES, RELS, WORKBOOK  # noqa: E402


def column(n):
    name = ''
    while n:
        n, r = divmod(n - 1, 26)
        name = chr(65 + r) + name
    return name


def workbook(path, rows):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr('[Content_Types].xml', CONTENT_TYPES)
        z.writestr('xl/workbook.xml', WORKBOOK)
        z.writestr('xl/_rels/workbook.xml.rels', RELS)
        with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as sheet:
            sheet.write(b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                        b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                        b'<sheetData>')
            for row in rows:
                sheet.write(row.encode())
            sheet.write(b'</sheetData></worksheet>')


def long_values(count):
    value = '0' * 32000
    for r in range(count, 0, -1):
        yield '<row r="%d"><c r="A%d" t="b"><v>%s</v></c></row>' % (r, r, value)


def grid(order):
    names = [column(c) for c in range(1, 2001)]
    for r in order:
        yield '<row r="%d">%s</row>' % (r, ''.join('<c r="%s%d"><v>1</v></c>' % (n, r) for n in names))


folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
workbook(os.path.join(folder, 'long-values-20000.xlsx'), long_values(20000))
workbook(os.path.join(folder, 'long-values-60000.xlsx'), long_values(60000))
workbook(os.path.join(folder, 'grid-reversed.xlsx'), grid(range(6000, 0, -1)))
workbook(os.path.join(folder, 'grid-in-order.xlsx'), grid(range(1, 6001)))
