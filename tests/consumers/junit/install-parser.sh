#!/usr/bin/env bash
# Installs the JUnit parser the consumer test reads reports with, from the npm registry into
# DIR/node_modules, exactly as package-lock.json pins it. Test setup only: nothing of the
# product needs it. A repeated run with the same lock file installs nothing.
#
# usage: install-parser.sh SOURCE_DIR DIR
set -euo pipefail
source_dir=$1
dir=$2

mkdir -p "$dir"
cp "$source_dir/package.json" "$source_dir/package-lock.json" "$source_dir/junit_consumer.mjs" "$dir/"
stamp="$dir/node_modules/.intake-installed-lock.json"
if [ -f "$stamp" ] && cmp -s "$stamp" "$dir/package-lock.json"; then
  exit 0
fi
if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
  echo "install-parser: node and npm are needed to install the JUnit parser junit2json" >&2
  exit 1
fi
cd "$dir"
if ! npm ci --no-audit --no-fund --fetch-retries=1 --fetch-timeout=60000 >npm.log 2>&1; then
  echo "install-parser: npm could not install the JUnit parser junit2json from the npm registry" >&2
  echo "(the JUnit consumer test needs it and cannot run without it); npm said:" >&2
  cat npm.log >&2
  exit 1
fi
cp package-lock.json "$stamp"
