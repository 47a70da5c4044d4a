#!/bin/bash
# Draws the title logo per language and the title background as SVG and renders them to PNG
# under assets/Resources/Title/, each with a QOI copy of the same pixels, which the game reads (it decodes
# several times faster than PNG, and these pictures are decoded before the first title frame).
# Needs: librsvg2-bin, fonts-noto-cjk, python3-fonttools, ffmpeg.
#   make_title.sh        draws everything again
#   make_title.sh qoi    only writes the QOI copies of the PNGs as they are
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$root/assets/Resources/Title"
work="$root/scratch/d/title"
py=/usr/bin/python3
mkdir -p "$out" "$work"

# qoi: the QOI copy of each PNG picture (lossless: the same pixels).
qoi() {
  command -v ffmpeg >/dev/null || { echo "missing ffmpeg: apt-get install ffmpeg" >&2; exit 1; }
  for png in "$out"/*.png; do
    ffmpeg -v error -y -i "$png" -c:v qoi -f image2 "${png%.png}.qoi"
    echo "== $(basename "${png%.png}.qoi"), $(stat -c %s "${png%.png}.qoi") bytes"
  done
}
if [[ "${1:-}" == qoi ]]; then
  qoi
  exit 0
fi
command -v rsvg-convert >/dev/null || { echo "missing rsvg-convert: apt-get install librsvg2-bin" >&2; exit 1; }

# pngsize FILE: width x height from the PNG header.
pngsize() { "$py" -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"; }

for lang in en ko ja; do
  "$py" "$here/title_svg.py" logo "$lang" "$work/title_$lang.svg"
  rsvg-convert "$work/title_$lang.svg" -o "$out/title_$lang.png"
  echo "== title_$lang.png $(pngsize "$out/title_$lang.png"), $(stat -c %s "$out/title_$lang.png") bytes"
done

"$py" "$here/title_svg.py" background "$work/title_bg.svg"
rsvg-convert "$work/title_bg.svg" -o "$out/title_bg.png"
echo "== title_bg.png $(pngsize "$out/title_bg.png"), $(stat -c %s "$out/title_bg.png") bytes"
qoi
