#!/usr/bin/env bash
# Builds the browser version into build-web/ (sources, libraries, game), then writes the .gz of each large file
# and prints the sizes. Used by ./web and by the browser test.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-web
# Debian's emscripten finds its JavaScript tools (acorn) through Debian's node path.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
jobs="${KES_WEB_JOBS:-$(nproc)}"
export KES_WEB_JOBS="$jobs"
web/fetch-sources.sh "$out"
web/build-libs.sh "$out"
if [ ! -e "$out/game/build.ninja" ]; then
  emcmake cmake -S web -B "$out/game" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKES_WEB_PREFIX="$PWD/$out/prefix" >&2
fi
cmake --build "$out/game" -j"$jobs" >&2
site="$out/game/site"
for f in index.wasm index.data index.js; do
  [ "$site/$f" -nt "$site/$f.gz" ] && gzip -9 -k -f "$site/$f"
done
size() { stat -c %s "$1"; }
awk -v w="$(size "$site/index.wasm")" -v d="$(size "$site/index.data")" -v j="$(size "$site/index.js")" \
  -v gw="$(size "$site/index.wasm.gz")" -v gd="$(size "$site/index.data.gz")" -v gj="$(size "$site/index.js.gz")" \
  'BEGIN { printf "web: wasm %.1f MB (%.1f MB compressed), data %.1f MB (%.1f MB), js %.2f MB (%.2f MB); download %.1f MB compressed\n", w/1e6, gw/1e6, d/1e6, gd/1e6, j/1e6, gj/1e6, (gw+gd+gj)/1e6 }' >&2
