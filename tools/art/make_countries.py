#!/usr/bin/python3
"""Makes the country pictures, the theme pictures, the world map and Sdb/CountryData.json.

Usage: make_countries.py --twemoji DIR --flags DIR --world SVG --out RESOURCES_DIR --work DIR [--flags-only]

  DIR of --twemoji holds <codepoints>.svg (npm @twemoji/svg), --flags the svg-country-flags "svg" folder (one
  <iso>.svg per flag, each drawn at the flag's own proportions),
  --world the @svg-maps/world world.svg. Pictures are written under RESOURCES_DIR/Countries and /WorldMap,
  the JSON under RESOURCES_DIR/Sdb. --work is a scratch folder for intermediate renders.

Everything is rendered from vector sources (rsvg-convert) and composed with Pillow, so the output is the
same on every run from the same sources.
"""
import argparse
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import landmarks  # noqa: E402
import themes  # noqa: E402
import worldmap  # noqa: E402
from countries import COUNTRIES, FLAG_RATIO  # noqa: E402

CARD_W, CARD_H = 640, 800
WIN = (24, 24, 616, 616)  # picture window of a card; the paper band below it carries the names
BG_W, BG_H = 1080, 1920
DECO_W, DECO_H = 1080, 500
FLAG_H = 288  # the level menu shows flags 176 units high: 1.6 screen pixels a unit before they soften
GRAD_W, GRAD_H = 64, 512
MAP_W = 2020


class Ctx:
    def __init__(self, args):
        self.args = args
        self.work = args.work
        os.makedirs(self.work, exist_ok=True)
        self._cache = {}

    def svg_file(self, ref):
        kind, name = ref.split(":", 1)
        if kind == "t":
            p = os.path.join(self.args.twemoji, name + ".svg")
            if not os.path.exists(p):
                raise SystemExit(f"missing Twemoji picture {name}")
            return p
        if kind in ("d", "o"):
            table = landmarks.DRAWINGS if kind == "d" else landmarks.OBJECT_ONLY
            if name not in table:
                raise SystemExit(f"unknown drawing {name}")
            p = os.path.join(self.work, f"draw_{kind}_{name}.svg")
            with open(p, "w") as f:
                f.write(table[name]())
            return p
        raise SystemExit(f"bad picture reference {ref}")

    def render(self, ref_or_path, w, h):
        """An RGBA picture of the SVG at w x h."""
        key = (ref_or_path, w, h)
        if key not in self._cache:
            src = ref_or_path if ref_or_path.endswith(".svg") else self.svg_file(ref_or_path)
            out = os.path.join(self.work, "r_" + hashlib.sha1(repr(key).encode()).hexdigest()[:16] + ".png")
            subprocess.run(["rsvg-convert", "-w", str(w), "-h", str(h), src, "-o", out], check=True)
            self._cache[key] = Image.open(out).convert("RGBA")
        return self._cache[key].copy()


def mix(a, b, t):
    ra, rb = themes.rgb(a) if isinstance(a, str) else a, themes.rgb(b) if isinstance(b, str) else b
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(ra, rb))


def vgradient(w, h, top, bottom):
    g = Image.new("RGB", (1, h))
    for y in range(h):
        g.putpixel((0, y), mix(top, bottom, y / max(1, h - 1)))
    return g.resize((w, h))


def rounded_mask(w, h, r):
    m = Image.new("L", (w * 2, h * 2), 0)
    ImageDraw.Draw(m).rounded_rectangle((0, 0, w * 2 - 1, h * 2 - 1), r * 2, fill=255)
    return m.resize((w, h), Image.LANCZOS)


def with_alpha(im, factor):
    im = im.copy()
    a = im.getchannel("A").point(lambda v: int(v * factor))
    im.putalpha(a)
    return im


def silhouette(im, colour, alpha):
    sil = Image.new("RGBA", im.size, colour + (0,))
    sil.putalpha(im.getchannel("A").point(lambda v: int(v * alpha)))
    return sil


def cloud(draw, x, y, s, fill):
    for dx, dy, r in ((0, 0, 0.5), (0.45, -0.25, 0.55), (0.95, 0, 0.45)):
        draw.ellipse((x + (dx - r) * s, y + (dy - r) * s, x + (dx + r) * s, y + (dy + r) * s), fill=fill)
    draw.rounded_rectangle((x - 0.3 * s, y, x + 1.3 * s, y + 0.42 * s), int(0.2 * s), fill=fill)


