#!/usr/bin/env bash
# Runs tablesteps at a small size at each stop point and as a full run in both modes, and
# checks every run's files against the generator's rules and every CHECK line.
set -euo pipefail
prog=$1
gencheck=$2
emp=${TABLESTEPS_EMP:-1200}
hist=${TABLESTEPS_HIST:-3000}
base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/tablesteps.XXXXXX")
trap 'rm -rf "$work"' EXIT
run() { # name, stop (gencheck's), tablesteps arguments...
  local name=$1 stop=$2
  shift 2
  local out="$work/$name.out"
  "$prog" "$@" > "$out"
  grep -q '^MEM VmHWM=[0-9]*kB VmRSS=[0-9]*kB$' "$out" || { echo "$name: no MEM line"; cat "$out"; exit 1; }
  if grep -q '^CHECK .* FAIL$' "$out"; then echo "$name: a check failed"; cat "$out"; exit 1; fi
  python3 "$gencheck" "$work/$name" "$emp" "$hist" "$stop"
}
run create create "$work/create" "$emp" "$hist" create

run all all "$work/all" "$emp" "$hist"
run remote all --remote "$work/remote" "$emp" "$hist"
grep -c '^STEP ' "$work/all.out" | grep -qx 22 || { echo "a full run prints 22 STEP lines"; cat "$work/all.out"; exit 1; }
echo "tablesteps: every run checked"
