"""Landmark drawings of our own, as SVG text, for the places the emoji sets have no picture of.

Every drawing is a flat picture on a 512 x 512 view box, transparent around it, standing on the bottom edge
(y = 512), in the same plain style as the emoji it sits beside on the country cards. Colours are the
landmark's own (stone, copper, marble), so a drawing reads on every colour theme.
"""
import math

W = 512


def svg(body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {W} {W}" width="{W}" height="{W}">'
            f'<defs>{defs}</defs>{body}</svg>')


def rect(x, y, w, h, fill, rx=0, extra=""):
    return f'<rect x="{x:.1f}" y="{y:.1f}" width="{w:.1f}" height="{h:.1f}" rx="{rx}" fill="{fill}" {extra}/>'


def poly(points, fill, extra=""):
    pts = " ".join(f"{x:.1f},{y:.1f}" for x, y in points)
    return f'<polygon points="{pts}" fill="{fill}" {extra}/>'


def path(d, fill, extra=""):
    return f'<path d="{d}" fill="{fill}" {extra}/>'


def circle(cx, cy, r, fill, extra=""):
    return f'<circle cx="{cx:.1f}" cy="{cy:.1f}" r="{r:.1f}" fill="{fill}" {extra}/>'


def arch(x, y, w, h, fill):
    """A window or door with a round top; (x, y) is the top-left of its box."""
    r = w / 2
    return path(f"M{x},{y + h} V{y + r} A{r},{r} 0 0 1 {x + w},{y + r} V{y + h} Z", fill)


def onion(cx, base, r, fill):
    """An onion dome standing on the line y = base."""
    return path(f"M{cx - r},{base} C{cx - r * 1.25},{base - r * 0.9} {cx - r * 0.25},{base - r * 1.25} "
                f"{cx},{base - r * 2.1} C{cx + r * 0.25},{base - r * 1.25} {cx + r * 1.25},{base - r * 0.9} "
                f"{cx + r},{base} Z", fill)


def grass(y=470, color="#7CC46B", dark="#5FA852"):
    return (path(f"M0,{y + 12} Q128,{y - 14} 256,{y + 2} T512,{y - 4} V512 H0 Z", color)
            + path(f"M0,{y + 30} Q160,{y + 10} 300,{y + 26} T512,{y + 20} V512 H0 Z", dark))


def water(y=450, color="#56B4E0", light="#8FD3F2"):
    out = rect(0, y, W, W - y, color)
    for i in range(5):
        yy = y + 12 + i * 12
        out += rect(40 + (i * 97) % 300, yy, 90, 4, light, rx=2)
    return out


# ---------------------------------------------------------------------------------------------------------
def eiffel():
    c, d, e = "#B9875A", "#93683F", "#E9C59A"
    body = ""
    # legs and the arch between them
    body += path("M100,512 L214,250 L244,250 L188,512 Z", c) + path("M412,512 L298,250 L268,250 L324,512 Z", d)
    body += path("M150,512 Q256,370 362,512 L340,512 Q256,410 172,512 Z", d)
    body += rect(150, 372, 212, 22, c, rx=4) + rect(140, 364, 232, 12, d, rx=3)
    # middle section
    body += path("M206,364 L232,160 L280,160 L306,364 Z", c)
    body += path("M256,364 L280,160 L306,364 Z", d)
    body += path("M224,364 Q256,300 288,364 Z", e)
    body += rect(196, 238, 120, 16, d, rx=3) + rect(204, 232, 104, 8, c, rx=2)
    # top shaft and lantern
    body += path("M236,160 L250,56 L262,56 L276,160 Z", c) + path("M256,160 L262,56 L276,160 Z", d)
    body += rect(222, 150, 68, 14, d, rx=3)
    body += rect(244, 40, 24, 20, c, rx=3) + rect(253, 14, 6, 28, d)
    # lattice hint
    for y in range(270, 360, 22):
        body += rect(222 + (y - 270) * 0.12, y, 68 - (y - 270) * 0.24 + (y - 270) * 0.3, 3, e, extra='opacity=".55"')
    return svg(body)


def liberty():
    g, gd, gl = "#5DBFA8", "#3E9C87", "#8ADBC6"
    s, sd = "#D9C6A1", "#BBA57C"
    body = ""
    # pedestal
    body += path("M150,512 L170,400 L342,400 L362,512 Z", s) + path("M256,400 L342,400 L362,512 L256,512 Z", sd)
    body += rect(160, 388, 192, 16, sd, rx=3) + rect(186, 330, 140, 62, s) + rect(256, 330, 70, 62, sd)
    body += rect(176, 320, 160, 14, sd, rx=3)
    for x in (200, 238, 276):
        body += arch(x, 346, 22, 36, "#A48E66")
    # robe
    body += path("M206,322 C200,260 204,200 220,168 L292,168 C306,204 312,260 306,322 Z", g)
    body += path("M256,168 L292,168 C306,204 312,260 306,322 L262,322 C270,270 266,210 256,168 Z", gd)
    body += path("M222,200 C236,230 240,280 232,322 L222,322 C228,280 224,240 214,214 Z", gl)
    # raised right arm and torch
    body += path("M222,176 L198,90 L216,84 L242,170 Z", g)
    body += rect(188, 62, 30, 28, gd, rx=6) + rect(184, 58, 38, 8, g, rx=3)
    body += path("M203,58 C184,40 198,22 203,6 C210,22 224,38 203,58 Z", "#FFC83D")
    body += path("M203,52 C194,42 200,32 203,22 C208,32 212,42 203,52 Z", "#FF9A1F")
    # tablet arm
    body += path("M282,186 L312,232 L300,240 L272,200 Z", gd)
    body += rect(296, 206, 26, 48, gl, rx=3, extra='transform="rotate(-14 309 230)"')
    # head and crown
    body += circle(256, 150, 24, g) + path("M256,126 A24,24 0 0 1 280,150 L256,150 Z", gd)
    for i, a in enumerate(range(-70, 71, 28)):
        rad = math.radians(a - 90)
        x1, y1 = 256 + 20 * math.cos(rad), 134 + 20 * math.sin(rad)
        x2, y2 = 256 + 46 * math.cos(rad), 134 + 46 * math.sin(rad)
        nx, ny = -math.sin(rad) * 5, math.cos(rad) * 5
        body += poly([(x1 + nx, y1 + ny), (x2, y2), (x1 - nx, y1 - ny)], gl if i % 2 else g)
    body += rect(232, 128, 48, 10, gd, rx=4)
    return svg(body)


