#!/usr/bin/env bash
# The version, date, licence, copyright line and home page of the top
# CMakeLists.txt are the ones the Debian changelog (the upstream part of its
# version), debian/control, debian/copyright, LICENSE and the man pages'
# footers state.
#   package_metadata_test.sh SOURCE_DIR VERSION RELEASE_DATE LICENSE COPYRIGHT HOMEPAGE
set -uo pipefail
source_dir=$1 version=$2 release_date=$3 license=$4 copyright=$5 homepage=$6
failures=0
expect() {  # what, wanted, found
    if [ "$2" != "$3" ]; then
        echo "$1: wanted '$2', found '$3'"
        failures=$((failures + 1))
    fi
}

changelog="$source_dir/debian/changelog"
# An upstream version with a Debian revision, 1.0.3.1-1.
package_version=$(sed -n '1s/^zelvoexport (\([^)]*\)) .*/\1/p' "$changelog")
expect "debian/changelog's upstream version" "$version" "${package_version%-*}"
[[ $package_version =~ ^[^-]+-[0-9][0-9a-z.+~]*$ ]] ||
    expect "debian/changelog's version" "$version-<revision>" "$package_version"
trailer_date=$(sed -n 's/^ -- .*>  \(.*\)$/\1/p' "$changelog" | head -n 1)
expect "debian/changelog's date" "$release_date" "$(LC_ALL=C date -u -d "$trailer_date" +%F)"

expect "debian/control's home page" "Homepage: $homepage" \
    "$(grep '^Homepage:' "$source_dir/debian/control")"

expect "debian/copyright's licence" "License: $license" \
    "$(sed -n '/^Files: \*/,/^$/ s/^\(License: .*\)/\1/p' "$source_dir/debian/copyright")"
expect "LICENSE's title" "$license License" "$(head -n 1 "$source_dir/LICENSE")"
expect "LICENSE's copyright line" "$copyright" "$(sed -n 3p "$source_dir/LICENSE")"
# "Copyright (c) 2026 The ... authors": the year and holder.
expect "debian/copyright's copyright" "Copyright: ${copyright#Copyright (c) }" \
    "$(sed -n '/^Files: \*/,/^$/ s/^\(Copyright: .*\)/\1/p' "$source_dir/debian/copyright")"

for page in zelvo-export ZELVOExport; do
    expect "$page.1's .Os" ".Os $page $version" "$(grep '^\.Os' "$source_dir/dist/$page.1")"
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "package metadata: version $version of $release_date, licence $license, $copyright everywhere"
