#!/usr/bin/env bash
# No arrow runs back up: a room of src/ includes only the rooms below it,
# and its library (CMakeLists.txt) links the library of every room it
# includes.
# Usage: layers.sh SOURCE_DIR
set -euo pipefail
cd "$1/src"
declare -A rank=([util]=0 [io]=1 [convergence]=1 [stats]=1 [simulate]=1 [model]=2 [moves]=3 [print]=3
                 [fast]=4 [run]=5 [checkpoint]=6 [results]=6 [html]=7 [app]=8 [mpi]=9)
declare -A lib=([util]=tovikutil [model]=tovikcore [moves]=tovikcore [print]=tovikcore [io]=tovikio
                [convergence]=tovikconvergence [stats]=tovikstats [simulate]=toviksim [fast]=tovikfast [run]=tovikrun
                [checkpoint]=tovikcheckpoint [results]=tovikresults [html]=tovikhtml [app]=tovikapp [mpi]=tovikmpi)
# The libraries a library links: the words after its name and folder in
# tovik_layer(...), or after its name in target_link_libraries(...).
links() {
  sed -nE "s/^ *tovik_layer\($1 [^ )]+ ([^)]*)\).*/\1/p; s/^ *target_link_libraries\($1 ([^)]*)\).*/\1/p" ../CMakeLists.txt
}
bad=0
for dir in */; do
  room=${dir%/}
  [ -n "${rank[$room]+x}" ] || { echo "room $room has no place in the layers (tests/e2e/layers.sh)"; bad=1; continue; }
  while IFS=: read -r file used; do
    [ "$used" = "$room" ] && continue
    if [ -z "${rank[$used]+x}" ] || [ "${rank[$used]}" -ge "${rank[$room]}" ]; then
      echo "$file includes $used/, which is not below $room/"; bad=1
    elif [ -z "${lib[$room]+x}" ] || [ -z "${lib[$used]+x}" ]; then
      echo "room $room/ or $used/ has no library in tests/e2e/layers.sh"; bad=1
    elif [ "${lib[$used]}" != "${lib[$room]}" ] && ! links "${lib[$room]}" | grep -qw -- "${lib[$used]}"; then
      echo "$file includes $used/, but ${lib[$room]} does not link ${lib[$used]} (CMakeLists.txt)"; bad=1
    fi
  done < <(grep -rHoE '^#include "[a-z_]+/' "$room" | sed -E 's/:#include "/:/; s#/$##')
done
# No library links one of a room above its own (the lowest rank of its rooms).
declare -A lib_rank=()
for room in "${!lib[@]}"; do
  l=${lib[$room]}
  if [ -z "${lib_rank[$l]+x}" ] || [ "${rank[$room]}" -lt "${lib_rank[$l]}" ]; then lib_rank[$l]=${rank[$room]}; fi
done
for l in "${!lib_rank[@]}"; do
  for used in $(links "$l"); do
    [ -n "${lib_rank[$used]+x}" ] || continue
    if [ "${lib_rank[$used]}" -ge "${lib_rank[$l]}" ] && [ "$used" != "$l" ]; then
      echo "$l links $used, whose rooms are not below its own (CMakeLists.txt)"; bad=1
    fi
  done
done
[ $bad = 0 ] && echo "every room includes only the rooms below it, its library links theirs, and none links up"
exit $bad
