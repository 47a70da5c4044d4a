#!/usr/bin/env python3
"""A random player: drives the headless game with random taps, traces (right answers from the dump, random wrong
words from the wheel's letters), drags, back keys, clock jumps and popup buttons, and checks that the game stays
alive: after a run of back keys the player always reaches the stage menu, and from there a level can always be
finished. Prints the levels played, the popups seen and every stuck state; exits 1 on a stuck state or a crash.

usage: random_player.py --binary build-test/kestrova [--lang ko,en,ja] [--levels 200] [--seed N] [--keep DIR]
"""
import argparse
import collections
import datetime
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

# Levels finished between two liveness checks (a check also comes after a long stretch without progress).
CHECK_EVERY = 10
NO_PROGRESS_ACTIONS = 150
BACK_TRIES = 15


class GameEnded(Exception):
    pass


class Game:
    """One headless game process on a data folder."""

    def __init__(self, binary, data_dir, lang, seed, log_path):
        self.log = open(log_path, "a", encoding="utf-8", errors="replace")
        self.recent = collections.deque(maxlen=40)  # the last commands, to replay a stuck state
        self.p = subprocess.Popen(
            [binary, "--headless", "--data-dir", data_dir, "--system-language", lang, "--seed", str(seed)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log, text=True, encoding="utf-8",
            errors="replace", bufsize=1)

    def send(self, line):
        if line != "dump":
            self.recent.append(line)
        try:
            self.p.stdin.write(line + "\n")
            self.p.stdin.flush()
        except (BrokenPipeError, OSError):
            raise GameEnded()

    def dump(self):
        self.send("dump")
        line = self.p.stdout.readline()
        if not line:
            raise GameEnded()
        return json.loads(line)

    def close(self):
        try:
            self.send("quit")
        except GameEnded:
            pass
        try:
            self.p.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.p.kill()
            self.p.wait()
        self.log.close()
        return self.p.returncode


def brief(d):
    keep = ("scene", "popups", "queue", "level", "coin", "buttons")
    return {k: d.get(k) for k in keep if k in d}


def signature(d):
    found = sum(1 for a in d.get("answers", []) if a.get("found"))
    return (d.get("scene"), tuple(d.get("popups", [])), json.dumps(d.get("level")), found)


class Player:
    def __init__(self, args, lang):
        self.args = args
        self.lang = lang
        self.rng = random.Random(f"{args.seed}-{lang}")
        self.dir = tempfile.mkdtemp(prefix=f"random-player-{lang}-")
        self.log_path = os.path.join(self.dir, "game.log")
        self.data_dir = os.path.join(self.dir, "data")
        os.makedirs(self.data_dir)
        self.clock = datetime.datetime(2026, 12, 24, 10, 0, 0)
        self.levels = 0          # levels finished (every answer found)
        self.checks = 0
        self.actions = 0
        self.popups = collections.Counter()
        self.scenes = collections.Counter()
        self.stuck = []          # (what, brief dump, the commands before)
        self.back_ignored = collections.Counter()  # popups where only their own buttons led on
        self.crashes = []
        self.restarts = 0
        self.visit = 0
        self.finished_visit = -1
        self.last_key = None
        self.game = None
        self.start()

    # ---- the process ----------------------------------------------------------------------------------------
    def start(self):
        self.game = Game(self.args.binary, self.data_dir, self.lang, self.rng.randrange(1 << 30), self.log_path)
        self.game.send("advance 6")

    def restart(self, why):
        code = self.game.close()
        if code is not None and code < 0:
            self.crashes.append(f"{why}: the game died of signal {-code}")
        self.restarts += 1
        self.start()

    def ended(self):
        """The game ended by itself: a back key on the title quits it; a signal or a sanitizer report is a crash."""
        code = self.game.close()
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            tail = f.read()[-20000:]
        if code is not None and code < 0:
            self.crashes.append(f"the game died of signal {-code}")
        elif "Sanitizer" in tail or "runtime error:" in tail:
            self.crashes.append("a sanitizer report: see " + self.log_path)
        self.restarts += 1
        self.start()

    def dump(self):
        d = self.game.dump()
        self.note(d)
        return d

    def note(self, d):
        for p in d.get("popups", []):
            key = (self.visit, p)
            if key != self.last_key:
                self.popups[p] += 1
                self.last_key = key
        scene = d.get("scene")
        level = json.dumps(d.get("level"))
        if (scene, level) != getattr(self, "_place", None):
            self._place = (scene, level)
            self.visit += 1
            self.scenes[scene] += 1
        answers = d.get("answers") or []
        if scene == "INGAME" and answers and all(a.get("found") for a in answers) and self.finished_visit != self.visit:
            self.finished_visit = self.visit
            self.levels += 1

    # ---- random play ----------------------------------------------------------------------------------------
    def wrong_word(self, wheel):
        letters = list(wheel)
        self.rng.shuffle(letters)
        return "".join(letters[: self.rng.randint(2, max(2, len(letters)))])

    def clock_jump(self):
        r = self.rng.random()
        if r < 0.1:
            step = -datetime.timedelta(hours=self.rng.randint(1, 48))  # a clock set back
        elif r < 0.6:
            step = datetime.timedelta(hours=self.rng.randint(1, 30))
        else:
            step = datetime.timedelta(days=self.rng.randint(1, 9), minutes=self.rng.randint(0, 1440))
        self.clock += step
        self.game.send("clock " + self.clock.strftime("%Y-%m-%d %H:%M:%S"))

    def random_point(self):
        return self.rng.uniform(0, 1080), self.rng.uniform(0, 1920)

    def act(self, d):
        g, r = self.game, self.rng
        self.actions += 1
        buttons = d.get("buttons") or []
        x = r.random()
        if d.get("popups"):
            if x < 0.55 and buttons:
                g.send("tap-node " + r.choice(buttons))
            elif x < 0.7:
                g.send("back")
            elif x < 0.8:
                g.send("tap %.0f %.0f" % self.random_point())
            elif x < 0.83:
                self.clock_jump()
        elif d.get("scene") == "INGAME":
            unfound = [a["word"] for a in d.get("answers", []) if not a.get("found")]
            if x < 0.45 and unfound:
                g.send("trace " + r.choice(unfound))
            elif x < 0.6 and d.get("wheel"):
                g.send("trace " + self.wrong_word(d["wheel"]))
            elif x < 0.7 and buttons:
                g.send("tap-node " + r.choice(buttons))
            elif x < 0.77:
                g.send("tap %.0f %.0f" % self.random_point())
            elif x < 0.82:
                g.send("drag %.0f %.0f %.0f %.0f %.2f" % (*self.random_point(), *self.random_point(), r.uniform(0, 0.6)))
            elif x < 0.86:
                g.send("back")
            elif x < 0.88:
                self.clock_jump()
        else:
            if x < 0.4 and "playBtn" in buttons:
                g.send("tap-node playBtn")
            elif x < 0.7 and buttons:
                g.send("tap-node " + r.choice(buttons))
            elif x < 0.78:
                g.send("tap %.0f %.0f" % self.random_point())
            elif x < 0.84:
                g.send("drag %.0f %.0f %.0f %.0f %.2f" % (*self.random_point(), *self.random_point(), r.uniform(0, 0.6)))
            elif x < 0.9 and d.get("scene") not in ("TITLE", "STAGE"):
                g.send("back")  # on the title or the stage menu a back key quits or asks to
            elif x < 0.93:
                self.clock_jump()
        g.send("advance %.2f" % r.choice((0.1, 0.3, 0.6, 1.0, 1.5, 2.5)))

    # ---- liveness -------------------------------------------------------------------------------------------
    def back_to_stage_menu(self):
        """Back keys (and waits) until the stage menu shows with no popup; the last dump or None when stuck."""
        d = self.dump()
        for _ in range(BACK_TRIES):
            if d.get("scene") == "STAGE" and not d.get("popups"):
                return d
            if d.get("scene") in (None, "SPLASH", "TITLE"):
                self.game.send("advance 3.5")  # the title moves on by itself; a back key there quits
            else:
                self.game.send("back")
                self.game.send("advance 1.2")
            d = self.dump()
        return None if not (d.get("scene") == "STAGE" and not d.get("popups")) else d

    def leave_popups(self, d, tries=12):
        """Closes popups the way a player would: the popup's buttons that lead on first, then its others in turn,
        the back key when it has none."""
        prefer = ("nextBtn", "OnPressedNextBtn", "ColectNext", "closeBtn", "OnPressedCloseButton", "okBtn",
                  "homeBtn", "OnPressedHomeBtn", "OnBtnDown")
        tried = collections.Counter()
        for _ in range(tries):
            if not d.get("popups"):
                return d
            buttons = d.get("buttons") or []
            ordered = [b for b in prefer if b in buttons] + [b for b in buttons if b not in prefer]
            pick = min(ordered, key=lambda b: tried[b]) if ordered else None
            if pick:
                tried[pick] += 1
            self.game.send("tap-node " + pick if pick else "back")
            self.game.send("advance 1.5")
            d = self.dump()
        return d

    def finish_a_level(self):
        """From the stage menu: opens the puzzle and traces every answer; True once the level is finished."""
        before = self.levels
        d = self.dump()
        for _ in range(30):
            d = self.leave_popups(d)
            if d.get("scene") == "INGAME" and not d.get("popups"):
                unfound = [a["word"] for a in d.get("answers", []) if not a.get("found")]
                for w in unfound:
                    self.game.send("trace " + w)
                    self.game.send("advance 0.8")
                self.game.send("advance 0.5")
                d = self.dump()
                if self.levels > before:
                    self.game.send("advance 2.5")
                    return True
            elif d.get("scene") in ("STAGE", "LEVEL"):
                # The stage's play button; past the last stage an earlier card; on the level grid a level.
                buttons = d.get("buttons") or []
                if d.get("scene") == "LEVEL":
                    pick = "buttonImg" if "buttonImg" in buttons else "OnPressedBackBtn"
                else:
                    pick = "playBtn" if "playBtn" in buttons else "prevArrowBtn"
                self.game.send("tap-node " + pick)
                self.game.send("advance 2.5")
                d = self.dump()
            else:
                self.game.send("advance 1")
                d = self.dump()
        return self.levels > before

    def check(self):
        self.checks += 1
        played = list(self.game.recent)  # what led here, before the check's own commands
        d = self.back_to_stage_menu()
        if d is None:
            at = brief(self.game.dump())
            # A popup that lets the back key do nothing but whose own buttons lead on is no soft-lock: noted apart.
            self.leave_popups(self.game.dump())
            d = self.back_to_stage_menu()
            if d is None:
                self.stuck.append(("neither back keys nor the popup's buttons lead to the stage menu", at, played))
                self.restart("stuck")
                return
            self.back_ignored[",".join(at.get("popups") or []) or at.get("scene")] += 1
        if not self.finish_a_level():
            self.stuck.append(("no level can be finished from the stage menu", brief(self.game.dump()), played))
            self.restart("stuck")

    # ---- the run --------------------------------------------------------------------------------------------
    def run(self):
        next_check = CHECK_EVERY
        same, last_sig = 0, None
        while self.levels < self.args.levels:
            try:
                d = self.dump()
                sig = signature(d)
                same = same + 1 if sig == last_sig else 0
                last_sig = sig
                if self.levels >= next_check or same >= NO_PROGRESS_ACTIONS:
                    next_check = self.levels + CHECK_EVERY
                    same = 0
                    self.check()
                    continue
                self.act(d)
            except GameEnded:
                self.ended()
            if len(self.crashes) + len(self.stuck) > self.args.max_faults:
                break
        try:
            self.check()
        except GameEnded:
            self.ended()
        code = self.game.close()
        if code is not None and code < 0:
            self.crashes.append(f"the game died of signal {-code}")

    def report(self, seconds):
        print(f"random player [{self.lang}]: {self.levels} levels finished, {self.actions} random actions, "
              f"{self.checks} liveness checks, {len(self.stuck)} stuck states, {len(self.crashes)} crashes, "
              f"{self.restarts} restarts (the game quit by a back key, or after a stuck state), {seconds:.0f} s")
        print(f"  popups seen: " + ", ".join(f"{k} {v}" for k, v in sorted(self.popups.items())))
        if self.back_ignored:
            print(f"  back keys ignored, the popup's buttons led on: " +
                  ", ".join(f"{k} {v}" for k, v in sorted(self.back_ignored.items())))
        print(f"  scenes entered: " + ", ".join(f"{k} {v}" for k, v in sorted(self.scenes.items(), key=str)))
        for what, d, recent in self.stuck:
            print(f"  STUCK: {what}: {json.dumps(d, ensure_ascii=False)}")
            print(f"    the commands before the check: {' | '.join(recent)}")
        for c in self.crashes:
            print(f"  CRASH: {c}")
        if self.stuck or self.crashes:
            print(f"  the game's log: {self.log_path}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--binary", required=True)
    ap.add_argument("--lang", default="en", help="ko, en, ja or a comma list")
    ap.add_argument("--levels", type=int, default=200, help="levels to finish per language")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep", action="store_true", help="keep the data folders and logs")
    ap.add_argument("--max-faults", type=int, default=5, help="stuck states and crashes after which a language stops")
    args = ap.parse_args()
    failed = False
    for lang in args.lang.split(","):
        t = time.monotonic()
        p = Player(args, lang)
        p.run()
        p.report(time.monotonic() - t)
        bad = bool(p.stuck or p.crashes)
        failed = failed or bad
        if not bad and not args.keep:
            shutil.rmtree(p.dir, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
