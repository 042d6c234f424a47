#!/usr/bin/env bash
# Start-up on both builds: startup_bench and startup_phases from build/win64 under 64-bit Wine,
# then from build/win32 under 32-bit Wine (emulated by qemu here: compare i686 figures only with
# each other, never with the x86_64 ones).
#   bench/startup/run.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-15}
echo "== x86_64 (build/win64, 64-bit Wine)"
for bench in startup_bench startup_phases; do
    "$root/scripts/with-wine.sh" "$root/scripts/wine.sh" \
        "$root/build/win64/bench/startup/$bench.exe" "$runs"
done
echo "== i686 (build/win32, 32-bit Wine under qemu-i386)"
for bench in startup_bench startup_phases; do
    "$root/scripts/with-wine.sh" --i686 "$root/scripts/wine32.sh" \
        "$root/build/win32/bench/startup/$bench.exe" "$runs"
done
