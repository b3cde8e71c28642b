#!/usr/bin/env bash
# The wall time and the system calls of one yearkeep run on the Linux host, measured in one go
# beside /bin/true and date. A machine without a real-time clock device (or a test that must not
# touch it) runs yearkeep over the tests' stand-in for the clocks, a preloaded library; /bin/true
# is measured with that library too, to show what the stand-in itself costs.
#
# The yearkeep run is the boot-time one: a valid year, /Q, standard streams redirected, the
# record written and flushed to the disk of a temporary folder. A dry run is measured as well.
#
# Usage: bench/posix_run.sh [BUILD_DIR [EARLIER]]
#   BUILD_DIR  the build measured (default: build/release, configured and built here)
#   EARLIER    another yearkeep binary, such as an earlier build's, measured in the same runs
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh hyperfine strace

build=${1:-build/release}
if [ "$build" = build/release ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target yearkeep yk_fake_rtc_preload >/dev/null
fi
yearkeep="$(realpath "$build/yearkeep")"
earlier=${2:+$(realpath "$2")}
preload="$(realpath "$build/tests/libyk_fake_rtc_preload.so")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/state"
device="$work/no-such-rtc0"
stand_in=(LD_PRELOAD="$preload" YK_FAKE_RTC_DEVICE="$device" YK_FAKE_RTC_TIME="2005-06-15 08:30:12")
run="$yearkeep --rtc-device $device --state-dir $work/state /Q"
earlier_run="$earlier --rtc-device $device --state-dir $work/state /Q"

stand_in_text=""
for setting in "${stand_in[@]}"; do
  value=${setting#*=}
  stand_in_text+="${setting%%=*}=${value@Q} "
done
# No shell: on a busy machine the subtraction of a shell's start turns small times into noise.
# Every command starts through env, so that each pays the same for it.
earlier_commands=()
if [ -n "$earlier" ]; then
  earlier_commands=(--command-name "earlier yearkeep /Q" "env $stand_in_text$earlier_run"
    --command-name "earlier yearkeep --dry-run /Q" "env $stand_in_text$earlier_run --dry-run")
fi
hyperfine -N --warmup 20 --runs 300 --output null \
  --export-markdown "$work/times.md" --export-json "$work/times.json" \
  --command-name "yearkeep /Q" "env $stand_in_text$run" \
  --command-name "yearkeep --dry-run /Q" "env $stand_in_text$run --dry-run" \
  "${earlier_commands[@]}" \
  --command-name "/bin/true" "env /bin/true" \
  --command-name "/bin/true, stand-in preloaded" "env LD_PRELOAD=$preload /bin/true" \
  --command-name "date" "env date" >"$work/hyperfine.log" 2>&1
echo "Wall time, each command started through env ($(nproc) cores, $(uname -r)):"
echo
cat "$work/times.md"
echo
# Medians, which the machine's other work disturbs less than the means.
python3 - "$work/times.json" <<'MEDIANS'
import json, sys
medians = {r["command"]: r["median"] * 1000 for r in json.load(open(sys.argv[1]))["results"]}
for name in [name for name in medians if "yearkeep" in name]:
    print(f"Median {name}: {medians[name]:.2f} ms, date: {medians['date']:.2f} ms, "
          f"ratio {medians[name] / medians['date']:.2f}")
MEDIANS
echo

# One run under strace: its number of system calls and the most frequent ones.
count_calls() {
  local name=$1
  shift
  strace -f -c -o "$work/strace.txt" "$@" </dev/null >/dev/null 2>&1 || true
  local total top
  total=$(awk '$NF == "total" { print $4 }' "$work/strace.txt")
  top=$(awk '$1 ~ /^[0-9.]+$/ && $NF != "total" { print $4, $NF }' "$work/strace.txt" |
    sort -rn | head -6 | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $2, $1 }')
  printf '| %s | %s | %s |\n' "$name" "$total" "$top"
}

stand_in_options=()
for setting in "${stand_in[@]}"; do stand_in_options+=(-E "$setting"); done
echo "System calls of one run (strace -f -c):"
echo
echo "| command | system calls | most frequent |"
echo "|:---|---:|:---|"
# shellcheck disable=SC2086  # $run is a command line of plain words
count_calls "yearkeep /Q" "${stand_in_options[@]}" $run
# shellcheck disable=SC2086
count_calls "yearkeep --dry-run /Q" "${stand_in_options[@]}" $run --dry-run
if [ -n "$earlier" ]; then
  # shellcheck disable=SC2086
  count_calls "earlier yearkeep /Q" "${stand_in_options[@]}" $earlier_run
  # shellcheck disable=SC2086
  count_calls "earlier yearkeep --dry-run /Q" "${stand_in_options[@]}" $earlier_run --dry-run
fi
count_calls "/bin/true" /bin/true
count_calls "/bin/true, stand-in preloaded" -E LD_PRELOAD="$preload" /bin/true
count_calls "date" date
echo
echo "Measured with: bench/posix_run.sh $build${earlier:+ $earlier}"
