#!/usr/bin/env bash
# Installs the Debian packages that are missing, for one of two uses:
#   deps.sh run    what building and running the programs needs (scripts/run.sh)
#   deps.sh test   that, and what the tests need besides, with the browser test's npm
#                  packages (scripts/test.sh; the default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
use=${1:-test}
case $use in
run | test) ;;
*)
    echo "usage: deps.sh [run|test]" >&2
    exit 2
    ;;
esac

# Building and running: the compiler and build tools, ICU, zstd for compressed ncdu exports,
# SQLite for the survey history, ncursesw for the terminal browser, Qt 6 with its platform
# plugins and translations, and a CJK font for the window's Japanese text.
run_packages=(
  cmake ninja-build g++ pkg-config
  libicu-dev libzstd-dev libsqlite3-dev libncurses-dev
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n fonts-noto-cjk
)
# The tests besides: GoogleTest; clang-format and git for the format check; setarch
# (util-linux) for ThreadSanitizer; clang and its libFuzzer for the fuzz targets; a virtual X
# server for the window's tests; Debian's Chromium for the browser test (driven by
# playwright-core, which downloads no browser of its own); the sources in `locales` for the
# size-text tests; for the install test, desktop-file-validate, man to check the man pages,
# dpkg-shlibdeps (dpkg-dev) and file to build the Debian packages and lintian to check them;
# ncdu, gdu and zstd, whose exports volumetra-import is checked against and which read ours, and
# python3, whose json module compares two exports; tmux, the terminal the browser's tests drive;
# Prometheus with promtool and its node exporter, which read the metrics files; systemd, whose
# systemd-analyze checks the nightly survey's units.
test_packages=(
  googletest libgtest-dev
  clang-format git util-linux coreutils
  clang libclang-rt-dev
  xvfb xauth
  chromium locales
  dpkg-dev file desktop-file-utils man-db lintian
  ncdu gdu zstd python3 tmux
  prometheus prometheus-node-exporter systemd
)

packages=("${run_packages[@]}")
[ "$use" = test ] && packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "$use" = test ]; then
  # Node may come from elsewhere than Debian's package: only its commands count.
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "$use" = test ] && [ ! -f "$root/tests/browser/node_modules/playwright-core/package.json" ]; then
  echo "Installing playwright-core into tests/browser/node_modules"
  (cd "$root/tests/browser" && npm ci --no-audit --no-fund)
fi
