#!/usr/bin/env bash
# The scan at 1, 2, 4, 8 threads and every core, over the file mapped and
# read (--read), for one word: the median of five whole-process runs of
# search_bench each, the load average beside each line. The data file is
# cached first as compare.sh caches it.
#
#   bench/scaling.sh [--threads LIST] ARCHIVE-DIR [criterion...]
#
# LIST: comma-separated thread counts ("all" for every core), default
# "1,2,4,8,all"; the criterion defaults to the absent word xylograph
# (--latin). Needs the release build; run it when the machine is quiet.
set -euo pipefail

threads="1,2,4,8,all"
while [ $# -gt 0 ]; do
  case "$1" in
    --threads) threads="$2"; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
if [ $# -lt 1 ] || [ ! -f "$1/VELOR.OVR" ]; then
  echo "usage: bench/scaling.sh [--threads LIST] ARCHIVE-DIR [criterion...]" >&2
  exit 2
fi
dir=$1
shift
crit=("$@")
[ ${#crit[@]} -gt 0 ] || crit=(xylograph)
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${SEARCH_BENCH:-$root/build/bench/search_bench}
floor=${MEMORY_FLOOR:-$root/build/bench/memory_floor}
for p in "$bench" "$floor"; do
  if [ ! -x "$p" ]; then
    echo "scaling.sh: no $p; build it: cmake --preset release && cmake --build --preset release" >&2
    exit 2
  fi
done
"$floor" --recache "$dir/VELOR.OVR"
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# median_of CMD...: the median wall time (seconds) of five runs.
median_of() {
  local t=()
  for _ in 1 2 3 4 5; do
    local t0 t1
    t0=$(date +%s%N)
    "$@" > "$out" 2>&1 || { echo "scaling.sh: $* failed:" >&2; cat "$out" >&2; exit 1; }
    t1=$(date +%s%N)
    t+=($(( (t1 - t0) / 1000 )))
  done
  printf '%s\n' "${t[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", v[3] / 1e6 }'
}

echo "archive: $dir/VELOR.OVR, $(stat -c %s "$dir/VELOR.OVR") bytes; criterion: ${crit[*]}"
printf '%-8s %10s %10s   %s\n' threads mapped read "load (1, 5, 15 min)"
IFS=',' read -r -a counts <<< "$threads"
for n in "${counts[@]}"; do
  topt=()
  [ "$n" = all ] || topt=(--threads "$n")
  m=$(median_of "$bench" --latin "${topt[@]}" "$dir" "${crit[@]}")
  r=$(median_of "$bench" --latin --read "${topt[@]}" "$dir" "${crit[@]}")
  printf '%-8s %8s s %8s s   %s\n' "$n" "$m" "$r" "$(cut -d' ' -f1-3 /proc/loadavg)"
done
