#!/usr/bin/env bash
# The wall time and the system calls of whole yearkeep runs on the Linux host, measured in one go
# beside /bin/true and date. yearkeep runs over the tests' stand-in for the clocks, a preloaded
# library, so that the machine's own clock is never read for the run nor set; /bin/true is
# measured with that library too, to show what the stand-in itself costs.
#
# The yearkeep runs are the boot-time ones, /Q with the standard streams redirected, each with
# its record in a folder of its own, written and flushed to the disk of the temporary folder:
#   valid run   the clock shows a year inside the build's window, which is recorded;
#   repair run  the clock shows a year outside it, repaired from the record, which is written
#               again (with the date it held already, so that every repetition does the same);
#   dry run     the valid run with --dry-run, which reads everything and writes nothing.
# The window is the build's own (YEARKEEP_VALID_YEARS in its CMakeCache.txt), and no settings
# file or YEARKEEP_* variable of this machine is read.
#
# Usage: bench/posix_run.sh [--short] [BUILD_DIR]
#   --short    3 runs of each command after 1 warm-up, for the test that keeps this script
#              working; its times mean nothing
#   BUILD_DIR  the build measured (default: build/release, configured and built here); it needs
#              the targets yearkeep and yk_fake_rtc_preload
# A command that fails ends the script with status 1, hyperfine's message and the failing
# command's own output.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

runs=300
warmup=20
short_option=""
if [ "${1:-}" = --short ]; then
  runs=3
  warmup=1
  short_option=" --short"
  shift
fi
if [ "$#" -gt 1 ]; then
  echo "usage: bench/posix_run.sh [--short] [BUILD_DIR]" >&2
  exit 2
fi
build=$(realpath -m "${1:-$root/build/release}")
if [ "$build" = "$root/build/release" ]; then
  (cd "$root" && scripts/install-deps.sh hyperfine strace &&
    cmake --preset release >/dev/null &&
    cmake --build --preset release --target yearkeep yk_fake_rtc_preload >/dev/null)
fi
yearkeep="$build/yearkeep"
preload="$build/tests/libyk_fake_rtc_preload.so"
for needed in "$yearkeep" "$preload" "$build/CMakeCache.txt"; do
  if [ ! -e "$needed" ]; then
    echo "bench/posix_run.sh: $needed is missing: build the targets yearkeep and" \
      "yk_fake_rtc_preload in $build" >&2
    exit 1
  fi
done
window=$(sed -n 's/^YEARKEEP_VALID_YEARS:STRING=//p' "$build/CMakeCache.txt")
if [[ ! "$window" =~ ^([0-9]{4})-([0-9]{4})$ ]]; then
  echo "bench/posix_run.sh: $build/CMakeCache.txt names no window (YEARKEEP_VALID_YEARS)" >&2
  exit 1
fi
first=${BASH_REMATCH[1]}
last=${BASH_REMATCH[2]}
# The valid year: 2026 where the window holds it, else the window's nearest year; the damaged
# year is 2094, a BIOS's usual fallback, or the year before the window where it holds 2094.
year=$((2026 < first ? first : 2026 > last ? last : 2026))
damaged=$((2094 >= first && 2094 <= last ? first - 1 : 2094))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/valid" "$work/repair"
: >"$work/settings"
# The repair writes the record of the repaired reading, which is the record it starts from.
printf ' %d , 6 , 15 , 8 , 30 , 12 \r\n' "$year" >"$work/repair/YEARKEEP.DAT"
unset YEARKEEP_VALID_YEARS YEARKEEP_STATE_DIR YEARKEEP_RTC_DEVICE
device="$work/no-such-rtc0"
# The host's clock of the stand-in: the valid reading's moment.
now=$(TZ=UTC date -d "$year-06-15 08:30:12" +%s)
names=("yearkeep /Q, valid run" "yearkeep /Q, repair run" "yearkeep --dry-run /Q, valid run")
readings=("$year-06-15 08:30:12" "$damaged-06-15 08:30:12" "$year-06-15 08:30:12")
folders=(valid repair valid)
extras=("" "" --dry-run)
# The stand-in's settings and the command line of run INDEX, in the arrays variables and words.
run_of() {
  variables=(LD_PRELOAD="$preload" YK_FAKE_RTC_DEVICE="$device" YK_FAKE_NOW="$now"
    YK_FAKE_RTC_TIME="${readings[$1]}")
  words=("$yearkeep" --settings "$work/settings" --rtc-device "$device"
    --state-dir "$work/${folders[$1]}" /Q ${extras[$1]:+"${extras[$1]}"})
}

