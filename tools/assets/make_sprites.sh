#!/bin/bash
# Renders the UI sprites to assets/Resources/Sprites/*.png and writes Sprites/sprites.json.
# Sources: our own drawings in tools/assets/sprites/*.svg and Twemoji graphics from the npm
# package @twemoji/svg (fetched with `npm pack` into the scratch folder; build-time data only).
# Needs: librsvg2-bin, npm (only when the package is not fetched yet).
set -euo pipefail
# With sprite names as arguments only those are drawn again (sprites.json is always written whole).
only=" $* "

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$root/assets/Resources/Sprites"
npmdir="$root/scratch/d/npm"
TWEMOJI_VERSION=15.0.0
mkdir -p "$out" "$npmdir"
command -v rsvg-convert >/dev/null || { echo "missing rsvg-convert: apt-get install librsvg2-bin" >&2; exit 1; }

tw="$npmdir/tw/package"
# Fetched the first time a Twemoji sprite is drawn.
fetch_twemoji() {
  if [ ! -f "$tw/package.json" ] || ! grep -q "\"version\": \"$TWEMOJI_VERSION\"" "$tw/package.json"; then
    echo "== fetching @twemoji/svg@$TWEMOJI_VERSION"
    (cd "$npmdir" && npm pack --silent "@twemoji/svg@$TWEMOJI_VERSION" >/dev/null)
    rm -rf "$npmdir/tw" && mkdir -p "$npmdir/tw"
    tar xzf "$npmdir/twemoji-svg-$TWEMOJI_VERSION.tgz" -C "$npmdir/tw"
  fi
}

# name | source (svg:<file in tools/assets/sprites> or tw:<codepoint>) | width | height | 9-slice border l,b,r,t
table=$(cat <<'EOF'
coin           | svg:coin           | 128 | 128 |
hint           | tw:1f4a1           | 160 | 160 |
gift           | tw:1f381           | 192 | 192 |
settings       | tw:2699            | 160 | 160 |
gear           | svg:gear           | 128 | 128 |
close          | svg:close          | 128 | 128 |
back           | svg:back           | 128 | 128 |
arrow_left     | svg:arrow_left     | 128 | 128 |
arrow_right    | svg:arrow_right    | 128 | 128 |
play           | svg:play           | 128 | 128 |
plus           | svg:plus           | 128 | 128 |
lock           | tw:1f512           | 160 | 160 |
star           | tw:2b50            | 160 | 160 |
star_white     | svg:star_white     | 128 | 128 |
check          | svg:check          | 128 | 128 |
video          | tw:1f3a5           | 160 | 160 |
trophy         | tw:1f3c6           | 160 | 160 |
book           | tw:1f4d6           | 160 | 160 |
map            | tw:1f5fa           | 160 | 160 |
globe          | tw:1f30f           | 160 | 160 |
sparkles       | tw:2728            | 160 | 160 |
sound_on       | tw:1f50a           | 128 | 128 |
sound_off      | tw:1f507           | 128 | 128 |
music_on       | tw:1f3b5           | 128 | 128 |
music_off      | svg:music_off      | 128 | 128 |
wheel          | svg:wheel          | 640 | 640 |
wheel_pointer  | svg:wheel_pointer  | 128 | 160 |
wheel6         | svg:wheel6         | 640 | 640 |
particle       | svg:particle       | 64  | 64  |
glow           | svg:glow           | 256 | 256 |
rays           | svg:rays           | 512 | 512 |
rays_gold      | svg:rays_gold      | 512 | 512 |
confetti       | svg:confetti       | 64  | 64  |
confetti_dot   | svg:confetti_dot   | 64  | 64  |
air_balloon    | svg:air_balloon    | 256 | 320 |
postcard_frame | svg:postcard_frame | 560 | 400 |
stamp_clear    | svg:stamp_clear    | 256 | 256 |
rounded_rect   | svg:rounded_rect   | 96  | 96  | 40,40,40,40
button         | svg:button         | 128 | 128 | 48,56,48,48
circle         | svg:circle         | 128 | 128 |
EOF
)

echo "== sprites -> ${out#$root/}"
json="{"
first=1
while IFS='|' read -r name src w h border; do
  name=$(echo $name); src=$(echo $src); w=$(echo $w); h=$(echo $h); border=$(echo $border)
  case "$src" in
    svg:*) svg="$here/sprites/${src#svg:}.svg" ;;
    tw:*)  svg="$tw/${src#tw:}.svg" ;;
    *) echo "bad source $src" >&2; exit 1 ;;
  esac
  if [ "$only" = "  " ] || [[ "$only" == *" $name "* ]]; then
    [[ "$src" == tw:* ]] && fetch_twemoji
    [ -f "$svg" ] || { echo "missing $svg" >&2; exit 1; }
    rsvg-convert -w "$w" -h "$h" "$svg" -o "$out/$name.png"
    printf '   %-15s %4sx%-4s %-22s %6d bytes\n' "$name" "$w" "$h" "$src" "$(stat -c %s "$out/$name.png")"
  fi
  entry="\"file\": \"Sprites/$name.png\""
  [ -n "$border" ] && entry="$entry, \"border\": [$border]"
  [ $first = 1 ] || json="$json,"
  json="$json
  \"$name\": {$entry}"
  first=0
done <<<"$table"
# Other names the layouts use for a sprite drawn above: alias | sprite
while IFS='|' read -r alias name; do
  alias=$(echo $alias); name=$(echo $name)
  json="$json,
  \"$alias\": {\"file\": \"Sprites/$name.png\"}"
done <<'EOF'
btn_close | close
EOF
printf '%s\n}\n' "$json" > "$out/sprites.json"
echo "== wrote ${out#$root/}/sprites.json"
