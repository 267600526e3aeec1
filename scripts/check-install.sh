#!/usr/bin/env bash
# Checks what a build installs, the way a distribution would: stages an
# install under /usr, runs the validators on the staged files, runs the staged
# exporter on a sample database; then builds the Debian source package and
# its two binary packages (zelvo-export, zelvoexport) from debian/ in a copy
# of the source tree, checks them with lintian and hardening-check, installs
# them with apt-get, runs their autopkgtests (debian/tests/) and purges them
# again.
#   scripts/check-install.sh BUILD_DIR
# BUILD_DIR is a finished build with the dialog (ZELVO_BUILD_GUI, the default)
# whose tests have passed: the packages are built from the same sources with
# DEB_BUILD_OPTIONS=nocheck, so the tests are not run a second time. With
# ZELVO_PACKAGE_TESTS=1 the package build runs them too (dh_auto_test).
# The install and purge need root (or sudo) and are left out when a package
# of either name is installed already; the autopkgtests then run directly
# on the unpacked packages. They run through autopkgtest and its null runner
# where it is installed, else as the scripts they are.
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

# The icon's sizes, as the build states them.
read -r -a icon_sizes <<<"$(sed -n 's/^ZELVO_ICON_SIZES:INTERNAL=//p' "$build/CMakeCache.txt" | tr ';' ' ')"
[ ${#icon_sizes[@]} -gt 0 ] || fail "$build/CMakeCache.txt states no icon sizes"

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
# No error, warning or pedantic remark; the remarks for information left are
# listed in the README.
appstreamcli validate --pedantic --no-net "$metainfo" | tee "$work/appstream.txt"
! grep -E '^[EWP]: ' "$work/appstream.txt" >/dev/null || fail "appstreamcli has remarks on $metainfo"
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
done
bash tests/dist/man_pages_test.sh "$usr/share/man/man1"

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
bash tests/build/linked_libraries_test.sh "$usr/bin/zelvo-export" libQt6Core \
    libQt6Gui,libQt6Widgets,libQt6Svg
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

echo "-- Debian packages"
# Built in a copy of the source tree, so that nothing is written into the
# tree or beside it. The upstream tarball is the tree without debian/.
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
changelog_version=$(sed -n '1s/^zelvoexport (\([^)]*\)) .*/\1/p' "$copy/debian/changelog")
[ "${changelog_version%-*}" = "$release" ] ||
    fail "debian/changelog's version $changelog_version is not of the release $release"
date=$(sed -n 's/^ -- .*>  \(.*\)$/\1/p' "$copy/debian/changelog" | head -n 1)
tar -C "$package" --exclude="zelvoexport-$release/debian" --sort=name --owner=0 --group=0 \
    --numeric-owner --mtime="$date" -cf - "zelvoexport-$release" |
    xz -9 >"$package/zelvoexport_$release.orig.tar.xz"
options="parallel=$(nproc)"
if [ "${ZELVO_PACKAGE_TESTS:-0}" != "1" ]; then
    options="nocheck $options"
fi
(cd "$copy" && DEB_BUILD_OPTIONS="$options" \
    dpkg-buildpackage -us -uc >"$work/dpkg-buildpackage.log" 2>&1) ||
    { tail -n 80 "$work/dpkg-buildpackage.log"; fail "dpkg-buildpackage failed"; }
changes=$(find "$package" -maxdepth 1 -name "zelvoexport_${changelog_version}_*.changes")
[ "$(echo "$changes" | wc -l)" -eq 1 ] || fail "the package build made no single .changes: $changes"
declare -A deb
for name in zelvo-export zelvoexport; do
    deb[$name]=$(find "$package" -maxdepth 1 -name "${name}_${changelog_version}_*.deb")
    [ -n "${deb[$name]}" ] && [ "$(echo "${deb[$name]}" | wc -l)" -eq 1 ] ||
        fail "the package build made no single package $name: ${deb[$name]}"
    dpkg-deb --field "${deb[$name]}" Package Version Depends Suggests
    [ "$(dpkg-deb --field "${deb[$name]}" Version)" = "$changelog_version" ] ||
        fail "$name has another version than the changelog's $changelog_version"
done
grep -q "^Testsuite: autopkgtest" "$package/zelvoexport_$changelog_version.dsc" ||
    fail "the source package names no autopkgtest"

# Between them, the packages hold what the staged install holds: the command
# line, its man page and completion in zelvo-export, the dialog and the rest
# in zelvoexport. Each has Debian's copyright file and changelog in place of
# LICENSE, and its lintian overrides.
cli_files=(bin/zelvo-export share/man/man1/zelvo-export.1.gz
           share/bash-completion/completions/zelvo-export)
contents() {  # the files of a package, without ./usr/
    dpkg-deb --contents "$1" | awk '$NF !~ /\/$/ {print $NF}' | sed 's|^\./usr/||' | sort
}
contents "${deb[zelvo-export]}" >"$work/packaged-zelvo-export.txt"
{
    printf '%s\n' "${cli_files[@]}"
    printf '%s\n' share/doc/zelvo-export/copyright share/doc/zelvo-export/changelog.Debian.gz \
        share/lintian/overrides/zelvo-export
} | sort | diff -u - "$work/packaged-zelvo-export.txt" || fail "zelvo-export holds other files"
contents "${deb[zelvoexport]}" >"$work/packaged-zelvoexport.txt"
{
    grep -vxF -e share/doc/zelvoexport/LICENSE "${cli_files[@]/#/-e}" "$work/staged.txt"
    printf '%s\n' share/doc/zelvoexport/copyright share/doc/zelvoexport/changelog.Debian.gz \
        share/lintian/overrides/zelvoexport
} | sort | diff -u - "$work/packaged-zelvoexport.txt" || fail "zelvoexport holds other files"

# The command line depends on Qt Core and SQLite, and on nothing that draws
# on a screen, however deep; the dialog on Qt Widgets.
has_dependency() {  # DEPENDS PACKAGE
    [[ ", $1," == *", $2 "* || ", $1," == *", $2,"* ]]
}
depends=$(dpkg-deb --field "${deb[zelvo-export]}" Depends)
for library in libc6 libstdc++6 libqt6core6 libsqlite3-0; do
    has_dependency "$depends" "$library" || fail "zelvo-export's Depends misses $library: $depends"
done
# shellcheck disable=SC2046
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances $(echo "$depends" | sed 's/([^)]*)//g; s/|/,/g; s/,/ /g') |
    grep -v '^ ' | sort -u >"$work/zelvo-export-closure.txt"
gui='^(libqt6(gui|widgets|svg|opengl)[0-9]*|libx11-6|libxcb[0-9a-z-]*|libgl1|libegl1|libwayland-[a-z]*0|libxkbcommon[0-9a-z-]*|libfontconfig1|libfreetype6)$'
if grep -E "$gui" "$work/zelvo-export-closure.txt"; then
    fail "installing zelvo-export pulls in the libraries above, which draw on a screen"
fi
depends=$(dpkg-deb --field "${deb[zelvoexport]}" Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    has_dependency "$depends" "$library" || fail "zelvoexport's Depends misses $library: $depends"
done
unpacked="$work/unpacked"
for name in zelvo-export zelvoexport; do
    dpkg-deb -x "${deb[$name]}" "$unpacked"
done
[ "$("$unpacked/usr/bin/zelvo-export" --version)" = "$version" ] ||
    fail "the packaged exporter says another version"
bash tests/build/linked_libraries_test.sh "$unpacked/usr/bin/zelvo-export" libQt6Core \
    libQt6Gui,libQt6Widgets,libQt6Svg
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
    hardening-check "${cet[@]}" "$unpacked/usr/bin/$program" ||
        fail "$program is not built with every hardening option"
done
# No error and no warning on the source package and the binary packages; the
# notes that remain are listed in the README.
lintian --pedantic --display-info --fail-on error,warning --tag-display-limit 0 "$changes" |
    tee "$work/lintian.txt"

# The autopkgtests (debian/tests/control) of the packages. On PATH: the
# programs to test.
run_package_tests() {
    if [ -n "${1:-}" ]; then
        local path="$1:$PATH"
    else
        local path=$PATH
    fi
    local test
    for test in $(sed -n 's/^Tests: *//p' "$copy/debian/tests/control"); do
        echo "autopkgtest $test (run directly)"
        PATH=$path bash "$copy/debian/tests/$test" || fail "the autopkgtest $test failed"
    done
}

echo "-- install, autopkgtests and purge"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo -n)
fi
installed=()
for name in zelvo-export zelvoexport; do
    if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed"; then
        installed+=("$name")
    fi
done
if [ ${#installed[@]} -ne 0 ]; then
    echo "${installed[*]} installed on this machine: the packages' install and purge are not checked"
    run_package_tests "$unpacked/usr/bin"
elif [ ${#as_root[@]} -ne 0 ] && ! sudo -n true 2>/dev/null; then
    echo "neither root nor sudo: the packages' install and purge are not checked"
    run_package_tests "$unpacked/usr/bin"
else
    # The folders the packages bring, and which of them exist before.
    for name in zelvo-export zelvoexport; do
        dpkg-deb --contents "${deb[$name]}" | awk '$NF ~ /\/$/ {print substr($NF, 2)}' |
            sed 's|/$||' | grep -v '^$'
    done | sort -u >"$work/package-dirs.txt"
    while read -r dir; do
        [ -d "$dir" ] && echo "$dir"
    done <"$work/package-dirs.txt" >"$work/dirs-before.txt"
    export DEBIAN_FRONTEND=noninteractive
    purge() {
        "${as_root[@]}" apt-get purge -y -qq zelvo-export zelvoexport >>"$work/apt.log" 2>&1
    }
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${deb[zelvo-export]}" \
        "${deb[zelvoexport]}" >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log"; fail "apt-get install failed"; }
    {
        dpkg-query -L zelvo-export
        dpkg-query -L zelvoexport
    } | sort -u >"$work/installed.txt"
    [ "$(/usr/bin/zelvo-export --version)" = "$version" ] ||
        { purge; fail "the installed exporter says another version"; }
    man -w zelvo-export >/dev/null || { purge; fail "man finds no page zelvo-export"; }
    if command -v autopkgtest >/dev/null; then
        # The null runner tests the packages just installed on this machine
        # (given no packages, it adds no package source of its own and needs
        # no apt-get update); the test dependencies are installed already
        # (scripts/install-deps.sh).
        status=0
        "${as_root[@]}" autopkgtest --no-built-binaries --output-dir "$work/autopkgtest" \
            "${changes%_*}.dsc" -- null >"$work/autopkgtest.log" 2>&1 || status=$?
        cat "$work/autopkgtest/summary" 2>/dev/null
        if [ "$status" -ne 0 ]; then
            tail -n 80 "$work/autopkgtest.log"
            purge
            fail "autopkgtest failed with status $status"
        fi
    else
        run_package_tests ""
    fi
    purge || { cat "$work/apt.log"; fail "apt-get purge failed"; }
    for name in zelvo-export zelvoexport; do
        ! dpkg-query -W "$name" >/dev/null 2>&1 || fail "dpkg still knows $name after the purge"
    done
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
