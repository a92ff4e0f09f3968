#!/usr/bin/env bash
# No arrow runs back up: a room of src/ includes only the rooms below it.
# Usage: layers.sh SOURCE_DIR
set -euo pipefail
cd "$1/src"
declare -A rank=([util]=0 [io]=1 [convergence]=1 [stats]=1 [simulate]=1 [model]=2 [moves]=3 [print]=3
                 [fast]=4 [run]=5 [checkpoint]=6 [results]=6 [html]=7 [app]=8 [mpi]=9)
bad=0
for dir in */; do
  room=${dir%/}
  [ -n "${rank[$room]+x}" ] || { echo "room $room has no place in the layers (tests/e2e/layers.sh)"; bad=1; continue; }
  while IFS=: read -r file used; do
    [ "$used" = "$room" ] && continue
    if [ -z "${rank[$used]+x}" ] || [ "${rank[$used]}" -ge "${rank[$room]}" ]; then
      echo "$file includes $used/, which is not below $room/"; bad=1
    fi
  done < <(grep -rHoE '^#include "[a-z_]+/' "$room" | sed -E 's/:#include "/:/; s#/$##')
done
[ $bad = 0 ] && echo "every room includes only the rooms below it"
exit $bad
