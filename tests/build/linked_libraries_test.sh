#!/usr/bin/env bash
# The shared libraries a program names (its NEEDED entries).
#   linked_libraries_test.sh PROGRAM NEEDED NOT_NEEDED
# NEEDED, NOT_NEEDED: comma-separated library names without ".so.N", such as
# libQt6Core; each of the first must be named, none of the second.
set -uo pipefail
program=$1
needed=$(readelf --dynamic "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [ -z "$needed" ]; then
    echo "$program names no shared library: readelf could not read it"
    exit 1
fi
failures=0
IFS=, read -r -a wanted <<<"$2"
IFS=, read -r -a unwanted <<<"$3"
for library in "${wanted[@]}"; do
    grep -q "^$library\.so" <<<"$needed" || { echo "$program does not link $library"; failures=1; }
done
for library in "${unwanted[@]}"; do
    ! grep -q "^$library\.so" <<<"$needed" || { echo "$program links $library"; failures=1; }
done
[ "$failures" -eq 0 ] || { echo "it links:"; echo "$needed"; exit 1; }
echo "$(basename "$program") links $(echo "$needed" | tr '\n' ' ')"
