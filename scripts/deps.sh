#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing, and the
# browser test's npm packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The browser test drives Debian's Chromium with playwright-core, which downloads no browser
# of its own; the size-text tests compile a few locales from the sources in `locales`; the
# install test validates the desktop entry and the man pages and builds the Debian package
# (dpkg-shlibdeps from dpkg-dev finds its library dependencies); the fuzz targets build with
# clang and its libFuzzer.
packages=(
  cmake ninja-build g++ pkg-config git
  libicu-dev googletest libgtest-dev
  clang-format util-linux coreutils
  clang libclang-rt-dev
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n fonts-noto-cjk xvfb xauth
  chromium locales
  dpkg-dev file desktop-file-utils man-db
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node may come from elsewhere than Debian's package: only its commands count.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ ! -f "$root/tests/browser/node_modules/playwright-core/package.json" ]; then
  echo "Installing playwright-core into tests/browser/node_modules"
  (cd "$root/tests/browser" && npm ci --no-audit --no-fund)
fi
