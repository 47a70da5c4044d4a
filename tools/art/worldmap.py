"""World map picture and flag positions from the world SVG (one <path id="<iso>"> per country).

Flag positions are in pixels of the rendered picture (origin top-left, x right, y down). A country's position
is the point of its largest piece that lies deepest inside it (farthest from its coast and borders), found on
a raster of that piece: a bounding-box centre can fall outside (Chile, Norway, crescent-shaped countries) and
the centroid of a big country can sit at its edge or in a bay (Canada, Russia).
"""
import re
import subprocess

import numpy as np
from PIL import Image, ImageDraw

_TOKEN = re.compile(r"[MmLlHhVvZz]|[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")


def parse_path(d):
    """The closed polygons of an SVG path made of move/line/close commands (absolute or relative)."""
    polys, cur = [], []
    x = y = sx = sy = 0.0
    cmd = None
    toks = _TOKEN.findall(d)
    i = 0

    def num():
        nonlocal i
        v = float(toks[i])
        i += 1
        return v

    while i < len(toks):
        t = toks[i]
        if t.isalpha():
            cmd = t
            i += 1
            if cmd in "Zz":
                if cur:
                    polys.append(cur)
                cur = []
                x, y = sx, sy
                continue
        if cmd is None:
            raise ValueError("path data must start with a command")
        if cmd in "Mm":
            dx, dy = num(), num()
            if cur:
                polys.append(cur)
            x, y = (x + dx, y + dy) if cmd == "m" else (dx, dy)
            sx, sy = x, y
            cur = [(x, y)]
            cmd = "l" if cmd == "m" else "L"  # further pairs are line-tos
        elif cmd in "Ll":
            dx, dy = num(), num()
            x, y = (x + dx, y + dy) if cmd == "l" else (dx, dy)
            cur.append((x, y))
        elif cmd in "Hh":
            v = num()
            x = x + v if cmd == "h" else v
            cur.append((x, y))
        elif cmd in "Vv":
            v = num()
            y = y + v if cmd == "v" else v
            cur.append((x, y))
        else:
            raise ValueError(f"unsupported path command {cmd!r}")
    if cur:
        polys.append(cur)
    return [p for p in polys if len(p) >= 3]


def load_world(svg_text):
    """(view box width, height, {id: path data})."""
    vb = re.search(r'viewBox="([\d.\s-]+)"', svg_text).group(1).split()
    paths = {}
    for m in re.finditer(r"<path\b([^>]*)/?>", svg_text, re.S):
        attrs = m.group(1)
        pid = re.search(r'\bid="([^"]+)"', attrs)
        d = re.search(r'\bd="([^"]+)"', attrs)
        if pid and d:
            paths[pid.group(1)] = d.group(1)
    return float(vb[2]), float(vb[3]), paths


def polygon_area(poly):
    a = 0.0
    for (x0, y0), (x1, y1) in zip(poly, poly[1:] + poly[:1]):
        a += x0 * y1 - x1 * y0
    return abs(a) / 2


def mask_of(polys, scale, size):
    """Even-odd raster of the polygons (holes such as lakes come out empty)."""
    w, h = size
    acc = np.zeros((h, w), dtype=bool)
    for p in polys:
        im = Image.new("1", (w, h), 0)
        ImageDraw.Draw(im).polygon([(x * scale, y * scale) for x, y in p], fill=1)
        acc ^= np.array(im, dtype=bool)
    return acc


def deepest_point(mask):
    """The pixel of the mask farthest from its outside (repeated erosion; ties go to the one nearest the
    centre of the last surviving pixels)."""
    m = mask.copy()
    last = m
    while m.any():
        last = m
        e = m.copy()
        e[1:, :] &= m[:-1, :]
        e[:-1, :] &= m[1:, :]
        e[:, 1:] &= m[:, :-1]
        e[:, :-1] &= m[:, 1:]
        m = e
    ys, xs = np.nonzero(last)
    cy, cx = ys.mean(), xs.mean()
    k = np.argmin((ys - cy) ** 2 + (xs - cx) ** 2)
    return float(xs[k]), float(ys[k])


