#!/bin/bash
# Renders the map flags (our own drawings beside this script) to assets/Resources/WorldMap/.
# Needs: librsvg2-bin, pngquant (optional, keeps the files small).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$(cd "$here/../../.." && pwd)/assets/Resources/WorldMap"
mkdir -p "$out"
render() {  # name width height
  rsvg-convert -w "$2" -h "$3" "$here/$1.svg" -o "$out/$1.png"
  if command -v pngquant >/dev/null; then pngquant --force --skip-if-larger --output "$out/$1.png" "$out/$1.png" || true; fi
  echo "made $out/$1.png ($2 x $3)"
}
render plag_passed 96 128
render plag_playing 96 128
render plag_glow 128 64
