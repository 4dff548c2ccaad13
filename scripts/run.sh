#!/usr/bin/env bash
# Builds everything and starts the window program `volumetra`, passing the arguments on (the
# words NOAUTO and NOHIDE, or Qt's own such as -platform offscreen). Without a display it runs
# on Qt's offscreen platform, as a cron job would.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build -DVOLUMETRA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
exec build/app/volumetra "$@"
