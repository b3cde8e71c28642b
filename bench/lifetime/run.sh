#!/usr/bin/env bash
# Builds the lifetime benchmark in the release preset and runs it; arguments go to yk_lifetime,
# for instance: bench/lifetime/run.sh --lifetimes 20 --jobs 6 --json lifetime.json
# (--short: the safe settings only; --month-sweep: starts every 1 to 12 months).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target yk_lifetime >/dev/null
exec "$root/build/release/bench/lifetime/yk_lifetime" "$@"
