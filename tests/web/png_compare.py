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


def compare(a, b, channel_tol=24, outlier_share=0.02, block=4, block_tol=10):
    """Two pictures of (w, h, rgb) agree when every pixel is within channel_tol on each channel, except at most
    outlier_share of them (the edges antialiasing moves), and the mean of each block x block square is within
    block_tol (nothing larger than an edge may differ). Returns (ok, a line that says why)."""
    (wa, ha, pa), (wb, hb, pb) = a, b
    if (wa, ha) != (wb, hb):
        return False, f"sizes differ: {wa}x{ha} and {wb}x{hb}"
    n = wa * ha
    bad = 0
    worst_block = 0.0
    for by in range(0, ha - block + 1, block):
        for bx in range(0, wa - block + 1, block):
            sa = [0, 0, 0]
            sb = [0, 0, 0]
            for y in range(by, by + block):
                o = (y * wa + bx) * 3
                for i in range(block * 3):
                    ca, cb = pa[o + i], pb[o + i]
                    sa[i % 3] += ca
                    sb[i % 3] += cb
            d = max(abs(sa[c] - sb[c]) for c in range(3)) / (block * block)
            worst_block = max(worst_block, d)
    for i in range(0, n * 3, 3):
        if abs(pa[i] - pb[i]) > channel_tol or abs(pa[i + 1] - pb[i + 1]) > channel_tol or \
                abs(pa[i + 2] - pb[i + 2]) > channel_tol:
            bad += 1
    share = bad / n
    ok = share <= outlier_share and worst_block <= block_tol
    return ok, (f"{share * 100:.2f} % of pixels beyond {channel_tol} (at most {outlier_share * 100:.1f} %), "
                f"worst {block}x{block} block mean off by {worst_block:.1f} (at most {block_tol})")
