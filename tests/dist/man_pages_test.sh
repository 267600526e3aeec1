#!/usr/bin/env bash
# The man pages as a reader sees them: each *.1.gz in DIR rendered by man at
# 80 columns, without a warning of groff, and without a blank before a
# punctuation mark (as mdoc's closing macros leave one where man(7) cannot
# join the mark to the word before it: "tbFilm) ,").
#   man_pages_test.sh DIR
# Exit status 77 (skipped) when man is not installed.
set -uo pipefail
dir=$1
if ! command -v man >/dev/null; then
    echo "skipped: man not found (install man-db)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0 pages=0
for page in "$dir"/*.1.gz; do
    [ -e "$page" ] || continue
    pages=$((pages + 1))
    name=$(basename "$page" .1.gz)
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$work/$name.txt" 2>"$work/$name.warnings"
    if [ -s "$work/$name.warnings" ]; then
        echo "FAIL: groff warns on $name.1:"
        cat "$work/$name.warnings"
        failures=$((failures + 1))
    fi
    if grep -nE ' [,.;:]( |$)' "$work/$name.txt"; then
        echo "FAIL: $name.1 has a blank before a punctuation mark (above)"
        failures=$((failures + 1))
    fi
done
if [ "$pages" -eq 0 ]; then
    echo "FAIL: no man page in $dir"
    exit 1
fi
[ "$failures" -eq 0 ] || exit 1
echo "man pages: $pages rendered cleanly"
