"""The seven colour themes (MainColor 0 Yellow .. 6 Mint) and the greys of locked items.

Colours are hex strings here and become {"r","g","b","a"} floats in CountryData.json.
Where the game uses each field:
  mainColor      puzzle background behind the wheel, popup caps: the theme's strong colour
  subColor       trace line, current-word box, wheel back: a lighter partner of mainColor
  textColor      titles and cheer lines on light backgrounds: dark enough to read
  bgColor        plain colour behind the in-game background picture
  btnColor       [0] menu button fill (also the play button), [1] second menu button, [2] its text/outline
  openBtnColor   [0] open level circle (white ring and text on it), [1] its shadow, [2] highlight
  lockBtnColor   [0] locked level circle, [1] level menu background and locked number, [2] outline
  clearCellColor back of an answer cell opened by a hint
  closeBtnColor, nextBtnColor   popup close and next buttons
  outDropColor   drop shadow under the wheel
  particleColor  celebration particles: a bright gradient through the theme
  gradient       picture laid over the background: clear at the top, subColor at the bottom
  plateColor     the round plate under the wheel's tiles (on mainColor)
  tileColor      a tile's disc; letterColor its letter (7:1 or better on the disc)
  pickColor      a picked tile and the trace line: saturated, dark enough for a white letter at 7:1
  cellColor      an empty answer cell: 3:1 or better against the pale background picture
"""

NAMES = ["Yellow", "Blue", "Pink", "Green", "Purple", "Red", "Mint"]

THEMES = {
    "Yellow": dict(main="#FFC43D", sub="#FFE08A", text="#7A4B00", bg="#FFF4D6",
                   btn=["#FFB020", "#FF8A3D", "#FFFFFF"], open=["#FFAE1A", "#E08A00", "#FFE7A8"],
                   lock=["#E9D9B4", "#FFF7E3", "#D2BF93"], clearCell="#FFCF5C", close="#F29B1D",
                   next="#FF8A3D", outDrop="#C98A12", particles=["#FFE066", "#FFB020", "#FF8A3D", "#FFF5C2"],
                pick="#8C4200", cell="#A0620A"),
    "Blue": dict(main="#4DA6FF", sub="#A8D4FF", text="#173F7A", bg="#E4F2FF",
                 btn=["#3D95F5", "#7C6CF2", "#FFFFFF"], open=["#3D95F5", "#2370C8", "#BFE0FF"],
                 lock=["#C4D6EA", "#EEF5FD", "#A5BAD3"], clearCell="#6DB8FF", close="#2F86E0",
                 next="#3D95F5", outDrop="#2266B0", particles=["#8FD0FF", "#3D95F5", "#7C6CF2", "#E4F2FF"],
              pick="#0C5298", cell="#4678AB"),
    "Pink": dict(main="#FF7FB2", sub="#FFC2DB", text="#8A1D52", bg="#FFEEF5",
                 btn=["#FF69A5", "#FF9A6B", "#FFFFFF"], open=["#FF69A5", "#D94A86", "#FFD1E4"],
                 lock=["#EBCBD8", "#FFF4F8", "#D5AFBF"], clearCell="#FF94C0", close="#F0558F",
                 next="#FF69A5", outDrop="#C23E75", particles=["#FFB3D1", "#FF69A5", "#FFD36B", "#FFF0F6"],
              pick="#A20D49", cell="#B8527B"),
    "Green": dict(main="#5BC46A", sub="#B4E8B9", text="#1E5A2A", bg="#E9F8EA",
                  btn=["#48B45A", "#2FA39A", "#FFFFFF"], open=["#48B45A", "#2F8C40", "#C7F0CC"],
                  lock=["#C9DDCB", "#F2FAF2", "#A9C4AC"], clearCell="#77D184", close="#3AA24C",
                  next="#48B45A", outDrop="#2C7D38", particles=["#A6E8A0", "#48B45A", "#FFE066", "#EFFFF0"],
               pick="#225D2A", cell="#368441"),
    "Purple": dict(main="#9A7BFF", sub="#D3C6FF", text="#3D2A84", bg="#F1EDFF",
                   btn=["#8A68F5", "#E86BC8", "#FFFFFF"], open=["#8A68F5", "#6648CC", "#DCD2FF"],
                   lock=["#D4CDEA", "#F8F6FF", "#B7AED6"], clearCell="#AE96FF", close="#7A58E6",
                   next="#8A68F5", outDrop="#5A3DB8", particles=["#C9B8FF", "#8A68F5", "#FF9ADB", "#F6F2FF"],
                pick="#5326C4", cell="#7B66C1"),
    "Red": dict(main="#FF6B5B", sub="#FFBDB4", text="#8A1E14", bg="#FFEFEC",
                btn=["#F5564A", "#FFA23D", "#FFFFFF"], open=["#F5564A", "#CC3A30", "#FFD0CA"],
                lock=["#EBCDC9", "#FFF5F3", "#D4ACA6"], clearCell="#FF8A7D", close="#E0463A",
                next="#F5564A", outDrop="#B8342A", particles=["#FFB0A6", "#F5564A", "#FFC83D", "#FFF1EE"],
             pick="#A11C0D", cell="#B7594F"),
    "Mint": dict(main="#34CDB6", sub="#A6EDE1", text="#0E5A50", bg="#E4FAF6",
                 btn=["#22BCA5", "#3D95F5", "#FFFFFF"], open=["#22BCA5", "#14907E", "#BFF3EA"],
                 lock=["#C3E0DB", "#F0FBF9", "#A0C6BF"], clearCell="#5AD8C5", close="#1AA893",
                 next="#22BCA5", outDrop="#0F8070", particles=["#9FF0E2", "#22BCA5", "#8FD0FF", "#EFFFFC"],
              pick="#175C52", cell="#358176"),
}

# Locked items: [0] locked play button, [1] its label, [2] locked outlines and icons.
NONE_OPEN = ["#BDBDBD", "#EEEEEE", "#9E9E9E"]


def rgb(hexstr):
    h = hexstr.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def color_json(hexstr, a=1.0):
    r, g, b = rgb(hexstr)
    return {"r": round(r / 255, 4), "g": round(g / 255, 4), "b": round(b / 255, 4), "a": a}


def gradient_json(hexes):
    n = len(hexes)
    return {"colorKeys": [{"color": color_json(h), "time": round(i / (n - 1), 4)} for i, h in enumerate(hexes)],
            "alphaKeys": [{"alpha": 1.0, "time": 0.0}, {"alpha": 1.0, "time": 0.7}, {"alpha": 0.0, "time": 1.0}]}


def color_data_json(name, gradient_path):
    t = THEMES[name]
    return {
        "textColor": color_json(t["text"]),
        "btnColor": [color_json(c) for c in t["btn"]],
        "openBtnColor": [color_json(c) for c in t["open"]],
        "lockBtnColor": [color_json(c) for c in t["lock"]],
        "clearCellColor": color_json(t["clearCell"]),
        "bgColor": color_json(t["bg"]),
        "closeBtnColor": color_json(t["close"]),
        "nextBtnColor": color_json(t["next"]),
        "particleColor": gradient_json(t["particles"]),
        "mainColor": color_json(t["main"]),
        "subColor": color_json(t["sub"]),
        "outDropColor": color_json(t["outDrop"]),
        "gradient": gradient_path,
        "plateColor": color_json(t["sub"]),
        "tileColor": color_json("#FFFFFF"),
        "letterColor": color_json(t["text"]),
        "pickColor": color_json(t["pick"]),
        "cellColor": color_json(t["cell"]),
    }
