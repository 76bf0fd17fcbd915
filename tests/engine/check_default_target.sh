#!/usr/bin/env bash
# An engine built for plain x86-64 only holds no AVX instruction (none
# names a 256-bit register) and no version chosen at load time, so the
# tests that run it run the plain loops.
set -eu
lib=$1
if objdump -d --no-show-raw-insn "$lib" | grep -q '%ymm'; then
  echo "AVX instructions in $lib:" >&2
  objdump -d --no-show-raw-insn "$lib" | grep -m5 '%ymm' >&2
  exit 1
fi
if nm "$lib" | grep -q '\.avx2'; then
  echo "AVX2 versions in $lib:" >&2
  nm "$lib" | grep -m5 '\.avx2' >&2
  exit 1
fi
echo "no AVX instruction in $lib"
