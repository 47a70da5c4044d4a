#!/usr/bin/env bash
# Makes the promotion fixture: a catalogue for this game and the folders of three made-up promoted games, laid
# out as the promotion server serves them, from the game's own country art (pictures and short clips). The tests
# serve it from a loopback HTTP server; a designer can serve it the same way (see README).
#   tools/promo/make_promo_fixture.sh [OUT_DIR]   (default: tests/fixtures/promo)
set -euo pipefail
cd "$(dirname "$0")/../.."
out="${1:-tests/fixtures/promo}"
art=assets/Resources/Countries
rm -rf "$out"
mkdir -p "$out/app_list/Kestrova"

# ffmpeg writes no encoder name or time into the files, so they come out the same on every run.
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
picture() {  # SRC W H OUT
  ff -i "$1" -vf "scale=$2:$3:force_original_aspect_ratio=decrease,pad=$2:$3:(ow-iw)/2:(oh-ih)/2:color=0x20262E" \
     -frames:v 1 -fflags +bitexact "$4"
}
clip() {  # SRC1 SRC2 W H SECONDS OUT: a slow zoom over one card, then a cut to the other
  local w=$2 h=$3
  ff -loop 1 -t "$4" -i "$1" -loop 1 -t "$4" -i "$5" -filter_complex \
     "[0]scale=${w}*2:-2,zoompan=z='1+0.002*on':d=1:s=${w}x${h}:fps=15[a];[1]scale=${w}*2:-2,zoompan=z='1.2-0.002*on':d=1:s=${w}x${h}:fps=15[b];[a][b]concat=n=2:v=1,format=yuv420p[v]" \
     -map "[v]" -c:v libx264 -preset veryfast -crf 32 -threads 1 -x264-params "no-info=1" \
     -movflags +faststart -fflags +bitexact -flags:v +bitexact "$6"
}
game() {  # KIND FOLDER NAME COLOUR
  local d="$out/res/$1/$2"
  mkdir -p "$d"
  printf '%s' "$3" > "$d/app_name.txt"
  printf '%s' "$4" > "$d/play_color.txt"
  printf 'https://play.example/store/apps/details?id=example.%s\nitms-apps://apps.example/app/%s' "$2" "$2" \
    > "$d/app_link.txt"
}

game inter lumen_tiles "Lumen Tiles" 2EB85C
picture "$art/card_fr.png" 900 1260 "$out/res/inter/lumen_tiles/content.png"
game inter harbor_words "Harbor Words" F0A030
picture "$art/card_jp.png" 900 1260 "$out/res/inter/harbor_words/content.png"

game video orbit_letters "Orbit Letters" 3C8CE6
clip "$art/card_br.png" 540 960 2 "$art/card_ca.png" "$out/res/video/orbit_letters/content.mp4"

game banner_video lumen_tiles "Lumen Tiles" 2EB85C
rm "$out/res/banner_video/lumen_tiles/play_color.txt"
clip "$art/card_it.png" 320 180 2 "$art/card_gr.png" "$out/res/banner_video/lumen_tiles/content.mp4"

game banner harbor_words "Harbor Words" F0A030
rm "$out/res/banner/harbor_words/app_name.txt" "$out/res/banner/harbor_words/play_color.txt"
picture "$art/card_jp.png" 160 160 "$out/res/banner/harbor_words/app_icon.png"
picture "$art/bg_blue.png" 1080 240 "$out/res/banner/harbor_words/banner_bg.png"

for g in lumen_tiles orbit_letters; do
  game banner_icon "$g" "$(printf '%s' "$g" | tr '_' ' ')" 808080
  rm "$out/res/banner_icon/$g/play_color.txt"
  picture "$art/card_de.png" 160 160 "$out/res/banner_icon/$g/app_icon.png"
done

# Kestrova itself is listed under inter and left out when read; the video section names one game.
printf -- '-inter\nlumen_tiles\nharbor_words\nKestrova\n-video\norbit_letters\n-banner\nharbor_words\n-banner_video\nlumen_tiles\n-banner_icon\nlumen_tiles\norbit_letters\n' \
  > "$out/app_list/Kestrova/promote_list.txt"
du -sh "$out"
