#!/bin/sh
echo "error: coverage is not available with --config=offline: its tools come from Bazel's" \
     "remote_coverage_tools repository; run 'bazel coverage' without --config=offline," \
     "with network access" >&2
exit 1
