#!/usr/bin/env bash
# Compiles one include line with a library's include folders.
#   include_test.sh COMPILER DIRS INCLUDE EXPECTED
# DIRS: the folders, separated by ":"; INCLUDE: the header as written after
# #include ("store/tabelle.h" with its quotes, or <QString>); EXPECTED:
# "compiles", or "not found" when the compiler must stop because that very
# header is not on the include path.
set -uo pipefail
compiler=$1 dirs=$2 include=$3 expected=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include %s\n' "$include" >"$work/probe.cpp"
flags=()
IFS=: read -r -a folders <<<"$dirs"
for dir in "${folders[@]}"; do
    flags+=(-I "$dir")
done
"$compiler" -std=c++20 -fsyntax-only "${flags[@]}" "$work/probe.cpp" >"$work/out.txt" 2>&1
status=$?
header=${include:1:${#include}-2}
case $expected in
compiles)
    [ "$status" -eq 0 ] && exit 0
    ;;
"not found")
    # The first error must be this header, not one that it includes.
    first=$(grep -m 1 'error' "$work/out.txt")
    [ "$status" -ne 0 ] && [[ $first == *"probe.cpp:1:"*"$header: No such file or directory"* ]] &&
        exit 0
    ;;
esac
echo "#include $include with the folders $dirs: wanted '$expected', got exit status $status:"
cat "$work/out.txt"
exit 1
