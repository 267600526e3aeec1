#!/usr/bin/env bash
# Installs what is missing, builds, writes a sample installation and exports
# all of its tables with the command-line exporter.
#   ./run.sh          export the sample database and show the reports
#   ./run.sh --gui    open the dialog program on the sample installation
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

build=build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DZELVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

install="$PWD/$build/sample-installation"
if [ ! -f "$install/Daten/DatenVersion.dat" ]; then
    "$build/tools/sampledb/zelvo-sample-db" --records 5000 "$install" >/dev/null
fi

if [ "${1:-}" = "--gui" ]; then
    # The dialog finds the installation through its settings key; keep the
    # user's own settings untouched by pointing it at a private one.
    config="$PWD/$build/sample-config"
    mkdir -p "$config/Halvik"
    printf '[General]\nBinaryPath="%s"\n' "$install" >"$config/Halvik/TOLVANE.conf"
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        echo "No display: set DISPLAY (or run under xvfb-run) to open the dialog." >&2
        exit 1
    fi
    exec env XDG_CONFIG_HOME="$config" "$build/export/ui/ZELVOExport"
fi

"$build/cli/zelvo-export" --install "$install" --all
echo
echo "Reports (Windows-1252 text, CR LF lines) in $install/Meldungen/:"
ls "$install/Meldungen/"
echo
echo "First lines of tbPerson.log:"
head -n 8 "$install/Meldungen/tbPerson.log" | iconv -f WINDOWS-1252 -t UTF-8 | tr -d '\r'
