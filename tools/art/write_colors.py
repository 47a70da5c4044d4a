"""Rewrites only the colour themes (colorData, noneOpenColor) of the committed Sdb/CountryData.json from
themes.py, for a palette change that needs no new pictures. make_countries.py writes the same tables.

Usage: /usr/bin/python3 tools/art/write_colors.py [assets/Resources/Sdb/CountryData.json]
"""
import json
import os
import sys

import themes

here = os.path.dirname(os.path.abspath(__file__))
path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "../../assets/Resources/Sdb/CountryData.json")
with open(path, encoding="utf-8") as f:
    data = json.load(f)
data["colorData"] = {
    "m_keys": list(range(len(themes.NAMES))),
    "m_values": [themes.color_data_json(n, f"Countries/gradient_{n.lower()}") for n in themes.NAMES],
}
data["noneOpenColor"] = [themes.color_json(c) for c in themes.NONE_OPEN]
with open(path, "w", encoding="utf-8") as f:
    json.dump(data, f, ensure_ascii=False, indent=1)
    f.write("\n")
print(f"wrote the colour themes of {os.path.relpath(path)}")
