#!/usr/bin/env bash
# Shows that nkfilter's memory stays flat however long the recording: writes a one-minute and a
# two-hour stereo 16-bit 11025 Hz recording into a temporary folder (removed on exit), runs
# nkfilter --zoomcone --hushline on each under /usr/bin/time -v and prints each run's maximum
# resident size and times. Fails when the two-hour run's maximum resident size exceeds the
# one-minute run's by more than the limit.
# Usage: bench/tools/nkfilter_memory.sh [--build-dir DIR] [--limit-kb KB]
#   --build-dir  the build whose nkfilter to run, built first (default build)
#   --limit-kb   the growth allowed, in kB (default 4096)
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir="$top/build"
limit_kb=4096
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build_dir="$2"; shift ;;
        --limit-kb) limit_kb="$2"; shift ;;
        -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "nkfilter_memory: unknown option '$1' (see --help)" >&2; exit 2 ;;
    esac
    shift
done
if [ ! -x /usr/bin/time ]; then
    echo "nkfilter_memory: /usr/bin/time is missing; run scripts/setup --no-build" >&2
    exit 1
fi

cmake --build "$build_dir" -j2 --target nkfilter >/dev/null
nkfilter="$build_dir/tools/nkfilter/nkfilter"
work=$(mktemp -d "${TMPDIR:-/tmp}/nkfilter-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs nkfilter on a recording of $2 seconds; sets rss_kb, elapsed and user_s.
measure() {
    local name=$1 seconds=$2
    python3 "$top/bench/tools/stereo_recording.py" "$work/$name.wav" "$seconds"
    /usr/bin/time -v -o "$work/$name.time" \
        "$nkfilter" "$work/$name.wav" "$work/$name-out.wav" --zoomcone --hushline
    rss_kb=$(sed -n 's/^\s*Maximum resident set size (kbytes): //p' "$work/$name.time")
    elapsed=$(sed -n 's/^\s*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/$name.time")
    user_s=$(sed -n 's/^\s*User time (seconds): //p' "$work/$name.time")
    rm "$work/$name.wav" "$work/$name-out.wav"
}

measure minute 60
minute_row=$(printf '%-10s %16s %14s %10s' "1 minute" "$rss_kb" "$elapsed" "$user_s")
minute_kb=$rss_kb
measure hours 7200
printf '%-10s %16s %14s %10s\n' recording "max RSS (kB)" "elapsed" "user (s)"
echo "$minute_row"
printf '%-10s %16s %14s %10s\n' "2 hours" "$rss_kb" "$elapsed" "$user_s"

growth_kb=$((rss_kb - minute_kb))
echo "growth: $growth_kb kB (limit $limit_kb kB)"
if [ "$growth_kb" -gt "$limit_kb" ]; then
    echo "nkfilter_memory: the two-hour run needs $growth_kb kB more than the one-minute run" >&2
    exit 1
fi
