#!/usr/bin/env bash
# Builds the Debian packages from a built tree, checks what they hold and depend on, unpacks the game into a
# scratch folder and starts it headless from the unpacked assets.
#   packaging/test_package.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
src=$(realpath "$(dirname "$0")/..")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "package: $*" >&2
  exit 1
}

if ! (cd "$build" && cpack -G DEB -B "$tmp/out") >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  fail "cpack failed"
fi
deb=$(ls "$tmp"/out/kestrova_*.deb)
server=$(ls "$tmp"/out/kestrova-server_*.deb)
echo "package: $(basename "$deb") $(du -k "$deb" | cut -f1) KiB, $(basename "$server") $(du -k "$server" | cut -f1) KiB"

# Dependencies: the libraries the programs load, by their Debian packages.
depends=$(dpkg-deb -f "$deb" Depends)
for p in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libcurl4 libsqlite3-0 libssl3 \
  libavformat libavcodec libswscale libpixman-1-0 libnotify4 libstdc++6; do
  [[ $depends == *"$p"* ]] || fail "kestrova does not depend on $p: $depends"
done
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "kestrova is not in section games"
server_depends=$(dpkg-deb -f "$server" Depends)
for p in libsodium23 libhiredis libsqlite3-0; do
  [[ $server_depends == *"$p"* ]] || fail "kestrova-server does not depend on $p: $server_depends"
done

# Contents.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$tmp/files"
for f in /usr/games/kestrova /usr/games/kestrova-notify /usr/share/kestrova/settings.json \
  /usr/share/kestrova/Resources/Sdb/StageData.json /usr/share/kestrova/Resources/Fonts/Kestrova-ko-Bold.otf \
  /usr/share/applications/com.kestrova.game.desktop /usr/share/metainfo/com.kestrova.game.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/com.kestrova.game.svg /usr/share/man/man6/kestrova.6.gz \
  /usr/share/doc/kestrova/copyright; do
  grep -qx "$f" "$tmp/files" || fail "kestrova lacks $f"
done
for n in 16 22 24 32 48 64 128 256 512; do
  grep -qx "/usr/share/icons/hicolor/${n}x${n}/apps/com.kestrova.game.png" "$tmp/files" || fail "no ${n}x${n} icon"
done
shipped=$(cd "$src/assets" && git ls-files | wc -l)
packed=$(grep -c '^/usr/share/kestrova/.*[^/]$' "$tmp/files")
[ "$packed" -ge "$shipped" ] || fail "kestrova holds $packed asset files of the $shipped tracked ones"
grep -q '^/usr/bin/kestrova-server$' <(dpkg-deb -c "$server" | awk '{print $6}' | sed 's|^\./|/|') ||
  fail "kestrova-server lacks /usr/bin/kestrova-server"
if grep -q '^/usr/bin/' "$tmp/files"; then fail "kestrova puts programs in /usr/bin"; fi

# The desktop entry starts the installed program with the installed icon; the metainfo is valid.
dpkg -x "$deb" "$tmp/root"
desktop=$tmp/root/usr/share/applications/com.kestrova.game.desktop
grep -qx 'Exec=kestrova' "$desktop" || fail "the desktop entry does not start kestrova"
grep -qx 'Icon=com.kestrova.game' "$desktop" || fail "the desktop entry names another icon"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$tmp/root/usr/share/metainfo/com.kestrova.game.metainfo.xml" \
    >"$tmp/appstream.log" 2>&1 || { cat "$tmp/appstream.log" >&2; fail "the metainfo does not validate"; }
fi

# The unpacked game finds its own assets, lists every option in --help and its manual page, and plays headless.
game=$tmp/root/usr/games/kestrova
version=$("$game" --version)
[[ $version == *"assets: $tmp/root/usr/share/kestrova"* ]] || fail "the unpacked game reads other assets: $version"
help=$("$game" --help)
man=$(zcat "$tmp/root/usr/share/man/man6/kestrova.6.gz" | sed 's/\\-/-/g')
for option in $(sed -n 's/^  \(--[a-z-]*\).*/\1/p' <<<"$help"); do
  [[ $man == *"$option"* ]] || fail "the manual page does not describe $option"
done
out=$(printf 'advance 6\ndump\nquit\n' | "$game" --headless --data-dir "$tmp/data" 2>"$tmp/game.log") ||
  { cat "$tmp/game.log" >&2; fail "the unpacked game failed headless"; }
[[ $out == *'"scene":"STAGE"'* ]] || { cat "$tmp/game.log" >&2; fail "the unpacked game is not on the stage menu: ${out:0:300}"; }
echo "package: the unpacked game starts from its own assets and reaches the stage menu headless"
