#!/usr/bin/python3
"""Writes the SVG of the title logo for one language, or of the title background.

Usage: title_svg.py logo LANG OUT.svg     (LANG: en, ko, ja)
       title_svg.py background OUT.svg

Letters are placed one by one from the font's own advances and outline bounds, so
every language's word fills the same width and sits centred whatever its script.
"""
import sys
from xml.sax.saxutils import escape

from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont

BOLD = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"
WIDTH = 900
# word, face index in the collection (0 Japanese design, 1 Korean), family name for rsvg,
# and the two small tiles of the motif
LOGOS = {
    "en": ("Kestrova", 0, "Noto Sans CJK JP", ("A", "Z")),
    "ko": ("케스트로바", 1, "Noto Sans CJK KR", ("가", "나")),
    "ja": ("ケストローヴァ", 0, "Noto Sans CJK JP", ("あ", "ん")),
}
# Warm fills, cycled letter by letter: (top, bottom).
FILLS = [("#FFE766", "#FF9F1C"), ("#FFB37A", "#FF5E3A"), ("#FFD86B", "#FF7B29")]
INK = "#6B2D0F"


def measure(text, face):
    font = TTFont(BOLD, fontNumber=face, lazy=True)
    cmap = font.getBestCmap()
    glyphs = font.getGlyphSet()
    upm = font["head"].unitsPerEm
    out = []
    for ch in text:
        name = cmap[ord(ch)]
        pen = BoundsPen(glyphs)
        glyphs[name].draw(pen)
        adv = font["hmtx"][name][0]
        out.append((ch, adv / upm, pen.bounds and tuple(v / upm for v in pen.bounds)))
    return out


def logo(lang):
    word, face, family, tiles = LOGOS[lang]
    glyphs = measure(word, face)
    # Tighten the spacing a little: the thick outlines close the gaps again.
    track = -0.02 if lang == "en" else -0.07
    em_width = sum(adv for _, adv, _ in glyphs) + track * (len(glyphs) - 1)
    size = min(250.0, (WIDTH - 110) / em_width)
    y_min = min(b[1] for _, _, b in glyphs if b)
    y_max = max(b[3] for _, _, b in glyphs if b)
    ink_h = (y_max - y_min) * size
    height = int(ink_h + 190)
    baseline = (height - ink_h) / 2 + y_max * size - 6
    x = (WIDTH - em_width * size) / 2

    letters = []
    for i, (ch, adv, bounds) in enumerate(glyphs):
        cx = x + adv * size / 2
        cy = baseline - (((bounds[1] + bounds[3]) / 2) * size if bounds else size * 0.4)
        lift = -0.035 * size if i % 2 else 0.025 * size
        angle = (-4 if i % 2 else 3) if len(glyphs) > 1 else 0
        letters.append((ch, x, cx, cy, lift, angle, i % len(FILLS)))
        x += (adv + track) * size

    def glyph_text(ch, lx, extra):
        return (f'<text x="{lx:.1f}" y="{baseline:.1f}" {extra}>{escape(ch)}</text>')

    def layer(style, dy=0.0, per_letter_fill=False, clip=False):
        parts = []
        for ch, lx, cx, cy, lift, angle, fill in letters:
            fill_attr = f'fill="url(#fill{fill})" stroke="url(#fill{fill})"' if per_letter_fill else ""
            clip_attr = 'clip-path="url(#upper)"' if clip else ""
            parts.append(
                f'<g transform="translate(0 {lift + dy:.1f}) rotate({angle} {cx:.1f} {cy:.1f})" {clip_attr}>'
                + glyph_text(ch, lx, fill_attr) + "</g>")
        return f'<g {style}>' + "".join(parts) + "</g>"

    tile_size = 92.0
    first, last = letters[0], letters[-1]
    tile_specs = [
        (tiles[0], first[1] - tile_size * 0.45, baseline - ink_h - tile_size * 0.55, -14),
        (tiles[1], last[1] + (glyphs[-1][1] * size) - tile_size * 0.45, baseline - tile_size * 0.25, 12),
    ]
    tile_svg = []
    for ch, tx, ty, rot in tile_specs:
        # Keep the tiles on the canvas whatever the word's width.
        tx = max(14.0, min(WIDTH - tile_size - 14, tx))
        ty = max(14.0, min(height - tile_size - 22, ty))
        c = tile_size / 2
        tile_svg.append(
            f'<g transform="translate({tx:.1f} {ty:.1f}) rotate({rot} {c:.1f} {c:.1f})">'
            f'<rect x="0" y="8" width="{tile_size:.1f}" height="{tile_size:.1f}" rx="{tile_size*0.22:.1f}" fill="{INK}" opacity="0.35"/>'
            f'<rect width="{tile_size:.1f}" height="{tile_size:.1f}" rx="{tile_size*0.22:.1f}" fill="#FFF6E0" stroke="{INK}" stroke-width="6"/>'
            f'<rect x="7" y="7" width="{tile_size-14:.1f}" height="{tile_size*0.38:.1f}" rx="{tile_size*0.16:.1f}" fill="#FFFFFF" opacity="0.7"/>'
            f'<text x="{c:.1f}" y="{c + tile_size*0.2:.1f}" font-size="{tile_size*0.62:.1f}" text-anchor="middle" fill="#E8642A" stroke="none">{escape(ch)}</text>'
            "</g>")

    gradients = "".join(
        f'<linearGradient id="fill{i}" x1="0" y1="0" x2="0" y2="1">'
        f'<stop offset="0.15" stop-color="{top}"/><stop offset="0.9" stop-color="{bottom}"/></linearGradient>'
        for i, (top, bottom) in enumerate(FILLS))
    upper = baseline - ink_h * 0.52
    svg = f'''<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{height}" viewBox="0 0 {WIDTH} {height}">
<defs>{gradients}
<clipPath id="upper" clipPathUnits="userSpaceOnUse"><rect x="0" y="0" width="{WIDTH}" height="{upper:.1f}"/></clipPath>
<filter id="soft" x="-10%" y="-10%" width="120%" height="130%"><feGaussianBlur stdDeviation="5"/></filter>
</defs>
<g font-family="{family}" font-weight="bold" font-size="{size:.1f}" stroke-linejoin="round" stroke-linecap="round">
{layer(f'fill="{INK}" stroke="{INK}" stroke-width="{size*0.2:.1f}" opacity="0.4" filter="url(#soft)"', dy=size*0.07)}
{layer(f'fill="#FFFFFF" stroke="#FFFFFF" stroke-width="{size*0.2:.1f}"')}
{layer(f'fill="{INK}" stroke="{INK}" stroke-width="{size*0.11:.1f}"')}
{layer(f'stroke-width="{size*0.025:.1f}"', per_letter_fill=True)}
{layer('fill="#FFFFFF" opacity="0.35"', clip=True)}
{tile_svg[0]}
{tile_svg[1]}
</g>
</svg>
'''
    return svg