def flag_position(d, out_scale):
    """The flag point of one country in picture pixels (picture = view box x out_scale)."""
    polys = parse_path(d)
    if not polys:
        raise ValueError("country path has no polygon")
    main = max(polys, key=polygon_area)
    # Raster the largest piece (with any piece lying inside it, which are its holes) at a fine scale
    # around its bounding box.
    minx = min(x for x, _ in main)
    maxx = max(x for x, _ in main)
    miny = min(y for _, y in main)
    maxy = max(y for _, y in main)
    span = max(maxx - minx, maxy - miny, 1e-6)
    fine = 400.0 / span
    inside = [main] + [p for p in polys if p is not main and all(minx <= x <= maxx and miny <= y <= maxy for x, y in p)]
    shifted = [[(x - minx + 2 / fine, y - miny + 2 / fine) for x, y in p] for p in inside]
    size = (int((maxx - minx) * fine) + 5, int((maxy - miny) * fine) + 5)
    mask = mask_of(shifted, fine, size)
    if not mask.any():
        raise ValueError("country piece rasterised empty")
    px, py = deepest_point(mask)
    vx, vy = px / fine + minx - 2 / fine, py / fine + miny - 2 / fine
    return round(vx * out_scale, 1), round(vy * out_scale, 1)


def inside(d, x, y):
    """Whether the view-box point (x, y) lies inside the path (even-odd)."""
    c = False
    for p in parse_path(d):
        for (x0, y0), (x1, y1) in zip(p, p[1:] + p[:1]):
            if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
                c = not c
    return c


LAND = ["#F7E7B0", "#CFEBC2", "#F9D3C2", "#E2D6F5", "#FBE0EA", "#D4EEF0"]
OCEAN = "#BFE3FF"


def land_colours(paths, vb_w, vb_h):
    """A soft colour per country, different from its neighbours where the palette allows (greedy, largest
    countries first); neighbours are found on a coarse raster."""
    scale = 1.0
    w, h = int(vb_w * scale), int(vb_h * scale)
    ids = sorted(paths)
    label = np.zeros((h, w), dtype=np.int32)
    for n, pid in enumerate(ids, 1):
        try:
            m = mask_of(parse_path(paths[pid]), scale, (w, h))
        except ValueError:
            continue
        label[m] = n
    adj = {pid: set() for pid in ids}
    for a, b in ((label[:, :-1], label[:, 1:]), (label[:-1, :], label[1:, :]),
                 (label[:, :-2], label[:, 2:]), (label[:-2, :], label[2:, :])):
        sel = (a != b) & (a > 0) & (b > 0)
        for u, v in set(zip(a[sel].tolist(), b[sel].tolist())):
            adj[ids[u - 1]].add(ids[v - 1])
            adj[ids[v - 1]].add(ids[u - 1])
    area = {pid: int((label == n).sum()) for n, pid in enumerate(ids, 1)}
    colour = {}
    for pid in sorted(ids, key=lambda p: -area[p]):
        used = {colour[q] for q in adj[pid] if q in colour}
        free = [c for c in LAND if c not in used]
        colour[pid] = (free or LAND)[sum(map(ord, pid)) % len(free or LAND)]
    return colour


def render_map(svg_path, out_png, width, colours, work_css):
    css = ["path { fill: #EDE6D6; stroke: #FFFFFF; stroke-width: 0.45; stroke-linejoin: round; }"]
    css += [f"#{pid} {{ fill: {c}; }}" for pid, c in sorted(colours.items())]
    with open(work_css, "w") as f:
        f.write("\n".join(css) + "\n")
    subprocess.run(["rsvg-convert", "-w", str(width), "-s", work_css, "-b", OCEAN, svg_path, "-o", out_png],
                   check=True)
