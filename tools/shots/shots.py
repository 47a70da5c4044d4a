#!/usr/bin/env python3
"""Screenshots of every screen and popup, headless, in every language and screen size.

    tools/shots/shots.py [--binary build/kestrova] [--out build/shots] [--sizes 1080x1920,...] [--langs ko,en,ja]
                         [--only NAME,...] [--jobs N] [--sheet]
    tools/shots/shots.py --docs        # the pictures under docs/screenshots/ that README and the metainfo show

The screens are the blocks of tools/shots/screens.txt (the label check in tests/app reads the same file). Each
picture is OUT/LANG/WxH/NAME.png, made by a fresh game on a fresh data folder. --sheet also puts each language and
size on one contact sheet (OUT/LANG-WxH.png, with ffmpeg) to look at them together.
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SIZES = ["1080x1920", "1080x2340", "1200x1600", "1920x1080"]
LANGS = ["ko", "en", "ja"]
# What README and the package's metainfo show: (file, screen, language, size).
DOCS = [
    ("board.png", "puzzle", "en", "720x1280"),
    ("level-clear.png", "level_clear", "en", "720x1280"),
    ("level-grid.png", "level_grid", "en", "720x1280"),
    ("board-ja.png", "puzzle", "ja", "720x1280"),
    ("board-tablet-ko.png", "puzzle", "ko", "900x1200"),
    ("landscape.png", "puzzle", "en", "1280x720"),
]


def read_screens(path=ROOT / "tools/shots/screens.txt"):
    """[(name, extra args, [(lang or None, command)])] in file order."""
    screens = []
    for raw in path.read_text(encoding="utf-8").splitlines():
        line = raw.split("#", 1)[0].strip() if not raw.lstrip().startswith(("ko:", "en:", "ja:")) else raw.strip()
        if not line:
            continue
        if line.startswith("=="):
            words = line[2:].split()
            screens.append((words[0], words[1:], []))
        elif screens:
            lang = None
            if line[:3] in ("ko:", "en:", "ja:"):
                lang, line = line[:2], line[3:].strip()
            screens[-1][2].append((lang, line))
    return screens


def shoot(binary, screen, lang, size, out):
    name, args, lines = screen
    out.parent.mkdir(parents=True, exist_ok=True)
    script = "".join(c + "\n" for l, c in lines if l in (None, lang))
    script += f"screenshot {out}\nquit\n"
    with tempfile.TemporaryDirectory(prefix="kes-shots-") as data:
        r = subprocess.run([str(binary), "--headless", "--size", size, "--system-language", lang, "--data-dir", data,
                            "--seed", "7", *args], input=script, text=True, capture_output=True)
    ok = r.returncode == 0 and out.exists()
    if not ok:
        errors = [l for l in r.stderr.splitlines() if "rror" in l or "fail" in l or "[run]" in l]
        print(f"{lang} {size} {name}: exit {r.returncode}; " + " | ".join(errors[-4:]), file=sys.stderr)
    return ok


def sheet(pictures, to):
    """Pictures side by side, six a row, each 270 wide."""
    if not shutil.which("ffmpeg") or not pictures:
        return
    cols = min(6, len(pictures))
    inputs, parts, layout = [], [], []
    for i, p in enumerate(pictures):
        inputs += ["-i", str(p)]
        parts.append(f"[{i}:v]scale=270:-1,pad=270+10:ih+10:5:5:white[s{i}]")
    rows = (len(pictures) + cols - 1) // cols
    for i in range(len(pictures)):
        x = "+".join(["w0"] * (i % cols)) or "0"
        y = "+".join([f"h{c}" for c in range(0, (i // cols) * cols, cols)]) or "0"
        layout.append(f"{x}_{y}")
    labels = "".join(f"[s{i}]" for i in range(len(pictures)))
    graph = ";".join(parts) + f";{labels}xstack=inputs={len(pictures)}:layout={'|'.join(layout)}:fill=white"
    if len(pictures) == 1:
        graph = parts[0].replace("[s0]", "")
    subprocess.run(["ffmpeg", "-y", "-loglevel", "error", *inputs, "-filter_complex", graph, str(to)], check=False)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--binary", default=str(ROOT / "build/kestrova"))
    ap.add_argument("--out", default=str(ROOT / "build/shots"))
    ap.add_argument("--sizes", default=",".join(SIZES))
    ap.add_argument("--langs", default=",".join(LANGS))
    ap.add_argument("--only", default="")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--sheet", action="store_true")
    ap.add_argument("--docs", action="store_true", help="write the pictures of docs/screenshots/")
    a = ap.parse_args()
    binary = Path(a.binary)
    if not binary.exists():
        sys.exit(f"no game at {binary}: build it first (./play --help does)")
    screens = {s[0]: s for s in read_screens()}
    if a.docs:
        jobs = [(screens[s], lang, size, ROOT / "docs/screenshots" / f) for f, s, lang, size in DOCS]
    else:
        only = set(filter(None, a.only.split(",")))
        unknown = only - set(screens)
        if unknown:
            sys.exit("no such screen: " + ", ".join(sorted(unknown)))
        jobs = [(s, lang, size, Path(a.out) / lang / size / f"{s[0]}.png")
                for lang in a.langs.split(",") for size in a.sizes.split(",")
                for s in screens.values() if not only or s[0] in only]
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        results = list(pool.map(lambda j: shoot(binary, *j), jobs))
    failed = results.count(False)
    print(f"{len(results) - failed} pictures, {failed} failed")
    if a.sheet and not a.docs:
        for lang in a.langs.split(","):
            for size in a.sizes.split(","):
                shots = [j[3] for j in jobs if j[1] == lang and j[2] == size and j[3].exists()]
                sheet(shots, Path(a.out) / f"{lang}-{size}.png")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
