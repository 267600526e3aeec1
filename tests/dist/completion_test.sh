#!/usr/bin/env bash
# The bash completion of zelvo-export, driven the way bash drives it: the
# words of a command line in COMP_WORDS, then the script's function.
#   completion_test.sh COMPLETION ZELVO_EXPORT MAKE_INSTALLATION
# MAKE_INSTALLATION: a program that writes an installation into the folder
# it is given (zelvo-sample-db, debian/tests/make-installation).
# Exit status 77 (skipped) when bash-completion is not installed.
set -euo pipefail
completion=$(realpath "$1")
zelvo_export=$(realpath "$2")
make_installation=$(realpath "$3")
bash_completion=${BASH_COMPLETION_SCRIPT:-/usr/share/bash-completion/bash_completion}
if [ ! -f "$bash_completion" ]; then
    echo "skipped: $bash_completion not found (install bash-completion)"
    exit 77
fi
bash -n "$completion"
(source "$bash_completion" && source "$completion" && complete -p zelvo-export) >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/berichte" "$work/daten"
touch "$work/bericht.txt"
failures=0

# Prints what completing the last word offers, one candidate a line, sorted.
complete_words() {
    (
        cd "$work"
        # shellcheck disable=SC1090
        source "$bash_completion"
        source "$completion"
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        # bash breaks words at "=" too; the line has no blanks around it.
        COMP_LINE=$(printf '%s ' "$@" | sed 's/ = /=/g; s/ $//')
        COMP_POINT=${#COMP_LINE}
        _zelvo_export zelvo-export "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf '%s\n' "${COMPREPLY[@]}" | sort
    )
}

# expect "candidates, blank-separated" word...
expect() {
    local want=$1
    shift
    local got
    got=$(complete_words "$@" | tr '\n' ' ' | sed 's/ $//')
    if [ "$got" != "$want" ]; then
        echo "FAIL: completing '$*'"
        echo "  want: $want"
        echo "  got:  $got"
        failures=$((failures + 1))
    fi
}

expect "tbFilm tbFilm_Alias tbFilm_Bildformat tbFilm_Fkt tbFilm_Genre tbFilm_Person tbFilm_Sprachen tbFilm_Untertitel tbFilter tbFilterName tbFormate tbFunktion" \
    zelvo-export tbF
expect "tbVerpackung tbVormerk tbVormerk2 tbVormerkName" zelvo-export --quiet tbV
# The entries in any case and without tb, as the program takes them.
expect "tbVerpackung tbVormerk tbVormerk2 tbVormerkName" zelvo-export TBv
expect "Film Film_Alias Film_Bildformat Film_Fkt Film_Genre Film_Person Film_Sprachen Film_Untertitel" \
    zelvo-export film
expect "Film_Genre" zelvo-export FILM_G
expect "catalogue" zelvo-export --format csv ca
expect "DVD DVD_Box DVD_Extras DVD_Film" zelvo-export d
expect "" zelvo-export Flim
expect "3 30 31" zelvo-export tbFilm 3
expect "--encoding" zelvo-export --enc
expect "--list" zelvo-export --li
expect "--force --format" zelvo-export --fo
expect "csv json report sqlite xlsx" zelvo-export --format ""
expect "json" zelvo-export --format = j
expect "utf-8 windows-1252" zelvo-export --encoding ""
expect "berichte daten" zelvo-export --install ""
expect "berichte daten" zelvo-export --wine-prefix ""
expect "berichte daten" zelvo-export --format csv --output ""
expect "bericht.txt berichte daten" zelvo-export --format sqlite --output ""
expect "bericht.txt berichte daten" zelvo-export --format = sqlite --output ""
expect "bericht.txt berichte daten" zelvo-export --format xlsx --output ""
expect "berichte daten" zelvo-export --format sqlite --format csv --output = ""
expect "" zelvo-export --version ""

# An empty word offers every table the exporter lists, in its own words.
"$make_installation" "$work/installation" >/dev/null
listed=$("$zelvo_export" --install "$work/installation" --list |
    awk '$1 ~ /^[0-9]+$/ && $2 ~ /^tb/ {print $2}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$(echo "$listed" | wc -w)" -ne 31 ]; then
    echo "FAIL: zelvo-export --list named $(echo "$listed" | wc -w) tables, not 31"
    failures=$((failures + 1))
fi
# Every table the program lists, and the film catalogue.
expect "catalogue $listed" zelvo-export ""

if [ "$failures" -ne 0 ]; then
    echo "$failures completion cases failed"
    exit 1
fi
echo "completion: all cases passed"