# A failing command is shown with hyperfine's message and then run once more with its output.
fail() {
  echo "bench/posix_run.sh: $1" >&2
  echo >&2
  cat "$work/hyperfine.log" >&2
  for index in "${!names[@]}"; do
    run_of "$index"
    echo >&2
    echo "== ${names[index]}: env ${variables[*]@Q} ${words[*]}" >&2
    status=0
    env "${variables[@]}" "${words[@]}" </dev/null >&2 2>&1 || status=$?
    echo "== exit status $status" >&2
  done
  exit 1
}

hyperfine_arguments=()
for index in "${!names[@]}"; do
  run_of "$index"
  hyperfine_arguments+=(--command-name "${names[index]}" "env ${variables[*]@Q} ${words[*]@Q}")
done
# No shell: on a busy machine the subtraction of a shell's start turns small times into noise.
# Every command starts through env, so that each pays the same for it.
hyperfine -N --style basic --warmup "$warmup" --runs "$runs" --output null \
  --export-markdown "$work/times.md" --export-json "$work/times.json" \
  "${hyperfine_arguments[@]}" \
  --command-name "/bin/true" "env /bin/true" \
  --command-name "/bin/true, stand-in preloaded" "env LD_PRELOAD=$preload /bin/true" \
  --command-name "date" "env date" >"$work/hyperfine.log" 2>&1 ||
  fail "hyperfine stopped; its message, then each yearkeep run once with its output:"

commit=$(git -C "$root" describe --always --dirty 2>/dev/null || echo "no git")
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
echo "Commit $commit, $(date -u '+%Y-%m-%d %H:%M UTC'), $cpu ($(nproc) processors),"
file_system=$(df --output=fstype "$work" | tail -1)
echo "Linux $(uname -r), the records' folder $work on $file_system," \
  "load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Window $window: valid run at $year-06-15 08:30:12, repair run from $damaged-06-15"
echo "Wall time of $runs runs after $warmup warm-ups, each command started through env:"
echo
cat "$work/times.md"
echo
# Medians, which the machine's other work disturbs less than the means.
python3 - "$work/times.json" <<'MEDIANS'
import json, sys
medians = {r["command"]: r["median"] * 1000 for r in json.load(open(sys.argv[1]))["results"]}
print("| command | median | against date |")
print("|:---|---:|---:|")
for name, median in medians.items():
    print(f"| {name} | {median:.2f} ms | {median / medians['date']:.2f}x |")
MEDIANS
echo

# One run under strace: its number of system calls and the most frequent ones.
count_calls() {
  local name=$1
  shift
  local status=0
  strace -f -c -o "$work/strace.txt" "$@" </dev/null >"$work/strace-run.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "bench/posix_run.sh: $name ended with status $status under strace:" >&2
    cat "$work/strace-run.log" >&2
    exit 1
  fi
  local total top
  # strace gives a table for each personality it saw: a 32-bit command started from a 64-bit
  # shell has two (its execve in the 64-bit one), so the counts are added up by name.
  total=$(awk '$NF == "total" { sum += $4 } END { print sum }' "$work/strace.txt")
  top=$(awk '$1 ~ /^[0-9.]+$/ && $NF != "total" { calls[$NF] += $4 }
             END { for (name in calls) print calls[name], name }' "$work/strace.txt" |
    sort -rn | head -6 | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $2, $1 }')
  printf '| %s | %s | %s |\n' "$name" "$total" "$top"
}

echo "System calls of one run (strace -f -c):"
echo
echo "| command | system calls | most frequent |"
echo "|:---|---:|:---|"
for index in "${!names[@]}"; do
  run_of "$index"
  count_calls "${names[index]}" "${variables[@]/#/-E}" "${words[@]}"
done
count_calls "/bin/true" /bin/true
count_calls "/bin/true, stand-in preloaded" -ELD_PRELOAD="$preload" /bin/true
count_calls "date" date
echo
echo "Measured with: bench/posix_run.sh$short_option $build"
