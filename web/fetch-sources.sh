#!/usr/bin/env bash
# Fetches the Debian source packages of the libraries the browser build compiles to WebAssembly, into
# $1/src (default build-web/src); further arguments fetch only those packages. Uses a private apt state of its own, so it needs no root and leaves the
# system's apt sources alone. Each package is fetched once.
set -euo pipefail
out="${1:-build-web}"
mkdir -p "$out/apt/lists/partial" "$out/apt/cache/archives/partial" "$out/src"
out="$(cd "$out" && pwd)"
cat > "$out/apt/sources.list" <<SRC
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian-security bookworm-security main
SRC
apt_opts=(-o "Dir::Etc::SourceList=$out/apt/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
  -o "Dir::State::Lists=$out/apt/lists" -o "Dir::Cache=$out/apt/cache" -o "Debug::NoLocking=1"
  -o "APT::Sandbox::User=$(id -un)")
# Further arguments name the packages; by default all of them.
shift || true
pkgs=("$@")
[ ${#pkgs[@]} -gt 0 ] || pkgs=(libsdl2 libsdl2-ttf libsdl2-image libsdl2-mixer sqlite3 freetype harfbuzz pixman openssl)
need=()
for p in "${pkgs[@]}"; do [ -e "$out/src/.$p.done" ] || need+=("$p"); done
[ ${#need[@]} -eq 0 ] && exit 0
if [ ! -e "$out/apt/lists/.updated" ]; then
  apt-get "${apt_opts[@]}" update -q >&2
  touch "$out/apt/lists/.updated"
fi
cd "$out/src"
for p in "${need[@]}"; do
  # A package whose Debian changes are missing on the mirror is unpacked from its original tarball alone.
  if ! apt-get "${apt_opts[@]}" source -q --only-source "$p" >&2; then
    orig=$(ls "${p}"_*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | grep -v -- '-[a-z0-9]*\.tar' | head -1 || true)
    [ -n "$orig" ] || { echo "fetch-sources: no source for $p" >&2; exit 1; }
    tar -xf "$orig"
  fi
  touch ".$p.done"
done
