#!/usr/bin/env bash
# Checks what a build installs, the way a distribution would: stages an
# install under /usr, runs the validators on the staged files, runs the staged
# exporter on a sample database; then builds the Debian package from debian/
# in a copy of the source tree, checks it with lintian and hardening-check,
# installs it with apt-get and purges it again.
#   scripts/check-install.sh BUILD_DIR
# BUILD_DIR is a finished build with the dialog (ZELVO_BUILD_GUI, the default)
# whose tests have passed: the package is built from the same sources with
# DEB_BUILD_OPTIONS=nocheck, so the tests are not run a second time. With
# ZELVO_PACKAGE_TESTS=1 the package build runs them too (dh_auto_test).
# The install and purge need root (or sudo) and are left out when a package
# of that name is installed already.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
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
    share/doc/zelvoexport/LICENSE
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
cmp -s "$usr/share/doc/zelvoexport/LICENSE" LICENSE || fail "the installed LICENSE differs"

echo "-- validators"
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo"
license=$(sed -n 's|.*<project_license>\(.*\)</project_license>.*|\1|p' "$metainfo")
[ "$license" = "$(sed -n '/^Files: \*/,/^$/ s/^License: //p' debian/copyright)" ] ||
    fail "the metainfo's licence '$license' is not debian/copyright's"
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
# Built in a copy of the source tree, so that nothing is written into the
# tree or beside it.
package="$work/package"
copy="$package/zelvoexport-$release"
mkdir -p "$copy"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
        (cd "$source_dir" && xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
        tar -C "$source_dir" --null -T - -cf - | tar -C "$copy" -xf -
else
    tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$copy" -xf -
fi
options="parallel=$(nproc)"
if [ "${ZELVO_PACKAGE_TESTS:-0}" != "1" ]; then
    options="nocheck $options"
fi
(cd "$copy" && DEB_BUILD_OPTIONS="$options" \
    dpkg-buildpackage -us -uc -b >"$work/dpkg-buildpackage.log" 2>&1) ||
    { tail -n 80 "$work/dpkg-buildpackage.log"; fail "dpkg-buildpackage failed"; }
deb=$(find "$package" -maxdepth 1 -name 'zelvoexport_*.deb')
changes=$(find "$package" -maxdepth 1 -name 'zelvoexport_*.changes')
[ "$(echo "$deb" | wc -l)" -eq 1 ] || fail "the package build made no single package: $deb"
dpkg-deb --field "$deb"
[ "$(dpkg-deb --field "$deb" Version)" = "$release" ] || fail "the package has another version"
# The package holds what the staged install holds; its copyright and
# changelog are Debian's own files in place of LICENSE.
dpkg-deb --contents "$deb" | awk '$NF !~ /\/$/ {print $NF}' | sed 's|^\./usr/||' | sort \
    >"$work/packaged.txt"
{
    grep -vx 'share/doc/zelvoexport/LICENSE' "$work/staged.txt"
    printf '%s\n' share/doc/zelvoexport/copyright share/doc/zelvoexport/changelog.gz
} | sort | diff -u - "$work/packaged.txt" || fail "the package holds other files"
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6widgets6; do
    [[ $depends == *"$library "* || $depends == *"$library," || $depends == *"$library" ]] ||
        fail "Depends misses $library: $depends"
done
dpkg-deb -x "$deb" "$work/unpacked"
[ "$("$work/unpacked/usr/bin/zelvo-export" --version)" = "$version" ] ||
    fail "the packaged exporter says another version"
# Control-flow protection shows in a program only when every object linked
# into it carries the IBT and SHSTK properties, the C library's start files
# too; where the toolchain's do not (Debian 12), no program can have it, and
# hardening-check is told not to ask for it.
cet=()
printf 'int main(void) { return 0; }\n' >"$work/cet-probe.c"
if ! { cc -fcf-protection -o "$work/cet-probe" "$work/cet-probe.c" &&
       readelf -n "$work/cet-probe" | grep -q 'x86 feature: IBT, SHSTK'; } 2>/dev/null; then
    echo "the toolchain's start files carry no IBT/SHSTK property: control-flow protection not checked"
    cet=(--nocfprotection)
fi
for program in zelvo-export ZELVOExport; do
    hardening-check "${cet[@]}" "$work/unpacked/usr/bin/$program" ||
        fail "$program is not built with every hardening option"
done
# No error and no warning; the notes that remain are listed in the README.
lintian --pedantic --display-info --fail-on error,warning --tag-display-limit 0 "$changes" |
    tee "$work/lintian.txt"

echo "-- install and purge"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo -n)
fi
if dpkg-query -W -f='${Status}' zelvoexport 2>/dev/null | grep -q "install ok installed"; then
    echo "zelvoexport is installed on this machine: its install and purge are not checked"
elif [ ${#as_root[@]} -ne 0 ] && ! sudo -n true 2>/dev/null; then
    echo "neither root nor sudo: the package's install and purge are not checked"
else
    # The folders the package brings, and which of them exist before.
    dpkg-deb --contents "$deb" | awk '$NF ~ /\/$/ {print substr($NF, 2)}' | sed 's|/$||' |
        grep -v '^$' >"$work/package-dirs.txt"
    while read -r dir; do
        [ -d "$dir" ] && echo "$dir"
    done <"$work/package-dirs.txt" >"$work/dirs-before.txt"
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log"; fail "apt-get install failed"; }
    dpkg-query -L zelvoexport | sort >"$work/installed.txt"
    [ "$(/usr/bin/zelvo-export --version)" = "$version" ] ||
        { "${as_root[@]}" apt-get purge -y -qq zelvoexport >/dev/null; fail "the installed exporter says another version"; }
    man -w zelvo-export >/dev/null || fail "man finds no page zelvo-export"
    "${as_root[@]}" apt-get purge -y -qq zelvoexport >>"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log"; fail "apt-get purge failed"; }
    ! dpkg-query -W zelvoexport >/dev/null 2>&1 || fail "dpkg still knows zelvoexport after the purge"
    left=0
    while read -r path; do
        [ "$path" = "/." ] && continue
        if [ -d "$path" ]; then
            grep -qx "$path" "$work/dirs-before.txt" && continue
        fi
        if [ -e "$path" ] || [ -L "$path" ]; then
            echo "left after the purge: $path"
            left=1
        fi
    done <"$work/installed.txt"
    [ "$left" -eq 0 ] || fail "the purge left files or folders behind"
    echo "installed $(wc -l <"$work/installed.txt") paths with apt-get; the purge left none"
fi
echo "install check: $(wc -l <"$work/staged.txt") files staged and packaged, all checks passed"
