#!/usr/bin/env bash
# Builds the benchmark preset and measures yearkeep three ways:
#  1. the in-process benchmarks (number conversion, change-line rendering, state file round
#     trip, whole valid and repair runs on the simulated PC); arguments are passed on to them,
#     for instance --benchmark_repetitions=5;
#  2. whole yearkeep-sim processes, a valid run and a repair run, against /bin/true in one
#     hyperfine run, with each run's time as a multiple of /bin/true's;
#  3. the platform operations that each kind of run makes, from the simulator's report.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh hyperfine libbenchmark-dev

cmake --preset bench >/dev/null
cmake --build --preset bench --target yk_benchmarks yearkeep-sim
build="$root/build/bench"
sim="$build/yearkeep-sim"

echo
echo "== In-process benchmarks"
"$build/bench/yk_benchmarks" "$@"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/valid" "$work/repair" "$work/missing"
# This record makes the repair infer the year it records, so every repetition does the same.
record=' 2001 , 1 , 10 , 7 , 0 , 0 '$'\r\n'
printf '%s' "$record" >"$work/repair/YEARKEEP.DAT"

valid_run=("$sim" --rtc 2005-06-15 --rtc-time 08:30:12 --dos-date 06-15-2005
           --drive-c "$work/valid")
repair_run=("$sim" --rtc 2094-01-15 --rtc-time 08:30:12 --dos-date 01-15-2094
            --drive-c "$work/repair")
missing_run=("$sim" --rtc 2094-01-15 --rtc-time 08:30:12 --dos-date 01-15-2094
             --drive-c "$work/missing" --keys ESC)

echo
echo "== Whole yearkeep-sim processes against /bin/true"
hyperfine --shell=none --warmup 50 --runs 1000 --export-json "$work/hyperfine.json" \
  --command-name "/bin/true" "/bin/true" \
  --command-name "valid run" "${valid_run[*]}" \
  --command-name "repair run" "${repair_run[*]}"
python3 - "$work/hyperfine.json" <<'EOF'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
base = results["/bin/true"]["mean"]
print()
print(f"{'command':<12} {'mean':>10} {'stddev':>10} {'x /bin/true':>12}")
for name, r in results.items():
    print(f"{name:<12} {r['mean'] * 1e3:>8.3f}ms {r['stddev'] * 1e3:>8.3f}ms "
          f"{r['mean'] / base:>12.2f}")
EOF

echo
echo "== Platform operations per run (yearkeep-sim --report)"
printf '%s' "$record" >"$work/repair/YEARKEEP.DAT"
"${valid_run[@]}" --report "$work/valid.json" >/dev/null
"${valid_run[@]}" --report "$work/valid-quiet.json" -- /Q >/dev/null
"${repair_run[@]}" --report "$work/repair.json" >/dev/null
"${repair_run[@]}" --report "$work/repair-quiet.json" -- /Q >/dev/null
"${missing_run[@]}" --report "$work/missing.json" -- /Q >/dev/null
python3 - "$work" <<'EOF'
import json, sys
runs = [("valid run", "valid"), ("valid /Q", "valid-quiet"), ("repair run", "repair"),
        ("repair /Q", "repair-quiet"), ("no file /Q", "missing")]
groups = [
    ("clock interrupts", ["softwareInterrupt"]),
    ("DOS date services", ["getSystemDate", "setSystemDate"]),
    ("file operations", ["driveCheck", "fileOpen", "fileCreate", "fileDeviceInfo", "fileRead",
                         "fileWrite", "fileSeek", "fileClose", "extendedError"]),
    ("display services", ["queryDisplay", "putCell", "placeCursor", "setCursorShape",
                          "scrollRows", "blankRows"]),
]
calls = {key: json.load(open(f"{sys.argv[1]}/{key}.json"))["calls"] for _, key in runs}
print(f"{'operation':<20}" + "".join(f"{label:>12}" for label, _ in runs))
for title, names in groups:
    print(f"{title:<20}" + "".join(f"{sum(calls[k][n] for n in names):>12}" for _, k in runs))
    if len(names) > 1:
        for name in names:
            print(f"  {name:<18}" + "".join(f"{calls[k][name]:>12}" for _, k in runs))
EOF
