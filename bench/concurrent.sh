#!/usr/bin/env bash
# Many operators searching at once: N search_bench runs started together
# against the same N one after another, on one archive, with the wall time
# and the CPU time (user + system of all the runs) of each way.
#
#   bench/concurrent.sh [-n N] [--threads T] ARCHIVE-DIR [criterion...]
#
# N defaults to 16; T is passed to search_bench (default: its own choice,
# which takes no more threads than cores are idle); the criterion defaults
# to the absent word xylograph (--latin). The data file is cached first as
# compare.sh caches it. Prints the load average before and after.
set -euo pipefail
n=16
topt=()
while [ $# -gt 0 ]; do
  case "$1" in
    -n) n="$2"; shift 2 ;;
    --threads) topt=(--threads "$2"); shift 2 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
if [ $# -lt 1 ] || [ ! -f "$1/VELOR.OVR" ]; then
  echo "usage: bench/concurrent.sh [-n N] [--threads T] ARCHIVE-DIR [criterion...]" >&2
  exit 2
fi
dir=$1
shift
crit=("$@")
[ ${#crit[@]} -gt 0 ] || crit=(xylograph)
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${SEARCH_BENCH:-$root/build/bench/search_bench}
floor=${MEMORY_FLOOR:-$root/build/bench/memory_floor}
"$floor" --recache "$dir/VELOR.OVR"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

TIMEFORMAT='%R %U %S'
one() { "$bench" --latin "${topt[@]}" "$dir" "${crit[@]}" > "$out/run.$1" 2>&1; }
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
read -r seq_real seq_user seq_sys < <( { time (for i in $(seq "$n"); do one "$i"; done) ; } 2>&1 )
read -r par_real par_user par_sys < <( { time (for i in $(seq "$n"); do one "$i" & done; wait) ; } 2>&1 )
threads=$(grep -h '^threads:' "$out"/run.* | sort | uniq -c | awk '{ printf "%s%s x %s", sep, $1, $3; sep = ", " }')
printf '%-26s %10s %10s\n' "$n runs of search_bench" "wall" "CPU"
printf '%-26s %8.3f s %8.3f s\n' "one after another" "$seq_real" "$(awk -v u="$seq_user" -v s="$seq_sys" 'BEGIN { print u + s }')"
printf '%-26s %8.3f s %8.3f s\n' "all at once" "$par_real" "$(awk -v u="$par_user" -v s="$par_sys" 'BEGIN { print u + s }')"
echo "threads taken (at once): $threads"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
