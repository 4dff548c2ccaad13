#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks the files a user and the desktop find
# there; an install into a folder that cannot be written must fail with a plain message; the
# Debian packages (volumetra-cli, and volumetra with the window) must build without a display,
# each with its own files, and pass lintian without errors or warnings.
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

# The files of each package; a plain install puts in all of them.
cli_files=(
  usr/bin/volumetra-survey
  usr/bin/volumetra-compare
  usr/bin/volumetra-map
  usr/bin/volumetra-import
  usr/share/man/man1/volumetra-survey.1.gz
  usr/share/man/man1/volumetra-compare.1.gz
  usr/share/man/man1/volumetra-map.1.gz
  usr/share/man/man1/volumetra-import.1.gz
  usr/share/bash-completion/completions/volumetra-survey
  usr/share/bash-completion/completions/volumetra-compare
  usr/share/bash-completion/completions/volumetra-map
  usr/share/bash-completion/completions/volumetra-import
  usr/bin/volumetra-history
  usr/share/man/man1/volumetra-history.1.gz
  usr/share/bash-completion/completions/volumetra-history
  usr/bin/volumetra-browse
  usr/share/man/man1/volumetra-browse.1.gz
  usr/share/bash-completion/completions/volumetra-browse
  usr/share/doc/volumetra-cli/copyright
  usr/lib/systemd/system/volumetra-survey@.service
  usr/lib/systemd/system/volumetra-survey@.timer
  etc/default/volumetra
)
window_files=(
  usr/bin/volumetra
  usr/share/man/man1/volumetra.1.gz
  usr/share/bash-completion/completions/volumetra
  usr/share/applications/volumetra.desktop
  usr/share/icons/hicolor/scalable/apps/volumetra.svg
  usr/share/icons/hicolor/32x32/apps/volumetra.png
  usr/share/doc/volumetra/copyright
)
expect_files=("${cli_files[@]}")
[ "$window" = ON ] && expect_files+=("${window_files[@]}")
for f in "${expect_files[@]}"; do [ -s "$root/$f" ] || fail "$f not installed"; done

[ "$("$root/usr/bin/volumetra-survey" --version)" = "volumetra-survey $version" ] ||
  fail "volumetra-survey --version does not print $version"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
programs=(volumetra-survey volumetra-compare volumetra-map volumetra-import volumetra-history
  volumetra-browse)
[ "$window" = ON ] && programs+=(volumetra)
for program in "${programs[@]}"; do
  completion=$root/usr/share/bash-completion/completions/$program
  bash -c 'source "$1" && complete -p "$2"' - "$completion" "$program" >/dev/null ||
    fail "the bash completion does not register for $program"
done

# The nightly survey's units, as installed: systemd accepts them, and the service's own commands
# record the survey and write its metrics.
units=$root/usr/lib/systemd/system
if ! command -v systemd-analyze >/dev/null || ! command -v systemd-escape >/dev/null; then
  skipped+=" systemd-analyze or systemd-escape (systemd) not found: the units were not checked;"
