#!/usr/bin/env bash
# Checks the folder table of docs/architecture.md against the code: a source
# may include the project's headers of its own folder and of the folders its
# row's "uses" column names (`base` is framework/base, `platform/` the
# platform folder, "everything above" the rows before, "everything" any).
# Tests (*_test.cpp) may include platform/ and testsupport/ as well, and a
# helper folder testsupport/<module>/ what the tests of its module may.
# Prints each include the table does not allow, and each folder a row names
# that its sources do not include, and fails.
# Usage: check-includes.sh [ROOT]; ROOT is the tree to check, this project's
# own when not given.
set -euo pipefail
ROOT="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
DOC=docs/architecture.md
cd "$ROOT"

folders=()       # the table's folders, lowest first
declare -A uses  # folder -> the folders it may include, " a b ", or "*"
declare -A cells # folder -> its "uses" cell

# The table's rows: "| `folder/`[, `folder/`] | what it is | uses |".
while IFS='|' read -r _ folder_cell _ uses_cell _; do
  for f in $(grep -o '`[^`]*`' <<<"$folder_cell" | tr -d '`'); do
    f="${f%/}"
    folders+=("$f")
    cells[$f]="$uses_cell"
  done
done < <(grep -E '^\| `' "$DOC")
[ ${#folders[@]} -gt 0 ] || { echo "$DOC: no folder table"; exit 1; }

# A name of the "uses" column as a folder of the table: `platform/` or `base`.
FOUND=""
find_folder() {
  local name="${1%/}" f
  FOUND=""
  for f in "${folders[@]}"; do
    [[ "$f" == "$name" || "$f" == */"$name" ]] && FOUND="$f"
  done
  return 0
}
above=""
for f in "${folders[@]}"; do
  cell="${cells[$f]}"
  if [[ "$cell" == *"everything above"* ]]; then
    uses[$f]="$above "
  elif [[ "$cell" == *everything* ]]; then
    uses[$f]="*"
  else
    uses[$f]=" "
    for name in $(grep -o '`[^`]*`' <<<"$cell" | tr -d '`'); do
      find_folder "$name"
      [ -n "$FOUND" ] && uses[$f]+="$FOUND "
    done
  fi
  above+=" $f"
done

# The row of a path: the longest folder of the table that holds it.
ROW=""
row_of() {
  local f
  ROW=""
  for f in "${folders[@]}"; do
    [[ "$1" == "$f"/* && ${#f} -gt ${#ROW} ]] && ROW="$f"
  done
  return 0
}

status=0
declare -A used  # "folder target" -> 1 when a source of folder includes target
while IFS=: read -r file include; do
  [[ "$include" =~ \"([^\"]*)\" ]] && include="${BASH_REMATCH[1]}"
  row_of "$include"
  target="$ROW"
  [ -n "$target" ] || continue  # a header of a library or the system
  row_of "$file"
  row="$ROW" test=0
  [[ "$file" == *_test.cpp ]] && test=1
  if [[ "$row" == testsupport && "$file" == testsupport/*/* ]]; then
    module="${file#testsupport/}"
    find_folder "${module%%/*}"
    [ -n "$FOUND" ] && row="$FOUND" test=1
  fi
  [ $test = 0 ] && used["$row $target"]=1
  [[ "$target" == "$row" || "${uses[$row]}" == "*" || "${uses[$row]}" == *" $target "* ]] && continue
  [[ $test == 1 && ("$include" == platform/* || "$include" == testsupport/*) ]] && continue
  label="$row/"
  [ $test = 1 ] && label="the tests of $row/"
  echo "$DOC: $label may not include $include ($file)"
  status=1
done < <(find "${folders[@]}" -path '*/corpus' -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print |
  sort -u | xargs grep -H -E '^\s*#\s*include\s*"')
# And the other way: each folder a row names is included by its sources.
for f in "${folders[@]}"; do
  [[ "${cells[$f]}" == *everything* ]] && continue
  for target in ${uses[$f]}; do
    [ -n "${used["$f $target"]:-}" ] || { echo "$DOC: $f/ names $target/, which its sources do not include"; status=1; }
  done
done
exit $status
