#!/usr/bin/env bash
# Builds and runs every test: once plainly, then the core's tests under AddressSanitizer with
# UndefinedBehaviorSanitizer, then under ThreadSanitizer, then each fuzz target for a while.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

git ls-files -co --exclude-standard '*.cpp' '*.h' | xargs clang-format --dry-run --Werror \
  || { echo "Format the code: clang-format -i on the files above"; exit 1; }

# Each stage's time, printed at the end so a slow stage shows where CI's time goes.
stage_times=$(mktemp)
trap 'rm -f "$stage_times"' EXIT
stage_started=$SECONDS
end_stage() {
  echo "$1: $((SECONDS - stage_started)) s" >>"$stage_times"
  stage_started=$SECONDS
}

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
end_stage "plain suite (build/)"
# The sanitizer runs cover the core.
core_only=(-DVOLUMETRA_WINDOW=OFF -DVOLUMETRA_BROWSER_TEST=OFF)
run_suite build-asan -DVOLUMETRA_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug "${core_only[@]}"
end_stage "ASan+UBSan suite (build-asan/)"
# TSan needs a fixed address-space layout on newer kernels.
TSAN_OPTIONS=halt_on_error=1 setarch "$(uname -m)" -R bash -c \
  "$(declare -f run_suite); run_suite build-tsan -DVOLUMETRA_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug ${core_only[*]}"
end_stage "TSan suite (build-tsan/)"

# Every reader of outside input under libFuzzer with ASan and UBSan, about 30 s each, from the
# seed corpus kept in tests/fuzz/corpus; what a run finds is left in build-fuzz/crash-*.
echo "== build-fuzz"
CC=clang CXX=clang++ bash scripts/build.sh build-fuzz -DVOLUMETRA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVOLUMETRA_TESTS=OFF "${core_only[@]}"
fuzz_scratch=$(mktemp -d)
trap 'rm -rf "$fuzz_scratch" "$stage_times"' EXIT
for target in line_list_load folder_line numbers html_report result_reader ncdu_import settings exclusions \
  history_store saved_survey; do
  mkdir -p "$fuzz_scratch/$target"
  if ! TMPDIR=$fuzz_scratch build-fuzz/tests/fuzz/fuzz_$target -max_total_time=30 -timeout=10 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix=build-fuzz/ \
    "$fuzz_scratch/$target" tests/fuzz/corpus/$target >"$fuzz_scratch/$target.log" 2>&1; then
    tail -n 60 "$fuzz_scratch/$target.log"
    echo "fuzz_$target found a fault; the input is in build-fuzz/"
    exit 1
  fi
  echo "fuzz_$target: $(grep -o 'number_of_executed_units: [0-9]*' "$fuzz_scratch/$target.log")"
done
end_stage "fuzzers (build-fuzz/)"
cat "$stage_times"
echo "All tests passed."
