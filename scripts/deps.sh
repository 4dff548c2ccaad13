#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git
  libicu-dev googletest libgtest-dev
  clang-format util-linux coreutils
  qt6-base-dev qt6-qpa-plugins fonts-noto-cjk xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The report's browser test: Debian's Chromium, Node with npm, and playwright-core from the
# committed lock file (playwright-core downloads no browser of its own). The size-text tests
# compile a few locales from the sources in `locales`.
root=$(cd "$(dirname "$0")/.." && pwd)
extra=()
for p in chromium locales; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || extra+=("$p")
done
command -v node >/dev/null || extra+=(nodejs)
command -v npm >/dev/null || extra+=(npm)
if [ ${#extra[@]} -gt 0 ]; then
  echo "Installing: ${extra[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${extra[@]}"
fi
if [ ! -f "$root/tests/browser/node_modules/playwright-core/package.json" ]; then
  echo "Installing playwright-core into tests/browser/node_modules"
  (cd "$root/tests/browser" && npm ci --no-audit --no-fund)
fi
