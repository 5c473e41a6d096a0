#!/usr/bin/python3
"""Writes data/VeK_sample_download.xls, a workbook in the layout of the magazine's download, with the
articles of the issues after the last one of the supplied sample index (volume 28, issue 709): two more
issues of volume 28 and the first of volume 29, new authors and subjects among them, a title with a line
break, the closing copyright line and a formatted empty row after it, as LibreOffice leaves one.

With "--rows N OUT" it writes instead a workbook of N invented articles of volume 29 for the import
benchmark (bench/bench_import.cpp); that one is not kept.

Needs python3-xlwt; run once, the .xls file is kept. Every cell is written once (FreeXL refuses the empty
shared string xlwt writes for a cell written twice), and no cell holds an empty text.
"""
import sys

import xlwt

TITLES = ["Line", "Volume", "Issue", "Page", "Part", "Subject", "Author", "Article_Title", "Notes"]
ROWS = [
    [16001, 28, 710, 210, 1, "Workshop practice - Screw cutting", "F. J. A. O'Connor", "Tapping made easy, part 2", None],
    [16002, 28, 710, 214, 0, "Hot-air engines", "Harriet Newcomer", "A \"Robinson\" hot-air engine", "Drawings on p. 216"],
    [16003, 28, 710, 219, 11, "Locomotives", "Gordon E. Mason", "Hornblocks for the Schools class, part 11", None],
    [16004, 28, 711, 226, 0, "Tools - Tool grinding", "Dylan Campbell", "Grinding a\nboring bar", "A ** marks the drawings"],
    [16005, 28, 711, 230, 1, "Hot-air engines", "Harriet Newcomer", "The burner", None],
    [16006, 28, 711, 233, 7, "Traction engines - Steam rollers", "P. U. Cunningham", "Making the differential of a Foster steam tractor, part 7", None],
    [16007, 29, 712, 1, 0, "Electric clocks - Master clocks", "Owen Pendleton", "An electric master clock", None],
    [16008, 29, 712, 6, 12, "Workshop practice - Grinding", "Helen Whitehead", "Hints on drilling accurate holes, part 12", None],
    [16009, 29, 712, 11, 6, "Locomotives - Narrow gauge", "P. I. Cook", "A 3\u00bd-inch gauge quarry Hunslet, part 6", "The builder's own notes"],
    [16010, 29, 712, 15, 0, "Hot-air engines", "Owen Pendleton", "Why hot air?", None],
]
COPYRIGHT = [None, None, None, None, None, "Copyright \u00a9 2026 the publisher of the magazine. All rights reserved.", None, None, None]

def big(count, out):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Index")
    for c, title in enumerate(TITLES):
        sheet.write(0, c, title)
    for i in range(count):
        row = [20001 + i, 29, 713 + i // 100, 1 + i % 100, i % 7, "Subject %d" % (i % 300),
               "Author %d" % (i % 2000), "An invented article, number %d, with a longer title" % i, "Notes %d" % i]
        for c, value in enumerate(row):
            sheet.write(i + 1, c, value)
    book.save(out)


if len(sys.argv) == 4 and sys.argv[1] == "--rows":
    big(int(sys.argv[2]), sys.argv[3])
    sys.exit(0)

book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Index")
for r, row in enumerate([TITLES] + ROWS + [COPYRIGHT]):
    for c, value in enumerate(row):
        if value is not None:
            sheet.write(r, c, value)
# A formatted empty row: a border on its first cells, no value.
border = xlwt.easyxf("border: bottom thin")
for c in range(9):
    sheet.row(len(ROWS) + 2).set_cell_blank(c, border)
book.save("VeK_sample_download.xls")
