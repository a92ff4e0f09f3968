#!/usr/bin/env bash
# Installs what the build and the test suite need, from Debian's packages,
# when it is not on the machine already.
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
command -v help2man >/dev/null || need+=(help2man)
{ command -v pkg-config >/dev/null && [ -f /usr/include/htslib/vcf.h ]; } || need+=(libhts-dev pkg-config)
[ "${TOVIK_MPI_DEPS:-1}" = 0 ] || { command -v mpirun >/dev/null && command -v mpicxx >/dev/null; } || need+=(libopenmpi-dev openmpi-bin)
[ "${TOVIK_BENCH_DEPS:-0}" != 1 ] || [ -x /usr/bin/time ] || need+=(time)
[ "${TOVIK_BROWSER_DEPS:-1}" = 0 ] || command -v chromium >/dev/null || need+=(chromium)
# plink1.9: the live check of the filters against PLINK (e2e.filters_plink_live).
[ "${TOVIK_PLINK_DEPS:-1}" = 0 ] || command -v plink1.9 >/dev/null || need+=(plink1.9)
if [ "${TOVIK_NO_FUZZ:-0}" != 1 ]; then
  command -v clang++ >/dev/null || need+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
