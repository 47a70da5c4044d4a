#!/usr/bin/env bash
# Builds the browser version into build-web/game, then writes the .gz of each large file and prints the sizes.
# Used by ./play --web and by the browser test. The Debian sources and the libraries made from them (the same for
# every checkout) are kept once per recipe in $KES_WEB_LIBS, by default the user's cache folder, so another
# checkout on the machine does not make them again; two builds at once take turns there.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-web
# Debian's emscripten finds its JavaScript tools (acorn) through Debian's node path.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
jobs="${KES_WEB_JOBS:-$(nproc)}"
export KES_WEB_JOBS="$jobs"
recipe=$(cat web/fetch-sources.sh web/build-libs.sh | sha256sum | cut -c1-12)
libs="${KES_WEB_LIBS:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrova-web/$recipe}"
mkdir -p "$libs" "$out"
(
  flock 9
  web/fetch-sources.sh "$libs"
  web/build-libs.sh "$libs"
) 9>"$libs/.lock"
libs="$(cd "$libs" && pwd)"
if [ ! -e "$out/game/build.ninja" ] || ! grep -q "KES_WEB_PREFIX:PATH=$libs/prefix\$" "$out/game/CMakeCache.txt"; then
  rm -rf "$out/game"
  emcmake cmake -S web -B "$out/game" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKES_WEB_PREFIX="$libs/prefix" >&2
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
