#!/usr/bin/env bash
# The README's comparison example: surveys a small tree, changes it, surveys it again with
# --compare, prints both outputs and takes docs/compare.png, the comparison page in headless
# Chromium. Usage: bash docs/make-compare-example.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
docs=$(pwd)/docs
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/srv"
cd "$scratch/srv"
mkdir -p photos/2025 photos/2026 mail/archive projects/old-build projects/site logs
head -c 3000000 /dev/urandom > photos/2025/a.jpg
head -c 800000 /dev/urandom > mail/archive/2025.mbox
head -c 2500000 /dev/urandom > projects/old-build/app.bin
head -c 40000 /dev/urandom > projects/site/index.html
head -c 600000 /dev/urandom > logs/syslog
"$build/volumetra-survey" --output ../yesterday.vmr "$scratch/srv"

head -c 1300000 /dev/urandom > photos/2026/b.jpg
head -c 900000 /dev/urandom > photos/2026/c.jpg
rm -r projects/old-build
head -c 150000 /dev/urandom > logs/syslog
mkdir 'mail/<img src=x onerror=alert(1)>'
head -c 20000 /dev/urandom > 'mail/<img src=x onerror=alert(1)>/note'
cd "$scratch"
echo '$ volumetra-survey --output today.vmr --compare yesterday.vmr /srv'
"$build/volumetra-survey" --output today.vmr --compare yesterday.vmr "$scratch/srv" |
  sed "s#$scratch##g"
echo
echo '$ volumetra-compare --tsv yesterday.vmr today.vmr'
"$build/volumetra-compare" --tsv yesterday.vmr today.vmr
"$build/volumetra-compare" --html "$scratch/compare.html" yesterday.vmr today.vmr >/dev/null
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=760,420 \
  --screenshot="$docs/compare.png" "file://$scratch/compare.html" 2>/dev/null