def background():
    # A soft sky: warm near the horizon, light blue above, round clouds and low hills.
    clouds = [(170, 330, 1.0), (860, 520, 0.8), (300, 1180, 0.7), (900, 1010, 0.55), (620, 200, 0.5)]
    cloud_svg = []
    for cx, cy, s in clouds:
        cloud_svg.append(
            f'<g transform="translate({cx} {cy}) scale({s})" opacity="0.85">'
            '<ellipse cx="0" cy="30" rx="190" ry="55" fill="#FFFFFF"/>'
            '<circle cx="-80" cy="0" r="70" fill="#FFFFFF"/><circle cx="20" cy="-30" r="95" fill="#FFFFFF"/>'
            '<circle cx="110" cy="10" r="65" fill="#FFFFFF"/></g>')
    # Faint letter tiles drifting in the sky, a nod to the game.
    tiles = [(110, 760, -16, 70), (960, 300, 12, 60), (880, 1320, -10, 80), (160, 1480, 14, 56), (540, 1560, -6, 48)]
    tile_svg = "".join(
        f'<g transform="translate({x} {y}) rotate({r})" opacity="0.22">'
        f'<rect x="{-s/2}" y="{-s/2}" width="{s}" height="{s}" rx="{s*0.22}" fill="#FFFFFF"/></g>'
        for x, y, r, s in tiles)
    return f'''<svg xmlns="http://www.w3.org/2000/svg" width="1080" height="1920" viewBox="0 0 1080 1920">
<defs>
<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
<stop offset="0" stop-color="#7CC8F2"/><stop offset="0.45" stop-color="#B7E2F7"/>
<stop offset="0.75" stop-color="#FFE3C2"/><stop offset="1" stop-color="#FFC59A"/></linearGradient>
<radialGradient id="sun" cx="0.5" cy="0.5" r="0.5">
<stop offset="0" stop-color="#FFFBEA" stop-opacity="0.95"/><stop offset="0.35" stop-color="#FFF3C4" stop-opacity="0.6"/>
<stop offset="1" stop-color="#FFF3C4" stop-opacity="0"/></radialGradient>
<linearGradient id="hillFar" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#9FD8B5"/><stop offset="1" stop-color="#7CC49D"/></linearGradient>
<linearGradient id="hillNear" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#7BCB8B"/><stop offset="1" stop-color="#4FAE6E"/></linearGradient>
<filter id="blur" x="-20%" y="-20%" width="140%" height="140%"><feGaussianBlur stdDeviation="6"/></filter>
</defs>
<rect width="1080" height="1920" fill="url(#sky)"/>
<circle cx="540" cy="1480" r="520" fill="url(#sun)"/>
<g filter="url(#blur)">{"".join(cloud_svg)}</g>
{tile_svg}
<path d="M0 1640 C 180 1560 330 1560 480 1620 C 640 1685 800 1560 1080 1600 L1080 1920 L0 1920 Z" fill="url(#hillFar)"/>
<path d="M0 1760 C 220 1680 420 1700 600 1770 C 780 1840 920 1730 1080 1745 L1080 1920 L0 1920 Z" fill="url(#hillNear)"/>
</svg>
'''


def main():
    if sys.argv[1] == "logo":
        text = logo(sys.argv[2])
        out = sys.argv[3]
    elif sys.argv[1] == "background":
        text = background()
        out = sys.argv[2]
    else:
        sys.exit("usage: title_svg.py logo LANG OUT.svg | background OUT.svg")
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
