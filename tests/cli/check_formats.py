#!/usr/bin/env python3
"""Reads the CSV, JSON and SQLite files of zelvo-export with Python's own csv,
json and sqlite3 modules and checks them value for value against the records.

usage: check_formats.py EXPECTED.json UTF8_CSV_DIR CP1252_CSV_DIR JSON_DIR SQLITE_FILE

EXPECTED.json maps each list entry to {"columns": [...], "rows": [[...], ...]},
integers as numbers and texts as the hex digits of their stored bytes.
"""
import csv
import io
import json
import os
import sqlite3
import sys

# Windows-1252 as the WHATWG encoding standard maps it: Python's codec for the
# defined bytes, and the five undefined bytes as the control characters of the
# same code.
UNDEFINED = {0x81, 0x8D, 0x8F, 0x90, 0x9D}


def windows1252(raw: bytes) -> str:
    return "".join(chr(b) if b in UNDEFINED else bytes([b]).decode("cp1252") for b in raw)


def fail(message):
    print(message)
    sys.exit(1)


def expected_text(value, decode):
    return decode(bytes.fromhex(value)) if isinstance(value, str) else str(value)


def check_csv(path, table, decode, text_of_file):
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\xef\xbb\xbf"):
        fail(f"{path}: byte-order mark")
    if not data.endswith(b"\r\n"):
        fail(f"{path}: the last row does not end in CR LF")
    rows = list(csv.reader(io.StringIO(text_of_file(data), newline=""), strict=True))
    if rows[0] != table["columns"]:
        fail(f"{path}: header {rows[0]} is not {table['columns']}")
    if len(rows) - 1 != len(table["rows"]):
        fail(f"{path}: {len(rows) - 1} rows, expected {len(table['rows'])}")
    for n, (got, want) in enumerate(zip(rows[1:], table["rows"]), start=1):
        want = [expected_text(v, decode) for v in want]
        if got != want:
            fail(f"{path} row {n}: {got!r} is not {want!r}")


def check_json(path, table):
    with open(path, "rb") as f:
        data = f.read()
    if b"\r" in data:
        fail(f"{path}: a raw CR")
    rows = json.loads(data.decode("utf-8"))
    if len(rows) != len(table["rows"]):
        fail(f"{path}: {len(rows)} rows, expected {len(table['rows'])}")
    for n, (got, want) in enumerate(zip(rows, table["rows"]), start=1):
        if list(got.keys()) != table["columns"]:
            fail(f"{path} row {n}: keys {list(got.keys())}")
        for key, value in zip(table["columns"], want):
            expect = windows1252(bytes.fromhex(value)) if isinstance(value, str) else value
            if got[key] != expect or type(got[key]) is not type(expect):
                fail(f"{path} row {n} {key}: {got[key]!r} is not {expect!r}")


def check_sqlite(path, expected):
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    for entry, table in expected.items():
        info = db.execute(f'PRAGMA table_info("{entry}")').fetchall()
        if [c[1] for c in info] != table["columns"]:
            fail(f"{path} {entry}: columns {[c[1] for c in info]}")
        rows = db.execute(f'SELECT rowid, * FROM "{entry}" ORDER BY rowid').fetchall()
        if len(rows) != len(table["rows"]):
            fail(f"{path} {entry}: {len(rows)} rows, expected {len(table['rows'])}")
        for n, (got, want) in enumerate(zip(rows, table["rows"]), start=1):
            if got[0] != n:
                fail(f"{path} {entry}: rowid {got[0]} in place {n}")
            want = [windows1252(bytes.fromhex(v)) if isinstance(v, str) else v for v in want]
            if list(got[1:]) != want:
                fail(f"{path} {entry} row {n}: {got[1:]!r} is not {want!r}")
        indexed = {r[1] for r in db.execute(f'PRAGMA index_list("{entry}")')}
        if f"{entry}_ID" not in indexed:
            fail(f"{path} {entry}: no index on ID")
    meta = dict(db.execute("SELECT key, value FROM zelvo_export"))
    if set(meta) != {"data_version", "data_version_date", "installation", "exported_at",
                     "program_version"}:
        fail(f"{path}: zelvo_export holds {sorted(meta)}")
    if (meta["data_version"], meta["data_version_date"]) != ("4.0.0.1", "20070406"):
        fail(f"{path}: zelvo_export has the data version {meta['data_version']!r} of "
             f"{meta['data_version_date']!r}")
    if not os.path.isabs(meta["installation"]) or not os.path.isdir(meta["installation"]):
        fail(f"{path}: zelvo_export has the installation {meta['installation']!r}")
    # The views say what the tables say.
    pairs = db.execute("SELECT film_id, genre FROM film_genres").fetchall()
    joined = db.execute("SELECT fg.FilmId, g.Beschreibung FROM tbFilm_Genre fg, tbGenre g"
                        " WHERE g.ID = fg.ObjID ORDER BY fg.rowid").fetchall()
    if pairs != joined or not pairs:
        fail(f"{path}: film_genres differs from its tables")
    films = db.execute("SELECT count(*) FROM film_overview").fetchone()[0]
    if films != len(expected["tbFilm"]["rows"]):
        fail(f"{path}: film_overview has {films} rows")
    for film_id, titles in db.execute("SELECT film_id, titel FROM film_overview"):
        own = [t for (t,) in db.execute("SELECT Titel FROM tbTitel WHERE Obj_Id = ?"
                                        " ORDER BY Typ, Pos, rowid", (film_id,))]
        if (titles.split(" / ") if titles is not None else []) != own and " / " not in "".join(own):
            fail(f"{path}: film {film_id} shows titles {titles!r}, its own are {own!r}")
    persons = db.execute("SELECT count(*) FROM film_persons").fetchone()[0]
    links = db.execute("SELECT count(*) FROM tbFilm_Person fp JOIN tbPerson p"
                       " ON p.ID = fp.Obj1ID").fetchone()[0]
    if persons != links:
        fail(f"{path}: film_persons has {persons} rows, the tables {links}")


def main():
    expected_path, utf8_dir, cp1252_dir, json_dir, sqlite_path = sys.argv[1:6]
    with open(expected_path, encoding="ascii") as f:
        expected = json.load(f)
    texts = 0
    for entry, table in expected.items():
        check_csv(f"{utf8_dir}/{entry}.csv", table, windows1252, lambda d: d.decode("utf-8"))
        # Latin-1 keeps every stored byte as one character of the same code.
        check_csv(f"{cp1252_dir}/{entry}.csv", table, lambda b: b.decode("latin-1"),
                  lambda d: d.decode("latin-1"))
        check_json(f"{json_dir}/{entry}.json", table)
        texts += sum(isinstance(v, str) for row in table["rows"] for v in row)
    check_sqlite(sqlite_path, expected)
    print(f"{len(expected)} tables, {texts} texts agree")


main()
