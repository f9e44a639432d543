#!/usr/bin/env bash
# fuzz/run's verdict over afl-fuzz output folders made here: a crash and a hang each
# fail the run, a clean run passes.
set -uo pipefail
run="$(dirname "$0")/run"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

status=0
check() {  # expected exit (0 or 1), folder
  local want=$1 dir=$2 got=0
  "$run" --verdict target "$dir" > "$dir.log" || got=1
  if [[ $got -ne $want ]]; then
    echo "FAIL: $(basename "$dir") gave $got, wanted $want: $(cat "$dir.log")"
    status=1
  fi
}

for kind in clean crash hang; do
  mkdir -p "$out/$kind/default/crashes" "$out/$kind/default/hangs"
  printf 'execs_done        : 1234\n' > "$out/$kind/default/fuzzer_stats"
done
touch "$out/crash/default/crashes/id:000000,sig:06" "$out/hang/default/hangs/id:000000"
check 0 "$out/clean"
check 1 "$out/crash"
check 1 "$out/hang"
grep -q "target: 1234 runs, 0 crashes, 1 hangs" "$out/hang.log" || {
  echo "FAIL: hang line: $(cat "$out/hang.log")"
  status=1
}
exit $status
