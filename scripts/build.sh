#!/usr/bin/env bash
# Configures and builds into the folder given (default build/), extra CMake options after it.
set -euo pipefail
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
