#!/usr/bin/env bash
# Makes the country and theme pictures, the world map, Sdb/CountryData.json, Sdb/CommonSetting.json and
# Localization/wow.json from the npm picture packages, and copies their licences.
#
#   tools/art/make_countries.sh [--flags-only] [WORK_DIR]
#
# WORK_DIR (default: scratch/art in the repository) receives the npm tarballs and intermediate renders.
# --flags-only makes only the flags and the cards (which carry a flag stamp), leaving the rest as it is.
# Needs Debian's librsvg2-bin, python3-pil, python3-numpy and npm; pngquant (optional) shrinks the PNGs.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
only=()
if [ "${1:-}" = --flags-only ]; then only=(--flags-only); shift; fi
work="${1:-$repo/scratch/art}"
res="$repo/assets/Resources"
py=/usr/bin/python3   # Debian's interpreter: it is the one that sees python3-pil and python3-numpy
export PYTHONDONTWRITEBYTECODE=1

# Pinned so that the pictures and LICENSES-ART.md stay in step.
FLAGS=svg-country-flags@1.2.10   # public domain; each flag at its own proportions
WORLD=@svg-maps/world@2.0.0
TWEMOJI=@twemoji/svg@15.0.0

for tool in rsvg-convert npm; do
  command -v "$tool" >/dev/null || { echo "make_countries: $tool is missing (apt-get install librsvg2-bin npm)" >&2; exit 1; }
done
"$py" -c 'import PIL, numpy' 2>/dev/null || { echo "make_countries: apt-get install python3-pil python3-numpy" >&2; exit 1; }
command -v pngquant >/dev/null || echo "make_countries: pngquant not found, PNGs stay unquantised" >&2

mkdir -p "$work/npm"
unpack() {  # unpack NAME@VERSION -> prints the package folder
  local pkg="$1" dir="$work/npm/${1//[@\/]/_}"
  if [ ! -d "$dir/package" ]; then
    mkdir -p "$dir"
    (cd "$dir" && npm pack --silent "$pkg" >/dev/null && tar xzf ./*.tgz)
  fi
  echo "$dir/package"
}
flags="$(unpack "$FLAGS")"
world="$(unpack "$WORLD")"
twemoji="$(unpack "$TWEMOJI")"

"$py" "$here/make_countries.py" --twemoji "$twemoji" --flags "$flags/svg" --world "$world/world.svg" \
  --out "$res" --work "$work/render" "${only[@]}"
[ ${#only[@]} -eq 0 ] && "$py" "$here/make_common_setting.py" --out "$res"

lic="$repo/assets/licenses"
mkdir -p "$lic"
cp "$flags/README.md" "$lic/svg-country-flags-README.md"   # the package is public domain; its note says so
cp "$world/LICENSE.md" "$lic/svg-maps-world-CC-BY-4.0.md"
cp "$world/LICENSE.md" "$lic/twemoji-graphics-CC-BY-4.0.md"   # the same licence text (CC BY 4.0)
cp "$twemoji/license" "$lic/twemoji-svg-package-MIT.txt"
"$py" "$here/check_assets.py" "$res"
echo "make_countries: done"
