#!/usr/bin/env bash
# The browser build's checks (web/test/web_test.mjs) against the native build in BUILD (default
# build): playwright-core from npm drives the system's Chromium. Extra arguments go to the test.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shift || true
(cd web/test && npm install --no-audit --no-fund --silent >/dev/null)
node web/test/web_test.mjs "$build" "$@"
