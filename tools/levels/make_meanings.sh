#!/bin/bash
# Builds the word dictionary's meaning tables (assets/Resources/Meanings/{en,ja,ko}.json) for every answer and
# bonus word of the levels in assets/Resources/Sdb/StageData.json. Re-run it whenever the levels change, then
# tools/assets/make_fonts.sh (the Regular fonts carry the tables' kanji and hanja).
# Needs: wordnet-base, edict, libhangul-data (Debian), and a configured build folder (default build-test).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-test}"
for f in /usr/share/wordnet/index.noun /usr/share/edict/edict /usr/share/libhangul/hanja/hanja.txt; do
  [ -f "$f" ] || { echo "missing $f: apt-get install wordnet-base edict libhangul-data" >&2; exit 1; }
done
[ -d "$build" ] || cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target kestrova-words -j4 >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/kestrova-words" > "$work/words.tsv"
/usr/bin/python3 "$here/make_meanings.py" "$work/words.tsv" "$root/assets/Resources/Meanings"
