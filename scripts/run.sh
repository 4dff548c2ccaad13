#!/usr/bin/env bash
# With a display: builds into build-run/ and starts the window program `volumetra`, passing
# the arguments on (the words NOAUTO and NOHIDE, or Qt's own such as -platform offscreen).
# Without one (neither DISPLAY nor WAYLAND_DISPLAY nor QT_QPA_PLATFORM set): surveys the folder
# given, the current folder by default, with `volumetra-survey`, prints its folders for people,
# writes the HTML report into ./volumetra-reports/ and says where it is.
# Installs only what building and running need; the tests' tools come with scripts/test.sh.
set -euo pipefail
here=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/deps.sh run

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  bash scripts/build.sh build-run -DVOLUMETRA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
  exec build-run/app/volumetra "$@"
fi

if [ $# -gt 1 ]; then
  echo "Without a display: bash scripts/run.sh [FOLDER] (surveys FOLDER, the current folder by default)" >&2
  exit 2
fi
cmake -S . -B build-run -G Ninja -DVOLUMETRA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-run -j "$(nproc)" --target volumetra-survey
cd "$here"
folder=${1:-.}
reports=$here/volumetra-reports
mkdir -p "$reports"
report=$reports/VLMT_11.html
rm -f "$report"
echo "No display: surveying $folder with volumetra-survey (the window opens where there is one)."
status=0
"$root/build-run/volumetra-survey" --human --html "$reports" -- "$folder" || status=$?
if [ -f "$report" ]; then
  echo "HTML report: $report"
fi
exit $status
