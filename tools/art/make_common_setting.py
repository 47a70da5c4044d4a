#!/usr/bin/python3
"""Writes Sdb/CommonSetting.json (tuning values and the new player's record) and Localization/wow.json
(the cheer lines named by CountryData.wowText).

Usage: make_common_setting.py --out RESOURCES_DIR

Economy, in coins: a new player starts with 200 coins and 2 free hints in every language; a hint costs 25.
Every 20 first clears fill the gift gauge (5 points each) and pay 30, a cleared country pays 100, a new bonus
word 2 and a watched reward video 25 (one hint's worth).
"""
import argparse
import json
import os

LANGS = 3
START_COINS = 200
START_HINTS = 2
LONG_AGO = "2000-01-01 00:00:00"  # "yyyy-MM-dd HH:mm:ss", the stored date-time form


def per_language(v):
    return [v for _ in range(LANGS)]


def lists():
    return [{"list": []} for _ in range(LANGS)]


def default_user_info():
    # Field order as the record declares them. The store adjusts currentLan, lastGetRewardTime and
    # lastGetVipReward before use (first launch: language from the system, gift box not due, hint gift due).
    return {
        "saveDataType": 0,
        "currentLan": 0,
        "gameCnt": per_language(0),
        "coin": per_language(START_COINS),
        "hintItem": per_language(START_HINTS),
        "gauges": per_language(0),
        "maxSL": [{"stageIdx": 1, "levelIdx": 0} for _ in range(LANGS)],
        "isReview": False,
        "isPlayedTutorial": False,
        "isPlayedTutorial2": False,
        "isPlayedTutorial3": False,
        "isPlayedTutorial4": False,
        "isHintFirst": False,
        "isInterFirst": False,
        "isPlayServiceFailed": False,
        "isBgmOn": True,
        "isSfxOn": True,
        "hintList": lists(),
        "gettedBonusWords": lists(),
        "bonusDictionary": lists(),
        "dictionaries": lists(),
        "clearStage": lists(),
        "lastGetVipReward": per_language(LONG_AGO),
        "lastGetRewardTime": LONG_AGO,
        "outDateTime": LONG_AGO,
        "isFocusOuted": False,
        "gameEndCount": 0,
        "coinAdPopupTime": LONG_AGO,
        "resetQelCoinTime": LONG_AGO,
    }


def common_setting():
    return {
        "defualtUserInfo": default_user_info(),
        "hintCost": 25,
        # The in-game decoration is 1080 canvas units wide. Phones keep it at its authored scale; on 3:4
        # tablets the canvas is 1440 units wide, so it is widened by 1440 / 1080 to reach both edges.
        # Entries are tried in order and a screen matches when its size divided by the entry's rounds to the
        # same whole number on both axes, so the reference size comes first.
        "screenVectorList": [
            {"screenSize": [1080, 1920], "scale": 1.0},
            {"screenSize": [1080, 2340], "scale": 1.0},
            {"screenSize": [1125, 2436], "scale": 1.0},
            {"screenSize": [1440, 2560], "scale": 1.0},
            {"screenSize": [1440, 3200], "scale": 1.0},
            {"screenSize": [720, 1280], "scale": 1.0},
            {"screenSize": [1200, 1600], "scale": 1.333},
            {"screenSize": [1536, 2048], "scale": 1.333},
        ],
        "gaugeReward": 30,  # the level clear popup's gift label shows 30
        "bonusReward": 2,
        "stageClearReward": 100,
        "adReward": 25,
        "localPushDayIntervals": [1, 3, 7],
        "isAllDataRemove": False,
        "isTestMode": False,
        "isAdDebug": False,
        "isForTestFlight": False,
    }


WOW = [
    ("멋져요!", "Awesome!", "すごい！"),
    ("훌륭해요!", "Great!", "すばらしい！"),
    ("완벽해요!", "Perfect!", "パーフェクト！"),
    ("대단해요!", "Amazing!", "お見事！"),
    ("최고예요!", "Excellent!", "最高！"),
    ("잘했어요!", "Well done!", "よくできました！"),
    ("천재예요!", "Genius!", "天才！"),
    ("환상적이에요!", "Fantastic!", "ファンタスティック！"),
]


def wow_terms():
    return {"terms": {f"Wow_{i}": {"ko": ko, "en": en, "ja": ja} for i, (ko, en, ja) in enumerate(WOW)}}


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=1)
        f.write("\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    write(os.path.join(args.out, "Sdb", "CommonSetting.json"), common_setting())
    write(os.path.join(args.out, "Localization", "wow.json"), wow_terms())


if __name__ == "__main__":
    main()
