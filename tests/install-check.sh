#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks the files a user and the desktop find
# there; an install into a folder that cannot be written must fail with a plain message; with
# the window built, the Debian package must build without a display.
# Usage: install-check.sh BUILD_DIR WINDOW(ON|OFF) VERSION
set -uo pipefail
build=$1 window=$2 version=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
skipped=""

root=$scratch/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; echo "FAIL: cmake --install"; exit 1; }

expect_files=(
  usr/bin/volumetra-survey
  usr/bin/volumetra-compare
  usr/share/man/man1/volumetra-survey.1.gz
  usr/share/man/man1/volumetra-compare.1.gz
  usr/share/bash-completion/completions/volumetra-survey
)
[ "$window" = ON ] && expect_files+=(
  usr/bin/volumetra
  usr/share/man/man1/volumetra.1.gz
  usr/share/applications/volumetra.desktop
  usr/share/icons/hicolor/scalable/apps/volumetra.svg
  usr/share/icons/hicolor/32x32/apps/volumetra.png
)
for f in "${expect_files[@]}"; do [ -s "$root/$f" ] || fail "$f not installed"; done

[ "$("$root/usr/bin/volumetra-survey" --version)" = "volumetra-survey $version" ] ||
  fail "volumetra-survey --version does not print $version"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
completion=$root/usr/share/bash-completion/completions/volumetra-survey
bash -c "source '$completion' && complete -p volumetra-survey" >/dev/null ||
  fail "the bash completion does not register for volumetra-survey"

if [ "$window" = ON ]; then
  [ "$("$root/usr/bin/volumetra" --version)" = "volumetra $version" ] ||
    fail "volumetra --version does not print $version"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/volumetra.desktop" ||
      fail "volumetra.desktop does not validate"
  else
    skipped+=" desktop-file-validate (desktop-file-utils) not found;"
  fi
fi

# A prefix this user cannot write: the install stops at once and says why.
readonly_prefix=$scratch/readonly
mkdir -m 555 "$readonly_prefix"
as_user=()
[ "$(id -u)" = 0 ] && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
# The other user must be able to read the build tree; a clone in a private folder (mktemp -d)
# is closed to it, and then the check cannot be made here.
if [ ${#as_user[@]} -gt 0 ] && ! "${as_user[@]}" test -r "$build/cmake_install.cmake"; then
  skipped+=" the read-only prefix (nobody cannot read $build);"
  out="" status=-1
else
  out=$("${as_user[@]}" cmake --install "$build" --prefix "$readonly_prefix/usr" 2>&1)
  status=$?
fi
if [ $status -eq -1 ]; then
  :
elif [ $status -eq 0 ]; then
  fail "an install into a folder that cannot be written succeeded"
elif ! tr -s ' \n' '  ' <<<"$out" |
  grep -qF "Cannot install into $readonly_prefix/usr: $readonly_prefix cannot be written"; then
  fail "an install into a folder that cannot be written says: $out"
fi

if [ "$window" = ON ]; then
  if command -v dpkg-shlibdeps >/dev/null; then
    env -u DISPLAY -u WAYLAND_DISPLAY cpack -G DEB -B "$scratch/package" \
      --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
      { cat "$scratch/cpack.log"; fail "cpack -G DEB without a display"; }
    deb=$(ls "$scratch"/package/volumetra_"$version"_*.deb 2>/dev/null)
    if [ -z "$deb" ]; then
      fail "no volumetra_${version}_*.deb was made"
    else
      depends=$(dpkg-deb -f "$deb" Depends)
      for library in libqt6widgets6 libicu libc6; do
        grep -q "$library" <<<"$depends" || fail "the package does not depend on $library: $depends"
      done
      contents=$(dpkg-deb -c "$deb")
      for f in "${expect_files[@]}"; do
        grep -q " \./$f\$" <<<"$contents" || fail "the package lacks /$f"
      done
    fi
  else
    skipped+=" dpkg-shlibdeps (dpkg-dev) not found: no package built;"
  fi
fi

[ $failures -eq 0 ] || exit 1
if [ -n "$skipped" ]; then
  echo "Skipped:$skipped"
  exit 77
fi
echo "Installed and packaged as expected."
