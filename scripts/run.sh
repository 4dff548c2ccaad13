#!/usr/bin/env bash
# Builds everything and surveys a folder (the current one by default), printing its lines.
set -euo pipefail
start=$(pwd)
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build -DVOLUMETRA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
folder=${1:-$start}
case "$folder" in /*) ;; *) folder="$start/$folder" ;; esac
exec build/volumetra-survey "$folder"
