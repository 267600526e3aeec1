#!/usr/bin/env python3
"""Builds the film catalogue from the tables of a SQLite file of zelvo-export,
read whole with plain SELECTs and joined here in Python, and compares it row
for row with the file's film_catalogue view, and with the catalogue files of
the CSV and JSON exports of the same database when they are given.

usage: check_catalogue.py SQLITE_FILE [CATALOGUE_CSV CATALOGUE_JSON]

The CSV file is read with the csv module (UTF-8; a NULL is an empty field,
an integer its digits), the JSON file with the json module (an array of
objects keyed by column name; null for NULL, integers as numbers).

Prints "N films checked" when every row agrees.
"""
import csv
import io
import json
import sqlite3
import sys

COLUMNS = ["film_id", "title", "other_titles", "jahr", "fsk", "len", "genres", "people",
           "languages", "picture_formats", "dvds"]

ITEMS = " \u2016 "  # between the items of a list
PARTS = " \u2192 "  # between the parts of an item
VALUES = " \u205d "  # between several values of one part


def fail(message):
    print(message)
    sys.exit(1)


def rows(db, table):
    """A table's rows in file order, as dicts."""
    cursor = db.execute(f'SELECT * FROM "{table}" ORDER BY rowid')
    names = [d[0] for d in cursor.description]
    return [dict(zip(names, r)) for r in cursor]


def first_by_id(table_rows):
    """Each ID's first row in file order."""
    found = {}
    for r in table_rows:
        found.setdefault(r["ID"], r)
    return found


def by_position(table_rows, key, film_id):
    """The rows of key film_id, by Pos and then file order."""
    chosen = [(r["Pos"], i, r) for i, r in enumerate(table_rows) if r[key] == film_id]
    return [r for _, _, r in sorted(chosen, key=lambda t: (t[0], t[1]))]


def joined(items, separator=ITEMS):
    return separator.join(items) if items else None


def catalogue(db):
    films = rows(db, "tbFilm")
    titles = rows(db, "tbTitel")
    film_genres, genres = rows(db, "tbFilm_Genre"), first_by_id(rows(db, "tbGenre"))
    film_people, people = rows(db, "tbFilm_Person"), first_by_id(rows(db, "tbPerson"))
    functions = first_by_id(rows(db, "tbFunktion"))
    film_languages, languages = rows(db, "tbFilm_Sprachen"), first_by_id(rows(db, "tbSprachen"))
    sounds = first_by_id(rows(db, "tbTonformate"))
    film_pictures, pictures = rows(db, "tbFilm_Bildformat"), first_by_id(rows(db, "tbBildformate"))
    dvd_films, dvds = rows(db, "tbDVD_Film"), first_by_id(rows(db, "tbDVD"))
    dvd_boxes, boxes = rows(db, "tbDVD_Box"), first_by_id(rows(db, "tbBox"))

    out = []
    for film in films:
        fid = film["ID"]
        own = sorted(
            [(t["Typ"], t["Pos"], i, t["Titel"]) for i, t in enumerate(titles) if t["Obj_Id"] == fid]
        )
        names = [t[3] for t in own]

        genre_items = [
            genres[r["ObjID"]]["Beschreibung"]
            for r in by_position(film_genres, "FilmId", fid)
            if r["ObjID"] in genres
        ]

        groups = {}
        for r in by_position(film_people, "FilmId", fid):
            person = people.get(r["Obj1ID"])
            if person is None:
                continue
            name = person["Name"] if person["Vorname"] == "" else person["Name"] + ", " + person["Vorname"]
            groups.setdefault(r["Fkt_Id"], []).append(name)
        people_items = [
            (functions[k]["Text"] if k in functions else "") + PARTS + VALUES.join(groups[k])
            for k in sorted(groups)
        ]

        language_items = [
            languages[r["Spr_Id"]]["Beschreibung"]
            + PARTS
            + (sounds[r["Ton_Id"]]["Beschreibung"] if r["Ton_Id"] in sounds else "")
            for r in by_position(film_languages, "FilmId", fid)
            if r["Spr_Id"] in languages
        ]

        picture_items = [
            pictures[r["ObjID"]]["Beschreibung"]
            for r in by_position(film_pictures, "FilmId", fid)
            if r["ObjID"] in pictures
        ]

        dvd_items = []
        for r in by_position(dvd_films, "Obj_Id", fid):
            dvd = dvds.get(r["DVD_Id"])
            if dvd is None:
                continue
            eans = [
                boxes[b["Box_Id"]]["EAN"]
                for b in by_position(dvd_boxes, "DVD_Id", dvd["ID"])
                if b["Box_Id"] in boxes
            ]
            dvd_items.append(
                PARTS.join([dvd["LABEL"], str(dvd["Jahr"]), str(dvd["RC"]), VALUES.join(eans)])
            )

        out.append(
            (
                fid,
                names[0] if names else None,
                joined(names[1:]),
                film["Jahr"],
                film["FSK"],
                film["Len"],
                joined(genre_items),
                joined(people_items),
                joined(language_items),
                joined(picture_items),
                joined(dvd_items),
            )
        )
    return out


def check_csv(path, expected):
    with open(path, newline="", encoding="utf-8") as f:
        data = f.read()
    if data and not data.endswith("\r\n"):
        fail(f"{path}: the last row does not end in CR LF")
    table = list(csv.reader(io.StringIO(data, newline="")))
    if not table or table[0] != COLUMNS:
        fail(f"{path}: header {table[:1]!r}, expected {COLUMNS}")
    if len(table) - 1 != len(expected):
        fail(f"{path}: {len(table) - 1} rows, expected {len(expected)}")
    for i, (got, wanted) in enumerate(zip(table[1:], expected)):
        want = ["" if v is None else str(v) for v in wanted]
        if got != want:
            fail(f"{path} row {i + 1}: {got!r}, expected {want!r}")


def check_json(path, expected):
    with open(path, encoding="utf-8") as f:
        objects = json.load(f)
    if not isinstance(objects, list) or len(objects) != len(expected):
        fail(f"{path}: not an array of {len(expected)} objects")
    for i, (got, wanted) in enumerate(zip(objects, expected)):
        if list(got) != COLUMNS:
            fail(f"{path} row {i + 1}: keys {list(got)!r}, expected {COLUMNS}")
        values = tuple(got.values())
        if values != wanted or any(type(a) is not type(b) for a, b in zip(values, wanted)):
            fail(f"{path} row {i + 1}: {values!r}, expected {wanted!r}")


def main():
    if len(sys.argv) not in (2, 4):
        fail(__doc__)
    db = sqlite3.connect(sys.argv[1])
    expected = catalogue(db)
    view = db.execute("SELECT * FROM film_catalogue").fetchall()
    columns = [d[0] for d in db.execute("SELECT * FROM film_catalogue LIMIT 0").description]
    if columns != COLUMNS:
        fail(f"film_catalogue has the columns {columns}, expected {COLUMNS}")
    if len(view) != len(expected):
        fail(f"film_catalogue has {len(view)} rows, expected {len(expected)}")
    for i, (got, wanted) in enumerate(zip(view, expected)):
        if tuple(got) != wanted:
            fail(f"film_catalogue row {i + 1}: {tuple(got)!r}, expected {wanted!r}")
    if len(sys.argv) == 4:
        check_csv(sys.argv[2], expected)
        check_json(sys.argv[3], expected)
    print(f"{len(view)} films checked")


if __name__ == "__main__":
    main()
