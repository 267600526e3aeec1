#!/usr/bin/env bash
# Installs what is missing, builds from scratch and runs every test: once in
# a plain Release build, whose install and Debian package are then checked
# (scripts/check-install.sh); once more under AddressSanitizer and
# UndefinedBehaviorSanitizer; then runs each fuzz target (libFuzzer, clang) a
# fixed number of times. Warnings are errors in every build started here.
#   ZELVO_QUICK=1 ./test.sh    the plain build and its tests only
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== plain build and tests"
# The build type a packager uses: Release, with the distribution's compiler.
rm -rf build-test
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVO_BUILD_BENCH=OFF \
      -DZELVO_WERROR=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs"
plain_tests=$(ctest --test-dir build-test -N | awk '/^Total Tests:/ {print $3}')

if [ "${ZELVO_QUICK:-0}" = "1" ]; then
    echo "tests: $plain_tests passed, 0 failed"
    exit 0
fi

echo "== install and Debian package of the plain build"
scripts/check-install.sh build-test

echo "== sanitizer build and tests"
rm -rf build-asan
# g++ 12 with -fsanitize=address warns of maybe-uninitialized members inside
# <regex> (GCC bug 105616); the warning is false and would fail -Werror.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELVO_BUILD_BENCH=OFF -DZELVO_WERROR=ON \
      -DCMAKE_CXX_FLAGS="-O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -Wno-maybe-uninitialized"
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp":print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== thread sanitizer: the exporter, the tests of its exports and the dialog's run"
# The exporter writes several tables at once; these tests run it on
# databases large enough that the threads overlap. The dialog runs the
# export on a thread of its own: its run and report tests, on the offscreen
# platform; of the dialog, only these two test programs are built.
rm -rf build-tsan
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELVO_BUILD_BENCH=OFF \
      -DZELVO_WERROR=ON \
      -DCMAKE_CXX_FLAGS="-O1 -fsanitize=thread -fno-omit-frame-pointer"
# The build runs the icon renderer, built with the sanitizer too.
TSAN_OPTIONS=suppressions="$PWD/tests/tsan.supp" \
    cmake --build build-tsan -j "$jobs" --target zelvo-export export_tests cli_tests fault_tests \
          export_run_test export_dlg_test
tsan_tests=0
for t in export/export_tests cli/cli_tests faults/fault_tests; do
    TSAN_OPTIONS=halt_on_error=1:exitcode=66 "build-tsan/tests/$t" --gtest_brief=1
    tsan_tests=$((tsan_tests + $("build-tsan/tests/$t" --gtest_list_tests | grep -c '^  ')))
done
qt_tsan="halt_on_error=1:exitcode=66:suppressions=$PWD/tests/tsan.supp"
for t in ui/export_run_test ui/export_dlg_test; do
    TSAN_OPTIONS=$qt_tsan "build-tsan/tests/$t" -silent
    tsan_tests=$((tsan_tests + $(TSAN_OPTIONS=$qt_tsan "build-tsan/tests/$t" -functions |
                                 grep -c '()$')))
done

echo "== fuzz targets: bounded runs from the seed corpora"
rm -rf build-fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DZELVO_BUILD_FUZZ=ON -DZELVO_BUILD_GUI=OFF -DBUILD_TESTING=ON -DZELVO_BUILD_BENCH=OFF \
      -DZELVO_WERROR=ON
cmake --build build-fuzz -j "$jobs" --target zelvo_fuzzers
# A fixed number of runs and a fixed seed per target: the same work on every
# machine. New inputs go to a scratch corpus in the build folder, so the seeds
# in the repository stay as they are.
# Their scratch files go to memory where the system has it (/dev/shm).
# Each count takes about a minute on a loaded machine of two cores; the
# settings readers (wine_registry_fuzzer, own_settings_fuzzer) copy each file
# into a private temporary folder for QSettings, hence their smaller counts.
fuzz_tmp=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && fuzz_tmp=/dev/shm
for fuzzer in "table_fuzzer 10000" "command_line_fuzzer 200000" \
              "match_pattern_fuzzer 250000" "avi_clip_fuzzer 1000000" \
              "wine_registry_fuzzer 60000" "version_record_fuzzer 50000" \
              "own_settings_fuzzer 1000"; do
    set -- $fuzzer
    mkdir -p "build-fuzz/corpus/$1"
    if ! TMPDIR="$fuzz_tmp" "build-fuzz/tests/fuzz/$1" -runs="$2" -seed=1 -artifact_prefix=build-fuzz/ \
           "build-fuzz/corpus/$1" "tests/fuzz/corpus/$1" >"build-fuzz/$1.log" 2>&1; then
        tail -n 60 "build-fuzz/$1.log"
        echo "$1 failed; the input that failed is in build-fuzz/" >&2
        exit 1
    fi
    echo "$1: $(grep -E '^Done' "build-fuzz/$1.log")"
done

# Every failure above has ended the script; what is left passed.
asan_tests=$(ctest --test-dir build-asan -N | awk '/^Total Tests:/ {print $3}')
echo "tests: $((plain_tests + asan_tests + tsan_tests)) passed, 0 failed"
