#!/usr/bin/env bash
# Shared by ./play and ./test: installs the Debian packages the build needs, once.
KES_PACKAGES=(cmake g++ make pkg-config libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev
  libssl-dev libsqlite3-dev nlohmann-json3-dev libcurl4-openssl-dev libgtest-dev libgmock-dev libbenchmark-dev)
KES_PACKAGES+=(clang libclang-rt-14-dev python3)  # CI: the sanitizer build, the fuzz targets, the random player
KES_PACKAGES+=(libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev)  # video clips
KES_PACKAGES+=(libnotify-dev)  # reminders shown by kestrova-notify
KES_PACKAGES+=(libcpp-httplib-dev libsodium-dev libhiredis-dev redis-server)  # kestrova-server, its stores and their tests
KES_PACKAGES+=(ffmpeg)  # the promotion fixture maker (tools/promo)
KES_PACKAGES+=(libpixman-1-dev)  # software compositing of fills and turned pictures
KES_PACKAGES+=(emscripten ninja-build dpkg-dev tcl chromium chromium-driver)  # the browser build (./play --web: emscripten, Debian sources unpacked by dpkg-source, SQLite's amalgamation made with tclsh) and its test in headless Chromium
KES_PACKAGES+=(clang-format clang-tidy)  # ./lint
KES_PACKAGES+=(dpkg-dev appstream)  # the .deb: its library dependencies (dpkg-shlibdeps), its metainfo check

kes_install_deps() {
  local missing=()
  for p in "${KES_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive apt-get update -q >&2 || true
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >&2
}
