#!/usr/bin/env bash
# Builds the program against Qt 6 and against Qt 5.15 and runs every test of both builds
# (off screen), then checks the Qt 6 build installed and packaged (scripts/check-install.sh).
# Machine tests also run under ThreadSanitizer when they exist.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1
# Let ccache reuse objects between checkouts in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
status=0

build_and_test() {  # name, extra cmake arguments...
  local name=$1; shift
  local dir=build-tests/$name
  echo "=== $name: configure and build"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "=== $name: tests"
  # What the tests and the self-test put in the temporary folder (the self-test's files, which
  # it leaves for a look) stays in the build tree, emptied at each run.
  local scratch="$PWD/$dir/tmp"
  rm -rf "$scratch" && mkdir -p "$scratch"
  if ! TMPDIR="$scratch" ctest --test-dir "$dir" -j "$jobs" --timeout 600; then status=1; fi
  # Test names say what a case checks: no parameter dumps, no bare case numbers.
  if ctest --test-dir "$dir" -N | grep -E 'GetParam|object <|/[0-9]+$'; then
    echo "test names: parameterised cases above need names"; status=1
  fi
  # The built program checks itself end to end, as a user checks an installed copy.
  echo "=== $name: self-test"
  local report="$dir/samoproverka.txt"
  if TMPDIR="$scratch" "$dir/bin/kolvena" --selftest "$report"; then echo "self-test: passed"; else echo "self-test: FAILED"; status=1; fi
  cat "$report" 2>/dev/null || true
  echo
}

build_and_test qt6
# Installed into a temporary prefix and packaged, the program still runs and its desktop files
# pass their validators.
echo "=== qt6: install and package"
if ! ./scripts/check-install.sh build-tests/qt6; then echo "install check: FAILED"; status=1; fi
build_and_test qt5 -DKOLVENA_QT5=ON -DKOLVENA_BENCH=OFF

# The link's threads under ThreadSanitizer: just the machine tests.
if [ -f tests/machine/CMakeLists.txt ]; then
  echo "=== tsan: machine tests"
  cmake -S . -B build-tests/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVENA_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
  cmake --build build-tests/tsan -j "$jobs" --target test_machine
  if ! TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
       ctest --test-dir build-tests/tsan -j "$jobs" -R '^Machine|^Sim|^Grbl|^Link' --timeout 600; then status=1; fi
fi

exit $status