def pyramids():
    a, b = "#F2C46D", "#D99A3E"
    body = ""
    def pyr(cx, base, w, h):
        return (poly([(cx - w / 2, base), (cx, base - h), (cx, base)], a)
                + poly([(cx, base - h), (cx + w / 2, base), (cx, base)], b))
    body += pyr(360, 470, 250, 170) + pyr(170, 480, 330, 250) + pyr(420, 490, 150, 90)
    body += path("M0,486 Q140,470 256,482 T512,478 V512 H0 Z", "#F6D58E")
    body += path("M0,500 Q180,490 330,500 T512,496 V512 H0 Z", "#EBC172")
    return svg(body)


def bigben():
    s, sd, sl = "#E2BE7E", "#C29A55", "#F1D9A8"
    body = ""
    body += rect(196, 250, 120, 262, s) + rect(256, 250, 60, 262, sd)
    for x in (210, 236, 276, 296):
        body += rect(x, 280, 6, 220, sl if x < 256 else s)
    for y in range(300, 500, 40):
        body += rect(214, y, 18, 24, "#8C6A3A") + rect(280, y, 18, 24, "#7A5A2E")
    body += rect(186, 140, 140, 112, s) + rect(256, 140, 70, 112, sd) + rect(180, 240, 152, 14, sd, rx=3)
    body += circle(256, 196, 46, "#FFF6DC", 'stroke="#8C6A3A" stroke-width="8"')
    for i in range(12):
        a = math.radians(i * 30)
        body += circle(256 + 36 * math.sin(a), 196 - 36 * math.cos(a), 3.2, "#8C6A3A")
    body += rect(253, 160, 6, 38, "#4A3A22", rx=3) + rect(254, 193, 28, 6, "#4A3A22", rx=3)
    body += rect(192, 96, 128, 46, s) + rect(256, 96, 64, 46, sd) + rect(186, 132, 140, 10, sd)
    for x in (202, 232, 262, 292):
        body += arch(x, 104, 18, 28, "#8C6A3A")
    body += poly([(186, 98), (256, 8), (326, 98)], "#4F6272") + poly([(256, 8), (326, 98), (256, 98)], "#3C4D5C")
    body += rect(250, 0, 12, 16, "#E8B947", rx=3)
    return svg(body)


def pisa():
    m, md, ml = "#F5EEDC", "#D9CDB0", "#FFFFFF"
    body = ""
    tiers = 7
    y = 500
    for i in range(tiers):
        h = 52
        w = 150
        body += rect(256 - w / 2, y - h, w, h, m) + rect(256 + w / 6, y - h, w / 3, h, md)
        body += rect(256 - w / 2 - 6, y - h - 6, w + 12, 8, md, rx=3)
        for k in range(5):
            body += arch(256 - w / 2 + 10 + k * 27, y - h + 12, 16, 30, "#BFAF8C" if k < 3 else "#A99A78")
        y -= h + 6
    body += rect(256 - 55, y - 46, 110, 46, m) + rect(256 + 20, y - 46, 35, 46, md)
    body += rect(256 - 61, y - 52, 122, 8, md, rx=3)
    for k in range(3):
        body += arch(256 - 45 + k * 34, y - 38, 20, 30, "#BFAF8C")
    return svg(f'<g transform="rotate(6 256 500)">{body}</g>' + grass(488))


def christ():
    st, sd = "#F2F2F0", "#CFCFCB"
    body = ""
    body += path("M0,512 L60,420 L130,380 L200,318 L256,300 L318,320 L380,372 L450,400 L512,440 V512 Z", "#4F9A57")
    body += path("M256,300 L318,320 L380,372 L450,400 L512,440 V512 H300 Z", "#3F8448")
    body += path("M40,512 L120,430 L190,400 L240,420 L180,512 Z", "#6DB56A", 'opacity=".8"')
    body += rect(232, 282, 48, 22, "#BDBDB8") + rect(226, 276, 60, 10, "#D5D5D0")
    body += path("M236,120 L276,120 L290,280 L222,280 Z", st) + path("M256,120 L276,120 L290,280 L256,280 Z", sd)
    body += path("M130,122 L382,122 L378,140 L134,140 Z", st) + path("M256,122 L382,122 L378,140 L256,140 Z", sd)
    body += path("M236,122 L276,122 L272,170 L240,170 Z", st)
    body += circle(256, 100, 18, st) + path("M256,82 A18,18 0 0 1 274,100 L256,100 Z", sd)
    return svg(body)


def opera():
    w1, w2 = "#FFFFFF", "#DCE4EC"
    body = water(440)
    body += rect(56, 392, 400, 52, "#D9A877") + rect(56, 392, 400, 10, "#E9C29A")
    for x in range(70, 450, 26):
        body += rect(x, 410, 14, 6, "#B88757")
    def sail(x, w, h, back=False):
        d = f"M{x},396 C{x + w * 0.05},{396 - h * 0.7} {x + w * 0.55},{396 - h} {x + w},{396 - h} L{x + w * 0.8},396 Z"
        return path(d, w2 if back else w1) + path(
            f"M{x + w * 0.8},396 L{x + w},{396 - h} C{x + w * 0.9},{396 - h * 0.5} {x + w * 0.86},{396 - h * 0.2} "
            f"{x + w * 0.86},396 Z", w2)
    body += sail(300, 120, 150, True) + sail(360, 90, 110, True)
    body += sail(80, 150, 230) + sail(170, 140, 190) + sail(250, 120, 150) + sail(330, 100, 120)
    body += sail(390, 70, 80)
    return svg(body)


