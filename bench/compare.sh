#!/usr/bin/env bash
# The station's answer search against ripgrep on the same bytes: one
# common word, one absent word and ten common words, each through
# search_bench and through `rg -c -F` on an unscrambled copy of the data
# file, and beside them the memory floor (both files mapped and their
# 64-bit words summed, bench/memory_floor): timed in one run, interleaved,
# the median of seven, with the ratios.
#
#   bench/compare.sh [--threads LIST] ARCHIVE-DIR
#
# LIST: comma-separated thread counts ("all" for every core), default
# "all,1"; rg runs with the same count (-j), the floor too. Before timing,
# both files are dropped from the page cache and read back whole in large
# reads (memory_floor --recache), so that they are cached alike: a file
# written in small writes is held in single pages until then, and every
# mapping of it pays for that. The copy is made once, beside the archive
# (VELOR.OVR.plain, or $PLAIN), and made again when the data file is
# newer. Each program is timed as a whole process, its output going to a
# file; the load average is printed before and after each thread count.
# The words: WORD, ABSENT and TEN (space-separated) in the environment,
# else the defaults below, which suit
# `build/tools/mkarchive --synthetic BYTES DIR --forms data/demo`.
# Needs the release build (search_bench, memory_floor) and ripgrep
# (Debian: apt-get install ripgrep); run it when the machine is quiet.
set -euo pipefail

threads="all,1"
while [ $# -gt 0 ]; do
  case "$1" in
    --threads) threads="$2"; shift 2 ;;
    -h|--help) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
if [ $# -ne 1 ] || [ ! -f "$1/VELOR.OVR" ]; then
  echo "usage: bench/compare.sh [--threads LIST] ARCHIVE-DIR (a directory with VELOR.OVR)" >&2
  exit 2
fi
dir=$1
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${SEARCH_BENCH:-$root/build/bench/search_bench}
floor=${MEMORY_FLOOR:-$root/build/bench/memory_floor}
for p in "$bench" "$floor"; do
  if [ ! -x "$p" ]; then
    echo "compare.sh: no $p; build it: cmake --preset release && cmake --build --preset release" >&2
    exit 2
  fi
done
if ! command -v rg >/dev/null 2>&1; then
  echo "compare.sh: needs ripgrep; on Debian: apt-get install ripgrep" >&2
  exit 2
fi

word=${WORD:-research}
absent=${ABSENT:-xylograph}
read -r -a ten <<< "${TEN:-archive report history library science journal review studies research press}"
if [ "${#ten[@]}" -ne 10 ]; then
  echo "compare.sh: TEN must hold ten words" >&2
  exit 2
fi

plain=${PLAIN:-$dir/VELOR.OVR.plain}
if [ ! -f "$plain" ] || [ "$plain" -ot "$dir/VELOR.OVR" ]; then
  echo "making the unscrambled copy $plain"
  "$bench" --plain-copy "$plain" "$dir"
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The criteria of each case for search_bench, and the patterns for rg.
ten_sb=("${ten[0]}")
ten_rg=(-e "${ten[0]}")
for w in "${ten[@]:1}"; do
  ten_sb+=("|" "$w")
  ten_rg+=(-e "$w")
done

now() { date +%s%N; }
# Runs a command with its output to a file; its wall time (microseconds)
# in last_us. rg ends with 1 when it finds nothing, which is no failure.
timed() {
  local t0 t1 rc=0
  t0=$(now)
  "$@" > "$out/last" 2>&1 || rc=$?
  t1=$(now)
  if [ "$rc" -ne 0 ] && ! { [ "$1" = rg ] && [ "$rc" -eq 1 ]; }; then
    echo "compare.sh: $* failed:" >&2
    cat "$out/last" >&2
    exit 1
  fi
  last_us=$(( (t1 - t0) / 1000 ))
}
# keep NAME: adds last_us to NAME's times.
keep() {
  times[$1]="${times[$1]:-} $last_us"
}
# median NAME: the median of NAME's times.
median() {
  tr ' ' '\n' <<< "${times[$1]}" | grep -v '^$' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
seconds() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo "archive: $dir/VELOR.OVR, $(stat -c %s "$dir/VELOR.OVR") bytes; rg: $(rg --version | head -1)"
# Both files cached alike: dropped, then read whole in large reads.
"$floor" --recache "$dir/VELOR.OVR" "$plain"

IFS=',' read -r -a counts <<< "$threads"
for n in "${counts[@]}"; do
  topt=()
  ropt=()
  fopt=(--threads "$(nproc)")
  if [ "$n" != all ]; then
    topt=(--threads "$n")
    ropt=(-j "$n")
    fopt=(--threads "$n")
  fi
  echo
  echo "threads: $n   load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  declare -A times=()
  for round in 1 2 3 4 5 6 7; do
    timed "$bench" --latin "${topt[@]}" "$dir" "$word"; keep sb_one
    timed rg "${ropt[@]}" -c -F "$word" "$plain"; keep rg_one
    timed "$floor" "${fopt[@]}" "$dir/VELOR.OVR"; keep floor_sb
    timed "$bench" --latin "${topt[@]}" "$dir" "$absent"; keep sb_absent
    timed rg "${ropt[@]}" -c -F "$absent" "$plain"; keep rg_absent
    timed "$floor" "${fopt[@]}" "$plain"; keep floor_rg
    timed "$bench" --latin "${topt[@]}" "$dir" "${ten_sb[@]}"; keep sb_ten
    timed rg "${ropt[@]}" -c -F "${ten_rg[@]}" "$plain"; keep rg_ten
  done
  fs=$(median floor_sb)
  printf '%-34s %12s %10s %8s %12s\n' "work (median of seven)" "search_bench" "rg -c -F" "ratio" "/ floor"
  for c in one absent ten; do
    case $c in
      one) what="one common word ($word)" ;;
      absent) what="one absent word ($absent)" ;;
      ten) what="ten common words joined by |" ;;
    esac
    sb=$(median "sb_$c")
    rgt=$(median "rg_$c")
    printf '%-34s %10s s %8s s %7sx %11sx\n' "$what" "$(seconds "$sb")" "$(seconds "$rgt")" "$(ratio "$sb" "$rgt")" \
      "$(ratio "$sb" "$fs")"
  done
  printf '%-34s %10s s %8s s   (mmap and sum 64-bit words, as a whole process)\n' "memory floor: archive, copy" \
    "$(seconds "$fs")" "$(seconds "$(median floor_rg)")"
  printf '%-34s %36sx\n' "search_bench: ten words / one word" "$(ratio "$(median sb_ten)" "$(median sb_one)")"
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  unset times
done
