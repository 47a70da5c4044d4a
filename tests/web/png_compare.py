"""PNG reading (8-bit RGB/RGBA, non-interlaced, as Chromium and the game write them) and a comparison within
antialiasing, with the standard library only."""
import struct
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, w = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype not in (2, 6) or interlace:
                raise ValueError(f"{path}: only 8-bit RGB or RGBA without interlace")
            bpp = 3 if ctype == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = w * bpp
    out = bytearray(w * h * 3)
    prev = bytearray(stride)
    p = 0
    for y in range(h):
        ft = raw[p]
        line = bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        if ft == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif ft == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif ft == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif ft == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        prev = line
        if bpp == 3:
            out[y * w * 3:(y + 1) * w * 3] = line
        else:
            o = y * w * 3
            for x in range(w):
                out[o + 3 * x:o + 3 * x + 3] = line[4 * x:4 * x + 3]
    return w, h, bytes(out)


def changing(shots, tol=24, grow=2):
    """The pixels that differ between pictures of one screen taken at different moments (what still moves),
    grown by `grow` pixels: a set of pixel indices."""
    w, h, first = shots[0]
    moved = set()
    for _, _, other in shots[1:]:
        for i in range(0, w * h * 3, 3):
            if abs(first[i] - other[i]) > tol or abs(first[i + 1] - other[i + 1]) > tol or \
                    abs(first[i + 2] - other[i + 2]) > tol:
                moved.add(i // 3)
    out = set()
    for p in moved:
        x, y = p % w, p // w
        for dy in range(-grow, grow + 1):
            for dx in range(-grow, grow + 1):
                if 0 <= x + dx < w and 0 <= y + dy < h:
                    out.add((y + dy) * w + x + dx)
    return out


def compare(a, b, skip=frozenset(), tol=40, reach=2, outlier_share=0.008):
    """Two drawings of one screen agree within antialiasing when each pixel of either has a pixel of the other
    within `reach` pixels that is within `tol` on every channel, but for at most `outlier_share` of the pixels.
    WebGL draws pictures at their fractional positions with linear filtering where the software renderer lands on
    whole pixels, so edges move by up to two pixels and soften, and fine patterns on scaled pictures (the
    postcard's striped border) sample differently: about 0.3-0.4 % of the stage menu. The stage menu's texts
    alone are about 1.5 % of it, so a missing or mis-sized text or picture is well beyond the share allowed. Pixels in `skip` (what moves on its own)
    are left out. Returns (ok, a line that says how close they are)."""
    (wa, ha, pa), (wb, hb, pb) = a, b
    if (wa, ha) != (wb, hb):
        return False, f"sizes differ: {wa}x{ha} and {wb}x{hb}"
    w, h = wa, ha

    def near(src, dst, p):
        x, y = p % w, p // w
        r, g, bl = src[3 * p], src[3 * p + 1], src[3 * p + 2]
        for dy in range(-reach, reach + 1):
            for dx in range(-reach, reach + 1):
                if 0 <= x + dx < w and 0 <= y + dy < h:
                    q = 3 * ((y + dy) * w + x + dx)
                    if abs(dst[q] - r) <= tol and abs(dst[q + 1] - g) <= tol and abs(dst[q + 2] - bl) <= tol:
                        return True
        return False

    bad = 0
    counted = 0
    for p in range(w * h):
        if p in skip:
            continue
        counted += 1
        i = 3 * p
        if abs(pa[i] - pb[i]) <= tol and abs(pa[i + 1] - pb[i + 1]) <= tol and abs(pa[i + 2] - pb[i + 2]) <= tol:
            continue
        if not (near(pa, pb, p) and near(pb, pa, p)):
            bad += 1
    share = bad / max(1, counted)
    return share <= outlier_share, (f"{share * 100:.3f} % of {counted} pixels differ beyond antialiasing (at most "
                                    f"{outlier_share * 100:.1f} %; {w * h - counted} moving pixels left out)")


def write_png(path, w, h, rgb):
    """Writes 8-bit RGB (for the difference pictures a failed comparison leaves)."""
    raw = b"".join(b"\x00" + rgb[y * w * 3:(y + 1) * w * 3] for y in range(h))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def difference(a, b, skip=frozenset(), tol=24):
    """A picture of where a and b differ: the first dimmed, differing pixels red, skipped ones blue."""
    w, h, pa = a
    _, _, pb = b
    out = bytearray(len(pa))
    for p in range(w * h):
        i = 3 * p
        if p in skip:
            out[i:i + 3] = b"\x00\x00\xc0"
        elif max(abs(pa[i + c] - pb[i + c]) for c in range(3)) > tol:
            out[i:i + 3] = b"\xff\x00\x00"
        else:
            out[i:i + 3] = bytes(v // 3 for v in pa[i:i + 3])
    return w, h, bytes(out)
