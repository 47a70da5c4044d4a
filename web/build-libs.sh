#!/usr/bin/env bash
# Prepares the two libraries of the browser build that need their own build systems, from the Debian source
# packages fetch-sources.sh unpacked: libcrypto of OpenSSL (compiled to WebAssembly) and the SQLite
# amalgamation (generated with the host's tools; web/libs.cmake compiles it with the SDL2 family). Installs
# them under $1/prefix.
# Each library is built once; delete its stamp ($1/prefix/.NAME) to build it again.
set -euo pipefail
out="$(cd "${1:-build-web}" && pwd)"
jobs="${KES_WEB_JOBS:-$(nproc)}"
src="$out/src"
prefix="$out/prefix"
work="$out/libbuild"
mkdir -p "$prefix/lib" "$prefix/include" "$work"
dir_of() { ls -d "$src/$1"-[0-9]*/ | head -1; }
stamp() { [ -e "$prefix/.$1" ]; }
done_() { touch "$prefix/.$1"; }

# SQLite: the amalgamation is generated with the host's compiler and tclsh, then compiled by the web CMake.
if ! stamp sqlite; then
  echo "web: making the SQLite amalgamation" >&2
  rm -rf "$work/sqlite" && mkdir -p "$work/sqlite"
  (cd "$work/sqlite" && "$(dir_of sqlite3)configure" >"$work/sqlite.log" 2>&1 &&
    make -j"$jobs" sqlite3.c >>"$work/sqlite.log" 2>&1) || { tail -30 "$work/sqlite.log" >&2; exit 1; }
  mkdir -p "$prefix/share/sqlite"
  cp "$work/sqlite/sqlite3.c" "$work/sqlite/sqlite3.h" "$prefix/share/sqlite/"
  cp "$work/sqlite/sqlite3.h" "$prefix/include/"
  done_ sqlite
fi

# libcrypto only (the content's AES and the record's SHA-256), portable C, no threads, sockets or engines.
if ! stamp openssl; then
  echo "web: building libcrypto" >&2
  rm -rf "$work/openssl" && cp -r "$(dir_of openssl)" "$work/openssl"
  (cd "$work/openssl" &&
    CC=emcc AR=emar RANLIB=emranlib ./Configure linux-generic32 no-asm no-threads no-shared no-dso no-engine \
      no-sock no-ui-console no-tests no-afalgeng no-async no-module no-legacy no-autoload-config \
      --prefix="$prefix" --openssldir=/ssl -O2 >"$work/openssl.log" 2>&1 &&
    make -j"$jobs" build_generated >>"$work/openssl.log" 2>&1 &&
    make -j"$jobs" libcrypto.a >>"$work/openssl.log" 2>&1) || { tail -30 "$work/openssl.log" >&2; exit 1; }
  cp "$work/openssl/libcrypto.a" "$prefix/lib/"
  rm -rf "$prefix/include/openssl" && cp -r "$work/openssl/include/openssl" "$prefix/include/"
  done_ openssl
fi
