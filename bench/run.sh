#!/usr/bin/env bash
# Times volumetra-survey against du and ncdu on generated trees and on /usr,
# and measures its peak memory, four-at-once scaling and instructions per entry, and the time
# to write the HTML report of the balanced tree against the time to survey it, and the time to
# compare two results against surveying, with how comparing grows with the results' size, and
# the map page of /usr and of the million-folder tree: its build time against the survey, its
# size and its open time in Chromium, what --map adds to a survey of the 300,000-folder and the
# million-folder trees, and the time and memory to import ncdu's export of the
# folders tree against ncdu reading it, and to read it and the tree's result into a browsed
# tree (volumetra-browse --read), and what writing ncdu's export, matching ten exclusion
# patterns and writing the metrics for Prometheus add to a survey of /usr, and the processor time
# a survey spends against du's, warm and cold, with perf's top functions.
# See bench/README.md. Environment:
#   BENCH_DIR       where the trees and results go (default /tmp/volumetra-bench)
#   RUNS            timed runs per command (default 10)
#   SKIP_CALLGRIND  1 skips the (slow) callgrind section
#   CHAIN_LEVELS    folders in the chain the import section reads (default 10000000)
#   ONLY            a space-separated subset of: flat balanced deep empty folders usr parallel
#                   memory callgrind tally report compare compare-large map survey-map import export
#                   read exclude prometheus cold cpu history history-record history-large browse
# The cold section (the page cache dropped before every run) runs only as root, and so does the
# cpu section's cold part.
#   COLD_RUNS       rounds of the cpu section's cold part (default 6)
#   RESULTS         results folder (default $BENCH_DIR/results/<date-time>)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

ALL_SECTIONS="flat balanced deep empty folders usr parallel memory callgrind tally report compare compare-large map survey-map import read export exclude prometheus cold cpu history history-record history-large browse"
BENCH_DIR=${BENCH_DIR:-/tmp/volumetra-bench}
RUNS=${RUNS:-10}
CHAIN_LEVELS=${CHAIN_LEVELS:-10000000}
SKIP_CALLGRIND=${SKIP_CALLGRIND:-0}
ONLY=${ONLY:-$ALL_SECTIONS}
RESULTS=${RESULTS:-$BENCH_DIR/results/$(date +%Y%m%d-%H%M%S)}
BUILD_DIR=build-bench
SURVEY=$ROOT/$BUILD_DIR/volumetra-survey
REPORT=$ROOT/$BUILD_DIR/volumetra-report-bench
WALK=$ROOT/$BUILD_DIR/volumetra-walk-bench
COMPARE=$ROOT/$BUILD_DIR/volumetra-compare
MAP=$ROOT/$BUILD_DIR/volumetra-map
IMPORT=$ROOT/$BUILD_DIR/volumetra-import
READ=$ROOT/$BUILD_DIR/volumetra-read-bench
HISTORY=$ROOT/$BUILD_DIR/volumetra-history
BROWSE=$ROOT/$BUILD_DIR/volumetra-browse-bench
# The history of 30 surveys of a tree, each after about 1% of its folders changed, may take at
# most this many times one of its result files.
HISTORY_SIZE_LIMIT=2
# Recording a survey of /usr may take at most this share of the survey's own time.
HISTORY_RECORD_LIMIT=0.3
# Comparing two results of a tree may take at most this share of surveying it.
COMPARE_LIMIT=0.1
# Peak memory of a comparison at most this many times the two results' sizes.
COMPARE_MEMORY_LIMIT=3
# Tallying the largest files and kinds may make the walk at most this much slower.
TALLY_LIMIT=1.05
# Writing ncdu's export beside the result may make a survey at most this much slower.
EXPORT_LIMIT=1.15
# Ten exclusion patterns that leave nothing out may make a survey at most this much slower.
EXCLUDE_LIMIT=1.05
# Writing the metrics for Prometheus (two levels of folders) at most this much slower.
PROMETHEUS_LIMIT=1.02
# The largest pattern file taken (1 MiB of patterns as long as a path) may make it at most this
# much slower.
EXCLUDE_LONGEST_LIMIT=2
# The browser's tree: its survey at most this much slower than volumetra-survey's; on the
# balanced tree at most this many bytes per entry beside the names and at most this peak (MiB);
# a re-sort of the flat tree's folder within this many milliseconds.
BROWSE_LIMIT=1.15
BROWSE_ENTRY_LIMIT=64
BROWSE_PEAK_LIMIT=96
BROWSE_SORT_LIMIT=100
# Reading ncdu's export into a browsed tree may take at most this many times ncdu -f -o /dev/null
# of it, which passes the entries through without keeping them.
READ_LIMIT=2
# Report writing may take at most this share of the survey's time.
REPORT_LIMIT=0.25
# Writing the map page may take at most this share of the survey's time (from a result file,
# and what --map adds to a survey); the million-folder tree's page stays under this many bytes;
# a page opens in Chromium within these seconds.
MAP_LIMIT=0.1
MAP_SIZE_LIMIT=12000000
MAP_OPEN_LIMIT_USR=1.5
MAP_OPEN_LIMIT_FOLDERS=5
# Opening or leaving a folder on the map page redraws, and a key answers, within this.
MAP_REDRAW_LIMIT_MS=200

die() { echo "run.sh: $*" >&2; exit 1; }

selected() { [[ " $ONLY " == *" $1 "* ]]; }

for s in $ONLY; do
  [[ " $ALL_SECTIONS " == *" $s "* ]] || die "ONLY: unknown section '$s' (known: $ALL_SECTIONS)"
