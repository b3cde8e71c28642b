#!/usr/bin/env bash
# Builds the simulator and runs the typical repair on a simulated PC: at boot in January 2001
# the clock shows 2094, and C:\YEARKEEP.DAT holds a record of December 2000.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target yearkeep-sim >/dev/null
drive=$(mktemp -d)
trap 'rm -rf "$drive"' EXIT
printf ' 2000 , 12 , 28 , 19 , 5 , 0 \r\n' >"$drive/YEARKEEP.DAT"
echo "C:\\YEARKEEP.DAT before the run: $(tr -d '\r' <"$drive/YEARKEEP.DAT")"
echo "--- the screen after the run:"
status=0
build/release/yearkeep-sim --rtc 2094-01-15 --rtc-time 08:30:12 --drive-c "$drive" \
  --report "$drive/report.json" || status=$?
echo "--- exit status $status"
echo "C:\\YEARKEEP.DAT after the run:  $(tr -d '\r' <"$drive/YEARKEEP.DAT")"
python3 - "$drive/report.json" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
print("RTC bytes after the run: " + " ".join("%02X" % b for b in report["rtcBytes"]))
print("DOS date after the run:  " + report["dosDate"])
PY
exit "$status"