def kr_palace():
    wood, dark, roof, green = "#B8413C", "#7D2A26", "#46504F", "#3F9A83"
    body = grass(486, "#8CC77C", "#6FAF62")
    body += rect(70, 420, 372, 56, "#C9BFAE") + rect(70, 420, 372, 10, "#DCD3C3")
    for i in range(4):
        body += rect(190 + i * 0, 476 + i * 9, 132, 9, "#BDB3A1" if i % 2 else "#D2C9B8")
    body += rect(110, 330, 292, 92, "#EFE4CF")
    for x in range(112, 404, 48):
        body += rect(x, 330, 12, 92, wood)
    for x in range(130, 390, 48):
        body += rect(x, 350, 28, 56, "#E7D3A8") + rect(x + 12, 350, 4, 56, "#C7A972")
    body += rect(100, 318, 312, 16, green) + rect(100, 330, 312, 5, "#D6B84A")
    body += path("M40,322 Q70,296 110,292 L402,292 Q442,296 472,322 Q430,312 400,312 L112,312 Q82,312 40,322 Z", roof)
    body += path("M96,292 L160,248 L352,248 L416,292 Z", "#5A6564")
    body += rect(150, 222, 212, 30, "#EFE4CF")
    for x in range(152, 362, 42):
        body += rect(x, 222, 10, 30, wood)
    body += rect(144, 212, 224, 12, green)
    body += path("M90,218 Q120,192 160,188 L352,188 Q392,192 422,218 Q382,208 352,208 L160,208 Q130,208 90,218 Z", roof)
    body += path("M150,188 L206,150 L306,150 L362,188 Z", "#5A6564") + rect(196, 140, 120, 12, roof, rx=5)
    return svg(body)


