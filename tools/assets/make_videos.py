#!/usr/bin/env python3
"""Makes the reward video clips from the game's own headless frames: a level being played, one clip per
language, with a short synthesised jingle, as H.264/AAC MP4 under assets/Resources/Videos/. Also a one-second
1080 x 1920 clip for the video benchmark (bench/data/).

usage: make_videos.py [KESTROVA_BINARY]   (default: build/kestrova, built by ./play)
Needs: ffmpeg (Debian package ffmpeg).
"""
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(ROOT, "assets", "Resources", "Videos")
BENCH = os.path.join(ROOT, "bench", "data")
WORK = os.path.join(ROOT, "scratch", "d", "videos")
FPS = 15
W, H = 540, 960
LANGS = ("ko", "en", "ja")


def frames(exe, lang, outdir, w, h, seconds):
    """Plays level 5 of stage 1 headless, saving a screenshot every 1/FPS s, tracing an answer now and then."""
    data = os.path.join(WORK, "data-" + lang)
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(outdir, exist_ok=True)
    # A first run sees the how-to-play and hint tutorials through, so the recorded one plays undisturbed.
    warm = subprocess.Popen([exe, "--headless", "--data-dir", data, "--system-language", lang, "--level", "1", "4"],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    warm.stdin.write("advance 7\ntap-node OnPressedCloseButton\nadvance 1\ndump\n")
    warm.stdin.flush()
    first = next(a["word"] for a in json.loads(warm.stdout.readline())["answers"])
    warm.communicate(f"trace {first}\nadvance 3\ntap 1010 1800\nadvance 2\nquit\n")
    p = subprocess.Popen([exe, "--headless", "--data-dir", data, "--system-language", lang, "--size", f"{w}x{h}",
                          "--seed", "7", "--level", "1", "5"],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

    def cmd(line):
        p.stdin.write(line + "\n")
        p.stdin.flush()

    cmd("advance 7")
    for _ in range(4):  # the how-to-play popup of a first level
        cmd("dump")
        d = json.loads(p.stdout.readline())
        if not d.get("popups"):
            break
        cmd("tap-node OnPressedCloseButton")
        cmd("advance 1")
    words = [a["word"] for a in d.get("answers", []) if not a.get("found")]
    n = int(seconds * FPS)
    every = max(1, n // (len(words) + 2)) if words else n + 1
    tap_at = -1
    for i in range(n):
        if i and i % every == 0 and words:
            cmd("trace " + words.pop(0))
            cmd("dump")
            if json.loads(p.stdout.readline()).get("popups") and tap_at < 0:
                tap_at = i + int(2.5 * FPS)  # the hint tutorial takes a touch once it has shown itself
        if i == tap_at:
            cmd("tap 1010 1800")
        cmd(f"screenshot {outdir}/{i:04d}.png")
        cmd(f"advance {1.0 / FPS:.5f}")
    cmd("quit")
    p.wait()
    return n


def jingle(path, seconds):
    """Three rising bell notes, then a soft chord held to the end."""
    expr = ("0.25*sin(2*PI*523*t)*exp(-4*t)*lt(t,0.5)"
            "+0.25*sin(2*PI*659*t)*exp(-4*(t-0.5))*gte(t,0.5)*lt(t,1)"
            "+0.25*sin(2*PI*784*t)*exp(-3*(t-1))*gte(t,1)"
            "+0.06*(sin(2*PI*262*t)+sin(2*PI*330*t)+sin(2*PI*392*t))*gte(t,1.5)")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "aevalsrc=" + expr.replace(",", "\\,") + f":s=44100:d={seconds}", "-af", f"afade=t=out:st={seconds - 0.6}:d=0.6",
                    path], check=True)


def encode(shots, sound, out, w, h, crf):
    args = ["ffmpeg", "-v", "error", "-y", "-framerate", str(FPS), "-i", os.path.join(shots, "%04d.png")]
    if sound:
        args += ["-i", sound]
    args += ["-vf", f"scale={w}:{h}:flags=lanczos,format=yuv420p", "-c:v", "libx264", "-preset", "slow",
             "-crf", str(crf), "-tune", "animation", "-movflags", "+faststart"]
    if sound:
        args += ["-c:a", "aac", "-b:a", "40k", "-ac", "1", "-shortest"]
    args.append(out)
    subprocess.run(args, check=True)
    print(f"   {os.path.relpath(out, ROOT):48s} {os.path.getsize(out):7d} bytes")


def main():
    exe = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "kestrova")
    if not shutil.which("ffmpeg"):
        sys.exit("missing ffmpeg: apt-get install ffmpeg")
    if not os.access(exe, os.X_OK):
        sys.exit(f"no game binary at {exe}: run ./play --headless </dev/null once, or pass its path")
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    os.makedirs(OUT, exist_ok=True)
    os.makedirs(BENCH, exist_ok=True)
    seconds = 6
    sound = os.path.join(WORK, "jingle.wav")
    jingle(sound, seconds)
    print("== clips -> " + os.path.relpath(OUT, ROOT))
    for lang in LANGS:
        shots = os.path.join(WORK, "shots-" + lang)
        frames(exe, lang, shots, W, H, seconds)
        encode(shots, sound, os.path.join(OUT, f"reward_{lang}.mp4"), W, H, 30)
    print("== benchmark clip -> " + os.path.relpath(BENCH, ROOT))
    shots = os.path.join(WORK, "shots-bench")
    frames(exe, "en", shots, 1080, 1920, 1)
    encode(shots, None, os.path.join(BENCH, "video_1080x1920.mp4"), 1080, 1920, 32)


if __name__ == "__main__":
    main()
