#!/usr/bin/python3
"""Prints the characters one font subset must hold, as a UTF-8 line.

Usage: charset.py KIND RESOURCES_DIR [EXTRA_FILE]
       charset.py check FONT RESOURCES_DIR [EXTRA_FILE]   (warns of text characters the font lacks)
KIND is "cjk" (Korean and Japanese fonts: everything below), "cjk+meanings-ko" or "cjk+meanings-ja" (the
Regular font of that language: also the characters of its meaning table), or "latin" (English
font: Latin, punctuation and symbols, plus whatever the texts use, so a language
name or a country name never shows as empty boxes).
"""
import pathlib
import sys


def span(first, last):
    return {chr(c) for c in range(first, last + 1)}


def ks_x_1001_hangul():
    # The 2350 common syllables: every EUC-KR code in rows 0xB0..0xC8, cells 0xA1..0xFE.
    out = set()
    for hi in range(0xB0, 0xC9):
        for lo in range(0xA1, 0xFF):
            out.add(bytes([hi, lo]).decode("euc-kr"))
    assert len(out) == 2350, len(out)
    return out


def latin_and_symbols():
    chars = span(0x20, 0x7E)            # ASCII
    chars |= span(0xA0, 0xFF)           # Latin-1 punctuation and letters (names with accents)
    chars |= span(0x2000, 0x206F)       # general punctuation
    chars |= span(0x2190, 0x2193)       # arrows
    chars |= span(0x25A0, 0x25FF)       # geometric shapes (circles, triangles)
    chars |= set("★☆♥♡♪♫✓✔✕✖")
    chars |= span(0x3000, 0x303F)       # CJK symbols and punctuation
    chars |= span(0xFF00, 0xFFEF)       # full-width and half-width forms
    return chars


def kana():
    chars = span(0x3041, 0x3096) | span(0x3099, 0x309F)   # hiragana incl. small kana
    chars |= span(0x30A0, 0x30FF)                          # katakana incl. small kana and ー
    chars |= span(0x31F0, 0x31FF)                          # small katakana extensions
    return chars


def hangul():
    return ks_x_1001_hangul() | span(0x3131, 0x318E)       # syllables + compatibility jamo


def text_chars(resources, extra, quiet=False):
    chars = set()
    files = sorted(p for p in resources.rglob("*") if p.suffix in (".json", ".txt") and p.is_file())
    for p in files:
        if p.name == "key.txt":
            continue  # the content key: not display text
        if p.parent.name == "Meanings":
            continue  # the meaning tables: only the Regular fonts of their own language hold them
        try:
            chars |= set(p.read_text(encoding="utf-8"))
        except UnicodeDecodeError:
            print(f"charset: skipping {p} (not UTF-8)", file=sys.stderr)
    if extra and extra.is_file():
        chars |= set(extra.read_text(encoding="utf-8"))
    if not quiet:
        print(f"charset: {len(files)} text files read", file=sys.stderr)
    return chars


def check(font_path, resources, extra):
    from fontTools.ttLib import TTFont
    cmap = TTFont(font_path, lazy=True).getBestCmap()
    wanted = sorted(text_chars(resources, extra, quiet=True))
    # Format controls and spaces of no width need no glyph of their own.
    missing = [c for c in wanted
               if ord(c) >= 0x20 and ord(c) not in cmap and not 0x200B <= ord(c) <= 0x206F and ord(c) != 0xAD]
    if missing:
        print(f"charset: WARNING {font_path}: no glyph for {len(missing)} characters: "
              + " ".join(f"U+{ord(c):04X}" for c in missing[:40] if ord(c) >= 0x20), file=sys.stderr)


def main():
    if sys.argv[1] == "check":
        check(sys.argv[2], pathlib.Path(sys.argv[3]), pathlib.Path(sys.argv[4]) if len(sys.argv) > 4 else None)
        return
    kind, resources = sys.argv[1], pathlib.Path(sys.argv[2])
    extra = pathlib.Path(sys.argv[3]) if len(sys.argv) > 3 else None
    chars = latin_and_symbols() | text_chars(resources, extra)
    if kind == "cjk":
        chars |= kana() | hangul()
    elif kind.startswith("cjk+meanings-"):
        # The Regular font of one language also carries what its meaning table shows.
        chars |= kana() | hangul()
        table = resources / "Meanings" / (kind.split("-", 1)[1] + ".json")
        if table.is_file():
            chars |= set(table.read_text(encoding="utf-8"))
    elif kind != "latin":
        sys.exit(f"charset: unknown kind {kind}")
    # Control characters and surrogates are no glyphs.
    chars = {c for c in chars if ord(c) >= 0x20 and not 0xD800 <= ord(c) <= 0xDFFF}
    print(f"charset: {kind}: {len(chars)} characters", file=sys.stderr)
    sys.stdout.write("".join(sorted(chars)))


if __name__ == "__main__":
    main()
