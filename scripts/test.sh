#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
# dosbox and faketime run YEARKEEP.EXE in the DOS tests.
scripts/install-deps.sh dosbox faketime
cmake --workflow --preset default
cmake --workflow --preset asan
scripts/analyse.sh
