#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpus (tests/fuzz/corpus/<target>/) from small pieces of the shipped assets.

usage: tests/fuzz/make_corpus.py   (from the repository root; rewrites the seed files, keeps nothing else)
"""
import json
import os
import shutil
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RES = os.path.join(ROOT, "assets", "Resources")
OUT = os.path.join(ROOT, "tests", "fuzz", "corpus")


def load(*parts):
    with open(os.path.join(RES, *parts), encoding="utf-8") as f:
        return json.load(f)


def write(target, name, data):
    d = os.path.join(OUT, target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def compact(v):
    return json.dumps(v, ensure_ascii=False, separators=(",", ":"))


def main():
    if os.path.isdir(OUT):
        shutil.rmtree(OUT)
    common = load("Sdb", "CommonSetting.json")
    stages = load("Sdb", "StageData.json")
    countries = load("Sdb", "CountryData.json")

    # The stored player record.
    record = common["defualtUserInfo"]
    write("user_info", "default.json", compact(record))
    played = dict(record, coin=[120, 35, 0], maxSL=[{"stageIdx": 2, "levelIdx": 3}] * 3, currentLan=1)
    write("user_info", "played.json", compact(played))

    # Content tables: the first byte picks the table (0 StageDic, 1 StageData, 2 CountryData, 3 ColorData,
    # 4 CommonSetting, 5 one encrypted content string, 6 the levels' binary form).
    ko = stages["_allStageData"][0]
    one_stage = {"m_keys": ko["m_keys"][:1], "m_values": [{"list": ko["m_values"][0]["list"][:2]}]}
    write("content_tables", "stage_dic.bin", b"\x00" + compact(one_stage).encode())
    write("content_tables", "stage_data.bin", b"\x01" + compact({"_allStageData": [one_stage, one_stage]}).encode())
    colors = countries["colorData"]
    small_colors = {"m_keys": colors["m_keys"][:1], "m_values": colors["m_values"][:1]}
    small_countries = dict(countries, countryData=countries["countryData"][:1], colorData=small_colors)
    write("content_tables", "country_data.bin", b"\x02" + compact(small_countries).encode())
    write("content_tables", "color_data.bin", b"\x03" + compact(colors["m_values"][0]).encode())
    write("content_tables", "common_setting.bin", b"\x04" + compact(common).encode())
    write("content_tables", "encrypted_map.bin", b"\x05" + ko["m_values"][0]["list"][0]["map"].encode())

    def u32(v):
        return struct.pack("<I", v & 0xFFFFFFFF)

    def words(ws):
        return u32(len(ws)) + b"".join(u32(len(w.encode())) + w.encode() for w in ws)

    def level(st):
        return u32(st.get("level", 0)) + words([st["map"]])[4:] + words(st["answers"]["list"]) + words(st["bonus"]["list"])

    levels = one_stage["m_values"][0]["list"]
    binary = b"KSTG\x01" + u32(1) + u32(1) + u32(one_stage["m_keys"][0]) + u32(len(levels)) + b"".join(map(level, levels))
    write("content_tables", "stage_binary.bin", b"\x06" + binary)

    # Layouts: a few small templates and screens as they ship.
    for rel in ("Templates/WordBlock.json", "Templates/AnswerCell.json", "Templates/LevelCell.json", "Screens/Title.json"):
        with open(os.path.join(RES, "UI", rel), "rb") as f:
            write("layout", os.path.basename(rel), f.read())
    canvas = {"name": "Root", "components": [{"type": "Canvas"}, {"type": "CanvasGroup", "alpha": 0.5}],
              "children": [{"name": "Label", "rect": {"stretch": True},
                            "components": [{"type": "Text", "text": "Hi"}, {"type": "Button"}]},
                           {"name": "Pic", "components": [{"type": "Image"}, {"type": "RectMask"}]}]}
    write("layout", "canvas.json", compact(canvas))

    # Animation clips.
    for name in ("CoinBar.json", "LuckyWheelPiece.json", "WorldMapBalloon.json", "AnswerCell.json"):
        with open(os.path.join(RES, "Anim", name), "rb") as f:
            write("anim_clip", name, f.read())

    # A clip the fuzz target found reading past its keys (a length beyond float, looping).
    write("anim_clip", "huge_length_loop.json",
          '{"states": {"ScapDown": {"length": 1.1e69, "loop": true, "tracks": [{"path": "", "property": "scale", '
          '"ease": "smooth", "keys": [[0, 1], [0.6, 1]]}]}}}')

    # Runner command lines (a line starting with '-' is also read as command-line arguments).
    write("runner_commands", "script.txt",
          "advance 2.5\ntap 540 1500\ndrag 100 200 300 400 0.5\ntap-node playBtn\nback\n"
          "clock 2026-12-24 10:00:00\ntrace NEW # a comment\ndump\nquit\n")
    write("runner_commands", "args.txt", "--headless --data-dir /tmp/k --size 1080x1920 --seed 7 --level 2 3\n"
          "--system-language ja --script s.txt --help\n")

    # Preferences store: KEY \0 VALUE.
    write("prefs", "record.bin", b"UserInfo\x00" + compact(record).encode())
    write("prefs", "number.bin", b"Sound\x001")
    write("prefs", "text.bin", "Language\x00\ud55c\uad6d\uc5b4".encode())


if __name__ == "__main__":
    main()
