#!/usr/bin/env bash
# The engine library exports exactly its entry routine and its 36 module
# variables, with C linkage; everything else stays hidden.
set -eu
lib=$1
actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
expected=$(sort <<'LIST'
CORVANTA17
MODULE_BLANKED_ZONES_mp_BXFILE
MODULE_BLANKED_ZONES_mp_JBLANKL
MODULE_BLANKED_ZONES_mp_JBLANKU
MODULE_BLANKED_ZONES_mp_NBLANKED
MODULE_DECLARE_1D_SCAN_ARRAY_mp_IV
MODULE_FHT_mp_A9
MODULE_FHT_mp_C9
MODULE_FHT_mp_M9
MODULE_FHT_mp_S9
MODULE_FHT_mp_T9
MODULE_HARTLEY_mp_A9
MODULE_HARTLEY_mp_C9
MODULE_HARTLEY_mp_H9
MODULE_HARTLEY_mp_M9
MODULE_HARTLEY_mp_Q9
MODULE_HARTLEY_mp_S9
MODULE_HARTLEY_mp_T9
MODULE_HARTLEY_mp_V9
MODULE_PARAMETERS_mp_LX
MODULE_PARAMETERS_mp_LX21
MODULE_PARAMETERS_mp_LY
MODULE_PARAMETERS_mp_LY21
MODULE_PARAMETERS_mp_NX
MODULE_PARAMETERS_mp_NY
MODULE_RSTORE_mp_RSTORE
MODULE_SCANSPEC_mp_V_SPEC
MODULE_STORE_DIMENSIONS_mp_DECM
MODULE_STORE_DIMENSIONS_mp_IF17
MODULE_STORE_DIMENSIONS_mp_IFIN
MODULE_STORE_DIMENSIONS_mp_IS17
MODULE_STORE_DIMENSIONS_mp_ISTART
MODULE_STORE_DIMENSIONS_mp_JDIM
MODULE_STORE_DIMENSIONS_mp_JFF
MODULE_STORE_DIMENSIONS_mp_JSS
MODULE_STORE_DIMENSIONS_mp_LMAX
MODULE_TSTORE_mp_TSTORE
LIST
)
if [ "$actual" != "$expected" ]; then
  echo "exported symbols differ:"
  diff <(echo "$expected") <(echo "$actual") 2>/dev/null || { echo "expected:"; echo "$expected"; echo "actual:"; echo "$actual"; }
  exit 1
fi
# The entry is a function, the rest are data.
nm -D --defined-only "$lib" | grep -q ' T CORVANTA17$'
[ "$(nm -D --defined-only "$lib" | grep -c '_mp_')" -eq 36 ]
echo "37 symbols exported as expected"
