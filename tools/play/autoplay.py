#!/usr/bin/env python3
"""Plays the game headless by reading the dump and tracing every answer: a quick end-to-end check.

usage: autoplay.py KESTROVA_BINARY DATA_DIR LANG LEVELS [SHOTS_DIR]
"""
import json
import subprocess
import sys


def main():
    exe, data, lang, levels = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    shots = sys.argv[5] if len(sys.argv) > 5 else None
    p = subprocess.Popen([exe, "--headless", "--data-dir", data, "--system-language", lang],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

    def cmd(line):
        p.stdin.write(line + "\n")
        p.stdin.flush()

    def dump():
        cmd("dump")
        return json.loads(p.stdout.readline())

    def show(tag, d):
        brief = {k: v for k, v in d.items() if k in ("scene", "popups", "queue", "level", "coin", "gauge")}
        print(tag, json.dumps(brief, ensure_ascii=False))

    cmd("advance 6")
    shot = 0
    for step in range(levels * 6):
        d = dump()
        if d.get("popups"):
            show("popup", d)
            top = d["popups"][-1]
            if shots:
                shot += 1
                cmd(f"screenshot {shots}/{shot:03d}_{top}.png")
            for name in ("nextBtn", "OnPressedCloseButton", "closeBtn", "OnPressedNextBtn", "okBtn"):
                cmd(f"tap-node {name}")
                cmd("advance 1.5")
                if dump().get("popups") != d["popups"]:
                    break
            continue
        if d["scene"] == "STAGE":
            show("menu", d)
            cmd("tap-node playBtn")
            cmd("advance 2")
            continue
        if d["scene"] == "INGAME":
            show("level", d)
            for a in d.get("answers", []):
                if not a["found"]:
                    cmd(f"trace {a['word']}")
                    cmd("advance 0.8")
            cmd("advance 2.5")
            continue
        show("other", d)
        cmd("advance 1")
    cmd("quit")
    p.wait(timeout=30)


if __name__ == "__main__":
    main()
