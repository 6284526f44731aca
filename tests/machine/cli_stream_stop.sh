#!/bin/sh
# kolvena-cli stream on the virtual machine: Ctrl+C during a job ends with exit code 130 and
# exactly one restart banner after "STOP" (one soft reset); an error answer ends with exit
# code 1 and one banner after it as well.
# Usage: cli_stream_stop.sh KOLVENA_CLI LONG_JOB ERROR_JOB
set -u
cli=$1 long=$2 bad=$3
out=$(mktemp) && trap 'rm -f "$out"' EXIT
fail() { echo "$1"; cat "$out"; exit 1; }

"$cli" stream "$long" --port SIM >"$out" 2>/dev/null &
pid=$!
i=0
until grep -q "^Pocnuva secenje" "$out"; do
  i=$((i + 1)); [ $i -gt 200 ] && fail "the job did not start"
  sleep 0.05
done
sleep 0.3
kill -INT $pid
wait $pid
rc=$?
[ $rc -eq 130 ] || fail "Ctrl+C: exit code $rc, expected 130"
n=$(sed -n '/^STOP$/,$p' "$out" | grep -c "^Grbl 1.1h")
[ "$n" -eq 1 ] || fail "Ctrl+C: $n banners after STOP, expected 1"

"$cli" stream "$bad" --port SIM --sim-speed 1000 >"$out" 2>/dev/null
rc=$?
[ $rc -eq 1 ] || fail "error: exit code $rc, expected 1"
n=$(sed -n '/^GRESKA/,$p' "$out" | grep -c "^Grbl 1.1h")
[ "$n" -eq 1 ] || fail "error: $n banners after the error, expected 1"
grep -q "^  Znacenje: " "$out" || fail "error: no explanation line"
exit 0
