#!/usr/bin/env bash
# Builds and runs every test: once plainly, then the core's tests under AddressSanitizer with
# UndefinedBehaviorSanitizer, then under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

git ls-files -co --exclude-standard '*.cpp' '*.h' | xargs clang-format --dry-run --Werror \
  || { echo "Format the code: clang-format -i on the files above"; exit 1; }

run_suite() {
  local dir=$1
  shift
  echo "== $dir"
  bash scripts/build.sh "$dir" -DVOLUMETRA_TESTS=ON -DVOLUMETRA_WERROR=ON "$@"
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$(nproc)")
}

# Release, as users build it, so the tests also compile at -O3; the window and the browser
# test run here, the browser test required rather than skipped.
run_suite build -DCMAKE_BUILD_TYPE=Release -DVOLUMETRA_WINDOW=ON -DVOLUMETRA_BROWSER_TEST=ON
# The sanitizer runs cover the core.
core_only=(-DVOLUMETRA_WINDOW=OFF -DVOLUMETRA_BROWSER_TEST=OFF)
run_suite build-asan -DVOLUMETRA_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug "${core_only[@]}"
# TSan needs a fixed address-space layout on newer kernels.
TSAN_OPTIONS=halt_on_error=1 setarch "$(uname -m)" -R bash -c \
  "$(declare -f run_suite); run_suite build-tsan -DVOLUMETRA_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug ${core_only[*]}"
echo "All tests passed."
