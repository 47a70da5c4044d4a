#!/usr/bin/env bash
# The browser test as CTest runs it: builds the browser version (build-web/, as ./play --web does) and plays it in
# headless Chromium against the desktop game given as $1 (further arguments go to browser_test.py). Exits 77
# (CTest: skipped) without emscripten or Chromium.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
native="$1"
shift
for tool in emcc chromium chromedriver; do
  if ! command -v "$tool" >/dev/null; then
    echo "browser test skipped: $tool is not installed (deps.sh installs emscripten, chromium and chromium-driver)"
    exit 77
  fi
done
cd "$root"
web/build.sh
keep="$(dirname "$native")/web-test${1:+-stage}"
rm -rf "$keep"
exec python3 -B tests/web/browser_test.py --site build-web/game/site --native "$native" --keep "$keep" "$@"
