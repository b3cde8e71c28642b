#!/usr/bin/env bash
# Static analysis of the core: clang-tidy over the compile database of the default build, and
# cppcheck. Both must report nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang-tidy clang-format cppcheck
cmake --preset default >/dev/null
core_sources=$(ls driver/*.cpp clock/*.cpp state/*.cpp console/*.cpp)
clang-tidy -p build/default --quiet $core_sources 2>&1 | grep -v "warnings generated" || true
clang-tidy -p build/default --quiet $core_sources >/dev/null 2>&1
# cppcheck: the core has no library headers to find; each suppression is named in the file.
cppcheck --quiet --error-exitcode=1 --enable=warning,performance,portability \
  --std=c++17 --language=c++ -I . --inline-suppr --suppressions-list=.cppcheck-suppressions \
  driver clock state console
# Formatting of every C++ file of the project.
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "analyse: clean"
