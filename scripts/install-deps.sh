#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Works as root, or through sudo for another user.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config qt6-base-dev libcli11-dev  # the build
    qt6-svg-dev mandoc                                         # the icons and man pages
    qt6-tools-dev qt6-l10n-tools                               # the dialog's translations
    libsqlite3-dev sqlite3                                     # the SQLite output and its tests
    libxlsxwriter-dev zlib1g-dev python3-openpyxl python3-xlsxwriter  # the workbook, its tests, its bench
    libgtest-dev fonts-dejavu-core python3                     # the tests
    qt6-translations-l10n                                      # Qt's own texts in German
    strace                                                     # the test of when outputs are synced
    clang libclang-rt-14-dev                                   # the fuzz targets
    # the install and package checks (scripts/check-install.sh): debian/'s
    # build dependencies are the ones above
    desktop-file-utils appstream bash-completion file dpkg-dev debhelper lintian
    devscripts                                                 # hardening-check
    autopkgtest xvfb xauth xdotool                             # the packages' autopkgtests
)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi
echo "Installing: ${missing[*]}" >&2
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
