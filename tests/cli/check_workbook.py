#!/usr/bin/python3
"""Reads a workbook of zelvo-export with openpyxl and checks it cell for cell,
type included, against the CSV (UTF-8) and JSON exports of the same tables.

usage: check_workbook.py WORKBOOK CSV_DIR JSON_DIR ROWS_PER_SHEET TABLE...

TABLE... are the list entries in the order of their sheets ("catalogue" for
the film catalogue, whose CSV and JSON files are catalogue.csv and .json). A table's CSV file
gives every cell's text, its JSON file which cells are numbers. ROWS_PER_SHEET
is how many rows a sheet holds, its header included: a table with more rows
continues on sheets "<entry> (2)", ... Prints what differs and exits 1.
"""
import csv
import json
import os
import re
import sys
import zipfile

import openpyxl
from openpyxl.utils import get_column_letter

# Cell texts carry what XML cannot as _xHHHH_ (ECMA-376, ST_Xstring); _x005F_
# is an underscore. openpyxl hands over the texts as they stand in the file.
ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def stored_text(value):
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), value)


def fail(message):
    print(message)
    sys.exit(1)


def longest_line(text):
    return max(len(line) for line in text.split("\n"))


def check_sheet(ws, name, header, rows, kinds):
    if [c.value for c in ws[1]] != header:
        fail(f"{name}: header {[c.value for c in ws[1]]} is not {header}")
    if not all(c.font.b for c in ws[1]):
        fail(f"{name}: header not bold")
    if ws.freeze_panes != "A2":
        fail(f"{name}: panes frozen at {ws.freeze_panes}, not below the header")
    last = f"{get_column_letter(len(header))}{len(rows) + 1}"
    if ws.auto_filter.ref != f"A1:{last}":
        fail(f"{name}: autofilter {ws.auto_filter.ref}, not A1:{last}")
    got = list(ws.iter_rows(min_row=2, values_only=True))
    if len(got) != len(rows):
        fail(f"{name}: {len(got)} rows, expected {len(rows)}")
    for n, (cells, want) in enumerate(zip(got, rows), start=2):
        cells = list(cells) + [None] * (len(header) - len(cells))
        for column, cell, text, kind in zip(header, cells, want, kinds):
            if kind is int:
                if type(cell) is not int or cell != int(text):
                    fail(f"{name} row {n} {column}: {cell!r} is not the number {text}")
            elif text == "":
                if cell is not None:
                    fail(f"{name} row {n} {column}: {cell!r} for an empty text")
            elif type(cell) is not str or stored_text(cell) != text:
                fail(f"{name} row {n} {column}: {cell!r} is not the text {text!r}")
    for i, column in enumerate(header):
        width = ws.column_dimensions[get_column_letter(i + 1)].width
        values = [column] + [r[i] for r in rows]
        need = min(60, max(longest_line(v) for v in values))
        if not need <= width <= 62:
            fail(f"{name} {column}: width {width} for values of up to {need} characters")


def main():
    book, csv_dir, json_dir, per_sheet = sys.argv[1:5]
    tables = sys.argv[5:]
    per_sheet = int(per_sheet) - 1
    wb = openpyxl.load_workbook(book)
    names = []
    headers = {}  # each table's columns
    kinds_of = {}  # each table's column types, where its JSON rows tell them
    for table in tables:
        with open(os.path.join(csv_dir, table + ".csv"), newline="", encoding="utf-8") as f:
            header, *rows = list(csv.reader(f, strict=True))
        with open(os.path.join(json_dir, table + ".json"), encoding="utf-8") as f:
            objects = json.load(f)
        # A column's kind from its JSON values (the first that is not null:
        # the catalogue's NULL is an empty cell); an empty table's columns
        # are checked by their header only.
        kinds = [next((type(o[c]) for o in objects if o[c] is not None), str) for c in header]
        if any(k not in (int, str) for k in kinds):
            fail(f"{table}: JSON kinds {kinds}")
        headers[table] = header
        kinds_of[table] = {c: "INTEGER" if k is int else "TEXT" for c, k in zip(header, kinds)} if objects else {}
        parts = [rows[i : i + per_sheet] for i in range(0, len(rows), per_sheet)] or [[]]
        for k, part in enumerate(parts, start=1):
            name = table if k == 1 else f"{table} ({k})"
            names.append(name)
            if name not in wb.sheetnames:
                fail(f"no sheet {name}: {wb.sheetnames}")
            check_sheet(wb[name], name, header, part, kinds)
    names += ["zelvo_export", "zelvo_tables", "zelvo_columns"]
    if wb.sheetnames != names:
        fail(f"sheets {wb.sheetnames}, expected {names}")

    exported = list(wb["zelvo_export"].iter_rows(values_only=True))
    keys = [r[0] for r in exported]
    if keys != ["key", "data_version", "data_version_date", "installation", "exported_at",
                "program_version"]:
        fail(f"zelvo_export keys {keys}")
    listed = list(wb["zelvo_tables"].iter_rows(values_only=True))
    if listed[0] != ("name", "file", "records", "status", "cause"):
        fail(f"zelvo_tables header {listed[0]}")
    if [r[0] for r in listed[1:]] != [t for t in tables if t != "catalogue"]:
        fail(f"zelvo_tables names {[r[0] for r in listed[1:]]}")
    for r in listed[1:]:
        if type(r[2]) is not int or r[3] not in ("ok", "missing", "cut short", "read error", "failed"):
            fail(f"zelvo_tables row {r}")

    # zelvo_columns: each column of each table's sheet once (in the list's
    # order, which the tables given need not have), its type as its cells
    # have it, a meaning, and a link only to a table.
    described = list(wb["zelvo_columns"].iter_rows(values_only=True))
    if described[0] != ("table", "column", "type", "meaning", "references"):
        fail(f"zelvo_columns header {described[0]}")
    named = [(r[0], r[1]) for r in described[1:]]
    if len(set(named)) != len(named) or sorted(named) != sorted(
            (t, c) for t in tables for c in headers[t]):
        fail(f"zelvo_columns names {[(r[0], r[1]) for r in described[1:]]}")
    for table, column, kind, meaning, references in described[1:]:
        want = kinds_of[table].get(column)
        if kind not in ("INTEGER", "TEXT") or (want and kind != want):
            fail(f"zelvo_columns: {table}.{column} is {kind}, its cells {want}")
        if not meaning or (references is not None and not references.startswith("tb")):
            fail(f"zelvo_columns: {table}.{column}: {meaning!r}, {references!r}")

    if wb.properties.creator != "zelvo-export":
        fail(f"creator {wb.properties.creator!r}")
    with zipfile.ZipFile(book) as z:
        custom = z.read("docProps/custom.xml").decode("utf-8")
    if 'name="zelvo-export"' not in custom:
        fail(f"no custom property zelvo-export: {custom}")
    print(f"{len(names)} sheets checked")


if __name__ == "__main__":
    main()
