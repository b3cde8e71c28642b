#!/usr/bin/env bash
# Builds the simulator and runs the utility once on a simulated PC, showing its screen.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target yearkeep-sim
drive=$(mktemp -d)
trap 'rm -rf "$drive"' EXIT
build/release/yearkeep-sim --rtc 2005-06-15 --rtc-time 08:30:12 --drive-c "$drive"
echo "--- C:\\YEARKEEP.DAT now holds:"
cat -A "$drive/YEARKEEP.DAT"
