#!/bin/bash
# Subsets Noto Sans CJK (Debian fonts-noto-cjk) into one small font per language and weight,
# and writes Fonts/fonts.json. Re-run whenever texts under assets/Resources change. Characters that
# no text file holds yet but the game shows (language names) are listed in extra_chars.txt.
# Needs: fonts-noto-cjk, python3-fonttools (run with Debian's own /usr/bin/python3).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
res="$root/assets/Resources"
out="$res/Fonts"
noto=/usr/share/fonts/opentype/noto
py=/usr/bin/python3
work="$root/scratch/d/fonts"
mkdir -p "$out" "$work"

for f in "$noto/NotoSansCJK-Regular.ttc" "$noto/NotoSansCJK-Bold.ttc"; do
  [ -f "$f" ] || { echo "missing $f: apt-get install fonts-noto-cjk" >&2; exit 1; }
done
"$py" -c 'import fontTools.subset' 2>/dev/null || { echo "missing fontTools: apt-get install python3-fonttools" >&2; exit 1; }

echo "== character sets"
"$py" "$here/charset.py" cjk "$res" "$here/extra_chars.txt" > "$work/cjk.txt"
"$py" "$here/charset.py" latin "$res" "$here/extra_chars.txt" > "$work/latin.txt"
# The word dictionary's meaning panel uses the Regular weight: it alone carries the kanji and hanja of the tables.
"$py" "$here/charset.py" cjk+meanings-ko "$res" "$here/extra_chars.txt" > "$work/cjk-ko.txt"
"$py" "$here/charset.py" cjk+meanings-ja "$res" "$here/extra_chars.txt" > "$work/cjk-ja.txt"

# lang face-index charset [charset of the Regular weight]
subset() {
  local lang=$1 index=$2
  for weight in Regular Bold; do
    local chars=$3
    [ "$weight" = Regular ] && [ -n "${4:-}" ] && chars=$4
    local dst="$out/Kestrova-$lang-$weight.otf"
    echo "== $lang $weight (face $index) -> ${dst#$root/}"
    "$py" -m fontTools.subset "$noto/NotoSansCJK-$weight.ttc" \
      --font-number="$index" \
      --text-file="$work/$chars.txt" \
      --layout-features='kern,liga' \
      --no-hinting --desubroutinize \
      --name-IDs='*' --name-languages='*' \
      --output-file="$dst"
    echo "   $(stat -c %s "$dst") bytes"
    "$py" "$here/charset.py" check "$dst" "$res" "$here/extra_chars.txt"
  done
}

# Face 0 of the collection is the Japanese design, face 1 the Korean one.
subset ko 1 cjk cjk-ko
subset ja 0 cjk cjk-ja
subset en 0 latin

cat > "$out/fonts.json" <<'EOF'
{
  "ko": {"regular": "Fonts/Kestrova-ko-Regular.otf", "bold": "Fonts/Kestrova-ko-Bold.otf"},
  "en": {"regular": "Fonts/Kestrova-en-Regular.otf", "bold": "Fonts/Kestrova-en-Bold.otf"},
  "ja": {"regular": "Fonts/Kestrova-ja-Regular.otf", "bold": "Fonts/Kestrova-ja-Bold.otf"}
}
EOF
echo "== wrote ${out#$root/}/fonts.json"
