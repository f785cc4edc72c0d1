#!/usr/bin/env bash
# The include check on small trees of its own: a clean tree passes; a
# forbidden include, and a folder that a row names but its sources never
# include, are each printed and fail the check.
set -euo pipefail
CHECK="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/check-includes.sh"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failures=0

# A tree of two folders, `low/` below `high/`, whose sources are given as
# pairs of a path and its text.
make_tree() {
  local tree="$WORK/$1"
  shift
  mkdir -p "$tree/docs" "$tree/low" "$tree/high"
  cat >"$tree/docs/architecture.md" <<'TABLE'
| folder | what it is | uses |
|---|---|---|
| `low/` | the base | the system |
| `high/` | the top | `low/` |
TABLE
  while [ $# -gt 0 ]; do
    printf '%s\n' "$2" >"$tree/$1"
    shift 2
  done
}

# expect NAME STATUS TEXT: the check of tree NAME ends with STATUS (0 passes,
# 1 fails) and prints TEXT (nothing, when TEXT is empty).
expect() {
  local name="$1" want="$2" text="$3" got=0 out
  out="$("$CHECK" "$WORK/$name" 2>&1)" || got=$?
  if [ "$got" != "$want" ]; then
    echo "FAILED $name: the check ended with $got, not $want; it printed: $out"
    failures=$((failures + 1))
  elif [ -z "$text" ] && [ -n "$out" ]; then
    echo "FAILED $name: the check printed: $out"
    failures=$((failures + 1))
  elif [[ "$out" != *"$text"* ]]; then
    echo "FAILED $name: no line with '$text' in: $out"
    failures=$((failures + 1))
  fi
}

make_tree clean low/low.h '#include <cstdio>' \
  high/high.cpp '#include "low/low.h"'
expect clean 0 ""

make_tree forbidden low/low.h '#include <cstdio>' \
  low/low.cpp '#include "high/high.h"' \
  high/high.h '#include "low/low.h"'
expect forbidden 1 "low/ may not include high/high.h (low/low.cpp)"

make_tree unused low/low.h '#include <cstdio>' \
  high/high.cpp '#include <string>'
expect unused 1 "high/ names low/, which its sources do not include"

[ "$failures" = 0 ] && echo "every tree checked as expected"
exit $((failures > 0))
