#!/bin/bash
# The runner from another Bazel workspace, as bazel/consumer.bzl documents it: a workspace of
# its own with the one stanza in its WORKSPACE and the three-file suite (no table, no main) in
# its BUILD file. `bazel test` must build and pass it, and the built suite must list the tests
# of all three files. Offline: the rule repositories come from the runner's bazel/offline.
#
#   bazel_consumer.sh BAZEL RUNNER_SOURCE THREE_FILES_DIR WORK
set -euo pipefail
bazel=$1 source=$2 three_files=$3 work=$4

if [ -d "$work/base" ]; then "$bazel" --output_base="$work/base" shutdown >/dev/null 2>&1 || true; fi
rm -rf "$work"
mkdir -p "$work/workspace"
cp "$three_files"/first.cpp "$three_files"/second.cpp "$three_files"/third.cpp "$work/workspace/"
cat > "$work/workspace/WORKSPACE" <<STANZA
local_repository(name = "intake", path = "$source")
load("@intake//bazel:consumer.bzl", "intake_dependencies")
intake_dependencies()
STANZA
cat > "$work/workspace/BUILD.bazel" <<'BUILD'
load("@intake//bazel:consumer.bzl", "intake_suite")

intake_suite(
    name = "three_files",
    srcs = ["first.cpp", "second.cpp", "third.cpp"],
)
BUILD

cd "$work/workspace"
run_bazel() { "$bazel" --output_base="$work/base" --max_idle_secs=60 "$@"; }
trap 'run_bazel shutdown >/dev/null 2>&1 || true' EXIT
run_bazel test --repo_env=INTAKE_BAZEL_OFFLINE=1 --experimental_repository_disable_download \
  --nosandbox_debug --test_output=errors //:three_files

listed=$(./bazel-bin/three_files --list --format terse)
expected='adds_up: test
counts_in_a_thread: test
greets: test
squared::one: test
squared::two: test
starts_empty::std::string: test
starts_empty::std::wstring: test
waits_for_the_network: test'
if [ "$listed" != "$expected" ]; then
  printf 'the suite built by Bazel lists\n%s\nnot\n%s\n' "$listed" "$expected" >&2
  exit 1
fi
echo "bazel consumer: the three-file suite builds, passes and lists every file's tests"
