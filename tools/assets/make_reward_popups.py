#!/usr/bin/env python3
"""Writes the layouts and animation controllers of the daily gift box, daily hint gift and free coins popups
(assets/Resources/UI/Popups/{DailyRewardPopup,VipDailyPopup,AdsPopup}.json, Anim/{DailyRewardPopup,VipDailyPopup}.json)
and the headless rating prompt (UI/RatePrompt.json)
in the look of the other popups: the frame (shadow, panel, country-coloured cap, title, close button) is taken
from HintPopup.json. Re-run after changing this file. Needs only python3.
"""
import copy
import json
import os

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
RES = os.path.join(ROOT, "assets", "Resources")
FONT = "Fonts/Kestrova-en-Bold"
BROWN = "#5B3A1E"


def load(rel):
    with open(os.path.join(RES, rel), encoding="utf-8") as f:
        return json.load(f)


def save(rel, data):
    with open(os.path.join(RES, rel), "w", encoding="utf-8") as f:
        json.dump(data, f, indent=1, ensure_ascii=False)
        f.write("\n")
    print("  ", rel)


HINT = load("UI/Popups/HintPopup.json")
FRAME = {c["name"]: c for c in HINT["children"][0]["children"]}


def text(name, rect, size, color=BROWN, term=None, wrap=False, **extra):
    comps = [{"type": "Text", "text": "", "font": FONT, "fontSize": size, "color": color, "wrap": wrap,
              "localizeFont": True, "bestFit": True, "minFontSize": max(24, size // 2)}]
    comps[0].update(extra)
    if term:
        comps.append({"type": "PopupTermText", "term": term})
    return {"name": name, "rect": rect, "components": comps}


def image(name, rect, sprite=None, color=None, shape=None, hit=False, **extra):
    c = {"type": "Image", "raycastTarget": hit}
    if sprite:
        c["sprite"] = sprite
        c["preserveAspect"] = True
    if shape:
        c["shape"] = shape
    if color:
        c["color"] = color
    c.update(extra)
    return {"name": name, "rect": rect, "components": [c]}


def button(name, rect, on_click, label_term=None, color="#3DB36B", kind="NEXT", children=None, active=True):
    n = {"name": name, "rect": rect,
         "components": [{"type": "Image", "shape": "rounded", "radius": rect["size"][1] // 2, "color": color},
                        {"type": "Button", "onClick": on_click}, {"type": "ButtonEffectBase"}],
         "children": children or []}
    if kind:
        n["components"].insert(1, {"type": "CountryColorObject", "myColorKind": kind})
    if label_term:
        n["children"].append(text("label", {"stretch": True, "size": [-40, 0]}, 58, "#FFFFFF", label_term))
    if not active:
        n["active"] = False
    return n


def popup(name, size, title_term, body, anim=None, extra_comp=None):
    frame = [copy.deepcopy(FRAME[k]) for k in ("shadow", "panel", "cap", "capBase", "title")]
    frame[-1]["components"][1]["term"] = title_term
    close = copy.deepcopy(FRAME["OnPressedCloseButton"])
    comp = {"type": name, "isDimming": True, "popupShowType": "ScaleUp", "popupHideType": "ScaleDown"}
    comp.update(extra_comp or {})
    comps = [{"type": "CanvasGroup", "alpha": 0, "interactable": False, "blocksRaycasts": False}, comp]
    if anim:
        comps.append({"type": "Animator", "controller": "Anim/" + anim})
    return {"name": name, "rect": {"stretch": True}, "components": comps,
            "children": [{"name": "popupTrs", "rect": {"anchor": [0.5, 0.5], "size": size},
                          "children": frame + body + [close]}]}


def track(path, prop, keys, ease="linear"):
    return {"path": path, "property": prop, "ease": ease, "keys": keys}


# ---- daily gift box -------------------------------------------------------------------------------------------
boxes = []
for i, x in enumerate((-270, 0, 270)):
    boxes.append({"name": f"box{i}", "rect": {"anchor": [0.5, 0.5], "pos": [x, 20], "size": [230, 230]},
                  "components": [{"type": "InvisibleGraphic"}, {"type": "Button", "onClick": "OnPressedGiftBox"},
                                 {"type": "ButtonEffectBase"}],
                  "children": [image("shadow", {"anchor": [0.5, 0], "pos": [0, 6], "size": [170, 34]},
                                     shape="circle", color="#00000022"),
                               image("img", {"stretch": True}, sprite="gift")]})
opened = {"name": "opened", "rect": {"stretch": True}, "active": False, "children": [
    image("rays", {"anchor": [0.5, 0.5], "pos": [0, 60], "size": [620, 620]}, sprite="rays", color="#FFD24D99"),
    image("glow", {"anchor": [0.5, 0.5], "pos": [0, 60], "size": [460, 460]}, sprite="glow", color="#FFE9A8"),
    image("coinImg", {"anchor": [0.5, 0.5], "pos": [0, 80], "size": [230, 230]}, sprite="coin"),
    text("coinText", {"anchor": [0.5, 0.5], "pos": [0, -120], "size": [700, 130]}, 96, "#E08A00",
         outlineColor="#FFFFFF", outlineWidth=6),
    button("Colect", {"anchor": [0.5, 0], "pivot": [0.5, 0], "pos": [0, 60], "size": [520, 140]}, "Colect",
           "collectGift"),
]}
daily = popup("DailyRewardPopup", [940, 1040], "dailyGiftTitle", [
    text("ment", {"anchor": [0.5, 1], "pos": [0, -280], "size": [800, 110]}, 54, BROWN, "dailyGiftDesc"),
    {"name": "boxes", "rect": {"stretch": True}, "children": boxes},
    opened,
], anim="DailyRewardPopup", extra_comp={"valuePercents": [
    {"val": 10, "per": 35}, {"val": 20, "per": 30}, {"val": 30, "per": 18}, {"val": 50, "per": 12},
    {"val": 100, "per": 5}]})
bob = []
for i in range(3):
    p = f"popupTrs/boxes/box{i}/img"
    t0 = 0.15 * i
    bob.append(track(p, "rot", [[0, 0], [t0 + 0.1, 0], [t0 + 0.25, -8], [t0 + 0.4, 8], [t0 + 0.55, 0], [1.6, 0]],
                     "smooth"))
daily_anim = {"default": "DailyReward1", "states": {
    "DailyReward1": {"length": 1.6, "loop": True, "tracks": [
        track("popupTrs/opened", "active", [[0, 0]], "step"),
        track("popupTrs/boxes", "active", [[0, 1]], "step"),
        track("popupTrs/ment", "active", [[0, 1]], "step")] + bob},
    "DailyReward2": {"length": 0.9, "loop": False, "tracks": [
        track("popupTrs/ment", "active", [[0, 0]], "step"),
        track("popupTrs/opened", "active", [[0, 1]], "step"),
        track("popupTrs/opened/coinImg", "scale", [[0, 0], [0.35, 1.25], [0.5, 1]], "smooth"),
        track("popupTrs/opened/glow", "scale", [[0, 0], [0.4, 1]], "smooth"),
        track("popupTrs/opened/rays", "scale", [[0, 0], [0.45, 1]], "smooth"),
        track("popupTrs/opened/rays", "rot", [[0, 0], [0.9, -40]]),
        track("popupTrs/opened/coinText", "scale", [[0, 0], [0.35, 0], [0.55, 1.15], [0.7, 1]], "smooth"),
        track("popupTrs/opened/Colect", "scale", [[0, 0], [0.55, 0], [0.8, 1]], "smooth")],
        "events": [{"time": 0.05, "fn": "PlaySound"}]}}}

# ---- daily hint gift ------------------------------------------------------------------------------------------
sparkle = {"name": "getParticle", "rect": {"anchor": [0.5, 0.5], "pos": [0, 80], "size": [10, 10]}, "active": False,
           "components": [{"type": "ParticleSystem", "duration": 0.3, "looping": False, "playOnAwake": False,
                           "stopAction": "disable", "startLifetime": [0.5, 0.9], "startSpeed": [200, 420],
                           "startSize": [18, 40], "startRotation": [0, 360], "rotationSpeed": [-240, 240],
                           "gravity": 480,
                           "startColor": {"gradient": [[0, "#FFFFFF"], [0.5, "#FFF3B0"], [1, "#FFD24D"]]},
                           "colorOverLifetime": [[0, "#FFFFFF"], [0.7, "#FFFFFF"], [1, "#FFFFFF00"]],
                           "sizeOverLifetime": [[0, 0.6], [0.2, 1], [1, 0.3]], "rateOverTime": 0,
                           "bursts": [{"time": 0, "count": [28, 36]}],
                           "shape": {"type": "rectangle", "size": [160, 160], "randomDirection": 0.6},
                           "maxParticles": 80, "sprite": "star_white"}]}
vip = popup("VipDailyPopup", [900, 1000], "vipDailyTitle", [
    text("todayTxt", {"anchor": [0.5, 1], "pos": [0, -230], "size": [700, 70]}, 44, "#9A7B5C"),
    image("iconGlow", {"anchor": [0.5, 0.5], "pos": [0, 50], "size": [280, 280]}, shape="circle", color="#FFE9A8"),
    image("icon", {"anchor": [0.5, 0.5], "pos": [0, 50], "size": [210, 210]}, sprite="hint"),
    {"name": "countBadge", "rect": {"anchor": [0.5, 0.5], "pos": [120, -40], "size": [150, 96]},
     "components": [{"type": "Image", "shape": "rounded", "radius": 48, "color": "#E0564A", "raycastTarget": False}],
     "children": [{"name": "count", "rect": {"stretch": True},
                   "components": [{"type": "Text", "text": "x2", "font": FONT, "fontSize": 60, "color": "#FFFFFF"}]}]},
    text("ment", {"anchor": [0.5, 0.5], "pos": [0, -150], "size": [780, 140]}, 48, BROWN, "vipDailyDesc", wrap=True),
    button("OnPressedCollectBtn", {"anchor": [0.5, 0], "pivot": [0.5, 0], "pos": [0, 60], "size": [520, 140]},
           "OnPressedCollectBtn", "collectGift"),
    {"name": "collected", "rect": {"anchor": [0.5, 0], "pivot": [0.5, 0], "pos": [0, 60], "size": [620, 140]},
     "active": False, "children": [
         image("check", {"anchor": [0, 0.5], "pos": [70, 0], "size": [90, 90]}, sprite="check", color="#3DB36B"),
         text("label", {"stretch": True, "size": [-180, 0], "pos": [50, 0]}, 54, "#3DB36B", "vipDailyDone")]},
    sparkle,
], anim="VipDailyPopup")
vip_anim = {"default": "vdp_Wait", "states": {
    "vdp_Wait": {"length": 1.4, "loop": True, "tracks": [
        track("popupTrs/OnPressedCollectBtn", "active", [[0, 1]], "step"),
        track("popupTrs/collected", "active", [[0, 0]], "step"),
        track("popupTrs/icon", "pos", [[0, 0, 50], [0.7, 0, 66], [1.4, 0, 50]], "smooth"),
        track("popupTrs/iconGlow", "scale", [[0, 1], [0.7, 1.08], [1.4, 1]], "smooth")]},
    "vdp_TakeReward": {"length": 0.9, "loop": False, "tracks": [
        track("popupTrs/OnPressedCollectBtn", "active", [[0, 0]], "step"),
        track("popupTrs/collected", "active", [[0, 1]], "step"),
        track("popupTrs/collected", "scale", [[0, 0], [0.25, 1.15], [0.4, 1]], "smooth"),
        track("popupTrs/icon", "pos", [[0, 0, 50]], "step"),
        track("popupTrs/icon", "scale", [[0, 1], [0.2, 1.3], [0.45, 1]], "smooth"),
        track("popupTrs/countBadge", "scale", [[0, 1], [0.3, 1.3], [0.5, 1]], "smooth")],
        "events": [{"time": 0.1, "fn": "PlayParticle"}, {"time": 0.85, "fn": "EndAnim"}]}}}

# ---- free coins -----------------------------------------------------------------------------------------------
ads = popup("AdsPopup", [900, 980], "freeCoinsTitle", [
    image("glow", {"anchor": [0.5, 0.5], "pos": [0, 120], "size": [380, 380]}, sprite="glow", color="#FFE9A8"),
    image("coin", {"anchor": [0.5, 0.5], "pos": [0, 130], "size": [200, 200]}, sprite="coin"),
    text("rewardTxt", {"anchor": [0.5, 0.5], "pos": [0, -10], "size": [400, 100]}, 80, "#E08A00",
         outlineColor="#FFFFFF", outlineWidth=6),
    text("ment", {"anchor": [0.5, 0.5], "pos": [0, -140], "size": [780, 130]}, 48, BROWN, wrap=True),
    button("OnPressedAdsBtn", {"anchor": [0.5, 0], "pivot": [0.5, 0], "pos": [0, 60], "size": [560, 140]},
           "OnPressedAdsBtn", None, children=[
               image("video", {"anchor": [0, 0.5], "pos": [85, 0], "size": [90, 90]}, sprite="video"),
               text("label", {"stretch": True, "size": [-200, 0], "pos": [50, 0]}, 58, "#FFFFFF", "watchVideo")]),
    {"name": "adsBtnStandby", "rect": {"anchor": [0.5, 0], "pivot": [0.5, 0], "pos": [0, 60], "size": [560, 140]},
     "active": False,
     "components": [{"type": "Image", "shape": "rounded", "radius": 70, "color": "#C9BFB2", "raycastTarget": False}],
     "children": [text("label", {"stretch": True, "size": [-60, 0]}, 50, "#FFFFFF", "videoLoading")]},
])


# ---- rating prompt (headless stand-in for the system's dialog) ----------------------------------------------------
rate = {"name": "RatePrompt", "rect": {"stretch": True},
        "components": [{"type": "Canvas", "sortingOrder": 90}, {"type": "MatchIPX"}, {"type": "RatePrompt"}],
        "children": [
            image("dim", {"stretch": True}, color="#00000099", hit=True),
            {"name": "dialog", "rect": {"anchor": [0.5, 0.5], "size": [860, 620]}, "children": [
                image("shadow", {"stretch": True, "pos": [0, -14]}, shape="rounded", color="#00000040", radius=48),
                image("panel", {"stretch": True}, shape="rounded", color="#FFFBF2", hit=True, radius=48),
                image("stars", {"anchor": [0.5, 1], "pos": [0, -110], "size": [130, 130]}, sprite="star"),
                text("titleTxt", {"anchor": [0.5, 1], "pos": [0, -230], "size": [760, 90]}, 62),
                text("descTxt", {"anchor": [0.5, 0.5], "pos": [0, -40], "size": [760, 150]}, 44, wrap=True),
                {"name": "OnPressedCloseButton",
                 "rect": {"anchor": [0.5, 0], "pivot": [0.5, 0], "pos": [-200, 50], "size": [360, 120]},
                 "components": [{"type": "Image", "shape": "rounded", "radius": 60, "color": "#C9BFB2"},
                                {"type": "Button", "onClick": "OnPressedCloseButton"}, {"type": "ButtonEffectBase"}],
                 "children": [text("closeLabel", {"stretch": True, "size": [-30, 0]}, 50, "#FFFFFF")]},
                {"name": "OnPressedRateBtn",
                 "rect": {"anchor": [0.5, 0], "pivot": [0.5, 0], "pos": [200, 50], "size": [360, 120]},
                 "components": [{"type": "Image", "shape": "rounded", "radius": 60, "color": "#3DB36B"},
                                {"type": "Button", "onClick": "OnPressedRateBtn"}, {"type": "ButtonEffectBase"}],
                 "children": [text("rateLabel", {"stretch": True, "size": [-30, 0]}, 50, "#FFFFFF")]},
            ]}]}

print("== reward popups")
save("UI/Popups/DailyRewardPopup.json", daily)
save("UI/Popups/VipDailyPopup.json", vip)
save("UI/Popups/AdsPopup.json", ads)
save("Anim/DailyRewardPopup.json", daily_anim)
save("Anim/VipDailyPopup.json", vip_anim)
save("UI/RatePrompt.json", rate)
