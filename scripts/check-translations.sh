#!/bin/sh
# Checks that every text of the dialogs has its English translation: lupdate
# runs over the dialog's sources into a copy of the .ts file, which must then
# hold no unfinished and no empty translation. Usage: check-translations.sh
# SOURCE_DIR SCRATCH_DIR (LUPDATE names lupdate, else the one of Qt 6).
set -eu
src=$1
scratch=$2
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
mkdir -p "$scratch"
cp "$src/resources/translations/zelvoexport_en.ts" "$scratch/check.ts"
"$lupdate" -silent -no-obsolete -locations none "$src/export/outcome_words.cpp" \
    "$src/export/ui/export_dlg.cpp" \
    "$src/export/ui/export_app.cpp" "$src/shell/ui/about_dlg.cpp" "$src/shell/ui/widmung_dlg.cpp" \
    -ts "$scratch/check.ts"
if grep -n -e 'type="unfinished"' -e '<translation></translation>' -e '<translation/>' \
    "$scratch/check.ts"; then
    echo "check-translations: texts without an English translation (above)" >&2
    exit 1
fi
count=$(grep -c '<source>' "$scratch/check.ts")
echo "check-translations: all $count texts translated"