def greatwall():
    s, sd, sl = "#D6BF92", "#B19869", "#E8D6B0"
    body = path("M0,512 V260 L80,200 L170,250 L260,170 L360,230 L440,190 L512,220 V512 Z", "#8CC48A")
    body += path("M0,512 V330 L110,280 L210,330 L320,270 L420,320 L512,300 V512 Z", "#6DAE6A")
    pts = [(0, 420), (90, 380), (170, 330), (250, 350), (330, 290), (420, 250), (512, 270)]
    top = " ".join(f"L{x},{y}" for x, y in pts[1:])
    bottom = " ".join(f"L{x},{y + 34}" for x, y in reversed(pts))
    body += path(f"M{pts[0][0]},{pts[0][1]} {top} {bottom} Z", s)
    body += path(f"M{pts[0][0]},{pts[0][1] + 24} " + " ".join(f"L{x},{y + 24}" for x, y in pts[1:])
                 + " " + " ".join(f"L{x},{y + 34}" for x, y in reversed(pts)) + " Z", sd)
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        n = int(math.hypot(x1 - x0, y1 - y0) // 22)
        for k in range(n):
            t = (k + 0.5) / n
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            body += rect(x - 6, y - 12, 12, 13, s)
    for (x, y) in (pts[2], pts[4], pts[6]):
        body += rect(x - 30, y - 64, 60, 70, sl) + rect(x, y - 64, 30, 70, s) + rect(x - 34, y - 70, 68, 10, sd)
        body += arch(x - 10, y - 50, 20, 28, "#8A7448")
        for k in range(4):
            body += rect(x - 34 + k * 18, y - 82, 12, 13, sd)
    body += path("M0,512 V470 Q150,440 300,470 T512,460 V512 Z", "#4F9A57")
    return svg(body)


def step_pyramid():
    s, sd, st = "#CDBE9E", "#A99A7A", "#B9A986"
    body = grass(478)
    tiers = 8
    for i in range(tiers):
        w = 420 - i * 38
        y = 478 - (i + 1) * 30
        body += rect(256 - w / 2, y, w, 30, s) + rect(256, y, w / 2, 30, sd) + rect(256 - w / 2, y, w, 5, "#DDD0B4")
    body += rect(226, 478 - tiers * 30, 60, tiers * 30, st)
    for y in range(478 - tiers * 30, 478, 10):
        body += rect(226, y, 60, 3, "#9C8C69")
    top = 478 - tiers * 30
    body += rect(196, top - 62, 120, 62, s) + rect(256, top - 62, 60, 62, sd) + rect(188, top - 70, 136, 12, sd)
    body += rect(236, top - 44, 40, 44, "#5B4A33")
    return svg(body)


def borobudur(towers=False):
    s, sd, sl = "#A9A296", "#888174", "#C3BDB2"
    if towers:
        s, sd, sl = "#BFA98A", "#9C8666", "#D6C3A6"
    body = grass(482, "#79B96A", "#5E9E55")
    y = 482
    for i in range(5):
        w, h = 440 - i * 70, 34
        y -= h
        body += rect(256 - w / 2, y, w, h, s) + rect(256, y, w / 2, h, sd) + rect(256 - w / 2, y, w, 5, sl)
    if towers:
        for cx, base, r, hh in ((146, y + 40, 26, 110), (366, y + 40, 26, 110), (196, y + 10, 30, 150),
                                (316, y + 10, 30, 150), (256, y, 38, 210)):
            body += path(f"M{cx - r},{base} C{cx - r},{base - hh * 0.55} {cx - r * 0.4},{base - hh * 0.8} {cx},{base - hh}"
                         f" C{cx + r * 0.4},{base - hh * 0.8} {cx + r},{base - hh * 0.55} {cx + r},{base} Z", s)
            body += path(f"M{cx},{base - hh} C{cx + r * 0.4},{base - hh * 0.8} {cx + r},{base - hh * 0.55} {cx + r},{base} L{cx},{base} Z", sd)
            for k in range(1, 4):
                body += rect(cx - r + 3, base - hh * 0.18 * k, 2 * r - 6, 4, sl)
    else:
        for ring, (yy, n, r) in enumerate(((y + 4, 7, 16), (y - 20, 5, 18))):
            for k in range(n):
                cx = 256 + (k - (n - 1) / 2) * (44 if ring == 0 else 46)
                body += path(f"M{cx - r},{yy} A{r},{r * 1.1} 0 0 1 {cx + r},{yy} Z", sl)
                body += rect(cx - 2, yy - r * 1.1 - 10, 4, 12, sd)
        body += rect(196, y - 30, 120, 12, s)
        body += path(f"M206,{y - 30} C206,{y - 110} 306,{y - 110} 306,{y - 30} Z", s)
        body += path(f"M256,{y - 95} C290,{y - 95} 306,{y - 70} 306,{y - 30} L256,{y - 30} Z", sd)
        body += rect(250, y - 140, 12, 48, sd, rx=4)
    return svg(body)


def taj_mahal():
    m, md, ml = "#F7F4EE", "#DAD3C7", "#FFFFFF"
    body = water(470, "#6FC0E8", "#A8DDF5")
    body += rect(40, 440, 432, 32, "#E6DED0") + rect(40, 440, 432, 6, ml)
    for x in (62, 428):
        body += rect(x, 210, 22, 232, m) + rect(x + 11, 210, 11, 232, md)
        for y in (260, 320, 380):
            body += rect(x - 4, y, 30, 6, md)
        body += onion(x + 11, 210, 14, m) + rect(x + 9, 170, 4, 16, "#D8B24A")
    body += rect(136, 286, 240, 156, m) + rect(256, 286, 120, 156, md)
    body += arch(222, 318, 68, 124, "#CFC6B6") + arch(232, 334, 48, 108, "#B9AF9D")
    for x in (150, 326):
        body += arch(x, 330, 34, 50, "#D6CEBF") + arch(x, 392, 34, 46, "#D6CEBF")
    body += rect(216, 262, 80, 26, m)
    body += onion(256, 266, 62, m)
    body += path("M256,136 C276,160 318,200 318,266 L256,266 Z", md)
    body += rect(252, 110, 8, 30, "#D8B24A", rx=3) + circle(256, 118, 6, "#E9C45A")
    for cx in (166, 346):
        body += rect(cx - 18, 262, 36, 26, m) + onion(cx, 264, 20, m) + rect(cx - 2, 208, 4, 14, "#D8B24A")
    return svg(body)


def sagrada():
    s, sd, sl = "#D9B98A", "#B7956A", "#EBD3AE"
    body = grass(486, "#8CC77C", "#6FAF62")
    body += rect(96, 330, 320, 160, s) + rect(256, 330, 160, 160, sd)
    body += circle(256, 380, 34, sl) + circle(256, 380, 20, "#7FA7C9")
    body += arch(226, 420, 60, 70, "#8A6B45")
    def spire(cx, base, w, h, color, shade):
        d = f"M{cx - w / 2},{base} L{cx - w / 2},{base - h * 0.55} Q{cx - w / 2},{base - h} {cx},{base - h} " \
            f"Q{cx + w / 2},{base - h} {cx + w / 2},{base - h * 0.55} L{cx + w / 2},{base} Z"
        out = path(d, color)
        out += path(f"M{cx},{base - h} Q{cx + w / 2},{base - h} {cx + w / 2},{base - h * 0.55} L{cx + w / 2},{base} L{cx},{base} Z", shade)
        for k in range(6):
            yy = base - h * 0.15 - k * h * 0.09
            out += rect(cx - w * 0.22, yy, w * 0.44, 5, "#9C7B52", rx=2)
        out += circle(cx, base - h - 8, 9, "#E9A93B")
        return out
    body += spire(126, 340, 46, 200, s, sd) + spire(386, 340, 46, 200, s, sd)
    body += spire(186, 340, 50, 260, s, sd) + spire(326, 340, 50, 260, s, sd)
    body += spire(256, 334, 62, 320, sl, s)
    return svg(body)


def cn_tower():
    c, cd = "#E3E3E0", "#C2C2BE"
    body = ""
    for i, (x, w, h, col) in enumerate(((20, 70, 120, "#9FB7CF"), (90, 60, 90, "#B7CADD"), (330, 80, 140, "#9FB7CF"),
                                         (410, 60, 100, "#B7CADD"), (150, 50, 70, "#AFC4D8"), (300, 40, 80, "#AFC4D8"))):
        body += rect(x, 512 - h, w, h, col)
        for yy in range(512 - h + 12, 500, 20):
            body += rect(x + 8, yy, w - 16, 6, "#D6E3EE")
    body += path("M226,512 L248,200 L264,200 L286,512 Z", c) + path("M256,512 L256,200 L264,200 L286,512 Z", cd)
    body += path("M200,206 L312,206 L300,178 L212,178 Z", "#B5BCC4") + rect(204, 188, 104, 10, "#5E7791")
    body += path("M206,178 Q256,150 306,178 Z", "#C9CFD6")
    body += rect(240, 120, 32, 40, c) + rect(256, 120, 16, 40, cd) + rect(234, 112, 44, 12, "#B5BCC4", rx=4)
    body += rect(251, 20, 10, 96, "#D0D0CC") + rect(251, 20, 5, 96, "#E6E6E2")
    body += rect(250, 10, 12, 14, "#E45B5B", rx=4)
    return svg(body)


def windmill():
    b, bd = "#7A5A44", "#5C4232"
    body = grass(470)
    for i, col in enumerate(("#F25C6A", "#FFD24A", "#F79AC0", "#FF8A3D")):
        body += rect(0, 480 + i * 8, 512, 6, col, extra='opacity=".85"')
    body += path("M196,480 L222,236 L290,236 L316,480 Z", b) + path("M256,480 L256,236 L290,236 L316,480 Z", bd)
    body += rect(186, 380, 140, 14, "#4A3526") + arch(240, 424, 32, 56, "#3A2A1E")
    body += arch(236, 300, 20, 30, "#F3E6C8") + arch(262, 300, 20, 30, "#E0D0AE")
    body += path("M210,240 Q256,176 302,240 Z", "#3F2D21")
    hub = (256, 224)
    sails = ""
    for k in range(4):
        a = 22 + k * 90
        sails += f'<g transform="rotate({a} {hub[0]} {hub[1]})">'
        sails += rect(hub[0] - 4, hub[1] - 200, 8, 200, "#E9DCC0")
        sails += rect(hub[0] + 4, hub[1] - 190, 42, 160, "#FFFFFF", extra='opacity=".92"')
        for j in range(6):
            sails += rect(hub[0] + 4, hub[1] - 190 + j * 27, 42, 4, "#C9B99A")
        sails += rect(hub[0] + 24, hub[1] - 190, 4, 160, "#C9B99A")
        sails += "</g>"
    body += sails + circle(*hub, 12, "#3F2D21")
    return svg(body)


def st_basil():
    brick, bl = "#C4503F", "#E07A63"
    body = grass(482, "#8CC77C", "#6FAF62")
    body += rect(90, 380, 332, 104, brick) + rect(90, 380, 332, 10, "#F1E2D0")
    for x in range(110, 410, 44):
        body += arch(x, 410, 22, 40, "#F1E2D0")
    def tower(cx, w, top, dome_r, cols):
        out = rect(cx - w / 2, top, w, 384 - top, brick) + rect(cx, top, w / 2, 384 - top, "#A63F31")
        out += rect(cx - w / 2 - 4, top, w + 8, 10, "#F1E2D0")
        for k in range(2):
            out += arch(cx - w / 4 - 5 + k * (w / 2), top + 24, 10, 26, "#F1E2D0")
        clip = f"dome{cx}"
        d = onion(cx, top, dome_r, cols[0])
        stripes = "".join(rect(cx - dome_r * 1.4 + i * dome_r * 0.5, top - dome_r * 2.3, dome_r * 0.25, dome_r * 2.4,
                               cols[1], extra=f'transform="rotate(-20 {cx} {top - dome_r})"')
                          for i in range(7))
        out += d + f'<g clip-path="url(#{clip})">{stripes}</g>'
        out += rect(cx - 2, top - dome_r * 2.1 - 22, 4, 24, "#E5B94A") + rect(cx - 8, top - dome_r * 2.1 - 14, 16, 3, "#E5B94A")
        return out, f'<clipPath id="{clip}">{onion(cx, top, dome_r, "#000")}</clipPath>'
    parts = [tower(130, 46, 300, 30, ("#3FA06B", "#F2D04A")), tower(382, 46, 300, 30, ("#3E7FC4", "#FFFFFF")),
             tower(194, 54, 250, 36, ("#E24F4F", "#FFFFFF")), tower(318, 54, 250, 36, ("#F2A93B", "#3FA06B"))]
    defs = "".join(p[1] for p in parts)
    body += "".join(p[0] for p in parts)
    body += rect(226, 170, 60, 214, brick) + rect(256, 170, 30, 214, "#A63F31")
    body += poly([(222, 176), (256, 40), (290, 176)], "#4E9E6A") + poly([(256, 40), (290, 176), (256, 176)], "#3C8355")
    body += onion(256, 46, 12, "#E5B94A") + rect(254, 4, 4, 20, "#E5B94A")
    return svg(body, defs)


def balloon_body(cx, cy, r, colors, basket="#9C6B3E"):
    """A hot-air balloon whose envelope is centred on (cx, cy) with radius r."""
    env = f"M{cx},{cy + r * 1.25} C{cx - r * 0.55},{cy + r * 0.85} {cx - r * 1.05},{cy + r * 0.35} {cx - r},{cy - r * 0.1} " \
          f"A{r},{r} 0 0 1 {cx + r},{cy - r * 0.1} C{cx + r * 1.05},{cy + r * 0.35} {cx + r * 0.55},{cy + r * 0.85} {cx},{cy + r * 1.25} Z"
    out = path(env, colors[0])
    n = len(colors)
    for i in range(1, 2 * n, 2):
        x = cx - r + (2 * r) * i / (2 * n)
        w = 2 * r / (2 * n)
        out += (f'<path d="M{cx},{cy + r * 1.25} Q{x - w * 0.8},{cy + r * 0.4} {x - w / 2},{cy - r * 0.2} '
                f'Q{x},{cy - r * 1.2} {x + w / 2},{cy - r * 0.2} Q{x + w * 0.8},{cy + r * 0.4} {cx},{cy + r * 1.25} Z" '
                f'fill="{colors[(i // 2) % n]}"/>') if i // 2 % 2 else ""
    out += path(f"M{cx - r * 0.9},{cy - r * 0.1} A{r * 0.9},{r * 0.95} 0 0 1 {cx - r * 0.2},{cy - r * 0.92} "
                f"A{r * 0.7},{r * 0.9} 0 0 0 {cx - r * 0.72},{cy + r * 0.3} Z", "#FFFFFF", 'opacity=".28"')
    out += rect(cx - r * 0.26, cy + r * 1.18, r * 0.52, r * 0.1, colors[-1], rx=r * 0.04)
    by = cy + r * 1.45
    out += f'<path d="M{cx - r * 0.22},{cy + r * 1.26} L{cx - r * 0.16},{by} M{cx + r * 0.22},{cy + r * 1.26} L{cx + r * 0.16},{by}" stroke="#6B4A2B" stroke-width="{max(1.5, r * 0.035):.1f}"/>'
    out += rect(cx - r * 0.2, by, r * 0.4, r * 0.3, basket, rx=r * 0.05)
    out += rect(cx - r * 0.2, by + r * 0.08, r * 0.4, r * 0.05, "#7A5030")
    return out


def hot_air_balloon():
    """The balloon of the maps: red and cream stripes, a wicker basket."""
    return svg(balloon_body(256, 200, 150, ["#FF6B5B", "#FFE7B8", "#FF6B5B", "#FFE7B8", "#E8473A"]))


def cappadocia():
    r, rd = "#E8C9A0", "#C9A077"
    body = ""
    body += balloon_body(120, 110, 44, ["#FF6B5B", "#FFD86B", "#E8473A"])
    body += balloon_body(380, 80, 36, ["#5EB8FF", "#FFFFFF", "#3A8FD9"])
    body += balloon_body(270, 150, 28, ["#8DD16B", "#FFF1A8", "#5FAE45"])
    body += balloon_body(460, 190, 20, ["#C58BFF", "#FFE0F0", "#9A5FE0"])
    body += path("M0,512 V400 Q60,380 120,392 T240,384 T380,392 T512,380 V512 Z", rd)
    for cx, base, w, h in ((90, 470, 70, 170), (196, 480, 80, 220), (312, 478, 74, 180), (420, 476, 68, 150)):
        body += path(f"M{cx - w / 2},{base} C{cx - w * 0.3},{base - h * 0.6} {cx - w * 0.15},{base - h * 0.9} {cx},{base - h}"
                     f" C{cx + w * 0.15},{base - h * 0.9} {cx + w * 0.3},{base - h * 0.6} {cx + w / 2},{base} Z", r)
        body += path(f"M{cx},{base - h} C{cx + w * 0.15},{base - h * 0.9} {cx + w * 0.3},{base - h * 0.6} {cx + w / 2},{base} L{cx},{base} Z", rd)
        body += path(f"M{cx - w * 0.32},{base - h + 6} Q{cx},{base - h - 24} {cx + w * 0.32},{base - h + 6} Z", "#8E6A4A")
        body += arch(cx - 8, base - h * 0.45, 14, 20, "#7E5B3C")
    body += path("M0,512 V470 Q140,452 270,468 T512,462 V512 Z", "#B88E64")
    return svg(body)


def waterfall():
    body = ""
    body += path("M0,512 V170 Q60,150 110,170 L150,190 L150,512 Z", "#7B6A58")
    body += path("M362,512 V180 L410,160 Q470,140 512,160 V512 Z", "#6A5A4A")
    body += path("M0,180 Q60,140 150,190 L150,170 Q80,120 0,150 Z", "#5FAE55")
    body += path("M362,190 Q430,140 512,170 V140 Q430,110 362,160 Z", "#5FAE55")
    for x0, x1 in ((150, 362),):
        body += rect(x0, 180, x1 - x0, 300, "#7FCBEB")
        for i in range(9):
            x = x0 + 8 + i * 23
            body += rect(x, 186, 10, 290, "#FFFFFF", rx=5, extra='opacity=".75"')
    body += rect(140, 176, 232, 14, "#E6F7FF", rx=7)
    body += rect(0, 440, 512, 72, "#4FAFD8")
    for cx, r in ((170, 34), (220, 40), (276, 38), (330, 34), (250, 30)):
        body += circle(cx, 460, r, "#FFFFFF", 'opacity=".85"')
    body += path("M0,512 V430 Q40,410 80,440 L120,512 Z", "#5FAE55") + path("M512,512 V420 Q460,410 430,440 L400,512 Z", "#5FAE55")
    body += circle(40, 120, 50, "#6DBB5F") + circle(90, 140, 40, "#5FAE55") + circle(450, 120, 54, "#6DBB5F")
    return svg(body)


def halong():
    body = water(400, "#5CB8D6", "#9ADCF0")
    for cx, w, h, c, cdk in ((110, 110, 250, "#4E8F6A", "#3C7556"), (260, 90, 320, "#5A9E74", "#437E5C"),
                             (390, 120, 220, "#4E8F6A", "#3C7556"), (470, 70, 140, "#66A87E", "#4E8F6A")):
        d = (f"M{cx - w / 2},420 C{cx - w * 0.62},{420 - h * 0.5} {cx - w * 0.4},{420 - h} {cx - w * 0.05},{420 - h} "
             f"C{cx + w * 0.35},{420 - h} {cx + w * 0.6},{420 - h * 0.6} {cx + w / 2},420 Z")
        body += path(d, c)
        body += path(f"M{cx - w * 0.05},{420 - h} C{cx + w * 0.35},{420 - h} {cx + w * 0.6},{420 - h * 0.6} {cx + w / 2},420 "
                     f"L{cx + w * 0.1},420 C{cx + w * 0.2},{420 - h * 0.5} {cx + w * 0.1},{420 - h * 0.8} {cx - w * 0.05},{420 - h} Z", cdk)
        body += path(f"M{cx - w / 2},420 L{cx + w / 2},420 L{cx + w * 0.4},{420 + h * 0.18} L{cx - w * 0.4},{420 + h * 0.18} Z", c,
                     'opacity=".25"')
    return svg(body)


def table_mountain(rock=False):
    body = ""
    if rock:
        body += path("M0,512 V400 Q120,360 256,380 T512,390 V512 Z", "#5FA85A")
        body += path("M130,430 L150,170 Q160,140 200,138 L330,134 Q366,136 372,170 L392,430 Z", "#B07A5C")
        body += path("M290,134 L330,134 Q366,136 372,170 L392,430 L320,430 Z", "#8F5D44")
        body += path("M148,190 Q260,160 376,186 L372,170 Q260,140 150,170 Z", "#6DBB5F")
        for cx, cy, r in ((60, 420, 60), (140, 450, 50), (420, 430, 64), (490, 450, 44), (260, 470, 56)):
            body += circle(cx, cy, r, "#4E9A4E")
        body += path("M0,512 V480 Q256,460 512,480 V512 Z", "#3F8A45")
    else:
        body += water(456, "#4FA9D9", "#8FD0F0")
        body += path("M20,440 L100,236 L140,200 L380,196 L420,220 L500,440 Z", "#8A97AA")
        body += path("M320,196 L380,196 L420,220 L500,440 L380,440 Z", "#6F7C90")
        body += path("M120,214 Q160,184 210,196 Q250,176 300,192 Q350,176 400,208 L380,222 L140,222 Z", "#FFFFFF")
        body += path("M0,456 V420 Q120,400 256,418 T512,412 V456 Z", "#6DB86A")
        for i, x in enumerate(range(30, 490, 34)):
            body += rect(x, 424 - (i % 3) * 6, 22, 30 + (i % 3) * 6, ("#FFFFFF", "#FFE08A", "#FFB4A8", "#A8D8FF")[i % 4])
    return svg(body)


def burj():
    g, gd, gl = "#CAD7E4", "#9FB3C7", "#E8F0F7"
    body = path("M0,512 V470 Q130,440 256,462 T512,452 V512 Z", "#EDCB8E")
    body += path("M0,512 V488 Q160,470 330,488 T512,480 V512 Z", "#E0B56F")
    for x, w, h in ((40, 50, 80), (100, 40, 120), (380, 46, 110), (436, 50, 70)):
        body += rect(x, 470 - h, w, h, "#B9C9D9") + rect(x + w / 2, 470 - h, w / 2, h, "#A2B6CA")
    tiers = [(72, 470, 380), (60, 380, 290), (48, 290, 210), (36, 210, 140), (24, 140, 90), (14, 90, 50)]
    for w, y0, y1 in tiers:
        body += rect(256 - w, y1, 2 * w, y0 - y1, g) + rect(256, y1, w, y0 - y1, gd)
        body += rect(256 - w * 0.6, y1, w * 0.25, y0 - y1, gl)
    body += rect(253, 6, 6, 46, gd)
    return svg(body)


def marina_bay():
    t, td = "#DCE3EA", "#B4C1CE"
    body = water(430, "#5CAFD6", "#96D3EE")
    for x in (120, 216, 312):
        body += path(f"M{x},432 L{x + 6},190 L{x + 74},190 L{x + 80},432 Z", t)
        body += path(f"M{x + 40},432 L{x + 40},190 L{x + 74},190 L{x + 80},432 Z", td)
        for y in range(206, 430, 18):
            body += rect(x + 10, y, 60, 5, "#9CB6CC", extra='opacity=".6"')
    body += path("M86,174 L440,160 Q452,166 440,178 L96,192 Q80,186 86,174 Z", "#8FA3B6")
    body += rect(150, 150, 180, 14, "#6DB86A", rx=6)
    body += path("M60,432 Q60,380 110,380 L110,432 Z", "#F2F2F2")
    return svg(body)


def atomium():
    defs = ('<radialGradient id="sph" cx="35%" cy="30%" r="75%"><stop offset="0" stop-color="#FFFFFF"/>'
            '<stop offset=".45" stop-color="#D3DAE2"/><stop offset="1" stop-color="#8594A5"/></radialGradient>')
    pts = {"t": (256, 70), "u1": (112, 170), "u2": (400, 170), "u3": (256, 190), "c": (256, 262),
           "l1": (112, 350), "l2": (400, 350), "l3": (256, 334), "b": (256, 440)}
    edges = [("t", "u1"), ("t", "u2"), ("t", "u3"), ("u1", "l1"), ("u2", "l2"), ("u1", "l3"), ("u2", "l3"),
             ("u3", "l1"), ("u3", "l2"), ("l1", "b"), ("l2", "b"), ("l3", "b"), ("t", "c"), ("b", "c"),
             ("u1", "c"), ("u2", "c"), ("l1", "c"), ("l2", "c")]
    body = grass(486)
    body += path("M226,470 L240,430 L250,430 L236,486 Z", "#8594A5") + path("M286,470 L272,430 L262,430 L276,486 Z", "#8594A5")
    for a, b in edges:
        (x0, y0), (x1, y1) = pts[a], pts[b]
        body += f'<line x1="{x0}" y1="{y0}" x2="{x1}" y2="{y1}" stroke="#A7B3C0" stroke-width="14" stroke-linecap="round"/>'
    for k, (x, y) in pts.items():
        body += circle(x, y, 38 if k != "c" else 30, "url(#sph)")
    return svg(body, defs)


def petronas():
    t, td = "#D3DBE3", "#A7B5C3"
    body = path("M0,512 V486 Q256,470 512,486 V512 Z", "#6DB86A")
    for cx in (170, 342):
        tiers = [(58, 490, 300), (50, 300, 210), (40, 210, 150), (30, 150, 110), (20, 110, 80)]
        for w, y0, y1 in tiers:
            body += rect(cx - w, y1, 2 * w, y0 - y1, t) + rect(cx, y1, w, y0 - y1, td)
            for x in range(int(cx - w + 8), int(cx + w - 4), 14):
                body += rect(x, y1 + 4, 4, y0 - y1 - 8, "#8FA2B5", extra='opacity=".45"')
        body += poly([(cx - 12, 80), (cx, 10), (cx + 12, 80)], td) + rect(cx - 2, 0, 4, 20, td)
    body += rect(226, 262, 60, 12, "#8FA2B5") + path("M226,274 L256,300 L286,274 Z", "#A7B5C3")
    return svg(body)


def chocolate_hills():
    body = path("M0,512 V330 Q256,300 512,330 V512 Z", "#9CCB7E")
    for cx, base, r, c in ((60, 380, 70, "#A9794E"), (190, 370, 80, "#B8875A"), (330, 376, 76, "#A9794E"),
                           (460, 372, 72, "#B8875A"), (120, 450, 90, "#9A6B42"), (290, 460, 100, "#A9794E"),
                           (450, 456, 86, "#9A6B42")):
        body += path(f"M{cx - r},{base} C{cx - r},{base - r * 1.15} {cx + r},{base - r * 1.15} {cx + r},{base} Z", c)
        body += path(f"M{cx - r * 0.6},{base - r * 0.55} C{cx - r * 0.4},{base - r * 0.85} {cx + r * 0.1},{base - r * 0.9} "
                     f"{cx + r * 0.2},{base - r * 0.8} C{cx - r * 0.1},{base - r * 0.7} {cx - r * 0.4},{base - r * 0.6} {cx - r * 0.6},{base - r * 0.55} Z",
                     "#FFFFFF", 'opacity=".25"')
    body += path("M0,512 V490 Q256,470 512,490 V512 Z", "#7DB563")
    return svg(body)


def aurora(backdrop=True):
    defs = ('<linearGradient id="aur" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#7CFFC4" stop-opacity="0"/>'
            '<stop offset=".6" stop-color="#5CF2B0" stop-opacity=".85"/><stop offset="1" stop-color="#B98CFF" stop-opacity=".2"/>'
            '</linearGradient>')
    body = ""
    if backdrop:
        body += path("M0,0 H512 V512 H0 Z", "#233B6E") + path("M0,0 H512 V300 H0 Z", "#1B2D57")
    for i, (y, a) in enumerate(((150, 60), (110, 80), (190, 50)) if backdrop else ()):
        body += (f'<path d="M0,{y} C120,{y - a} 200,{y + a} 300,{y} S460,{y - a} 512,{y - 20} L512,{y + 70} '
                 f'C420,{y + 20} 340,{y + 110} 240,{y + 70} S80,{y + 40} 0,{y + 80} Z" fill="url(#aur)" opacity="{0.8 - i * 0.2}"/>')
    for x, y in ((40, 40), (120, 80), (210, 30), (330, 60), (420, 30), (480, 90), (70, 230), (450, 240), (260, 250)):
        body += circle(x, y, 2.5, "#FFFFFF", 'opacity=".9"') if backdrop else ""
    body += path("M0,512 V360 L90,280 L160,330 L250,250 L350,340 L430,290 L512,340 V512 Z", "#E8F0FA")
    body += path("M250,250 L350,340 L430,290 L512,340 V512 H260 Z", "#C6D4E6")
    if backdrop:
        body += rect(0, 430, 512, 82, "#2D5C8C") + rect(60, 452, 140, 4, "#7CFFC4", extra='opacity=".5"')
        body += rect(300, 470, 120, 4, "#7CFFC4", extra='opacity=".4"')
    for x in (40, 80, 440, 470):
        body += poly([(x - 16, 440), (x, 392), (x + 16, 440)], "#1F4A3A")
    return svg(body, defs)


def hallgrimskirkja():
    c, cd, cl = "#E9ECEF", "#C3C9D0", "#FFFFFF"
    body = grass(486, "#8CC77C", "#6FAF62")
    for i in range(7):
        top = 150 + i * 42
        for side in (-1, 1):
            x = 216 - 22 * (i + 1) if side < 0 else 296 + 22 * i
            body += rect(x, top, 22, 486 - top, c if side < 0 else cd)
            body += rect(x + 4, top + 10, 4, 470 - top, cl if side < 0 else c, extra='opacity=".6"')
    body += rect(216, 60, 80, 430, c) + rect(256, 60, 40, 430, cd)
    for x in range(222, 292, 14):
        body += rect(x, 90, 6, 380, cl if x < 256 else c, extra='opacity=".7"')
    body += poly([(216, 62), (256, 6), (296, 62)], "#9AA4AE") + rect(252, 0, 8, 14, "#9AA4AE")
    body += rect(230, 120, 52, 20, "#5E6B78", rx=4) + arch(238, 410, 36, 76, "#5E6B78")
    return svg(body)


def cliffs():
    body = water(380, "#3F8FC2", "#7CC0E8")
    body += path("M0,512 V120 L90,110 L140,150 L150,512 Z", "#6E6258")
    body += path("M150,512 L150,200 L240,190 L290,230 L300,512 Z", "#857669")
    body += path("M300,512 L300,260 L380,250 L420,280 L430,512 Z", "#6E6258")
    body += path("M430,512 L430,300 L512,296 V512 Z", "#857669")
    for x0, y0, x1, y1 in ((0, 120, 140, 150), (150, 200, 290, 230), (300, 260, 420, 280), (430, 300, 512, 296)):
        body += path(f"M{x0},{y0 - 14} L{x1},{y1 - 14} L{x1},{y1 + 4} L{x0},{y0 + 4} Z", "#6DBB5F")
    for x in (20, 60, 100, 170, 210, 250, 320, 360, 450, 490):
        body += rect(x, 160 if x < 150 else 250 if x < 300 else 320, 4, 160, "#5A5048", extra='opacity=".5"')
    for cx in (150, 300, 430):
        body += circle(cx, 470, 26, "#FFFFFF", 'opacity=".8"') + circle(cx + 24, 480, 18, "#FFFFFF", 'opacity=".7"')
    return svg(body)


def baobab(backdrop=True):
    body = ""
    if backdrop:
        body += path("M0,0 H512 V512 H0 Z", "#FFB56B") + path("M0,0 H512 V240 H0 Z", "#FF9A6B", 'opacity=".55"')
        body += circle(256, 330, 90, "#FFE08A")
    body += path("M0,512 V430 Q256,410 512,430 V512 Z", "#C9744A")
    for cx, h, w in ((90, 300, 34), (256, 360, 44), (420, 280, 32), (176, 220, 22), (338, 230, 24)):
        top = 440 - h
        body += path(f"M{cx - w * 0.6},440 C{cx - w * 0.5},{top + h * 0.4} {cx - w * 0.35},{top + 20} {cx - w * 0.3},{top}"
                     f" L{cx + w * 0.3},{top} C{cx + w * 0.35},{top + 20} {cx + w * 0.5},{top + h * 0.4} {cx + w * 0.6},440 Z", "#6B4A3A")
        for k in (-1, 0, 1):
            body += f'<path d="M{cx},{top + 4} Q{cx + k * w * 0.9},{top - 20} {cx + k * w * 1.6},{top - 14 - abs(k) * 4}" stroke="#6B4A3A" stroke-width="{w * 0.18:.1f}" fill="none" stroke-linecap="round"/>'
        for k in (-1.6, -0.6, 0.6, 1.6):
            body += circle(cx + k * w, top - 20 - (6 if abs(k) < 1 else 0), w * 0.55, "#4E7A3A")
    body += path("M0,512 V470 Q256,452 512,470 V512 Z", "#A85F3C")
    return svg(body)


def petra(backdrop=True):
    r, rd, rl = "#E59A7C", "#C47A5E", "#F2B79E"
    body = ""
    if backdrop:
        body += path("M0,512 V0 H140 Q150,80 130,160 L130,512 Z", rd) + path("M512,512 V0 H380 Q370,90 390,170 L390,512 Z", rd)
        body += rect(130, 40, 260, 472, r)
    body += rect(150, 270, 220, 200, rl, extra='opacity=".7"') + rect(140, 256, 240, 18, rd)
    for x in (160, 206, 290, 336):
        body += rect(x, 280, 22, 190, r) + rect(x + 12, 280, 10, 190, rd)
    body += rect(236, 360, 48, 110, "#7A4532")
    body += poly([(150, 256), (256, 200), (362, 256)], rl) + poly([(256, 200), (362, 256), (256, 256)], r)
    body += rect(176, 90, 168, 12, rd) + rect(226, 102, 68, 90, rl) + rect(256, 102, 38, 90, r)
    body += path("M226,102 Q260,60 294,102 Z", rd) + rect(180, 110, 24, 90, rl) + rect(316, 110, 24, 90, rl)
    body += path("M0,512 V486 Q256,466 512,486 V512 Z", "#D9A47E")
    return svg(body)


def registan():
    t, td, blue, bl = "#E3C9A0", "#C8A97A", "#2F7DC0", "#5FB0E8"
    body = path("M0,512 V486 Q256,470 512,486 V512 Z", "#D9C39A")
    body += rect(60, 260, 392, 228, t) + rect(256, 260, 196, 228, td)
    body += rect(156, 170, 200, 318, t) + rect(256, 170, 100, 318, td)
    body += rect(170, 184, 172, 290, blue) + arch(198, 220, 116, 254, "#F2E2C4") + arch(212, 240, 88, 234, bl)
    for y in range(200, 470, 24):
        body += rect(170, y, 12, 12, "#F2D36B") + rect(330, y, 12, 12, "#F2D36B")
    for x in (76, 116, 376, 416):
        body += arch(x, 300, 22, 50, blue) + arch(x, 380, 22, 50, blue)
    for x in (40, 450):
        body += rect(x, 150, 24, 338, t) + rect(x + 12, 150, 12, 338, td)
        for y in (190, 250, 310, 370):
            body += rect(x, y, 24, 10, blue)
        body += rect(x - 6, 140, 36, 12, td)
    body += onion(104, 262, 36, bl) + onion(408, 262, 36, bl)
    return svg(body)


DRAWINGS = {
    "eiffel": eiffel, "liberty": liberty, "pyramids": pyramids, "bigben": bigben, "pisa": pisa,
    "christ": christ, "opera": opera, "kr_palace": kr_palace, "greatwall": greatwall,
    "step_pyramid": step_pyramid, "borobudur": borobudur, "angkor": lambda: borobudur(True),
    "taj_mahal": taj_mahal, "sagrada": sagrada, "cn_tower": cn_tower, "windmill": windmill,
    "st_basil": st_basil, "cappadocia": cappadocia, "waterfall": waterfall, "halong": halong,
    "table_mountain": table_mountain, "sigiriya": lambda: table_mountain(True), "burj": burj,
    "marina_bay": marina_bay, "atomium": atomium, "petronas": petronas, "chocolate_hills": chocolate_hills,
    "aurora": aurora, "hallgrimskirkja": hallgrimskirkja, "cliffs": cliffs, "baobab": baobab, "petra": petra,
    "registan": registan,
    "balloon": hot_air_balloon,
}

# The same drawings without their painted sky or rock walls, for silhouettes.
OBJECT_ONLY = {"aurora": lambda: aurora(False), "baobab": lambda: baobab(False), "petra": lambda: petra(False)}
