#!/usr/bin/env python3
"""The browser build in headless Chromium: loads the page from a loopback server, plays the first level with
touch pointer events, reloads the page and finds the progress kept (IndexedDB), checks a second tab, the sound's
start, the browser's language and fetch, and compares a screenshot of the stage menu with the desktop renderer's
(the game in a window on SDL's dummy driver, drawn by the software renderer) within antialiasing. Prints the
download size and the time to the first frame. --stage instead plays the whole first stage and reloads.

usage: browser_test.py --site build-web/game/site --native build-test/kestrova [--keep DIR] [--stage]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from webdriver import Browser  # noqa: E402
import png_compare  # noqa: E402

W, H = 540, 960


class Failure(Exception):
    pass


class StageDone(Exception):
    """The --stage run is over."""


def wait_for(what, test, timeout):
    end = time.time() + timeout
    while time.time() < end:
        v = test()
        if v:
            return v
        time.sleep(0.05)
    raise Failure(f"timed out after {timeout} s waiting for {what}")


class Page:
    def __init__(self, browser):
        self.b = browser

    def query(self, q):
        text = self.b.js("return (window.Module && Module.calledRun) ? "
                         "Module.ccall('kes_page_query', 'string', ['string'], [arguments[0]]) : ''", q)
        return json.loads(text) if text else None

    def dump(self):
        return self.query("dump")

    def origin(self):
        r = self.b.js("var c = document.getElementById('canvas'), r = c.getBoundingClientRect();"
                      "return [r.left, r.top, r.width / c.width, r.height / c.height];")
        return r

    def to_page(self, x, y):
        left, top, sx, sy = self.origin()
        return int(round(left + x * sx)), int(round(top + y * sy))

    def touch_path(self, points, step_ms=40, kind="touch"):
        """A finger (or the mouse) down on the first point, through the others, up on the last (screen pixels of
        the game)."""
        pts = [self.to_page(x, y) for x, y in points]
        actions = [{"type": "pointerMove", "x": pts[0][0], "y": pts[0][1], "origin": "viewport", "duration": 0},
                   {"type": "pointerDown", "button": 0}, {"type": "pause", "duration": step_ms}]
        for x, y in pts[1:]:
            actions.append({"type": "pointerMove", "x": x, "y": y, "origin": "viewport", "duration": step_ms * 3})
            actions.append({"type": "pause", "duration": step_ms})
        actions.append({"type": "pointerUp", "button": 0})
        self.b.pointer(actions, kind)

    def tap(self, x, y, kind="touch"):
        self.touch_path([(x, y)], kind=kind)

    def tap_node(self, name, kind="touch"):
        at = self.query("where " + name)
        if not at:
            return False
        self.tap(at["x"], at["y"], kind)
        return True


# Buttons that move a popup on, tried in this order; otherwise a tap in the middle of the screen.
POPUP_BUTTONS = ["OnPressedCollectBtn", "Colect", "box0", "OnPressedNextBtn", "nextBtn", "OnPressedContinueBtn",
                 "OnPressedCloseButton", "OnPressedCloseBtn", "OnPressedOkBtn"]


def clear_popups(page, d):
    for name in POPUP_BUTTONS:
        if name in d.get("buttons", []) and page.tap_node(name):
            return
    page.tap(W / 2, H / 2)


def furthest(d):
    m = d["record"]["maxSL"][d["record"]["currentLan"]]
    return m["stageIdx"], m["levelIdx"]


def play_first_level(page, log, until="LEVEL_CLEAR", seconds=120):
    """From the stage menu into level 1 and through it (or on to the popup `until`), by touches only. Returns the
    dump once that popup shows."""
    deadline = time.time() + seconds
    tries = {}
    level = None
    while time.time() < deadline:
        d = page.dump()
        scene, popups = d.get("scene"), d.get("popups", [])
        if d.get("level") != level:
            level, tries = d.get("level"), {}
        if scene == "INGAME" and "answers" in d and not popups:
            todo = [a["word"] for a in d["answers"] if not a["found"]]
            if not todo:
                time.sleep(0.3)  # the clear is on its way
                continue
            word = min(todo, key=lambda w: tries.get(w, 0))
            if tries.get(word, 0) >= 3:
                raise Failure(f"tracing {word} three times did not find it: {d['answers']}")
            tiles = list(d["tiles"])
            path = []
            for letter in word.upper():
                i = next((k for k, t in enumerate(tiles) if t["letter"].upper() == letter), None)
                if i is None:
                    raise Failure(f"no tile for {letter} of {word}: {d['tiles']}")
                path.append((tiles[i]["x"], tiles[i]["y"]))
                tiles.pop(i)
            log(f"trace {word}")
            page.touch_path(path)
            tries[word] = tries.get(word, 0) + 1
            time.sleep(0.8)
            continue
        if until in popups:
            return d
        if popups:
            log(f"popups {popups}: buttons {d.get('buttons')}")
            clear_popups(page, d)
            time.sleep(1.2)
            continue
        if scene == "STAGE":
            # The mouse is the same pointer as a finger.
            log("stage menu: play (by mouse)")
            if not page.tap_node("playBtn", kind="mouse"):
                raise Failure(f"no play button on the stage menu: {d.get('buttons')}")
            time.sleep(1.5)
            continue
        if scene == "LEVEL":
            log("level grid: the current level")
            if not page.tap_node("playBtn"):
                page.tap(W / 2, H / 2)
            time.sleep(1.5)
            continue
        time.sleep(0.3)
    raise Failure(f"{until} did not come within {seconds} s")


def stage_menu_at_rest(page, log, timeout=30):
    """Closes what the stage menu offers until it shows alone; its dump."""
    end = time.time() + timeout
    while time.time() < end:
        d = page.dump()
        if d.get("scene") == "STAGE" and not d.get("popups"):
            time.sleep(2.5)  # the carousel settles
            d = page.dump()
            if not d.get("popups"):
                return d
            continue
        if d.get("popups"):
            log(f"stage menu popups {d['popups']}: buttons {d.get('buttons')}")
            clear_popups(page, d)
        time.sleep(1.2)
    raise Failure("the stage menu did not come to rest")


def second_tab_waits(browser, url, log):
    """A second tab on the same save does not start while the first plays, and says why."""
    first = browser.cmd("GET", "/window")
    tab = browser.cmd("POST", "/window/new", {"type": "tab"})["handle"]
    browser.cmd("POST", "/window", {"handle": tab})
    try:
        browser.go(url)
        time.sleep(3)
        started = browser.js("return !!(window.Module && Module.calledRun)")
        status = browser.js("return document.getElementById('status').textContent")
        if started or "another tab" not in status:
            raise Failure(f"a second tab started on the same save (started {started}, status '{status}')")
        log(f"a second tab waits: '{status}'")
    finally:
        browser.cmd("DELETE", "/window")
        browser.cmd("POST", "/window", {"handle": first})


def native_reference(binary, work, w, h, stage, level, log):
    """The same stage menu drawn by the desktop game (a window on SDL's dummy video driver, its frames saved by
    the software renderer): three pictures half a second apart, so what moves on its own can be left out."""
    data = tempfile.mkdtemp(prefix="kes-native-")
    script = os.path.join(work, "native.script")
    shots = [os.path.join(work, f"native{i}.png") for i in range(3)]
    lines = ["advance 12", f"reach {stage} {level}", "open-scene STAGE", "advance 3"]
    lines += ["popup-hide", "advance 1"] * 2  # the day's gifts, as the browser run took them
    lines += ["tap-node OnPressedSettingPopup", "advance 1", "tap-node OnPressedReducedMotionBtn", "advance 1",
              "tap-node OnPressedCloseButton", "advance 3.5"]
    for s in shots:
        lines += [f"screenshot {s}", "advance 0.5"]
    lines.append("quit")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    r = subprocess.run([binary, "--size", f"{w}x{h}", "--data-dir", data, "--system-language", "en",
                        "--script", script], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       text=True, timeout=120)
    shutil.rmtree(data, ignore_errors=True)
    missing = [s for s in shots if not os.path.exists(s)]
    if missing:
        raise Failure(f"the native game drew no reference ({r.returncode}): {r.stderr[-2000:]}")
    return [png_compare.read_png(s) for s in shots]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--site", required=True)
    ap.add_argument("--native", required=True, help="the desktop game, for the reference screenshot")
    ap.add_argument("--keep", help="keep screenshots and logs here")
    ap.add_argument("--stage", action="store_true", help="only play the whole first stage, reload, find it kept")
    a = ap.parse_args()
    work = a.keep or tempfile.mkdtemp(prefix="kes-web-")
    os.makedirs(work, exist_ok=True)
    logs = []

    def log(s):
        logs.append(s)
        print("[web-test] " + s, flush=True)

    sizes = {f: os.path.getsize(os.path.join(a.site, f)) for f in ("index.wasm", "index.data", "index.js")}
    gz = sum(os.path.getsize(os.path.join(a.site, f + ".gz")) for f in sizes if
             os.path.exists(os.path.join(a.site, f + ".gz")))
    log("download: wasm %.1f MB, data %.1f MB, js %.2f MB; %.1f MB compressed (aim: under 15 MB)" % (
        sizes["index.wasm"] / 1e6, sizes["index.data"] / 1e6, sizes["index.js"] / 1e6, gz / 1e6))

    server = subprocess.Popen([sys.executable, os.path.join(HERE, "..", "..", "web", "serve.py"), "--dir", a.site,
                               "--port", "0", "--quiet", "--mount",
                               "/promo/=" + os.path.join(HERE, "..", "fixtures", "promo")],
                              stdout=subprocess.PIPE, text=True)
    url = server.stdout.readline().strip() + "index.html"
    profile = tempfile.mkdtemp(prefix="kes-chromium-")
    browser = Browser(W, H, profile)
    ok = False
    try:
        browser.js("window.resizeTo(arguments[0], arguments[1])", W, H)
        page = Page(browser)
        # Page size: the viewport is what the game draws into.
        browser.cmd("POST", "/window/rect", {"width": W, "height": H})
        t0 = time.time()
        browser.go(url)
        first = wait_for("the first frame", lambda: browser.js("return window.kesFirstFrameMs || 0"), 30)
        # The title is the scene manager's first scene (SPLASH), after the splash's 2 s.
        wait_for("the title", lambda: (page.dump() or {}).get("scene") == "SPLASH", 30)
        title = browser.js("return performance.now()")
        log("first frame (the splash) %.0f ms after navigation (aim: under 1500 ms); the title by %.0f ms "
            "(the splash shows for 2 s by design)" % (first, title))
        vw, vh = browser.js("return [window.innerWidth, window.innerHeight]")
        log(f"viewport {vw}x{vh}")

        # Headless Chromium lets pages play sound at once; a phone's browser holds it until a gesture. As that
        # browser would, the context starts suspended here, and the first touch must start it.
        audio = browser.js("var c = Module.SDL2 && Module.SDL2.audioContext;"
                           "return c ? c.suspend().then(function() { return c.state; }) : 'none'")
        log(f"audio before the first touch: {audio}")
        if audio != "suspended":
            raise Failure(f"the game opened no audio context to hold ({audio})")
        if a.stage:
            d = play_first_level(page, log, until="STAGE_CLEAR", seconds=900)
            log(f"stage clear: furthest now {furthest(d)}")
            wait_for("the save written to IndexedDB",
                     lambda: not browser.js("return Module.kesSyncing && Module.kesSyncing()"), 10)
            time.sleep(0.5)
            browser.reload()
            wait_for("the game after the reload", lambda: (page.dump() or {}).get("scene") is not None, 30)
            if furthest(page.dump())[0] < 2:
                raise Failure(f"after the reload the furthest level is {furthest(page.dump())}")
            log(f"after the reload the next stage is kept: {furthest(page.dump())}")
            raise StageDone()
        d = play_first_level(page, log)
        audio = browser.js("var c = Module.SDL2 && Module.SDL2.audioContext; return c ? c.state : 'none'")
        if audio != "running":
            raise Failure(f"the sound did not start with the first touch (audio context {audio})")
        log("audio running after the first touch")
        stage, level = furthest(d)
        log(f"level cleared: furthest now stage {stage} level {level}")
        if (stage, level) == (1, 0):
            raise Failure("clearing the first level did not move the furthest level on")
        # The save reaches IndexedDB after the frame that made it.
        wait_for("the save written to IndexedDB",
                 lambda: not browser.js("return Module.kesSyncing && Module.kesSyncing()"), 10)
        time.sleep(0.5)

        browser.reload()
        again = wait_for("the first frame after the reload", lambda: browser.js("return window.kesFirstFrameMs || 0"), 30)
        log("after the reload (data package from the browser's cache) the first frame came %.0f ms after "
            "navigation" % again)
        wait_for("the game after the reload", lambda: (page.dump() or {}).get("scene") is not None, 30)
        d2 = page.dump()
        if furthest(d2) != (stage, level):
            raise Failure(f"after the reload the furthest level is {furthest(d2)}, not {(stage, level)}")
        log(f"after the reload the progress is kept: stage {stage} level {level}")
        second_tab_waits(browser, url, log)

        # The stage menu at rest, beside the native renderer's drawing of the same record and size.
        wait_for("the stage menu", lambda: (page.dump() or {}).get("scene") == "STAGE", 30)
        stage_menu_at_rest(page, log)
        # Reduced motion, so the menu holds still for the picture (what still moves is left out below).
        for name in ("OnPressedSettingPopup", "OnPressedReducedMotionBtn", "OnPressedCloseButton"):
            if not page.tap_node(name):
                raise Failure(f"no {name} to tap: {page.dump().get('buttons')}")
            time.sleep(1.0)
        if page.dump().get("popups"):
            raise Failure(f"the settings did not close: {page.dump().get('popups')}")
        time.sleep(2.5)
        shot = os.path.join(work, "browser.png")
        browser.screenshot(shot)
        vw, vh = browser.js("return [window.innerWidth, window.innerHeight]")
        native = native_reference(a.native, work, vw, vh, stage, level, log)
        ok_shot, why = png_compare.compare(png_compare.read_png(shot), native[0], png_compare.changing(native))
        log(f"stage menu, browser against the native renderer: {why}")
        if not ok_shot:
            png_compare.write_png(os.path.join(work, "difference.png"),
                                  *png_compare.difference(native[0], png_compare.read_png(shot)))
            raise Failure("the browser's drawing differs from the native renderer's (difference.png)")
        ok = True
    except StageDone:
        ok = True
    except Failure as e:
        log("FAILED: " + str(e))
    finally:
        try:
            browser.screenshot(os.path.join(work, "last.png"))
            with open(os.path.join(work, "console.txt"), "w") as f:
                for entry in browser.logs():
                    f.write(entry.get("message", "") + "\n")
        except Exception as e:  # the browser may be gone
            log(f"(no last screenshot: {e})")
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)
    if ok and not a.stage:
        ok = language_check(url, log)
    server.terminate()
    if not ok:
        log(f"screenshots and the page's console are in {work}")
    return 0 if ok else 1


def language_check(url, log):
    """A first start in a browser set to Japanese plays the Japanese content; with a promotion address in its
    settings, the next start downloads the promotions through the browser's fetch."""
    profile = tempfile.mkdtemp(prefix="kes-chromium-ja-")
    browser = Browser(W, H, profile, lang="ja-JP")
    try:
        browser.go(url)
        page = Page(browser)
        d = wait_for("the game in Japanese", lambda: (page.dump() or {}).get("scene") and page.dump(), 30)
        lan = d["record"]["currentLan"]
        if lan != 2:
            log(f"FAILED: a browser in Japanese started the content of language {lan}, not 2 (ja)")
            return False
        log("a browser in Japanese starts the Japanese content")
        base = url.rsplit("/", 1)[0] + "/promo/"
        browser.js("FS.writeFile('/save/settings.json', JSON.stringify({promotionBaseUrl: arguments[0]}));"
                   "Module.kesPersist('/save/settings.json');", base)
        wait_for("the settings written to IndexedDB",
                 lambda: not browser.js("return Module.kesSyncing && Module.kesSyncing()"), 10)
        browser.reload()

        def downloaded():
            p = (page.dump() or {}).get("promotions") or {}
            return p if p.get("done") else None
        p = wait_for("the promotions downloaded", downloaded, 40)
        if not (p.get("inter") or {}).get("ready"):
            log(f"FAILED: the promotions came down without their full-screen picture: {p}")
            return False
        log(f"promotions downloaded through fetch: inter {p['inter'].get('folder')}, "
            f"banner {(p.get('banner') or {}).get('ready')}")
        return True
    except Failure as e:
        log("FAILED: " + str(e))
        return False
    finally:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
