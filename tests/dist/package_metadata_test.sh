#!/usr/bin/env bash
# The version, date and licence of the top CMakeLists.txt are the ones the
# Debian changelog, debian/copyright, LICENSE and the man pages' footers state.
#   package_metadata_test.sh SOURCE_DIR VERSION RELEASE_DATE LICENSE
set -uo pipefail
source_dir=$1 version=$2 release_date=$3 license=$4
failures=0
expect() {  # what, wanted, found
    if [ "$2" != "$3" ]; then
        echo "$1: wanted '$2', found '$3'"
        failures=$((failures + 1))
    fi
}

changelog="$source_dir/debian/changelog"
expect "debian/changelog's version" "$version" \
    "$(sed -n '1s/^zelvoexport (\([^)]*\)) .*/\1/p' "$changelog")"
trailer_date=$(sed -n 's/^ -- .*>  \(.*\)$/\1/p' "$changelog" | head -n 1)
expect "debian/changelog's date" "$release_date" "$(LC_ALL=C date -u -d "$trailer_date" +%F)"

expect "debian/copyright's licence" "License: $license" \
    "$(sed -n '/^Files: \*/,/^$/ s/^\(License: .*\)/\1/p' "$source_dir/debian/copyright")"
expect "LICENSE's title" "$license License" "$(head -n 1 "$source_dir/LICENSE")"

for page in zelvo-export ZELVOExport; do
    expect "$page.1's .Os" ".Os $page $version" "$(grep '^\.Os' "$source_dir/dist/$page.1")"
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "package metadata: version $version of $release_date, licence $license everywhere"
