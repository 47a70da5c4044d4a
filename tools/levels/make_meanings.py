#!/usr/bin/python3
"""Builds the meaning tables of the word dictionary from Debian's dictionaries.

Usage: make_meanings.py WORDS_TSV OUT_DIR

WORDS_TSV is what kestrova-words prints (LANG, KIND, WORD per line): every answer and bonus word of the levels.
Writes OUT_DIR/{en,ja,ko}.json as {"source": ..., "words": {WORD: meaning text}} and prints the coverage.

- English: WordNet 3.0 (Debian wordnet-base), the part of speech and the first two senses; inflected forms
  (went, tens) found through WordNet's exception lists and suffix rules, as its own morphology does.
- Japanese: EDICT (Debian edict, CC-BY-SA 3.0): the usual spellings of the reading, common ones first, with
  their English glosses.
- Korean: the hanja spellings that libhangul's table knows (Debian libhangul-data).
"""
import collections
import json
import pathlib
import re
import sys

WORDNET = pathlib.Path("/usr/share/wordnet")
EDICT = pathlib.Path("/usr/share/edict/edict")
HANJA = pathlib.Path("/usr/share/libhangul/hanja/hanja.txt")

# ---- English ------------------------------------------------------------------------------------------------------

POS = [("noun", "n", "noun"), ("verb", "v", "verb"), ("adj", "a", "adjective"), ("adv", "r", "adverb")]
# WordNet's own detachment rules (morphy), per part of speech.
SUFFIXES = {
    "noun": [("s", ""), ("ses", "s"), ("xes", "x"), ("zes", "z"), ("ches", "ch"), ("shes", "sh"), ("men", "man"),
             ("ies", "y")],
    "verb": [("s", ""), ("ies", "y"), ("es", "e"), ("es", ""), ("ed", "e"), ("ed", ""), ("ing", "e"), ("ing", "")],
    "adj": [("er", ""), ("est", ""), ("er", "e"), ("est", "e")],
    "adv": [],
}


def load_wordnet():
    index, exc, data = {}, {}, {}
    for name, _, _ in POS:
        idx = {}
        for line in (WORDNET / f"index.{name}").open(encoding="latin-1"):
            if line.startswith(" "):
                continue
            f = line.split()
            lemma, p_cnt = f[0], int(f[3])
            synset_cnt = int(f[2])
            offsets = f[4 + p_cnt + 2:]
            idx[lemma] = offsets[:synset_cnt]
        index[name] = idx
        ex = {}
        for line in (WORDNET / f"{name}.exc").open(encoding="latin-1"):
            f = line.split()
            if len(f) >= 2:
                ex.setdefault(f[0], f[1])
        exc[name] = ex
        data[name] = WORDNET / f"data.{name}"
    return index, exc, data


def shorten(text, limit=110):
    """Cuts a long gloss at a word boundary, so two senses fit the meaning panel."""
    if len(text) <= limit:
        return text
    return text[:limit].rsplit(" ", 1)[0].rstrip(",;:") + "…"


def gloss_of(path, offset, cache={}):
    key = (path, offset)
    if key not in cache:
        with path.open("rb") as f:
            f.seek(int(offset))
            line = f.readline().decode("latin-1")
        g = line.split(" | ", 1)[1].strip() if " | " in line else ""
        # The definition without its quoted examples.
        g = re.split(r';\s*"', g)[0].strip().rstrip(";")
        cache[key] = shorten(g)
    return cache[key]


def english(words):
    index, exc, data = load_wordnet()
    out = {}
    for word in words:
        w = word.lower()
        senses = []  # (pos label, gloss, base form)
        for name, _, label in POS:
            bases = []
            if w in index[name]:
                bases.append(w)
            if w in exc[name] and exc[name][w] in index[name]:
                bases.append(exc[name][w])
            for suf, rep in SUFFIXES[name]:
                if w.endswith(suf) and len(w) > len(suf):
                    b = w[: -len(suf)] + rep
                    if b in index[name] and b not in bases:
                        bases.append(b)
            for b in bases[:1]:
                for off in index[name][b][:2]:
                    senses.append((label, gloss_of(data[name], off), b))
        if not senses:
            continue
        # The part of speech of the first sense leads; two senses in all.
        lines = []
        for label, gloss, base in senses[:2]:
            form = "" if base == w else f" (of {base})"
            lines.append(f"({label}{form}) {gloss}")
        out[word] = "\n".join(lines)
    return out, "WordNet 3.0 (Princeton University), Debian wordnet-base"


# ---- Japanese -----------------------------------------------------------------------------------------------------

TAG = re.compile(r"^\(([^()]*)\)\s*")


def clean_gloss(g):
    g = g.strip()
    # Leading part-of-speech, field and sense-number tags: "(n) (1) (food) ..."
    while True:
        m = TAG.match(g)
        if not m:
            break
        g = g[m.end():]
    return g.strip()


def to_hiragana(s):
    return "".join(chr(ord(c) - 0x60) if 0x30A1 <= ord(c) <= 0x30F6 else c for c in s)


