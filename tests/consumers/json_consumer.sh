#!/usr/bin/env bash
# Reads the runner's JSON event stream as a CI tool would: jq parses every line on its own
# (`jq -R 'fromjson'`), so a line that is not one complete JSON value fails, and prints what it
# decoded: each event's keys in their order, every value re-encoded by jq, captured output line
# by line. That summary must equal the expected one for each run of the fixture suite.
#
# usage: json_consumer.sh EXPECTED_DIR OUT_DIR COMMAND...
#   COMMAND runs the fixture suite (with its emulator, if any).
set -uo pipefail

expected_dir=$1
out_dir=$2
shift 2
command=("$@")

if ! command -v jq >/dev/null; then
  echo "json_consumer: jq not found (Debian package jq; scripts/install-deps installs it)" >&2
  exit 1
fi
mkdir -p "$out_dir"

# Thread ids change from run to run, the source path's separator from platform to platform.
read -r -d '' summary <<'JQ'
def normal: gsub("' \\([0-9]+\\) panicked"; "' (ID) panicked") | gsub("tests\\\\fixtures\\\\"; "tests/fixtures/");
fromjson
| [ to_entries[]
    | if .key == "exec_time" then "exec_time:\(.value | type)"
      elif .key == "stdout" then "stdout:"
      else "\(.key)=\(.value | if type == "string" then normal else . end | tojson)" end
  ] as $members
| ($members | join(" "))
  + (if has("stdout") then ([.stdout | normal | split("\n")[] | "\n    " + tojson] | join("")) else "" end)
JQ

failed=0
# check NAME EXPECTED_STATUS ARGS...: one run, its status, its framing and its decoded summary.
check() {
  local name=$1 expected_status=$2
  shift 2
  local stream="$out_dir/$name.jsonl"
  INTAKE_UNSTABLE_OPTIONS=1 FIXTURE_SLOW_MS=10 "${command[@]}" --format json -Z unstable-options "$@" \
    >"$stream" 2>"$out_dir/$name.stderr"
  local status=$?
  if [ "$status" != "$expected_status" ]; then
    echo "json_consumer: $name: exit status $status, expected $expected_status; standard error:" >&2
    cat "$out_dir/$name.stderr" >&2
    failed=1
  fi
  if grep -q $'\r' "$stream"; then
    echo "json_consumer: $name: the stream holds a carriage return" >&2
    failed=1
  fi
  if [ -s "$stream" ] && [ "$(tail -c 1 "$stream" | od -An -c | tr -d ' ')" != '\n' ]; then
    echo "json_consumer: $name: the last line has no line feed" >&2
    failed=1
  fi
  if ! jq -R -r "$summary" <"$stream" >"$out_dir/$name.summary"; then
    echo "json_consumer: $name: jq could not read the stream $stream" >&2
    failed=1
    return
  fi
  if ! diff -u "$expected_dir/$name.summary" "$out_dir/$name.summary"; then
    echo "json_consumer: $name: jq read something else than expected (diff above: - expected, + read)" >&2
    failed=1
  fi
}

check json_listing 0 --list
check json_run 101 --test-threads 1
check json_run_show_output 101 --test-threads 1 --show-output

exit $failed
