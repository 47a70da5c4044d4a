#!/usr/bin/env python3
"""Writes the game's icon (packaging/icons/com.kestrova.game.svg) and renders it in the hicolor sizes.

The icon is the board in the Yellow theme (tools/art/themes.py): the plate, five tiles, and a trace over K, E, S
in the pick colour. Letters are strokes, so no font is needed. Rendering needs rsvg-convert (Debian's
librsvg2-bin); the pictures are committed, so building and packaging do not.

    python3 packaging/make_icons.py
"""
import math
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tools" / "art"))
from themes import THEMES  # noqa: E402

OUT = Path(__file__).resolve().parent / "icons"
SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]
APP_ID = "com.kestrova.game"

# Letter strokes in a box of about 12 x 18 around the tile's centre.
LETTERS = {
    "K": "M-5,-9 V9 M6,-9 L-5,2 M-1,-2 L6,9",
    "E": "M5,-9 H-5 V9 H5 M-5,0 H3",
    "S": "M5,-6.5 C3,-10 -6,-10 -6,-4.5 C-6,1 6,-1 6,4.5 C6,10 -3,10 -6,6.5",
    "T": "M-6,-9 H6 M0,-9 V9",
    "A": "M-6,9 L0,-9 L6,9 M-3.6,3 H3.6",
}


def svg():
    t = THEMES["Yellow"]
    c, ring, tile_r = 128.0, 64.0, 29.0
    tiles = []
    for i, letter in enumerate("KESTA"):
        a = math.radians(-90 + 72 * i)
        tiles.append((c + ring * math.cos(a), c + ring * math.sin(a), letter, i < 3))
    trace = " ".join(f"{x:.1f},{y:.1f}" for x, y, _, picked in tiles if picked)
    parts = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
        '<defs><linearGradient id="bg" x1="0" y1="0" x2="0" y2="1">'
        f'<stop offset="0" stop-color="{t["main"]}"/><stop offset="1" stop-color="{t["btn"][0]}"/>'
        '</linearGradient></defs>',
        '<rect x="8" y="8" width="240" height="240" rx="52" fill="url(#bg)"/>',
        f'<circle cx="{c}" cy="{c}" r="104" fill="{t["sub"]}"/>',
        f'<polyline points="{trace}" fill="none" stroke="{t["pick"]}" stroke-width="16" '
        'stroke-linecap="round" stroke-linejoin="round"/>',
    ]
    for x, y, letter, picked in tiles:
        fill, ink = (t["pick"], "#FFFFFF") if picked else ("#FFFFFF", t["text"])
        parts.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{tile_r}" fill="{fill}"/>')
        parts.append(f'<path d="{LETTERS[letter]}" transform="translate({x:.1f} {y:.1f}) scale(1.25)" fill="none" '
                     f'stroke="{ink}" stroke-width="3.6" stroke-linecap="round" stroke-linejoin="round"/>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    source = OUT / f"{APP_ID}.svg"
    source.write_text(svg())
    for n in SIZES:
        png = OUT / f"{n}x{n}" / f"{APP_ID}.png"
        png.parent.mkdir(exist_ok=True)
        subprocess.run(["rsvg-convert", "-w", str(n), "-h", str(n), "-o", str(png), str(source)], check=True)
    print(f"{source} and {len(SIZES)} sizes")


if __name__ == "__main__":
    main()