def japanese(words):
    wanted = set(words)
    by_reading = collections.defaultdict(list)
    with EDICT.open(encoding="euc-jp", errors="replace") as f:
        for order, line in enumerate(f):
            if order == 0 or "/" not in line:
                continue
            head, _, rest = line.partition(" /")
            glosses = [clean_gloss(g) for g in rest.split("/") if g.strip() and not g.startswith("EntL")]
            glosses = [g for g in glosses if g]
            if not glosses:
                continue
            m = re.match(r"^(\S+)(?:\s+\[([^\]]+)\])?", head)
            if not m:
                continue
            spellings, readings = m.group(1), m.group(2)
            common = "(P)" in line
            kanji = [s.split("(")[0] for s in spellings.split(";")]
            if readings:
                for r in readings.split(";"):
                    r0 = r.split("(")[0]
                    if r0 in wanted:
                        by_reading[r0].append((not common, 0, order, kanji[0], glosses))
            else:
                for s in kanji:
                    # Loanwords stand in the levels in hiragana (ぱそこん for パソコン).
                    h = to_hiragana(s)
                    if s in wanted:
                        by_reading[s].append((not common, 1, order, "", glosses))
                    elif h != s and h in wanted:
                        by_reading[h].append((not common, 1, order, s, glosses))
    out = {}
    for word, entries in by_reading.items():
        entries.sort()
        parts = []
        seen = set()
        for rare, _, _, spelling, glosses in entries:
            # A second homophone only when it is as common as the first.
            if parts and rare != entries[0][0]:
                break
            text = shorten("; ".join(glosses[:3]), 90)
            # Variant spellings of one word (牡蛎, 牡蠣) say the same: the first is enough.
            if spelling in seen or text in seen:
                continue
            seen.update((spelling, text))
            parts.append(f"{spelling}  {text}" if spelling else text)
            if len(parts) == 2:
                break
        out[word] = "\n".join(parts)
    return out, "EDICT (Electronic Dictionary Research and Development Group, CC-BY-SA 3.0), Debian edict"


# ---- Korean -------------------------------------------------------------------------------------------------------

def is_hanja(s):
    return any(0x4E00 <= ord(c) <= 0x9FFF or 0xF900 <= ord(c) <= 0xFAFF for c in s)


def korean(words):
    wanted = set(words)
    spellings = collections.defaultdict(list)
    for line in HANJA.open(encoding="utf-8"):
        if line.startswith("#"):
            continue
        f = line.rstrip("\n").split(":")
        if len(f) < 2 or f[0] not in wanted:
            continue
        hanja = f[1]
        # Only whole spellings in hanja (no Hangul left in them), as many as their syllables.
        if len(hanja) == len(f[0]) and all(is_hanja(c) for c in hanja) and hanja not in spellings[f[0]]:
            spellings[f[0]].append(hanja)
    # The table cannot tell a native word from a Sino-Korean one of the same sound, so the panel says
    # "Sino-Korean words of this sound" rather than claiming a spelling.
    out = {w: "같은 소리의 한자어  " + " · ".join(h[:3]) for w, h in spellings.items()}
    return out, "libhangul hanja table, Debian libhangul-data"


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    words = collections.defaultdict(lambda: collections.defaultdict(set))
    for line in open(sys.argv[1], encoding="utf-8"):
        f = line.rstrip("\n").split("\t")
        if len(f) == 3:
            words[f[0]][f[1]].add(f[2])
    out_dir = pathlib.Path(sys.argv[2])
    out_dir.mkdir(parents=True, exist_ok=True)
    builders = {"en": english, "ja": japanese, "ko": korean}
    extras_dir = pathlib.Path(__file__).resolve().parent
    for lang in ("en", "ja", "ko"):
        all_words = sorted(words[lang]["answer"] | words[lang]["bonus"])
        table, source = builders[lang](all_words)
        # Our own glosses for what the dictionaries leave out (function words, names of places).
        extra = extras_dir / f"meanings-extra-{lang}.tsv"
        if extra.is_file():
            for line in extra.open(encoding="utf-8"):
                f = line.rstrip("\n").split("\t")
                if len(f) == 2 and not line.startswith("#") and f[0] in all_words and f[0] not in table:
                    table[f[0]] = f[1].replace("\\n", "\n")
        path = out_dir / f"{lang}.json"
        with path.open("w", encoding="utf-8") as f:
            json.dump({"source": source, "words": dict(sorted(table.items()))}, f, ensure_ascii=False,
                      separators=(",", ":"), indent=None)
            f.write("\n")
        for kind in ("answer", "bonus"):
            ws = words[lang][kind]
            have = sum(1 for w in ws if w in table)
            print(f"{lang} {kind}: {have}/{len(ws)} with a meaning ({100.0 * have / max(len(ws), 1):.1f} %)")
        print(f"   {path}: {path.stat().st_size} bytes")


if __name__ == "__main__":
    main()
