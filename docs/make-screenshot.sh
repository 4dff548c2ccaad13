#!/usr/bin/env bash
# Takes docs/window.png: the built window with a few folders listed, on Xvfb (Debian xvfb and
# imagemagick). Usage: bash docs/make-screenshot.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$build/app/volumetra" "$scratch/volumetra"
python3 - "$scratch/volumetra_set.txt" <<'PY'
import sys
lines = ["LEFT=0", "TOP=0", "PATH=/home/user/reports/", "ADDT=1", "SURVEY11=/home/",
         "SURVEY12=/usr/share/", "SURVEY13=/var/log/", "SURVEY21=/usr/lib/", "SURVEY22=/opt/",
         "SURVEY2=1", "SURVEY31=/srv/media/写真/", "SURVEY32=/srv/media/音楽/", "SURVEY4=2"]
open(sys.argv[1], "wb").write(b"\xff\xfe" + "".join(l + "\r\n" for l in lines).encode("utf-16-le"))
PY
xvfb-run -a -s "-screen 0 640x280x24" bash -c "
  '$scratch/volumetra' NOAUTO & pid=\$!
  sleep 3
  import -window root -crop 620x260+0+0 +repage docs/window.png
  kill -TERM \$pid; wait \$pid"