else
  # verify looks for the commands below --root, and for systemd's own units there too.
  verify_root=$scratch/verify-root
  cp -al "$root" "$verify_root"
  for system_units in /usr/lib/systemd/system /lib/systemd/system; do
    [ -e "$system_units/sysinit.target" ] && break
  done
  cp -rn "$system_units/." "$verify_root/usr/lib/systemd/system/"
  out=$(systemd-analyze verify --man=no --root="$verify_root" volumetra-survey@srv.service \
    volumetra-survey@srv.timer 2>&1)
  status=$?
  [ $status -eq 0 ] && [ -z "$out" ] || fail "systemd-analyze verify (status $status): $out"

  # Each command of the service for a tree, as systemd runs it: specifiers and variables
  # (the unit's defaults, then the installed options file) put in, with no other environment;
  # the folders it writes moved into the scratch folder, the programs those installed.
  tree="$scratch/night tree"
  mkdir -p "$tree/a/b" "$tree/c"
  head -c 10000 /dev/zero >"$tree/a/b/data"
  instance=$(systemd-escape -p "$tree")
  state=$scratch/var-lib-volumetra textfiles=$scratch/node-exporter
  mkdir "$state" "$textfiles"
  run_service() {
    local service=$units/volumetra-survey@.service key line name ignore status failed=0
    (
      # Bash 5.2 would read "&" and "\\" in a replacement text.
      shopt -u patsub_replacement 2>/dev/null
      while IFS= read -r line; do
        case $line in
        Environment=*) eval "export ${line#Environment=}" ;;
        EnvironmentFile=*)
          line=${line#EnvironmentFile=}
          set -a
          . "$root/${line#-/}"
          set +a
          ;;
        ExecStartPre=* | ExecStart=*)
          key=${line%%=*} line=${line#*=} ignore=0
          [ "${line:0:1}" = - ] && ignore=1 line=${line:1}
          line=${line//\/var\/lib\/volumetra\//$state/}
          line=${line//\/var\/lib\/prometheus\/node-exporter\//$textfiles/}
          line=${line//\/usr\/bin\//$root/usr/bin/}
          line=${line//%f/$(printf %q "$tree")}
          line=${line//%i/$(printf %q "$instance")}
          for name in VOLUMETRA_SURVEY_OPTIONS VOLUMETRA_METRICS_DEPTH VOLUMETRA_PRUNE_DAYS; do
            line=${line//\$\{$name\}/$(printf %q "${!name}")}
            line=${line//\$$name/${!name}}
          done
          eval "command=($line)"
          (cd / && env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "${command[@]}") \
            >"$scratch/service.out" 2>&1
          status=$?
          if [ $status -ne 0 ] && { [ $ignore = 0 ] || [ "$1" = again ]; }; then
            echo "FAIL: $key exits $status: ${command[*]}"
            cat "$scratch/service.out"
            failed=1
          fi
          ;;
        esac
      done <"$service"
      exit $failed
    )
  }
  # The first run finds no history to prune; the second must prune it.
  run_service first || fail "the service's commands, run by hand, fail"
  run_service again || fail "the service's commands, run again, fail"
  surveys=$("$root/usr/bin/volumetra-history" --history "$state/history.sqlite" list --tsv 2>&1)
  [ "$(grep -cF "$tree" <<<"$surveys")" = 2 ] ||
    fail "the history does not hold the service's two surveys of $tree: $surveys"
  [ -s "$state/$instance.vmr" ] || fail "the service wrote no result file $instance.vmr"
  grep -q '^volumetra_folder_occupied_bytes{' "$textfiles/volumetra-$instance.prom" ||
    fail "the service wrote no metrics to volumetra-$instance.prom"
fi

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

# The package NAME made in $scratch/package: it holds the files named in the array OWN, its
# changelog of this version, and none of the files named in the array OTHERS. Sets `deb` and
# `depends`.
check_package() {
  local name=$1 own="$2[@]" others="$3[@]" contents f
  deb=$(ls "$scratch"/package/"$name"_"$version"-*_*.deb 2>/dev/null)
  if [ -z "$deb" ]; then
    fail "no ${name}_${version}-*.deb was made"
    return 1
  fi
  debs+=("$deb")
  contents=$(dpkg-deb -c "$deb")
  for f in "${!own}" "usr/share/doc/$name/changelog.Debian.gz"; do
    grep -q " \./$f\$" <<<"$contents" || fail "$name lacks /$f"
  done
  for f in "${!others}"; do
    grep -q " \./$f\$" <<<"$contents" && fail "$name holds /$f"
  done
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$name/changelog.Debian.gz" |
    zcat | grep -qF "volumetra ($version-" || fail "$name: the changelog is not of $version"
  depends=$(dpkg-deb -f "$deb" Depends)
  conffiles=$(dpkg-deb -I "$deb" conffiles 2>/dev/null)
}

if command -v dpkg-shlibdeps >/dev/null; then
  env -u DISPLAY -u WAYLAND_DISPLAY cpack -G DEB -B "$scratch/package" \
    --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack -G DEB without a display"; }
  debs=()
  if check_package volumetra-cli cli_files window_files; then
    for library in libicu libc6 libncursesw6; do
      grep -q "$library" <<<"$depends" || fail "volumetra-cli does not depend on $library: $depends"
    done
    # A server wants the surveyor without the window's libraries and fonts.
    grep -q "qt6" <<<"$depends" && fail "volumetra-cli depends on Qt: $depends"
    [ -z "$(dpkg-deb -f "$deb" Recommends)" ] || fail "volumetra-cli recommends packages"
    # dpkg keeps the admin's options of the nightly survey across upgrades.
    [ "$conffiles" = /etc/default/volumetra ] ||
      fail "volumetra-cli's conffiles are not /etc/default/volumetra: $conffiles"
  fi
  if [ "$window" = ON ] && check_package volumetra window_files cli_files; then
    for library in "volumetra-cli (= $version-" libqt6widgets6 libc6; do
      grep -qF "$library" <<<"$depends" || fail "volumetra does not depend on $library: $depends"
    done
  fi
  for made in "$scratch"/package/*.deb; do
    case $(basename "$made") in
    volumetra-cli_* | volumetra_*) ;;
    *) fail "cpack made another package: $(basename "$made")" ;;
    esac
  done

  # Errors and warnings fail; so does any hardening tag (info), since every build is hardened,
  # except fortify in builds that are not optimised or run a sanitizer, where it cannot be.
  hardening_tags='hardening-'
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
  sanitize=$(sed -n 's/^VOLUMETRA_SANITIZE:[A-Z]*=//p' "$build/CMakeCache.txt")
  if [ -n "$sanitize" ] || [ "$build_type" = Debug ]; then
    hardening_tags='hardening-(no-(bindnow|relro|pie|stackprotector))'
  fi
  if ! command -v lintian >/dev/null; then
    skipped+=" lintian not found: the packages were not checked;"
  elif [ ${#debs[@]} -gt 0 ]; then
    if ! lintian --display-info --show-overrides --fail-on none "${debs[@]}" \
      >"$scratch/lintian.log" 2>&1; then
      cat "$scratch/lintian.log"
      fail "lintian could not check the packages"
    elif grep -E "^[EW]: |^I: [^ ]+: $hardening_tags" "$scratch/lintian.log"; then
      fail "lintian finds the errors, warnings or hardening tags above"
    else
      echo "lintian: no errors or warnings; its other notes:"
      cat "$scratch/lintian.log"
    fi
  fi
else
  skipped+=" dpkg-shlibdeps (dpkg-dev) not found: no package built;"
fi

[ $failures -eq 0 ] || exit 1
if [ -n "$skipped" ]; then
  echo "Skipped:$skipped"
  exit 77
fi
echo "Installed and packaged as expected."