done
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive integer, not '$RUNS'"
callgrind_skipped=0
if selected callgrind && [[ $SKIP_CALLGRIND == 1 ]]; then
  ONLY=" $ONLY "
  ONLY=${ONLY// callgrind / }
  callgrind_skipped=1
fi

# Every helper below reads hyperfine JSON or tool output; one python program
# keeps the parsing in one place.
report() {
  python3 - "$@" <<'PY'
import json, statistics, sys

mode, args = sys.argv[1], sys.argv[2:]

def fmt_time(s):
    return f"{s * 1000:9.1f} ms" if s < 10 else f"{s:9.2f} s "

def medians(path):
    out = {}
    for r in json.load(open(path))["results"]:
        med = r.get("median")
        if med is None:
            med = statistics.median(r["times"])
        out[r["command"]] = (med, r["min"], r.get("stddev") or 0.0)
    return out

if mode == "merge":            # merge OUT JSON... -> one hyperfine-like JSON of all rounds
    out, paths = args[0], args[1:]
    times, cpu = {}, {}
    for path in paths:
        for r in json.load(open(path))["results"]:
            times.setdefault(r["command"], []).extend(r["times"])
            # One run a round: its user and system time are the run's own.
            cpu.setdefault(r["command"], []).append(r.get("user", 0.0) + r.get("system", 0.0))
    results = [{"command": c, "times": t, "median": statistics.median(t), "min": min(t),
                "stddev": statistics.stdev(t) if len(t) > 1 else 0.0, "cpu": cpu[c]}
               for c, t in times.items()]
    json.dump({"results": results}, open(out, "w"), indent=1)

elif mode == "compare":          # compare JSON TREE SUMMARY_TSV
    path, tree, summary = args
    m = medians(path)
    print(f"  {'command':<18}{'median':>12}{'min':>12}{'σ':>12}")
    for name, (med, mn, sd) in m.items():
        print(f"  {name:<18}{fmt_time(med)}{fmt_time(mn)}{fmt_time(sd)}")
    s, p, d, n = (m[k][0] for k in ("survey-1", "survey-pool", "du", "ncdu"))
    print(f"  survey-1/du {s / d:.2f}   survey-pool/du {p / d:.2f}   ncdu/du {n / d:.2f}")
    with open(summary, "a") as f:
        f.write(f"{tree}\t{s}\t{p}\t{d}\t{n}\n")

elif mode == "cold":           # cold JSON -> each command's median and its ratio to du's
    m = medians(args[0])
    du = m["du"][0]
    print(f"  {'command':<14}{'median':>12}{'min':>12}{'σ':>12}{'/du':>8}")
    for name, (med, mn, sd) in m.items():
        print(f"  {name:<14}{fmt_time(med)}{fmt_time(mn)}{fmt_time(sd)}{med / du:8.2f}")

elif mode == "cpu":            # cpu JSON ENTRIES -> wall and user+sys medians, against du's
    results = {r["command"]: r for r in json.load(open(args[0]))["results"]}
    entries = int(args[1])
    du = results["du"]
    du_wall, du_cpu = du["median"], statistics.median(du["cpu"])
    print(f"  {'command':<12}{'wall':>12}{'/du':>7}{'user+sys':>12}{'/du':>7}{'per entry':>12}")
    for name, r in results.items():
        wall, cpu = r["median"], statistics.median(r["cpu"])
        print(f"  {name:<12}{fmt_time(wall)}{wall / du_wall:7.2f}{fmt_time(cpu)}"
              f"{cpu / du_cpu if du_cpu else float('nan'):7.2f}{cpu * 1e9 / entries:9.0f} ns")

elif mode == "summary":        # summary SUMMARY_TSV
    rows = [l.rstrip("\n").split("\t") for l in open(args[0]) if l.strip()]
    print(f"  {'tree':<10}{'survey-1':>12}{'pool':>12}{'du':>12}{'ncdu':>12}"
          f"{'1/du':>7}{'pool/du':>9}{'ncdu/du':>9}")
    for tree, s, p, d, n in rows:
        s, p, d, n = float(s), float(p), float(d), float(n)
        print(f"  {tree:<10}{fmt_time(s)}{fmt_time(p)}{fmt_time(d)}{fmt_time(n)}"
              f"{s / d:7.2f}{p / d:9.2f}{n / d:9.2f}")

elif mode == "parallel":       # parallel JSON
    m = medians(args[0])
    for name, (med, _, _) in m.items():
        print(f"  {name:<16} median {fmt_time(med)}")
    print(f"  four/one (one thread each) {m['four-1'][0] / m['one-1'][0]:.2f}")
    print(f"  four pools / four one-thread {m['four-pool'][0] / m['four-1'][0]:.2f}")

elif mode == "ratio":          # ratio JSON NAME LIMIT -> exit 1 when NAME/survey is over LIMIT
    m = medians(args[0])
    name, limit = args[1], float(args[2])
    survey, other = m["survey"][0], m[name][0]
    print(f"  survey  median {fmt_time(survey)}")
    print(f"  {name:<7} median {fmt_time(other)}")
    ratio = other / survey
    print(f"  {name}/survey {ratio:.3f} (limit {limit:.2f}){'' if ratio <= limit else '  OVER THE LIMIT'}")
    sys.exit(0 if ratio <= limit else 1)

elif mode == "adds":           # adds JSON NAME LIMIT -> exit 1 when (NAME - survey)/survey is over LIMIT
    m = medians(args[0])
    name, limit = args[1], float(args[2])
    survey, other = m["survey"][0], m[name][0]
    print(f"  survey      median {fmt_time(survey)}")
    print(f"  {name:<11} median {fmt_time(other)}")
    ratio = (other - survey) / survey
    print(f"  {name} adds {ratio:.3f} of the survey (limit {limit:.2f}){'' if ratio <= limit else '  OVER THE LIMIT'}")
    sys.exit(0 if ratio <= limit else 1)

elif mode == "versus":         # versus JSON NAME BASE LIMIT -> exit 1 when NAME/BASE is over LIMIT
    m = medians(args[0])
    name, base, limit = args[1], args[2], float(args[3])
    for n in (base, name):
        print(f"  {n:<7} median {fmt_time(m[n][0])}")
    ratio = m[name][0] / m[base][0]
    print(f"  {name}/{base} {ratio:.3f} (limit {limit:.2f}){'' if ratio <= limit else '  OVER THE LIMIT'}")
    sys.exit(0 if ratio <= limit else 1)

elif mode == "timev":          # timev TIME_V_OUTPUT -> "seconds(wall) seconds(user+sys) MiB"
    v = {}
    for line in open(args[0]):
        k, _, x = line.strip().rpartition(": ")
        v[k] = x
    wall = v["Elapsed (wall clock) time (h:mm:ss or m:ss)"].split(":")
    seconds = sum(float(p) * 60 ** i for i, p in enumerate(reversed(wall)))
    cpu = float(v["User time (seconds)"]) + float(v["System time (seconds)"])
    print(f"{seconds:.2f} {cpu:.2f} {int(v['Maximum resident set size (kbytes)']) / 1024:.1f}")

elif mode == "maxrss":         # maxrss TIME_V_OUTPUT -> MiB
    for line in open(args[0]):
        if "Maximum resident set size" in line:
            print(f"{int(line.split(':')[-1]) / 1024:.1f}")
            break
    else:
        sys.exit(f"no 'Maximum resident set size' in {args[0]}")

elif mode == "ir":             # ir CALLGRIND_OUT -> total Ir
    summary = totals = None
    for line in open(args[0]):
        if line.startswith("summary:"):
            summary = int(line.split()[1])
        elif line.startswith("totals:"):
            totals = int(line.split()[1])
    total = summary if summary is not None else totals
    if total is None:
        sys.exit(f"no summary: or totals: line in {args[0]}")
    print(total)
PY
}

# --- tools ---------------------------------------------------------------
command -v python3 >/dev/null || die "python3 is needed"
command -v cmake >/dev/null || die "cmake is needed"
missing=()
need() { command -v "$1" >/dev/null || missing+=("$2"); }
if selected flat || selected balanced || selected deep || selected empty || selected folders || selected usr ||
    selected parallel || selected report || selected compare || selected import || selected read || selected export ||
    selected exclude || selected cold || selected survey-map || selected cpu; then
  need hyperfine hyperfine
fi
if selected cpu; then need perf linux-perf; fi
if selected flat || selected balanced || selected deep || selected empty || selected folders || selected usr ||
    selected memory || selected import || selected read || selected cold; then
  need ncdu ncdu
fi
if selected cold || selected browse; then need gdu gdu; fi
if selected browse; then
  need ncdu ncdu
  need tmux tmux
  need hyperfine hyperfine
  [[ -x /usr/bin/time ]] || missing+=(time)
fi
if selected import; then need zstd zstd; fi
if { selected memory || selected compare-large || selected import || selected read || selected cold ||
    selected history-large; } &&
    [[ ! -x /usr/bin/time ]]; then
  missing+=(time)
fi
if selected callgrind; then need valgrind valgrind; fi
if selected map; then
  need hyperfine hyperfine
  need node nodejs
  [[ -x /usr/bin/chromium ]] || missing+=(chromium)
  [[ -f tests/browser/node_modules/playwright-core/package.json ]] ||
    die "the map section opens pages with playwright-core: run scripts/deps.sh (npm ci in tests/browser)"
fi
if ((${#missing[@]})); then
  if [[ $(id -u) == 0 ]]; then
    echo "== installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    die "missing packages: ${missing[*]} (sudo apt-get install ${missing[*]})"
  fi
fi

# --- build ---------------------------------------------------------------
build_failed() {
  die "could not build $BUILD_DIR/volumetra-survey and the bench programs (see the output above); the benchmark has nothing to time without them"
}
echo "== build ($BUILD_DIR, Release)"
# Configured every time, so a make build knows every target before it is asked for two.
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DVOLUMETRA_TESTS=OFF -DVOLUMETRA_WINDOW=OFF \
  >/dev/null || build_failed
cmake --build "$BUILD_DIR" -j2 --target volumetra-survey volumetra-report-bench volumetra-compare \
  volumetra-walk-bench volumetra-map volumetra-import volumetra-history volumetra-read-bench \
  volumetra-browse-bench ||
  build_failed
[[ -x $SURVEY && -x $REPORT && -x $COMPARE && -x $WALK && -x $MAP && -x $IMPORT && -x $HISTORY &&
  -x $READ && -x $BROWSE ]] || build_failed

# --- trees ---------------------------------------------------------------
trees=()
for t in flat balanced deep folders; do
  if selected "$t" || selected memory ||
      { { selected report || selected compare || selected cold; } && [[ $t == balanced ]]; } ||
      { selected cpu && [[ $t == deep ]]; } ||
      { selected tally && [[ $t == flat ]]; } ||
      { selected browse && [[ $t == flat || $t == balanced ]]; } ||
      { { selected map || selected import || selected read || selected survey-map; } && [[ $t == folders ]]; }; then
    trees+=(--only "$t")
  fi
done
if selected survey-map; then trees+=(--only folders300k); fi
if selected history; then trees+=(--only history); fi
if ((${#trees[@]})); then
  echo "== trees ($BENCH_DIR)"
  python3 bench/make_trees.py "${trees[@]}" "$BENCH_DIR"
fi

mkdir -p "$RESULTS"
SUMMARY=$RESULTS/summary.tsv
: >"$SUMMARY"
{
  echo "date:     $(date -Iseconds)"
  echo "host:     $(uname -srm), $(nproc) cores"
  echo "load:     $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "revision: $(git rev-parse --short HEAD 2>/dev/null || echo none)"
  echo "runs:     $RUNS"
  echo "results:  $RESULTS"
} | tee "$RESULTS/env.txt"

q() { printf '%q' "$1"; }

# Times hyperfine's "-n NAME COMMAND" pairs side by side into $RESULTS/LABEL.json. One run of each
# command per round, rounds in a row: on a shared machine the load drifts over minutes, and runs
# of one command in a block would each meet a different load.
rounds() { # LABEL -n NAME COMMAND ...
  local label=$1 round
  shift
  local prepare=()
  [[ -z ${ROUNDS_PREPARE:-} ]] || prepare=(--prepare "$ROUNDS_PREPARE")
  for round in warmup $(seq "$RUNS"); do
    if ! hyperfine -N --runs 1 --style basic "${prepare[@]}" \
        --export-json "$RESULTS/$label.$round.json" "$@" \
        >>"$RESULTS/$label.log" 2>&1; then
      tail -n 20 "$RESULTS/$label.log" >&2
      die "hyperfine failed on $label (log: $RESULTS/$label.log)"
    fi
  done
  rm -f "$RESULTS/$label.warmup.json"
  report merge "$RESULTS/$label.json" "$RESULTS/$label".[0-9]*.json
  rm -f "$RESULTS/$label".[0-9]*.json
}

# PEAK MiB against 1.5 × the result file VMR + 16 MiB, told after PREFIX, WHAT named when over;
# false when over. The result is removed.
within_result_memory() {
  local peak=$1 vmr=$2 what=$3 prefix=$4 size limit
  size=$(python3 -c "print(f'{$(stat -c %s "$vmr") / 1048576:.1f}')")
  limit=$(python3 -c "print(f'{1.5 * $size + 16:.1f}')")
  rm -f "$vmr"
  echo "  ${prefix}peak $peak MiB, result $size MiB, limit $limit MiB"
  python3 -c "import sys; sys.exit(0 if $peak <= $limit else 1)" && return 0
  echo "  peak memory of $what over 1.5 × its result + 16 MiB"
  return 1
}

# --- survey vs du vs ncdu ------------------------------------------------
compare() { # NAME PATH
  local name=$1 path p
  path=$2
  p=$(q "$path")
  echo
  echo "== $name: $path (medians of $RUNS rounds, warm cache)"
  rounds "$name" \
    -n survey-1 "$(q "$SURVEY") --threads 1 --output /dev/null $p" \
    -n survey-pool "$(q "$SURVEY") --output /dev/null $p" \
    -n du "du -s --apparent-size -B1 $p" \
    -n ncdu "ncdu -0 -x -o /dev/null $p"
  report compare "$RESULTS/$name.json" "$name" "$SUMMARY"
}

for t in flat balanced deep folders; do
  if selected "$t"; then compare "$t" "$BENCH_DIR/$t"; fi
done
# The fixed cost of a survey: starting, loading what it needs, writing one line.
if selected empty; then
  mkdir -p "$BENCH_DIR/empty"
  compare empty "$BENCH_DIR/empty"
fi
if selected usr; then compare usr /usr; fi

# --- peak memory ---------------------------------------------------------
# The survey writes a real result file and the report is written from it; both peaks are held
# against that file's size: at most 1.5 times it plus 16 MiB.
memory_over=0
if selected memory; then
  echo
  echo "== peak memory (maximum resident set size, MiB) against the result file"
  printf '  %-10s%10s%10s%12s%10s%10s%10s%10s\n' tree result survey-1 survey-pool report limit du ncdu
  pages=$RESULTS/memory-pages
  mkdir -p "$pages"
  for t in flat balanced deep folders; do
    path=$BENCH_DIR/$t
    vmr=$RESULTS/mem.$t.vmr
    row=()
    for tool in survey-1 survey-pool report du ncdu; do
      case $tool in
        survey-1) cmd=("$SURVEY" --threads 1 --output "$vmr" "$path") ;;
        survey-pool) cmd=("$SURVEY" --output "$vmr" "$path") ;;
        report) cmd=("$REPORT" "$vmr" "$pages") ;;
        du) cmd=(du -s --apparent-size -B1 "$path") ;;
        ncdu) cmd=(ncdu -0 -x -o /dev/null "$path") ;;
      esac
      out=$RESULTS/mem.$t.$tool.txt
      /usr/bin/time -v -o "$out" "${cmd[@]}" >/dev/null || die "${cmd[*]} failed"
      row+=("$(report maxrss "$out")")
    done
    result=$(python3 -c "import os,sys; print(f'{os.path.getsize(sys.argv[1]) / 2**20:.1f}')" "$vmr")
    limit=$(python3 -c "import sys; print(f'{1.5 * float(sys.argv[1]) + 16:.1f}')" "$result")
    verdict=$(python3 -c "import sys; l=float(sys.argv[1]); print('' if all(float(x) <= l for x in sys.argv[2:]) else '  OVER THE LIMIT')" "$limit" "${row[0]}" "${row[1]}" "${row[2]}")
    [[ -z $verdict ]] || memory_over=1
    printf '  %-10s%10s%10s%12s%10s%10s%10s%10s%s\n' "$t" "$result" "${row[0]}" "${row[1]}" \
      "${row[2]}" "$limit" "${row[3]}" "${row[4]}" "$verdict"
    rm -f "$vmr" "$pages"/*.html
  done
fi

# --- four at once --------------------------------------------------------
if selected parallel; then
  echo
  echo "== four side by side on /usr ($(nproc) cores; medians of $RUNS rounds)"
  s=$(q "$SURVEY")
  four() { echo "bash -c 'for i in 1 2 3 4; do $s $1 --output /dev/null /usr & done; wait'"; }
  rounds parallel \
    -n one-1 "$s --threads 1 --output /dev/null /usr" \
    -n four-1 "$(four "--threads 1")" \
    -n four-pool "$(four "")"
  report parallel "$RESULTS/parallel.json"
fi

# --- instructions per entry ----------------------------------------------
if selected callgrind; then
  echo
  echo "== instructions per entry on /usr (callgrind)"
  entries=$(find /usr -xdev 2>/dev/null | wc -l)
  echo "  entries: $entries"
  valgrind --tool=callgrind --callgrind-out-file="$RESULTS/cg.survey.out" \
    "$SURVEY" --threads 1 --output /dev/null /usr >/dev/null 2>"$RESULTS/cg.survey.log" \
    || die "callgrind run of volumetra-survey failed (log: $RESULTS/cg.survey.log)"
  valgrind --tool=callgrind --callgrind-out-file="$RESULTS/cg.pool.out" \
    "$SURVEY" --output /dev/null /usr >/dev/null 2>"$RESULTS/cg.pool.log" \
    || die "callgrind run of the pooled volumetra-survey failed (log: $RESULTS/cg.pool.log)"
  valgrind --tool=callgrind --callgrind-out-file="$RESULTS/cg.du.out" \
    du -s --apparent-size -B1 /usr >/dev/null 2>"$RESULTS/cg.du.log" \
    || die "callgrind run of du failed (log: $RESULTS/cg.du.log)"
  printf '  %-18s%16s%12s\n' command Ir Ir/entry
  for tool in survey pool du; do
    ir=$(report ir "$RESULTS/cg.$tool.out")
    name=$tool; [[ $tool == survey ]] && name=survey-1; [[ $tool == pool ]] && name=survey-pool
    printf '  %-18s%16s%12s\n' "$name" "$ir" "$((ir / entries))"
  done
elif ((callgrind_skipped)); then
  echo
  echo "== instructions per entry: skipped (SKIP_CALLGRIND=1)"
fi

# --- report writing --------------------------------------------------------
over_limit=$memory_over

# --- the file tally ----------------------------------------------------------
# What tallying the largest files and the kinds of files adds to the walk alone (no result
# written, no page built), on one thread and on the pool.
if selected tally; then
  for target in usr flat; do
    path=/usr
    [[ $target == flat ]] && path=$BENCH_DIR/flat
    for threads in 1 0; do
      label=tally-$target-$([[ $threads == 1 ]] && echo 1 || echo pool)
      echo
      echo "== $label: the walk of $path with the file tally against without (medians of $RUNS rounds)"
      rounds "$label" \
        -n survey "$(q "$WALK") --threads $threads $(q "$path")" \
        -n tally "$(q "$WALK") --threads $threads --tally $(q "$path")"
      report ratio "$RESULTS/$label.json" tally "$TALLY_LIMIT" || over_limit=1
    done
  done
fi
if selected report; then
  echo
  echo "== report writing: the balanced tree's HTML report against its survey (medians of $RUNS rounds)"
  vmr=$RESULTS/balanced.vmr
  pages=$RESULTS/report
  mkdir -p "$pages"
  "$SURVEY" --output "$vmr" "$BENCH_DIR/balanced" || die "the survey of $BENCH_DIR/balanced failed"
  rounds report \
    -n survey "$(q "$SURVEY") --output /dev/null $(q "$BENCH_DIR/balanced")" \
    -n report "$(q "$REPORT") $(q "$vmr") $(q "$pages")"
  report ratio "$RESULTS/report.json" report "$REPORT_LIMIT" || over_limit=1
fi

# --- comparing two results ---------------------------------------------------
if selected compare; then
  echo
  echo "== comparing: two results of the balanced tree against surveying it (medians of $RUNS rounds)"
  old=$RESULTS/balanced-old.vmr
  new=$RESULTS/balanced-new.vmr
  "$SURVEY" --output "$old" "$BENCH_DIR/balanced" || die "the survey of $BENCH_DIR/balanced failed"
  "$SURVEY" --output "$new" "$BENCH_DIR/balanced" || die "the survey of $BENCH_DIR/balanced failed"
  rounds compare \
    -n survey "$(q "$SURVEY") --output /dev/null $(q "$BENCH_DIR/balanced")" \
    -n compare "$(q "$COMPARE") $(q "$old") $(q "$new")"
  report ratio "$RESULTS/compare.json" compare "$COMPARE_LIMIT" || over_limit=1
fi

if selected compare-large; then
  echo
  echo "== comparing synthetic results: time and peak memory against their size (one run each)"
  printf '  %-10s%10s%10s%10s%10s%10s%16s\n' folders "MiB in" wall cpu "peak MiB" "peak/in" "cpu µs/folder"
  for n in 250000 500000 1000000; do
    old=$BENCH_DIR/synthetic-$n-old.vmr
    new=$BENCH_DIR/synthetic-$n-new.vmr
    [[ -s $new ]] || python3 bench/make_results.py "$n" "$old" "$new"
    out=$RESULTS/compare-large.$n.txt
    /usr/bin/time -v -o "$out" "$COMPARE" --tsv "$old" "$new" >/dev/null ||
      die "volumetra-compare failed on $old and $new"
    read -r wall cpu peak < <(report timev "$out")
    in=$(( ($(stat -c %s "$old") + $(stat -c %s "$new")) / 1048576 ))
    share=$(python3 -c "print(f'{$peak / $in:.2f}')")
    per=$(python3 -c "print(f'{$cpu * 1e6 / $n:.2f}')")
    printf '  %-10s%10s%10s%10s%10s%10s%16s\n' "$n" "$in" "$wall" "$cpu" "$peak" "$share" "$per"
    python3 -c "import sys; sys.exit(0 if $peak <= $COMPARE_MEMORY_LIMIT * $in else 1)" || {
      echo "  peak memory over $COMPARE_MEMORY_LIMIT× the results' size"
      over_limit=1
    }
  done
fi

# --- the map page ------------------------------------------------------------
# Times one page in Chromium: its open time, the key's answer and, with a folder, opening it and
# leaving it again; each median against its limit. map_open NAME PAGE OPEN_LIMIT_S [FOLDER]
map_open() {
  local name=$1 page=$2 open_limit=$3 folder=${4:-} out=$RESULTS/map-open.$1.txt what median verdict
  node bench/map-open.mjs "$page" --runs "$RUNS" ${folder:+--folder "$folder"} >"$out" ||
    die "opening $page in Chromium failed (see above)"
  for what in open key enter leave; do
    median=$(awk -v w="$what" '$1 == w && $2 == "median" { print $3 }' "$out")
    [[ -n $median ]] || continue
    local limit_ms=$MAP_REDRAW_LIMIT_MS
    [[ $what == open ]] && limit_ms=$(python3 -c "print(int($open_limit * 1000))")
    verdict=""
    if ((median > limit_ms)); then verdict="  OVER THE LIMIT"; over_limit=1; fi
    printf '  %-6s median %6s ms (limit %s ms; runs: %s)%s\n' "$what" "$median" "$limit_ms" \
      "$(awk -v w="$what" '$1 == w && $2 == "runs" { $1 = ""; $2 = ""; print }' "$out" | xargs)" "$verdict"
  done
}

if selected map; then
  echo
  echo "== map page: volumetra-map against the survey (medians of $RUNS rounds), the size of the page"
  echo "   volumetra-survey --map writes, and in Chromium its open time to the first frame drawn, a"
  echo "   key's answer and the redraw on opening and leaving a folder (medians of $RUNS runs)"
  for t in usr folders; do
    if [[ $t == usr ]]; then
      path=/usr open_limit=$MAP_OPEN_LIMIT_USR folder=/usr/share/doc/
    else
      path=$BENCH_DIR/folders open_limit=$MAP_OPEN_LIMIT_FOLDERS
      folder=$path/$(ls "$path" | head -n 1)/
    fi
    vmr=$RESULTS/map.$t.vmr
    page=$RESULTS/map.$t.html
    "$SURVEY" --output "$vmr" --map "$page" "$path" >/dev/null || die "the survey of $path failed"
    echo "  $t ($path)"
    rounds "map-$t" \
      -n survey "$(q "$SURVEY") --output /dev/null $(q "$path")" \
      -n map "$(q "$MAP") --output $(q "$RESULTS/map.$t.from-result.html") $(q "$vmr")"
    report ratio "$RESULTS/map-$t.json" map "$MAP_LIMIT" || over_limit=1
    size=$(stat -c %s "$page")
    verdict=""
    if [[ $t == folders ]] && ((size >= MAP_SIZE_LIMIT)); then
      verdict="  OVER THE LIMIT"
      over_limit=1
    fi
    echo "  page    $(python3 -c "print(f'{$size / 1e6:.2f} MB (result {$(stat -c %s "$vmr") / 1e6:.2f} MB)')")$verdict"
    map_open "$t" "$page" "$open_limit" "$folder"
    rm -f "$vmr"
  done

  # The shapes that once hung the page: a folder of 15,000 subfolders, a chain 50,000 folders
  # deep with one file at the bottom, and 100,000 empty folders (a total of 0).
  shapes=$BENCH_DIR/mapshapes
  if [[ ! -e $BENCH_DIR/.mapshapes.done ]]; then
    rm -rf "$shapes"
    mkdir -p "$shapes/wide" "$shapes/chain" "$shapes/empty"
    python3 - "$shapes" <<'PY'
import os, sys
base = sys.argv[1]
os.chdir(os.path.join(base, "wide"))
for i in range(15000):
    os.mkdir(f"f{i}")
    with open(f"f{i}/data", "wb") as f:
        f.write(b"x" * ((1 + i % 97) * 100))
os.chdir(os.path.join(base, "empty"))
for i in range(100000):
    os.mkdir(f"e{i:06d}")
os.chdir(os.path.join(base, "chain"))
for i in range(50000):
    os.mkdir("d")
    os.chdir("d")
with open("bottom.bin", "wb") as f:
    f.write(b"x" * 5000)
PY
    echo 1 >"$BENCH_DIR/.mapshapes.done"
  fi
  for t in wide chain empty; do
    page=$RESULTS/map.$t.html
    "$SURVEY" --output /dev/null --map "$page" "$shapes/$t" >/dev/null || die "the survey of $shapes/$t failed"
    folder=""
    [[ $t == wide ]] && folder=$shapes/wide/f0/
    [[ $t == chain ]] && folder=$shapes/chain/d/
    echo "  $t: $(python3 -c "print(f'{$(stat -c %s "$page") / 1e6:.2f} MB')")"
    map_open "$t" "$page" "$MAP_OPEN_LIMIT_FOLDERS" "$folder"
  done
fi

# What --map adds to a survey: the survey writing its map page as it ends, against the same
# survey without, side by side.
if selected survey-map; then
  echo
  echo "== survey --map: a survey writing its map page against the survey alone (medians of $RUNS rounds)"
  for t in folders300k folders; do
    path=$BENCH_DIR/$t
    page=$RESULTS/survey-map.$t.html
    echo "  $t ($path)"
    rounds "survey-map-$t" \
      -n survey "$(q "$SURVEY") --output /dev/null $(q "$path")" \
      -n survey-map "$(q "$SURVEY") --output /dev/null --map $(q "$page") $(q "$path")"
    report adds "$RESULTS/survey-map-$t.json" survey-map "$MAP_LIMIT" || over_limit=1
    rm -f "$page"
  done
fi

# --- importing ncdu's export ------------------------------------------------
# ncdu's export of the folders tree, made once and kept beside the tree; then, side by side,
# ncdu reading it back (and writing it to nowhere) and volumetra-import of it; then the import's
# peak memory writing a real result, against that result's size: at most 1.5 times it + 16 MiB.
# ncdu's export of the folders tree in $export, made once and kept beside the tree.
folders_export() {
  export=$BENCH_DIR/folders.ncdu.json
  if [[ ! -s $export || $BENCH_DIR/.folders.done -nt $export ]]; then
    ncdu -0 -x -o "$export.partial" "$BENCH_DIR/folders" || die "ncdu could not export $BENCH_DIR/folders"
    mv "$export.partial" "$export"
  fi
  echo "  export: $(( $(stat -c %s "$export") / 1048576 )) MiB"
}

if selected import; then
  echo
  echo "== import: ncdu's export of folders, volumetra-import against ncdu -f (medians of $RUNS rounds)"
  folders_export
  rounds import \
    -n ncdu "ncdu -0 -f $(q "$export") -o /dev/null" \
    -n import "$(q "$IMPORT") --output /dev/null $(q "$export")"
  report versus "$RESULTS/import.json" import ncdu 1.0 || over_limit=1
  vmr=$RESULTS/folders-import.vmr
  /usr/bin/time -v -o "$RESULTS/import.time.txt" "$IMPORT" --output "$vmr" "$export" ||
    die "volumetra-import failed on $export"
  within_result_memory "$(report maxrss "$RESULTS/import.time.txt")" "$vmr" "the import" "" ||
    over_limit=1
  # A chain of CHAIN_LEVELS folders, a few kilobytes with zstd: every folder open at once.
  chain=$BENCH_DIR/chain-$CHAIN_LEVELS.json.zst
  if [[ ! -s $chain ]]; then
    python3 bench/make_deep_export.py "$CHAIN_LEVELS" | zstd -q -19 -o "$chain.partial" ||
      die "could not write $chain"
    mv "$chain.partial" "$chain"
  fi
  echo "== import: a chain of $CHAIN_LEVELS folders, $(stat -c %s "$chain") bytes with zstd"
  vmr=$RESULTS/chain-import.vmr
  /usr/bin/time -v -o "$RESULTS/import-chain.time.txt" "$IMPORT" --output "$vmr" "$chain" ||
    die "volumetra-import failed on $chain"
  read -r wall cpu peak < <(report timev "$RESULTS/import-chain.time.txt")
  within_result_memory "$peak" "$vmr" "the chain's import" "wall ${wall} s, cpu ${cpu} s, " ||
    over_limit=1
fi

# --- reading a saved survey to browse -------------------------------------
# ncdu's export of the folders tree, read into a browsed tree as volumetra-browse --read reads
# it, side by side with ncdu reading it back (at most READ_LIMIT times its time); then, for the export and for the tree's result
# file, the time and peak memory of one read, and that peak per entry read.
if selected read; then
  echo
  echo "== read: ncdu's export of folders into a browsed tree, volumetra-read-bench against ncdu -f (medians of $RUNS rounds)"
  folders_export
  rounds read \
    -n ncdu "ncdu -0 -f $(q "$export") -o /dev/null" \
    -n read "$(q "$READ") $(q "$export")"
  report versus "$RESULTS/read.json" read ncdu "$READ_LIMIT" || over_limit=1
  vmr=$RESULTS/folders-read.vmr
  "$SURVEY" --output "$vmr" "$BENCH_DIR/folders" >/dev/null ||
    die "volumetra-survey failed on $BENCH_DIR/folders"
  for file in "$export" "$vmr"; do
    /usr/bin/time -v -o "$RESULTS/read.time.txt" "$READ" "$file" >"$RESULTS/read.out.txt" ||
      die "volumetra-read-bench failed on $file"
    read -r wall cpu peak < <(report timev "$RESULTS/read.time.txt")
    entries=$(grep -o '[0-9]* entries' "$RESULTS/read.out.txt" | cut -d' ' -f1)
    per_entry=$(python3 -c "import sys; print(round(float(sys.argv[1]) * 1048576 / int(sys.argv[2])))" \
      "$peak" "$entries")
    echo "  $(basename "$file"): $(cat "$RESULTS/read.out.txt")"
    echo "    wall ${wall} s, cpu ${cpu} s, peak ${peak} MiB, ${per_entry} bytes per entry"
  done
fi

# A survey of /usr with OPTIONS against the same survey without, on one thread and on the pool,
# side by side in rounds; over LIMIT marks the run.
cost_on_usr() { # NAME WHAT LIMIT OPTIONS
  local name=$1 what=$2 limit=$3 options=$4 threads label option
  for threads in 1 pool; do
    label=$name-usr-$threads
    option=$([[ $threads == 1 ]] && echo "--threads 1" || true)
    echo
    echo "== $label: a survey of /usr with $what against without (medians of $RUNS rounds)"
    rounds "$label" \
      -n survey "$(q "$SURVEY") $option --output /dev/null /usr" \
      -n "$name" "$(q "$SURVEY") $option --output /dev/null $options /usr"
    report ratio "$RESULTS/$label.json" "$name" "$limit" || over_limit=1
  done
}

# --- ncdu's export from a survey ------------------------------------------
# The export written to a real file, every entry of /usr in it.
if selected export; then
  cost_on_usr export --ncdu "$EXPORT_LIMIT" "--ncdu $(q "$RESULTS/usr.ncdu.json")"
  echo "  export: $(( $(stat -c %s "$RESULTS/usr.ncdu.json") / 1048576 )) MiB"
  rm -f "$RESULTS/usr.ncdu.json"
fi

# --- exclusions -------------------------------------------------------------
# Ten patterns of the usual kinds (names, "*.suffix", folders only, one anchored, one "**"
# across folders), none of which matches in /usr: the cost of the matching alone.
if selected exclude; then
  patterns=""
  for p in zz_modules/ '*.zzc' __zzcache__/ .zzgit/ '*.zzo' zzbuild/ '*.zztmp' /zzlocal/ \
      '**/zzcache/**' '*.zzlog'; do
    patterns+=" --exclude $(q "$p")"
  done
  cost_on_usr exclude "ten exclusion patterns" "$EXCLUDE_LIMIT" "$patterns"
  # The largest pattern file taken: 1 MiB of 256 lines as long as a path may be, literal and of
  # many "*" and "**", on names and on the path, none matching in /usr. First what reading and
  # compiling it adds to a survey of an empty folder, then what matching it adds on /usr.
  longest=$RESULTS/longest-patterns
  python3 - "$longest" <<'PY'
import sys
kinds = [
    lambda i: f"zz{i:03}" + "x" * 4090,                      # a name, literal
    lambda i: (f"zz{i:03}*" + "?*" * 2046)[:4095],          # a name, of many "*"
    lambda i: (f"usr/zz{i:03}/" + "y/" * 2045)[:4095],      # a path, literal
    lambda i: (f"**/zz{i:03}/" + "*/**/" * 818)[:4095],     # a path, of many "*" and "**"
]
lines = [kinds[i % 4](i) for i in range(256)]
assert all(len(line) == 4095 for line in lines)
open(sys.argv[1], "w").write("".join(line + "\n" for line in lines))
PY
  echo
  echo "== exclude-longest-empty: a survey of an empty folder with the longest pattern file against without (medians of $RUNS rounds)"
  mkdir -p "$RESULTS/empty-folder"
  rounds exclude-longest-empty \
    -n survey "$(q "$SURVEY") --output /dev/null $(q "$RESULTS/empty-folder")" \
    -n longest "$(q "$SURVEY") --output /dev/null --exclude-from $(q "$longest") $(q "$RESULTS/empty-folder")"
  report ratio "$RESULTS/exclude-longest-empty.json" longest inf
  cost_on_usr exclude-longest "the longest pattern file" "$EXCLUDE_LONGEST_LIMIT" \
    "--exclude-from $(q "$longest")"
  rm -rf "$longest" "$RESULTS/empty-folder"
fi

# --- metrics for Prometheus -------------------------------------------------
# The metrics file of /usr two levels deep, saved whole beside the result.
if selected prometheus; then
  cost_on_usr prometheus "the metrics two levels deep" "$PROMETHEUS_LIMIT" \
    "--prometheus $(q "$RESULTS/usr.prom") --prometheus-depth 2"
  echo "  metrics: $(grep -c '^volumetra_folder_files' "$RESULTS/usr.prom") folders," \
    "$(( $(stat -c %s "$RESULTS/usr.prom") / 1024 )) KiB"
fi

# --- processor time --------------------------------------------------------
# What a survey costs the processor against du: wall and user+sys time (medians of rounds, each
# command once a round) of one walking thread and of the default pool, and user+sys per entry,
# warm on /usr, on the chain 3,000 folders deep and on an empty folder (the fixed cost), then
# cold on /usr (the page cache dropped before each run, as root), then perf's top functions of
# the program and of the kernel in a warm survey of /usr by the pool.
cpu_rounds() { # LABEL PATH
  local label=$1 path=$2 p entries
  p=$(q "$path")
  entries=$(find "$path" -xdev 2>/dev/null | wc -l)
  rounds "$label" \
    -n survey-1 "$(q "$SURVEY") --threads 1 --output /dev/null $p" \
    -n survey "$(q "$SURVEY") --output /dev/null $p" \
    -n du "du -s --apparent-size -B1 $p"
  echo "  commands: volumetra-survey [--threads 1] --output /dev/null $path; du -s --apparent-size -B1 $path"
  echo "  entries: $entries"
  report cpu "$RESULTS/$label.json" "$entries"
}
if selected cpu; then
  mkdir -p "$BENCH_DIR/empty"
  for path in /usr "$BENCH_DIR/deep" "$BENCH_DIR/empty"; do
    echo
    echo "== cpu-$(basename "$path"): $path, warm (medians of $RUNS rounds)"
    cpu_rounds "cpu-$(basename "$path")" "$path"
  done
  drop='sync; echo 3 > /proc/sys/vm/drop_caches'
  echo
  if [[ $(id -u) != 0 ]] || ! bash -c "$drop" 2>/dev/null; then
    echo "== cpu-usr-cold: skipped, dropping the page cache needs root and a writable /proc/sys/vm/drop_caches"
  else
    echo "== cpu-usr-cold: /usr, the page cache dropped before each run (medians of ${COLD_RUNS:-6} rounds)"
    RUNS=${COLD_RUNS:-6} ROUNDS_PREPARE="bash -c $(q "$drop")" cpu_rounds cpu-usr-cold /usr
  fi
  echo
  echo "== cpu-perf: perf's top functions, a warm survey of /usr by the pool"
  echo "  command: perf record -F 4999 -o PERF_DATA -- volumetra-survey --output /dev/null /usr"
  perf_data=$RESULTS/cpu-usr.perf.data
  if perf record -q -F 4999 -o "$perf_data" -- "$SURVEY" --output /dev/null /usr \
      >"$RESULTS/cpu-perf.log" 2>&1; then
    perf report -i "$perf_data" --no-children --sort dso,sym --stdio 2>/dev/null |
      grep -E '^ +[0-9.]+%' >"$RESULTS/cpu-perf.txt" || true
    echo "  the program (user space):"
    grep -v '\[k\]' "$RESULTS/cpu-perf.txt" | head -n 12
    echo "  the kernel:"
    grep '\[k\]' "$RESULTS/cpu-perf.txt" | head -n 12
  else
    echo "  skipped: perf cannot record here ($(tail -n 1 "$RESULTS/cpu-perf.log"))"
  fi
fi

# --- cold cache ------------------------------------------------------------
# The survey a user waits for: the first after a boot, or after the page cache moved on. The
# cache is dropped before every run, which needs root.
if selected cold; then
  echo
  drop='sync; echo 3 > /proc/sys/vm/drop_caches'
  if [[ $(id -u) != 0 ]]; then
    echo "== cold cache: skipped, dropping the page cache needs root"
  elif ! bash -c "$drop" 2>/dev/null; then
    echo "== cold cache: skipped, /proc/sys/vm/drop_caches cannot be written here"
  else
    echo "== cold cache: machine"
    echo "  cpu:  $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores"
    echo "  disk: $(findmnt -no SOURCE,FSTYPE --target /usr | tr '\n' ' ')"
    s=$(q "$SURVEY")
    for path in /usr "$BENCH_DIR/balanced"; do
      label=cold-$(basename "$path")
      p=$(q "$path")
      echo
      echo "== cold: $path, $(find "$path" -xdev -type f 2>/dev/null | wc -l) files and" \
        "$(find "$path" -xdev -type d 2>/dev/null | wc -l) folders (medians of $RUNS rounds," \
        "the page cache dropped before each run)"
      # survey: the default pool, one walking thread per processor, growing to 16 while its
      # threads mostly wait for the disk; survey-16: 16 threads from the start.
      commands=(
        survey-1 "$s --threads 1 --output /dev/null $p"
        survey "$s --output /dev/null $p"
        survey-16 "$s --threads 16 --output /dev/null $p"
        du "du -s --apparent-size -B1 $p"
        ncdu "ncdu -0 -x -o /dev/null $p"
        gdu "gdu -n -p -x $p"
      )
      named=()
      for ((i = 0; i < ${#commands[@]}; i += 2)); do named+=(-n "${commands[i]}" "${commands[i + 1]}"); done
      ROUNDS_PREPARE="bash -c $(q "$drop")" rounds "$label" "${named[@]}"
      report cold "$RESULTS/$label.json"
      echo "  one cold run each, /usr/bin/time -v:"
      printf '  %-14s%10s%14s%12s\n' command "wall s" "user+sys s" "peak MiB"
      for ((i = 0; i < ${#commands[@]}; i += 2)); do
        out=$RESULTS/$label.${commands[i]}.time.txt
        bash -c "$drop"
        eval "/usr/bin/time -v -o $(q "$out") ${commands[i + 1]}" >/dev/null ||
          die "${commands[i + 1]} failed"
        read -r wall cpu peak < <(report timev "$out")
        printf '  %-14s%10s%14s%12s\n' "${commands[i]}" "$wall" "$cpu" "$peak"
      done
    done
  fi
fi

# The bytes a history takes: its file and the log SQLite may keep beside it.
history_bytes() {
  local total=0 f
  for f in "$1" "$1-wal"; do
    [[ -e $f ]] && total=$((total + $(stat -c %s "$f")))
  done
  echo "$total"
}

if selected history; then
  echo
  echo "== history: 30 surveys of the history tree (shaped as balanced), each after ~1% of its folders changed"
  store=$RESULTS/history.sqlite
  rm -f "$store" "$store-wal" "$store-shm"
  for round in $(seq 0 29); do
    ((round == 0)) || python3 bench/make_trees.py --change "$round" "$BENCH_DIR" >/dev/null
    "$SURVEY" --output "$RESULTS/history.vmr" --record --history "$store" "$BENCH_DIR/history" ||
      die "the survey of $BENCH_DIR/history or its recording failed"
  done
  "$HISTORY" --history "$store" check >/dev/null || die "the history does not check out"
  store_bytes=$(history_bytes "$store")
  file_bytes=$(stat -c %s "$RESULTS/history.vmr")
  size_ratio=$(python3 -c "print(f'{$store_bytes / $file_bytes:.2f}')")
  printf '  history of 30 surveys %.2f MiB, one result file %.2f MiB: %s× (limit %s)\n' \
    "$(python3 -c "print($store_bytes / 1048576)")" "$(python3 -c "print($file_bytes / 1048576)")" \
    "$size_ratio" "$HISTORY_SIZE_LIMIT"
  python3 -c "import sys; sys.exit(0 if $size_ratio <= $HISTORY_SIZE_LIMIT else 1)" || over_limit=1
fi

if selected history-record; then
  echo
  echo "== history: recording a survey of /usr against surveying it (medians of $RUNS rounds)"
  # volumetra-history record of the survey's result file, an upper bound of what
  # volumetra-survey --record adds (which has the lines in memory and need not read a file), into
  # an empty history (every folder new) and into one holding the survey of the day before (the
  # scheduled case), against the survey itself, in the same rounds.
  "$SURVEY" --output "$RESULTS/usr-a.vmr" /usr && "$SURVEY" --output "$RESULTS/usr-b.vmr" /usr ||
    die "the survey of /usr failed"
  rm -f "$RESULTS/usr-base.sqlite"*
  "$HISTORY" --history "$RESULTS/usr-base.sqlite" record "$RESULTS/usr-a.vmr" >/dev/null ||
    die "recording $RESULTS/usr-a.vmr failed"
  python3 - "$RUNS" "$SURVEY" "$HISTORY" "$RESULTS" "$HISTORY_RECORD_LIMIT" <<'PY' || over_limit=1
import os, shutil, statistics, subprocess, sys, time
runs, survey, history, results, limit = int(sys.argv[1]), *sys.argv[2:5], float(sys.argv[5])
store = os.path.join(results, "usr-run.sqlite")
def fresh():
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(store + suffix): os.unlink(store + suffix)
def day_before():
    fresh()
    shutil.copy(os.path.join(results, "usr-base.sqlite"), store)
def run(command):
    """Wall and CPU seconds (user and system, all threads) of one run."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0: sys.exit(f"{command} failed")
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime
record = [history, "--history", store, "record", os.path.join(results, "usr-b.vmr")]
# volumetra-survey --record into an empty history: the first recording as a survey adds it.
survey_first = [survey, "--output", "/dev/null", "--record", "--history", store, "/usr"]
steps = (("survey", [survey, "--output", "/dev/null", "/usr"], None),
         ("first", record, fresh), ("next", record, day_before),
         ("surveyfirst", survey_first, fresh))
wall = {name: [] for name, _, _ in steps}
cpu = {name: [] for name, _, _ in steps}
# In rounds, one run of each, so a drifting load meets all alike; the first round warms up.
for round in range(runs + 1):
    for name, command, prepare in steps:
        if prepare: prepare()
        w, c = run(command)
        if round:
            wall[name].append(w)
            cpu[name].append(c)
for label, times in (("wall", wall), ("cpu", cpu)):
    m = {name: statistics.median(t) for name, t in times.items()}
    print(f"  {label:4} survey {m['survey'] * 1000:6.0f} ms; recording into an empty history "
          f"{m['first'] * 1000:5.0f} ms ({m['first'] / m['survey']:.2f}×), into one holding the "
          f"day before {m['next'] * 1000:5.0f} ms ({m['next'] / m['survey']:.2f}×)")
    print(f"  {label:4} volumetra-survey --record into an empty history "
          f"{m['surveyfirst'] * 1000:5.0f} ms: the recording adds "
          f"{m['surveyfirst'] / m['survey'] - 1:.2f}× the survey's time")
    if label == "wall":
        ratio = m["next"] / m["survey"]
        first = m["surveyfirst"] / m["survey"] - 1
print(f"  recording after the day before: {ratio:.2f}× the survey's time (limit {limit}×)")
print(f"  the first recording by the survey: +{first:.2f}× the survey's time (limit {limit}×)")
sys.exit(0 if ratio <= limit and first <= limit else 1)
PY
fi

if selected history-large; then
  echo
  echo "== history: grew on two synthetic surveys of 1,000,000 folders (one run each)"
  old=$BENCH_DIR/synthetic-1000000-old.vmr
  new=$BENCH_DIR/synthetic-1000000-new.vmr
  [[ -s $new ]] || python3 bench/make_results.py 1000000 "$old" "$new"
  store=$RESULTS/large.sqlite
  rm -f "$store" "$store-wal" "$store-shm"
  printf '  %-26s%10s%10s%10s\n' step wall cpu "peak MiB"
  for step in record-old record-new grew compare-files; do
    case $step in
    record-old) command=("$HISTORY" --history "$store" record "$old") ;;
    record-new) command=("$HISTORY" --history "$store" record "$new") ;;
    grew) command=("$HISTORY" --history "$store" grew --tsv /srv/synthetic --since 2026-12-15T23:00) ;;
    compare-files) command=("$COMPARE" --tsv "$old" "$new") ;;
    esac
    /usr/bin/time -v -o "$RESULTS/history-$step.txt" "${command[@]}" >/dev/null ||
      die "${command[*]} failed"
    read -r wall cpu peak < <(report timev "$RESULTS/history-$step.txt")
    printf '  %-26s%10s%10s%10s\n' "$step" "$wall" "$cpu" "$peak"
  done
  printf '  history of the two: %.1f MiB, the two files %.1f MiB\n' \
    "$(python3 -c "print($(history_bytes "$store") / 1048576)")" \
    "$(python3 -c "print(($(stat -c %s "$old") + $(stat -c %s "$new")) / 1048576)")"
fi

# --- the browser's tree ---------------------------------------------------
# ncdu and gdu keep their tree only while they browse, so each runs as people run it: in a
# terminal (tmux) until its screen shows the scan done, then q; /usr/bin/time -v gives its peak.
# The scan time is from the start to the first look at the finished screen (looked at every
# 50 ms).
scan_on_screen() { # OUT COMMAND... -> "seconds MiB"
  local out=$1 session=volumetra-bench-$$ start end
  shift
  rm -f "$out"
  start=$(date +%s.%N)
  tmux new-session -d -s "$session" -x 160 -y 50 \
    "/usr/bin/time -v -o $(q "$out") $(printf '%q ' "$@")" || die "tmux could not start $1"
  until tmux capture-pane -p -t "$session" 2>/dev/null | grep -q 'Total disk usage:'; do
    tmux has-session -t "$session" 2>/dev/null || die "$* ended before its scan was shown"
    sleep 0.05
  done
  end=$(date +%s.%N)
  tmux send-keys -t "$session" q
  while tmux has-session -t "$session" 2>/dev/null; do sleep 0.1; done
  echo "$(python3 -c "print(f'{$end - $start:.2f}')") $(report maxrss "$out")"
}

if selected browse; then
  for t in flat balanced; do
    path=$BENCH_DIR/$t
    p=$(q "$path")
    echo
    echo "== browse: $path (medians of $RUNS rounds, warm cache)"
    rounds "browse-$t" \
      -n survey "$(q "$SURVEY") --output /dev/null $p" \
      -n browse "$(q "$BROWSE") --survey-only $p"
    report versus "$RESULTS/browse-$t.json" browse survey "$BROWSE_LIMIT" || over_limit=1
    /usr/bin/time -v -o "$RESULTS/browse-$t.time.txt" "$BROWSE" "$path" >"$RESULTS/browse-$t.txt" ||
      die "$BROWSE $path failed"
    sed 's/^/  /' "$RESULTS/browse-$t.txt"
    python3 - "$RESULTS/browse-$t.txt" "$t" "$BROWSE_ENTRY_LIMIT" "$BROWSE_PEAK_LIMIT" \
      "$BROWSE_SORT_LIMIT" <<'PY' || over_limit=1
import sys
figures = dict(line.split() for line in open(sys.argv[1]) if line.strip())
tree, entry_limit, peak_limit, sort_limit = sys.argv[2], *map(float, sys.argv[3:6])
over = []
# Entries come in blocks of 4,096: on a smaller tree the last block's free places weigh more.
if tree == "balanced" and float(figures["entry_bytes_per_entry"]) > entry_limit:
    over.append(f"bytes per entry over {entry_limit:.0f}")
if tree == "balanced" and float(figures["peak_mib"]) > peak_limit:
    over.append(f"peak over {peak_limit:.0f} MiB")
if tree == "flat" and max(float(figures["sort_name_ms"]), float(figures["sort_size_ms"])) > sort_limit:
    over.append(f"a re-sort over {sort_limit:.0f} ms")
print("  " + ("; ".join(over) + "  OVER THE LIMIT" if over else "within the limits"))
sys.exit(1 if over else 0)
PY
    printf '  %-8s%12s%12s\n' tool "scan s" "peak MiB"
    # The browser's own clock and peak, to the end of its survey: its sorting after is not
    # scanning.
    wall=$(awk '$1 == "survey_ms" { printf "%.2f", $2 / 1000 }' "$RESULTS/browse-$t.txt")
    peak=$(awk '$1 == "peak_mib" { print $2 }' "$RESULTS/browse-$t.txt")
    printf '  %-8s%12s%12s\n' browse "$wall" "$peak"
    for tool in ncdu gdu; do
      case $tool in
        ncdu) read -r wall peak < <(scan_on_screen "$RESULTS/browse-$t.ncdu.txt" ncdu -x "$path") ;;
        gdu) read -r wall peak < <(scan_on_screen "$RESULTS/browse-$t.gdu.txt" gdu "$path") ;;
      esac
      printf '  %-8s%12s%12s\n' "$tool" "$wall" "$peak"
    done
  done
fi

if [[ -s $SUMMARY ]]; then
  echo
  echo "== summary (medians)"
  report summary "$SUMMARY"
fi
echo
echo "results: $RESULTS"
exit "$over_limit"
