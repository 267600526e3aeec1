#!/usr/bin/env bash
# Checks what a build installs, the way a distribution would: stages an
# install under /usr, runs the validators on the staged files, runs the staged
# exporter on a sample database, then makes the Debian package and checks it.
#   scripts/check-install.sh BUILD_DIR
# BUILD_DIR is a finished build with the dialog (ZELVO_BUILD_GUI, the default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
work="$build/install-check"
stage="$work/stage"
usr="$stage/usr"
rm -rf "$work"
mkdir -p "$work"

fail() {
    echo "check-install: $*" >&2
    exit 1
}

icon_sizes=(16 24 32 48 64 128 256)

echo "-- staged install"
# The record of created folders belongs to a real install from this build,
# if there was one: it is put back afterwards.
record="$build/install_created_dirs.txt"
if [ -f "$record" ]; then
    mv "$record" "$work/install_created_dirs.saved"
fi
restore_record() {
    rm -f "$record"
    if [ -f "$work/install_created_dirs.saved" ]; then
        mv "$work/install_created_dirs.saved" "$record"
    fi
}
trap restore_record EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$work/install.log"
desktop=$(find "$usr/share/applications" -name '*.desktop')
metainfo=$(find "$usr/share/metainfo" -name '*.metainfo.xml')
app_id=$(basename "$desktop" .desktop)
[ "$(basename "$metainfo" .metainfo.xml)" = "$app_id" ] ||
    fail "metainfo $metainfo is not named after the desktop entry $app_id"
expected=(
    bin/zelvo-export
    bin/ZELVOExport
    "share/applications/$app_id.desktop"
    "share/metainfo/$app_id.metainfo.xml"
    share/man/man1/zelvo-export.1.gz
    share/man/man1/ZELVOExport.1.gz
    share/bash-completion/completions/zelvo-export
    "share/icons/hicolor/scalable/apps/$app_id.svg"
    share/doc/zelvoexport/copyright
    share/doc/zelvoexport/changelog.gz
)
for size in "${icon_sizes[@]}"; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
(cd "$usr" && find . -type f | sed 's|^\./||' | sort) >"$work/staged.txt"
printf '%s\n' "${expected[@]}" | sort | diff -u - "$work/staged.txt" ||
    fail "the staged files are not the expected ones"
for size in "${icon_sizes[@]}"; do
    file "$usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png" |
        grep -q "PNG image data, $size x $size," || fail "icon ${size}x${size} has another size"
done
file "$usr/share/icons/hicolor/scalable/apps/$app_id.svg" | grep -q "SVG Scalable Vector Graphics" ||
    fail "the scalable icon is no SVG file"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry names another icon"

echo "-- validators"
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo"
# The sources are mdoc; unpacked side by side, mandoc finds a page's reference
# to the other one in the current directory. The installed pages are man(7),
# and groff renders them without a warning.
(cd dist && mandoc -T lint -W warning zelvo-export.1 ZELVOExport.1)
for page in zelvo-export ZELVOExport; do
    installed="$usr/share/man/man1/$page.1.gz"
    version=$(sed -n 's/^\.Os //p' "dist/$page.1")
    header=$(gzip -dc "$installed" | grep '^\.TH')
    [[ $header == *"\"$version\" \"General Commands Manual\"" ]] ||
        fail "$page.1 is installed with the header $header"
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$installed" 2>"$work/man-warnings.txt" >/dev/null
    [ ! -s "$work/man-warnings.txt" ] || { cat "$work/man-warnings.txt"; fail "groff warns on $page.1"; }
done

echo "-- staged programs"
version=$("$usr/bin/zelvo-export" --version)
echo "$version"
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo")
[ "$version" = "zelvo-export $release" ] ||
    fail "--version says '$version', the AppStream release is '$release'"
"$build/tools/sampledb/zelvo-sample-db" --records 3000 "$work/installation" >/dev/null
"$usr/bin/zelvo-export" --install "$work/installation" --output "$work/staged-reports" \
    --quiet --all
"$build/cli/zelvo-export" --install "$work/installation" --output "$work/built-reports" \
    --quiet --all
[ "$(find "$work/staged-reports" -name 'tb*.log' | wc -l)" -eq 30 ] ||
    fail "the staged exporter did not write 30 reports"
diff -r "$work/built-reports" "$work/staged-reports" >/dev/null ||
    fail "the staged exporter's reports differ from the built one's"
bash tests/dist/completion_test.sh "$usr/share/bash-completion/completions/zelvo-export" \
    "$usr/bin/zelvo-export" "$build/tools/sampledb/zelvo-sample-db"
# The dialog has no way out without a user: it must start and still be up.
status=0
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" WINEPREFIX="$work/no-prefix" \
    timeout 3 "$usr/bin/ZELVOExport" >"$work/dialog.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat "$work/dialog.log"; fail "the staged dialog ended with $status"; }

echo "-- uninstall as the README says"
# Both lists name the files and folders without DESTDIR.
sed "s|^|$stage|" "$build/install_manifest.txt" | xargs rm -f
sed "s|^|$stage|" "$record" | xargs -r rmdir --ignore-fail-on-non-empty
[ -z "$(find "$stage" -mindepth 1 -print -quit)" ] ||
    { find "$stage" -mindepth 1; fail "the uninstall left these behind"; }

echo "-- Debian package"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
deb=$(find "$build" -maxdepth 1 -name '*.deb')
[ "$(echo "$deb" | wc -l)" -eq 1 ] || fail "cpack made no single package: $deb"
dpkg-deb --field "$deb"
dpkg-deb --contents "$deb" | awk '$NF !~ /\/$/ {print $NF}' | sed 's|^\./usr/||' | sort \
    >"$work/packaged.txt"
diff -u "$work/staged.txt" "$work/packaged.txt" || fail "the package holds other files"
[ "$(dpkg-deb --field "$deb" Version)" = "$release" ] || fail "the package has another version"
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6widgets6; do
    [[ $depends == *"$library "* || $depends == *"$library," || $depends == *"$library" ]] ||
        fail "Depends misses $library: $depends"
done
dpkg-deb -x "$deb" "$work/unpacked"
[ "$("$work/unpacked/usr/bin/zelvo-export" --version)" = "$version" ] ||
    fail "the packaged exporter says another version"
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "install check: $(wc -l <"$work/staged.txt") files staged and packaged, all checks passed"
