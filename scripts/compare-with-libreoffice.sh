#!/bin/sh
# Reads a workbook of zelvo-export back with LibreOffice and compares it with
# the CSV export of the same tables: LibreOffice converts each table's sheet
# to CSV (UTF-8, comma, every text quoted as it stands in the cell), and a
# Python script compares the rows value for value with the exporter's CSV
# files. LibreOffice is a large install and not among the build's
# dependencies: without soffice the script says so and ends with 77.
#
# usage: compare-with-libreoffice.sh ZELVO_EXPORT INSTALLATION SCRATCH_DIR
#   ZELVO_EXPORT  the zelvo-export binary
#   INSTALLATION  an installation (a folder holding Daten/)
#   SCRATCH_DIR   a folder for the exports and LibreOffice's files
set -eu
exporter=$1
install=$2
scratch=$3
soffice=$(command -v soffice || command -v libreoffice || true)
if [ -z "$soffice" ]; then
    echo "compare-with-libreoffice: no soffice (Debian: libreoffice-calc-nogui); nothing compared" >&2
    exit 77
fi
mkdir -p "$scratch"
rm -rf "$scratch/csv" "$scratch/sheets" "$scratch/profile"
"$exporter" --install "$install" --all --quiet --format csv --output "$scratch/csv"
"$exporter" --install "$install" --all --quiet --format xlsx --output "$scratch/zelvo.xlsx"

# One CSV file per sheet: sheet -1 writes every sheet to <name>-<sheet>.csv
# (LibreOffice 7.2 and later). 44 is the comma, 34 the double quote, 76
# UTF-8; "true" quotes every text cell.
"$soffice" -env:UserInstallation="file://$scratch/profile" --headless \
    --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,false,false,false,-1' \
    --outdir "$scratch/sheets" "$scratch/zelvo.xlsx" >"$scratch/soffice.log" 2>&1 || {
    cat "$scratch/soffice.log" >&2
    exit 1
}

/usr/bin/python3 - "$scratch" <<'EOF'
import csv, glob, os, sys
import openpyxl

scratch = sys.argv[1]
names = openpyxl.load_workbook(os.path.join(scratch, "zelvo.xlsx"), read_only=True).sheetnames
differ = 0
tables = 0
for n, name in enumerate(names, start=1):
    path = os.path.join(scratch, "csv", name + ".csv")
    if not os.path.exists(path):
        continue  # zelvo_export, zelvo_tables
    tables += 1
    sheet = os.path.join(scratch, "sheets", f"zelvo-{name}.csv")
    with open(path, newline="", encoding="utf-8") as f:
        want = list(csv.reader(f))
    with open(sheet, newline="", encoding="utf-8") as f:
        got = list(csv.reader(f))
    # LibreOffice writes an empty trailing cell as nothing and a line break
    # in a cell as LF; the exporter's CSV has the stored CR LF.
    for r, (a, b) in enumerate(zip(got, want), start=1):
        a = [v.replace("\r\n", "\n").replace("\r", "\n") for v in a]
        b = [v.replace("\r\n", "\n").replace("\r", "\n") for v in b]
        a = a + [""] * (len(b) - len(a))
        if a != b:
            differ += 1
            if differ <= 20:
                print(f"{name} row {r}: LibreOffice {a!r}, CSV {b!r}")
    if len(got) != len(want):
        differ += 1
        print(f"{name}: LibreOffice {len(got)} rows, CSV {len(want)}")
print(f"compare-with-libreoffice: {tables} sheets compared, {differ} rows differ")
sys.exit(1 if differ else 0)
EOF