def drop_shadow(im, offset, blur, opacity):
    pad = blur * 3
    sh = Image.new("RGBA", (im.width + pad * 2, im.height + pad * 2), (0, 0, 0, 0))
    a = Image.new("L", sh.size, 0)
    a.paste(im.getchannel("A"), (pad, pad))
    a = a.filter(ImageFilter.GaussianBlur(blur)).point(lambda v: int(v * opacity))
    sh.putalpha(a)
    out = Image.new("RGBA", sh.size, (0, 0, 0, 0))
    out.alpha_composite(sh, (offset[0], offset[1]))
    out.alpha_composite(im, (pad, pad))
    return out, pad


# ---------------------------------------------------------------------------------------------------------
def make_card(ctx, iso, theme, main_ref, second_ref, seed):
    t = themes.THEMES[theme]
    rnd = random.Random(seed)
    ww, wh = WIN[2] - WIN[0], WIN[3] - WIN[1]
    win = vgradient(ww, wh, mix(t["sub"], "#FFFFFF", 0.45), mix(t["main"], "#FFFFFF", 0.2)).convert("RGBA")
    is_drawing = main_ref.startswith("d:")
    sky = Image.new("RGBA", (ww, wh), (0, 0, 0, 0))
    d = ImageDraw.Draw(sky)
    if not is_drawing:
        # a soft halo behind the emoji
        for r, a in ((250, 40), (190, 55), (140, 70)):
            d.ellipse((ww / 2 - r, wh - 300 - r, ww / 2 + r, wh - 300 + r), fill=(255, 255, 255, a))
    for _ in range(3):
        cloud(d, rnd.randint(20, 440), rnd.randint(150, 300), rnd.randint(60, 100), (255, 255, 255, 190))
    win.alpha_composite(sky)
    if is_drawing:
        # full width, sunk a little so the top keeps some sky for the stamp and the postmark
        pic = ctx.render(main_ref, ww, ww)
        win.alpha_composite(pic, (0, 0 if main_ref[2:] in landmarks.OBJECT_ONLY else 40))
    else:
        # two rolling hills in the theme colours and the emoji standing in front of them
        hills = Image.new("RGBA", (ww, wh), (0, 0, 0, 0))
        hd = ImageDraw.Draw(hills)
        hd.ellipse((-260, wh - 190, ww * 0.75, wh + 300), fill=mix(t["sub"], "#FFFFFF", 0.15) + (255,))
        hd.ellipse((ww * 0.2, wh - 170, ww + 300, wh + 300), fill=mix(t["main"], "#FFFFFF", 0.3) + (255,))
        win.alpha_composite(hills)
        pic = ctx.render(main_ref, 400, 400)
        pic, pad = drop_shadow(pic, (0, 10), 8, 0.25)
        win.alpha_composite(pic, ((ww - pic.width) // 2, wh - 60 - 400 - pad))
        front = Image.new("RGBA", (ww, wh), (0, 0, 0, 0))
        ImageDraw.Draw(front).ellipse((-200, wh - 80, ww + 200, wh + 400),
                                      fill=mix(t["main"], "#000000", 0.05) + (255,))
        win.alpha_composite(front)
    if second_ref:
        s = 150
        sec = ctx.render(second_ref, s, s)
        sec, pad = drop_shadow(sec, (0, 6), 6, 0.3)
        x = ww - s - 26 if rnd.random() < 0.6 else 26
        win.alpha_composite(sec, (x - pad, wh - s - 26 - pad))
    # postmark over the sky
    pm = Image.new("RGBA", (ww, wh), (0, 0, 0, 0))
    pd = ImageDraw.Draw(pm)
    cx, cy = ww - 86, 82
    pd.ellipse((cx - 50, cy - 50, cx + 50, cy + 50), outline=(255, 255, 255, 200), width=5)
    pd.ellipse((cx - 36, cy - 36, cx + 36, cy + 36), outline=(255, 255, 255, 150), width=3)
    for k in range(3):
        y = cy - 22 + k * 22
        pts = [(cx - 200 + i * 8, y + (6 if (i // 3) % 2 else -6)) for i in range(20)]
        pd.line(pts, fill=(255, 255, 255, 170), width=4, joint="curve")
    win.alpha_composite(pm)

    card = Image.new("RGBA", (CARD_W, CARD_H), (0, 0, 0, 0))
    paper = Image.new("RGBA", (CARD_W, CARD_H), (255, 253, 247, 255))
    # airmail stripes round the edge of the paper
    stripes = Image.new("RGBA", (CARD_W, CARD_H), (0, 0, 0, 0))
    sd = ImageDraw.Draw(stripes)
    for i in range(-CARD_H, CARD_W + CARD_H, 44):
        sd.polygon([(i, 0), (i + 22, 0), (i + 22 + CARD_H, CARD_H), (i + CARD_H, CARD_H)],
                   fill=themes.rgb(t["btn"][0 if (i // 44) % 2 else 1]) + (255,))
    inner = Image.new("L", (CARD_W, CARD_H), 255)
    ImageDraw.Draw(inner).rounded_rectangle((12, 12, CARD_W - 13, CARD_H - 13), 28, fill=0)
    paper.paste(stripes, (0, 0), ImageChops.multiply(inner, stripes.getchannel("A")))
    card.paste(paper, (0, 0), rounded_mask(CARD_W, CARD_H, 40))
    card.paste(win, (WIN[0], WIN[1]), rounded_mask(ww, wh, 26))
    # flag stamp, top left
    flag = Image.open(make_flag_png(ctx, iso, 99)).convert("RGBA")
    stamp = Image.new("RGBA", (flag.width + 16, flag.height + 16), (255, 255, 255, 255))
    stamp.alpha_composite(flag, (8, 8))
    stamp = stamp.rotate(7, resample=Image.BICUBIC, expand=True)
    stamp, pad = drop_shadow(stamp, (3, 6), 6, 0.3)
    card.alpha_composite(stamp, (WIN[0] + 14 - pad, WIN[1] + 14 - pad))
    return card


def make_flag_png(ctx, iso, h):
    """The flag h pixels high, drawn at its own proportions (nothing stretched: a 2:1 flag's stars stay round);
    a flag that is no rectangle (Nepal) is cut to what it covers."""
    out = os.path.join(ctx.work, f"flag_{iso}_{h}.png")
    if not os.path.exists(out):
        src = os.path.join(ctx.args.flags, iso + ".svg")
        if not os.path.exists(src):
            raise SystemExit(f"missing flag {iso}")
        full = os.path.join(ctx.work, f"flag_{iso}_{h}_full.png")
        subprocess.run(["rsvg-convert", "-h", str(h), src, "-o", full], check=True)
        im = Image.open(full).convert("RGBA")
        box = im.getchannel("A").point(lambda v: 255 if v > 8 else 0).getbbox()
        if box and box != (0, 0, im.width, im.height):
            im = im.crop(box)
            im = im.resize((max(1, round(im.width * h / im.height)), h), Image.LANCZOS)
        ratio = FLAG_RATIO.get(iso)
        if ratio and abs(im.width / im.height - ratio) > 0.08 * ratio:
            print(f"{iso}: the drawing is {im.width / im.height:.2f}:1, FLAG_RATIO says {ratio:.2f}", file=sys.stderr)
        im.save(out)
    return out


def make_background(theme):
    """Soft and low-contrast, so the letters and the grid stay legible on it."""
    t = themes.THEMES[theme]
    rnd = random.Random(theme)
    base = vgradient(BG_W, BG_H, mix(t["bg"], "#FFFFFF", 0.3), mix(t["sub"], t["bg"], 0.35))
    # soft bubbles: drawn onto the picture itself and blurred with it, so their edges carry no dark fringe
    d = ImageDraw.Draw(base, "RGBA")
    for _ in range(14):
        r = rnd.randint(80, 260)
        x, y = rnd.randint(-100, BG_W + 100), rnd.randint(-100, BG_H + 100)
        c = (255, 255, 255, rnd.randint(40, 80)) if rnd.random() < 0.6 else mix(t["sub"], "#FFFFFF", 0.2) + (60,)
        d.ellipse((x - r, y - r, x + r, y + r), fill=c)
    base = base.filter(ImageFilter.GaussianBlur(30)).convert("RGBA")
    dots = Image.new("RGBA", (BG_W, BG_H), (0, 0, 0, 0))
    dd = ImageDraw.Draw(dots)
    for j, y in enumerate(range(30, BG_H, 60)):
        for x in range(30 + (30 if j % 2 else 0), BG_W, 60):
            dd.ellipse((x - 4, y - 4, x + 4, y + 4), fill=(255, 255, 255, 70))
    base.alpha_composite(dots)
    return base.convert("RGB")


def make_gradient(theme):
    """Laid over the background: clear at the top, the theme's light colour at the bottom."""
    t = themes.THEMES[theme]
    g = Image.new("RGBA", (1, GRAD_H))
    for y in range(GRAD_H):
        v = y / (GRAD_H - 1)
        a = 0 if v < 0.35 else ((v - 0.35) / 0.65) ** 1.6
        g.putpixel((0, y), mix(t["bg"], t["sub"], v) + (int(a * 235),))
    return g.resize((GRAD_W, GRAD_H))


def make_decoration(ctx, theme, main_ref, second_ref, seed):
    """A strip for the bottom of the puzzle screen: hills and the landmark as pale silhouettes."""
    t = themes.THEMES[theme]
    rnd = random.Random(seed)
    dark = themes.rgb(t["outDrop"])
    strip = Image.new("RGBA", (DECO_W, DECO_H), (0, 0, 0, 0))
    d = ImageDraw.Draw(strip)
    d.ellipse((-300, DECO_H - 200, DECO_W * 0.7, DECO_H + 400), fill=mix(t["main"], "#FFFFFF", 0.35) + (90,))
    d.ellipse((DECO_W * 0.35, DECO_H - 230, DECO_W + 300, DECO_H + 400), fill=mix(t["main"], "#FFFFFF", 0.2) + (90,))
    name = main_ref.split(":", 1)[1]
    lx = rnd.choice((0.68, 0.32)) * DECO_W
    if main_ref.startswith("d:"):
        ref = "o:" + name if name in landmarks.OBJECT_ONLY else main_ref
        size = 420
        sil = silhouette(ctx.render(ref, size, size), dark, 0.42)
        # drawings stand on their own ground: let its ends melt into the hills
        side = Image.new("L", (size, 1))
        for x in range(size):
            side.putpixel((x, 0), int(255 * min(1.0, x / 90, (size - 1 - x) / 90)))
        sil.putalpha(ImageChops.multiply(sil.getchannel("A"), side.resize((size, size))))
        strip.alpha_composite(sil, (int(lx - size / 2), DECO_H - size))
    else:
        size = 360
        pic = ctx.render(main_ref, size, size)
        strip.alpha_composite(silhouette(pic, dark, 0.42), (int(lx - size / 2), DECO_H - size - 40))
    ox = DECO_W - lx
    left = ox < DECO_W / 2
    if second_ref:
        sec = ctx.render(second_ref, 170, 170)
        strip.alpha_composite(silhouette(sec, dark, 0.36), (int(ox - 85), DECO_H - 170 - 60))
        trees = [ox + (-1 if left else 1) * (150 + k * 75) for k in range(3)]
    else:
        trees = [ox + (k - 1) * 110 for k in range(3)]
    # a few round trees on the far side
    for k, x in enumerate(trees):
        x += rnd.randint(-12, 12)
        h = rnd.randint(90, 140)
        d.rectangle((x - 7, DECO_H - 60 - h * 0.5, x + 7, DECO_H - 40), fill=dark + (80,))
        d.ellipse((x - h * 0.35, DECO_H - 60 - h, x + h * 0.35, DECO_H - 60 - h * 0.35), fill=dark + (80,))
    front = Image.new("RGBA", (DECO_W, DECO_H), (0, 0, 0, 0))
    ImageDraw.Draw(front).ellipse((-400, DECO_H - 90, DECO_W + 400, DECO_H + 500), fill=dark + (110,))
    strip.alpha_composite(front)
    # fade the ends so wider screens show no cut
    edge = Image.new("L", (DECO_W, 1))
    for x in range(DECO_W):
        edge.putpixel((x, 0), int(255 * min(1.0, x / 80, (DECO_W - 1 - x) / 80)))
    strip.putalpha(ImageChops.multiply(strip.getchannel("A"), edge.resize((DECO_W, DECO_H))))
    return strip


def quantise(paths, colours=None):
    if not shutil.which("pngquant"):
        return
    for p in paths:
        cmd = ["pngquant", "--quality", "60-92", "--speed", "1", "--strip", "--force", "--output", p]
        if colours:
            cmd[1:1] = [str(colours)]
        r = subprocess.run(cmd + [p], capture_output=True)
        if r.returncode not in (0, 98, 99):
            raise SystemExit(f"pngquant failed on {p}: {r.stderr.decode()}")


def res_path(rel):
    return os.path.splitext(rel)[0]


def make_flags_and_cards(ctx, cdir):
    written = []
    for iso, theme_idx, _names, _marks, main_ref, second_ref in COUNTRIES:
        theme = themes.NAMES[theme_idx]
        p = os.path.join(cdir, f"card_{iso}.png")
        make_card(ctx, iso, theme, main_ref, second_ref, seed=iso).save(p, optimize=True)
        written.append(p)
        flag = os.path.join(cdir, f"flag_{iso}.png")
        shutil.copyfile(make_flag_png(ctx, iso, FLAG_H), flag)
        print(f"{iso} flag and card", flush=True)
    quantise(written)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--twemoji", required=True)
    ap.add_argument("--flags", required=True)
    ap.add_argument("--world", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--only", help="comma-separated ISO codes: make only their cards and strips (a preview; no JSON)")
    ap.add_argument("--flags-only", action="store_true",
                    help="make only the flags and the cards that carry them; the rest is left as it is")
    args = ap.parse_args()
    ctx = Ctx(args)
    out = args.out
    cdir, mdir, sdir = (os.path.join(out, p) for p in ("Countries", "WorldMap", "Sdb"))
    for p in (cdir, mdir, sdir):
        os.makedirs(p, exist_ok=True)
    written = []

    if args.flags_only:
        make_flags_and_cards(ctx, cdir)
        return

    # theme pictures
    for name in themes.NAMES:
        low = name.lower()
        p = os.path.join(cdir, f"bg_{low}.png")
        make_background(name).save(p, optimize=True)
        written.append(p)
        p = os.path.join(cdir, f"gradient_{low}.png")
        make_gradient(name).save(p, optimize=True)

    # world map and flag points
    with open(args.world) as f:
        vb_w, vb_h, paths = worldmap.load_world(f.read())
    scale = MAP_W / vb_w
    map_h = int(round(vb_h * scale))
    colours = worldmap.land_colours(paths, vb_w, vb_h)
    map_png = os.path.join(mdir, "world.png")
    worldmap.render_map(args.world, map_png, MAP_W, colours, os.path.join(ctx.work, "map.css"))
    written.append(map_png)
    balloon = ctx.render("d:balloon", 256, 256)
    balloon = balloon.crop(balloon.getbbox())
    balloon.thumbnail((160, 200), Image.LANCZOS)
    p = os.path.join(mdir, "balloon.png")
    balloon.save(p, optimize=True)

    country_json = []
    only = set(args.only.split(",")) if args.only else None
    for k, (iso, theme_idx, names, marks, main_ref, second_ref) in enumerate(COUNTRIES):
        if only and iso not in only:
            continue
        theme = themes.NAMES[theme_idx]
        if iso not in paths:
            raise SystemExit(f"{iso}: not on the world map")
        x, y = worldmap.flag_position(paths[iso], scale)
        if not worldmap.inside(paths[iso], x / scale, y / scale):
            raise SystemExit(f"{iso}: flag point {x},{y} is outside the country")
        card = make_card(ctx, iso, theme, main_ref, second_ref, seed=iso)
        p = os.path.join(cdir, f"card_{iso}.png")
        card.save(p, optimize=True)
        written.append(p)
        deco = make_decoration(ctx, theme, main_ref, second_ref, seed=iso + "deco")
        p = os.path.join(cdir, f"deco_{iso}.png")
        deco.save(p, optimize=True)
        written.append(p)
        flag = os.path.join(cdir, f"flag_{iso}.png")
        shutil.copyfile(make_flag_png(ctx, iso, FLAG_H), flag)
        country_json.append({
            "countryName": list(names),
            "randmarkName": list(marks),
            "myColor": theme_idx,
            "cardSprite": f"Countries/card_{iso}",
            "bgSprite": f"Countries/bg_{theme.lower()}",
            "bgDeco": f"Countries/deco_{iso}",
            "plagPos": [x, y],
            "isoCode": iso,
        })
        print(f"{k + 1:2d} {iso} {theme:6s} flag at {x:.0f},{y:.0f}", flush=True)
    quantise(written)
    if only:
        return

    data = {
        "countryData": country_json,
        "colorData": {
            "m_keys": list(range(len(themes.NAMES))),
            "m_values": [themes.color_data_json(n, f"Countries/gradient_{n.lower()}") for n in themes.NAMES],
        },
        "noneOpenColor": [themes.color_json(c) for c in themes.NONE_OPEN],
        "wowText": [f"Wow_{i}" for i in range(8)],
        "plagPosSpace": {"width": MAP_W, "height": map_h, "origin": "top-left", "picture": "WorldMap/world"},
    }
    with open(os.path.join(sdir, "CountryData.json"), "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
