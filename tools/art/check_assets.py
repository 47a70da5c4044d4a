#!/usr/bin/python3
"""Checks the made country data against the pictures: run after make_countries.sh (it does so itself).

Usage: check_assets.py RESOURCES_DIR      exit status 1 and one line per problem when something is wrong
"""
import json
import os
import sys

from PIL import Image


def main():
    res = sys.argv[1]
    problems = []

    def need_picture(path, size=None, what=""):
        p = os.path.join(res, path + ".png")
        if not os.path.exists(p):
            problems.append(f"{what}: missing picture {path}")
            return
        if size and Image.open(p).size != size:
            problems.append(f"{what}: {path} is {Image.open(p).size}, expected {size}")

    with open(os.path.join(res, "Sdb", "CountryData.json"), encoding="utf-8") as f:
        cd = json.load(f)
    space = cd["plagPosSpace"]
    need_picture(space["picture"], (space["width"], space["height"]), "plagPosSpace")
    countries = cd["countryData"]
    if len(countries) != 100:
        problems.append(f"{len(countries)} countries, expected 100 (one per stage)")
    keys, values = cd["colorData"]["m_keys"], cd["colorData"]["m_values"]
    if keys != list(range(7)) or len(values) != 7:
        problems.append("colorData must hold the seven themes 0..6")
    for k, t in zip(keys, values):
        need_picture(t["gradient"], None, f"theme {k}")
        for field in ("btnColor", "openBtnColor", "lockBtnColor"):
            if not 2 <= len(t[field]) <= 3:
                problems.append(f"theme {k}: {field} has {len(t[field])} colours")
    if len(cd["noneOpenColor"]) < 2:
        problems.append("noneOpenColor needs at least two greys")
    isos = set()
    for i, c in enumerate(countries):
        what = f"stage {i + 1} ({c.get('isoCode')})"
        if c["isoCode"] in isos:
            problems.append(f"{what}: country used twice")
        isos.add(c["isoCode"])
        for field in ("countryName", "randmarkName"):
            if len(c[field]) != 3 or not all(c[field]):
                problems.append(f"{what}: {field} needs Korean, English and Japanese")
        if c["myColor"] not in keys:
            problems.append(f"{what}: unknown theme {c['myColor']}")
        if i and c["myColor"] == countries[i - 1]["myColor"]:
            problems.append(f"{what}: same theme as the stage before")
        need_picture(c["cardSprite"], (640, 800), what)
        need_picture(c["bgSprite"], (1080, 1920), what)
        need_picture(c["bgDeco"], (1080, 500), what)
        flag = os.path.join(res, "Countries", "flag_" + c["isoCode"] + ".png")
        if not os.path.exists(flag):
            problems.append(f"{what}: missing flag")
        elif Image.open(flag).height != 288:
            problems.append(f"{what}: flag is {Image.open(flag).size}, expected 288 high")
        x, y = c["plagPos"]
        if not (0 <= x < space["width"] and 0 <= y < space["height"]):
            problems.append(f"{what}: flag point {x},{y} is off the map")
    with open(os.path.join(res, "Localization", "wow.json"), encoding="utf-8") as f:
        terms = json.load(f)["terms"]
    for name in cd["wowText"]:
        if set(terms.get(name, {})) != {"ko", "en", "ja"}:
            problems.append(f"wowText {name}: no Korean, English and Japanese text in Localization/wow.json")
    with open(os.path.join(res, "Sdb", "CommonSetting.json"), encoding="utf-8") as f:
        cs = json.load(f)
    u = cs["defualtUserInfo"]
    for field in ("gameCnt", "coin", "hintItem", "gauges", "maxSL", "hintList", "gettedBonusWords",
                  "bonusDictionary", "dictionaries", "clearStage", "lastGetVipReward"):
        if len(u.get(field) or []) != 3:
            problems.append(f"defualtUserInfo.{field} needs one entry per language")
    if cs["hintCost"] <= 0 or u["coin"][0] < cs["hintCost"]:
        problems.append("a new player should afford a hint")
    if any(cs[f] for f in ("isAllDataRemove", "isTestMode", "isAdDebug", "isForTestFlight")):
        problems.append("a release build has every debug flag off")
    for p in problems:
        print("check_assets:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
