#!/bin/bash
# Makes the notification picture Resources/Notifications/AppIcon.png (256 x 256): the game's coin on its blue.
# Needs: ffmpeg.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
res="$root/assets/Resources"
command -v ffmpeg >/dev/null || { echo "missing ffmpeg: apt-get install ffmpeg" >&2; exit 1; }
mkdir -p "$res/Notifications"
ffmpeg -v error -y -f lavfi -i "color=c=0x2F7BE0:s=256x256" -i "$res/Sprites/coin.png" \
  -filter_complex "[1]scale=196:196[c];[0][c]overlay=30:30,format=rgba" -frames:v 1 "$res/Notifications/AppIcon.png"
echo "   Resources/Notifications/AppIcon.png $(stat -c %s "$res/Notifications/AppIcon.png") bytes"
