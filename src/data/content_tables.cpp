/*
 * Moves the content tables between JSON, memory and, for the levels, a compact binary form. JSON
 * reading runs from the ReadJson overloads through Read, ReadList and ReadDictionary down to the
 * Get overloads, and is forgiving: a bad field is logged with its path and its default stays. The
 * ToJson overloads write the same field names back. The binary reader is strict instead: its first
 * fault rejects the whole input and leaves the target alone. The rest evaluates gradients,
 * resolves a country's colours through the registered CountryData and makes weighted random picks.
 */
#include "data/content_tables.h"

#include <cmath>
#include <limits>

#include <random>
#include <utility>

#include "data/sdb_manager.h"

using nlohmann::json;

// ---------------------------------------------------------------------------------------------------------------
// Lenient field readers: each logs one line naming the field when it is there but of the wrong shape, and
// leaves the target as it was. A missing field is logged too (the designers' files carry every field).
namespace {

void Bad(const std::string& where, const char* what) { eng::LogError("[DB] " + where + ": " + what); }

// The pointer refers into `j` and is valid as long as `j` is. A non-object gives nullptr without a
// log line, so a caller that wants it reported has to check for that itself.
const json* Field(const json& j, const char* name, const std::string& where) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(name);
  if (it == j.end()) {
    Bad(where + "." + name, "missing, default kept");
    return nullptr;
  }
  return &*it;
}

bool Get(const json& v, int& out) {
  // Unsigned values are tested first because is_number_integer is true for them as well:
  // 18446744073709551615 read as int64_t would become -1 and pass the range check below.
  if (v.is_number_unsigned()) {
    uint64_t x = v.get<uint64_t>();
    if (x > static_cast<uint64_t>(INT32_MAX)) return false;
    out = static_cast<int>(x);
    return true;
  }
  if (v.is_number_integer()) {
    int64_t x = v.get<int64_t>();
    if (x < INT32_MIN || x > INT32_MAX) return false;
    out = static_cast<int>(x);
    return true;
  }
  if (v.is_number_float()) {  // tolerate 3.0 written by hand
    // A fraction such as 3.5 is refused, not rounded, because trunc gives 3. The range test is a
    // negated "inside", so NaN fails it too.
    double d = v.get<double>();
    // The range first: converting a double beyond it to an integer is undefined.
    if (!(d >= INT32_MIN && d <= INT32_MAX) || d != std::trunc(d)) return false;
    out = static_cast<int>(d);
    return true;
  }
  return false;
}
// A number within float's range (a larger double would not convert).
bool GetFloat(const json& v, float& out) {
  if (!v.is_number()) return false;
  double d = v.get<double>();
  // Refuses 1e39, as float ends near 3.4e38. The negated comparison also catches NaN.
  if (!(std::fabs(d) <= std::numeric_limits<float>::max())) return false;
  out = static_cast<float>(d);
  return true;
}
bool Get(const json& v, float& out) { return GetFloat(v, out); }
bool Get(const json& v, bool& out) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}
bool Get(const json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}
bool Get(const json& v, eng::Color& out) {
  if (!v.is_object()) return false;
  // Filled locally and copied at the end, so an object that fails at "b" does not leave the target
  // with a new red and green.
  eng::Color c;
  float* ch[4] = {&c.r, &c.g, &c.b, &c.a};
  const char* names[4] = {"r", "g", "b", "a"};
  for (int i = 0; i < 4; ++i) {
    auto it = v.find(names[i]);
    if (it == v.end()) {
      if (i == 3) continue;  // alpha defaults to opaque
      return false;
    }
    if (!GetFloat(*it, *ch[i])) return false;
  }
  out = c;
  return true;
}
bool Get(const json& v, eng::Vec2& out) {
  eng::Vec2 p;
  if (!v.is_array() || v.size() != 2 || !GetFloat(v[0], p.x) || !GetFloat(v[1], p.y)) return false;
  out = p;
  return true;
}
bool Get(const json& v, MainColor& out) {
  int x = 0;
  // The range is checked before the cast: 7 or -1 is refused and the target keeps its theme.
  if (!Get(v, x) || x < 0 || x > 6) return false;
  out = static_cast<MainColor>(x);
  return true;
}
// A picture path: a string, or null for none.
bool GetSprite(const json& v, SpritePath& out) {
  if (v.is_null()) {
    out.clear();
    return true;
  }
  return Get(v, out);
}
bool Get(const json& v, ColorGradient& out) {
  if (!v.is_object()) return false;
  // Either key list may be absent without a log line, and a key without "time" keeps its default
  // time. One bad key refuses the whole gradient, unlike ReadList, which drops just the bad entry.
  // Keys stay in file order, and Evaluate counts on that order being ascending in time.
  ColorGradient g;
  if (auto it = v.find("colorKeys"); it != v.end()) {
    if (!it->is_array()) return false;
    for (auto& k : *it) {
      GradientColorKey key;
      if (!k.is_object() || !k.contains("color") || !Get(k["color"], key.color)) return false;
      if (k.contains("time") && !Get(k["time"], key.time)) return false;
      g.colorKeys.push_back(key);
    }
  }
  if (auto it = v.find("alphaKeys"); it != v.end()) {
    if (!it->is_array()) return false;
    for (auto& k : *it) {
      GradientAlphaKey key;
      if (!k.is_object() || !k.contains("alpha") || !Get(k["alpha"], key.alpha)) return false;
      if (k.contains("time") && !Get(k["time"], key.time)) return false;
      g.alphaKeys.push_back(key);
    }
  }
  out = std::move(g);
  return true;
}

template <class T>
void Read(const json& j, const char* name, T& out, const std::string& where) {
  // The type of `out` selects the Get overload. A null here needs no second message: Field has
  // already logged a missing name.
  const json* v = Field(j, name, where);
  if (v && !Get(*v, out)) Bad(where + "." + name, "wrong type, default kept");
}
void ReadSprite(const json& j, const char* name, SpritePath& out, const std::string& where) {
  const json* v = Field(j, name, where);
  if (v && !GetSprite(*v, out)) Bad(where + "." + name, "not a picture path, default kept");
}

// A list whose every entry must read; a bad entry is skipped with a line naming its index.
template <class T>
void ReadList(const json& j, const char* name, std::vector<T>& out, const std::string& where) {
  const json* v = Field(j, name, where);
  if (!v) return;
  if (!v->is_array()) {
    Bad(where + "." + name, "not a list, default kept");
    return;
  }
  // The new list replaces the old one, defaults included, and does not append to it. Skipped
  // entries close the gap: [1, "x", 3] becomes {1, 3}, so positions can differ from the file's.
  std::vector<T> list;
  for (size_t i = 0; i < v->size(); ++i) {
    T item{};
    if (Get((*v)[i], item)) list.push_back(std::move(item));
    else Bad(where + "." + name + "[" + std::to_string(i) + "]", "wrong type, skipped");
  }
  out = std::move(list);
}

// {"list": [strings]}
void ReadStringList(const json& j, const char* name, StringList& out, const std::string& where) {
  const json* v = Field(j, name, where);
  if (!v) return;
  if (!v->is_object()) {
    Bad(where + "." + name, "not an object, default kept");
    return;
  }
  ReadList(*v, "list", out.list, where + "." + name);
}

// The dictionary load rule over parsed key and value readers.
template <class Dict, class ReadKey, class ReadValue>
void ReadDictionary(const json& j, Dict& out, const std::string& where, ReadKey readKey, ReadValue readValue) {
  if (!j.is_object()) {
    Bad(where, "not an object, left untouched");
    return;
  }
  auto ki = j.find("m_keys");
  auto vi = j.find("m_values");
  bool keysOk = ki != j.end() && ki->is_array();
  bool valuesOk = vi != j.end() && vi->is_array();
  // Keys and values belong together by position alone, so with different lengths no pair could be
  // trusted and the dictionary keeps its former content.
  if (!keysOk || !valuesOk || ki->size() != vi->size()) {
    Bad(where, "m_keys/m_values missing or of different lengths, left untouched");
    return;
  }
  out.m_keys.clear();
  out.m_values.clear();
  for (size_t i = 0; i < ki->size(); ++i) {
    std::string at = where + "[" + std::to_string(i) + "]";
    typename std::remove_reference_t<decltype(out.m_keys)>::value_type key{};
    if (!readKey((*ki)[i], key)) {
      Bad(at, "bad key, pair skipped");
      // A pair without a usable key is dropped, while a bad value still enters under its key with
      // whatever defaults readValue left. Callers may therefore find a key whose value is empty.
      continue;
    }
    typename std::remove_reference_t<decltype(out.m_values)>::value_type value{};
    readValue((*vi)[i], value, at);
    out.m_keys.push_back(key);
    out.m_values.push_back(std::move(value));
  }
  // Both lists were filled directly, so this call has to follow the loop, once they are complete.
  out.OnAfterDeserialize();
}

json ColorsJson(const std::vector<eng::Color>& v) {
  json a = json::array();
  for (auto& c : v) a.push_back(ToJson(c));
  return a;
}
// An empty path becomes null, which GetSprite turns back into an empty path.
json SpriteJson(const SpritePath& p) { return p.empty() ? json(nullptr) : json(p); }
json StringListJson(const StringList& l) { return json{{"list", l.list}}; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

eng::Color ColorGradient::Evaluate(float t) const {
  // Colour and alpha are worked out from separate key lists. With no colour keys the result is
  // white; outside the keys' time range the nearest end key holds.
  eng::Color c = eng::Color::White();
  if (!colorKeys.empty()) {
    if (t <= colorKeys.front().time) {
      c = colorKeys.front().color;
    } else if (t >= colorKeys.back().time) {
      c = colorKeys.back().color;
    } else {
      // Finds the first key at or after `t` and blends from the one before it, which needs keys in
      // ascending time. With keys at 0.2 and 0.6, t = 0.3 gives (0.3 - 0.2) / 0.4 = 0.25, a
      // quarter of the way to the second. A span of 0 takes the later key and avoids the division.
      for (size_t i = 1; i < colorKeys.size(); ++i) {
        if (t <= colorKeys[i].time) {
          const auto& a = colorKeys[i - 1];
          const auto& b = colorKeys[i];
          float span = b.time - a.time;
          c = eng::Lerp(a.color, b.color, span > 0 ? (t - a.time) / span : 1.0f);
          break;
        }
      }
    }
  }
  float alpha = 1;
  if (!alphaKeys.empty()) {
    if (t <= alphaKeys.front().time) {
      alpha = alphaKeys.front().alpha;
    } else if (t >= alphaKeys.back().time) {
      alpha = alphaKeys.back().alpha;
    } else {
      for (size_t i = 1; i < alphaKeys.size(); ++i) {
        if (t <= alphaKeys[i].time) {
          const auto& a = alphaKeys[i - 1];
          const auto& b = alphaKeys[i];
          float span = b.time - a.time;
          alpha = eng::Lerp(a.alpha, b.alpha, span > 0 ? (t - a.time) / span : 1.0f);
          break;
        }
      }
    }
  }
  // Replaces any alpha the colour keys carried: without alpha keys the result is opaque.
  c.a = alpha;
  return c;
}

// ---------------------------------------------------------------------------------------------------------------
// Country colour accessors.

const ColorData* CountryClass::Theme() const {
  // The table is looked up on each call, so a country follows whatever CountryData is registered
  // at that moment. Both failures are logged and give nullptr.
  auto* data = SdbManager::GetSdbOrNull<CountryData>();
  if (!data) {
    eng::LogError("[DB] CountryClass: no CountryData registered");
    return nullptr;
  }
  const ColorData* theme = data->colorData.Find(myColor);
  if (!theme) eng::LogError("[DB] CountryClass: no colour theme " + std::to_string(static_cast<int>(myColor)));
  return theme;
}

// Each accessor looks the theme up afresh and returns a copy of one field, lists included, so read
// a list once before looping over it. Without a theme it returns a default-constructed value,
// which for the list types is empty: check the size before indexing.
#define KES_THEME_ACCESSOR(Type, Name, field) \
  Type CountryClass::Name() const {           \
    const ColorData* t = Theme();             \
    return t ? t->field : Type{};             \
  }
KES_THEME_ACCESSOR(eng::Color, TextColor, textColor)
KES_THEME_ACCESSOR(std::vector<eng::Color>, BtnColor, btnColor)
KES_THEME_ACCESSOR(std::vector<eng::Color>, OpenBtnColor, openBtnColor)
KES_THEME_ACCESSOR(std::vector<eng::Color>, LockBtnColor, lockBtnColor)
KES_THEME_ACCESSOR(eng::Color, ClearCellColor, clearCellColor)
KES_THEME_ACCESSOR(eng::Color, BgColor, bgColor)
KES_THEME_ACCESSOR(eng::Color, CloseBtnColor, closeBtnColor)
KES_THEME_ACCESSOR(eng::Color, NextBtnColor, nextBtnColor)
KES_THEME_ACCESSOR(ColorGradient, ParticleColor, particleColor)
KES_THEME_ACCESSOR(eng::Color, MainColor, mainColor)
KES_THEME_ACCESSOR(eng::Color, SubColor, subColor)
KES_THEME_ACCESSOR(eng::Color, OutDropColor, outDropColor)
KES_THEME_ACCESSOR(SpritePath, Gradient, gradient)
KES_THEME_ACCESSOR(eng::Color, PlateColor, plateColor)
KES_THEME_ACCESSOR(eng::Color, TileColor, tileColor)
KES_THEME_ACCESSOR(eng::Color, LetterColor, letterColor)
KES_THEME_ACCESSOR(eng::Color, PickColor, pickColor)
KES_THEME_ACCESSOR(eng::Color, CellColor, cellColor)
#undef KES_THEME_ACCESSOR

// ---------------------------------------------------------------------------------------------------------------
// Weighted pick.

namespace {
// A static inside a function exists from its first use, so a source can be set even while other
// files' static objects are being built.
ValuePercent::RandomRange& RandomSource() {
  static ValuePercent::RandomRange f;
  return f;
}
ValuePercent::RandomRange& GeneratorSource() {
  static ValuePercent::RandomRange f;
  return f;
}
}  // namespace

void ValuePercent::SetRandomRange(RandomRange f) { RandomSource() = std::move(f); }
void ValuePercent::SetGenerator(RandomRange f) { GeneratorSource() = std::move(f); }

// The function from SetRandomRange wins over the one from SetGenerator. Passing an empty function
// to SetRandomRange hands the draw back to the generator.
float ValuePercent::RandomValue(float lo, float hi) {
  if (RandomSource()) return RandomSource()(lo, hi);
  if (GeneratorSource()) return GeneratorSource()(lo, hi);
  // Without the game's generator (the content tool): a fixed sequence, never one that differs per run.
  static std::mt19937 gen{12345};
  // u over the closed interval [0, 1], so both ends can be drawn.
  float u =
      static_cast<float>(gen() - std::mt19937::min()) / static_cast<float>(std::mt19937::max() - std::mt19937::min());
  float r = lo + (hi - lo) * u;
  // Rounding in the line above can land just past `hi`, so the result is clamped.
  return r > hi ? hi : r;
}

int ValuePercent::ReturnRandomIndex(const std::vector<ValuePercent>& datas) {
  float sum = 0;
  for (auto& d : datas) sum += d.per;
  float r = RandomValue(1.0f, sum + 1.0f);
  for (size_t j = 0; j < datas.size(); ++j) {
    // Walks the weights, taking each off the draw until the rest fits. With weights 30 and 70, a
    // draw of 45 passes the first, leaves 15 and picks index 1. Draws start at 1 and the rest
    // stays above 0, so an entry of weight 0 is not picked.
    if (r <= datas[j].per) return static_cast<int>(j);
    r -= datas[j].per;
  }
  // Reached when the draw exceeds the sum of the weights, and also for an empty list. The 0
  // returned then is no valid index into an empty list, so callers must rule that case out first.
  eng::Log("[DB] RETURN RNADOM VP OVER RANGE!!");
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Reading.

void ReadJson(const json& j, Stage& out, const std::string& where) {
  // Checked up front because Field is silent about a non-object, and the whole level would
  // otherwise stay at its defaults without a log line.
  if (!j.is_object()) {
    Bad(where, "not an object, default kept");
    return;
  }
  // `level` is set from the position after decryption; a missing one is no fault.
  if (auto it = j.find("level"); it != j.end() && !Get(*it, out.level)) Bad(where + ".level", "wrong type");
  Read(j, "map", out.map, where);
  ReadStringList(j, "answers", out.answers, where);
  ReadStringList(j, "bonus", out.bonus, where);
}

void ReadJson(const json& j, StageDic& out, const std::string& where) {
  ReadDictionary(
      j, out, where, [](const json& k, int& key) { return Get(k, key); },
      [](const json& v, StageLeveles& levels, const std::string& at) {
        // A bad value leaves the stage number in place with no levels, so the key being present
        // does not mean there is a level to play.
        if (!v.is_object() || !v.contains("list") || !v["list"].is_array()) {
          Bad(at, "not a level list, left empty");
          return;
        }
        const json& list = v["list"];
        for (size_t i = 0; i < list.size(); ++i) {
          Stage s;
          ReadJson(list[i], s, at + ".list[" + std::to_string(i) + "]");
          // Added even when it did not read: a bad level stays as a default Stage, so the levels
          // after it keep their positions.
          levels.list.push_back(std::move(s));
        }
      });
}

void ReadJson(const json& j, StageData& out, const std::string& where) {
  const json* v = Field(j, "_allStageData", where);
  if (!v) return;
  if (!v->is_array()) {
    Bad(where + "._allStageData", "not a list, default kept");
    return;
  }
  std::vector<StageDic> all;
  for (size_t i = 0; i < v->size(); ++i) {
    StageDic d;
    ReadJson((*v)[i], d, where + "._allStageData[" + std::to_string(i) + "]");
    // A language that does not read is kept as an empty dictionary, which holds the index of the
    // languages after it.
    all.push_back(std::move(d));
  }
  out._allStageData = std::move(all);
}

void ReadJson(const json& j, ColorData& out, const std::string& where) {
  if (!j.is_object()) {
    Bad(where, "not an object, default kept");
    return;
  }
  Read(j, "textColor", out.textColor, where);
  ReadList(j, "btnColor", out.btnColor, where);
  ReadList(j, "openBtnColor", out.openBtnColor, where);
  ReadList(j, "lockBtnColor", out.lockBtnColor, where);
  Read(j, "clearCellColor", out.clearCellColor, where);
  Read(j, "bgColor", out.bgColor, where);
  Read(j, "closeBtnColor", out.closeBtnColor, where);
  Read(j, "nextBtnColor", out.nextBtnColor, where);
  Read(j, "particleColor", out.particleColor, where);
  Read(j, "mainColor", out.mainColor, where);
  Read(j, "subColor", out.subColor, where);
  Read(j, "outDropColor", out.outDropColor, where);
  ReadSprite(j, "gradient", out.gradient, where);
  // These five colours are optional. `contains` is asked first because Read would log a missing
  // field; one that is present but malformed is still logged.
  for (auto [name, field] : {std::pair{"plateColor", &out.plateColor}, std::pair{"tileColor", &out.tileColor},
                             std::pair{"letterColor", &out.letterColor}, std::pair{"pickColor", &out.pickColor},
                             std::pair{"cellColor", &out.cellColor}})
    if (j.contains(name)) Read(j, name, *field, where);
}

void ReadJson(const json& j, CountryColorDic& out, const std::string& where) {
  // Theme keys outside 0 to 6 are dropped with their colours. A theme that does not read stays
  // under its key with default colours.
  ReadDictionary(
      j, out, where, [](const json& k, MainColor& key) { return Get(k, key); },
      [](const json& v, ColorData& c, const std::string& at) { ReadJson(v, c, at); });
}

void ReadJson(const json& j, CountryClass& out, const std::string& where) {
  if (!j.is_object()) {
    Bad(where, "not an object, default kept");
    return;
  }
  ReadList(j, "countryName", out.countryName, where);
  ReadList(j, "randmarkName", out.randmarkName, where);
  Read(j, "myColor", out.myColor, where);
  ReadSprite(j, "cardSprite", out.cardSprite, where);
  ReadSprite(j, "bgSprite", out.bgSprite, where);
  ReadSprite(j, "bgDeco", out.bgDeco, where);
  Read(j, "plagPos", out.plagPos, where);
  // Read without Field, so a missing code passes silently and just a wrong type is logged.
  if (auto it = j.find("isoCode"); it != j.end() && !Get(*it, out.isoCode)) Bad(where + ".isoCode", "wrong type");
}

void ReadJson(const json& j, CountryData& out, const std::string& where) {
  if (!j.is_object()) {
    Bad(where, "not an object, default kept");
    return;
  }
  if (const json* v = Field(j, "countryData", where)) {
    if (!v->is_array()) {
      Bad(where + ".countryData", "not a list, default kept");
    } else {
      std::vector<CountryClass> list;
      for (size_t i = 0; i < v->size(); ++i) {
        CountryClass c;
        ReadJson((*v)[i], c, where + ".countryData[" + std::to_string(i) + "]");
        // As with levels, an unreadable country keeps its place as a default entry, so indices
        // into the list still match the file.
        list.push_back(std::move(c));
      }
      out.countryData = std::move(list);
    }
  }
  // Reads straight into the target, so if the dictionary is rejected the themes already there
  // remain while the other fields are still updated.
  if (const json* v = Field(j, "colorData", where)) ReadJson(*v, out.colorData, where + ".colorData");
  ReadList(j, "noneOpenColor", out.noneOpenColor, where);
  ReadList(j, "wowText", out.wowText, where);
}

void ReadJson(const json& j, CommonSetting& out, const std::string& where) {
  if (!j.is_object()) {
    Bad(where, "not an object, default kept");
    return;
  }
  if (const json* v = Field(j, "defualtUserInfo", where)) {
    // Kept as raw JSON and not interpreted here; being an object is the one thing checked.
    if (v->is_object()) out.defualtUserInfoJson = *v;
    else Bad(where + ".defualtUserInfo", "not an object, default kept");
  }
  Read(j, "hintCost", out.hintCost, where);
  if (const json* v = Field(j, "screenVectorList", where)) {
    if (!v->is_array()) {
      Bad(where + ".screenVectorList", "not a list, default kept");
    } else {
      std::vector<ScreenVector> list;
      for (size_t i = 0; i < v->size(); ++i) {
        std::string at = where + ".screenVectorList[" + std::to_string(i) + "]";
        const json& e = (*v)[i];
        ScreenVector sv;
        // An entry that is no object is dropped, but one with a single bad field stays and uses
        // the default for that field.
        if (!e.is_object()) {
          Bad(at, "not an object, skipped");
          continue;
        }
        Read(e, "screenSize", sv.screenSize, at);
        Read(e, "scale", sv.scale, at);
        list.push_back(sv);
      }
      out.screenVectorList = std::move(list);
    }
  }
  Read(j, "gaugeReward", out.gaugeReward, where);
  Read(j, "bonusReward", out.bonusReward, where);
  Read(j, "stageClearReward", out.stageClearReward, where);
  Read(j, "adReward", out.adReward, where);
  ReadList(j, "localPushDayIntervals", out.localPushDayIntervals, where);
  Read(j, "isAllDataRemove", out.isAllDataRemove, where);
  Read(j, "isTestMode", out.isTestMode, where);
  Read(j, "isAdDebug", out.isAdDebug, where);
  Read(j, "isForTestFlight", out.isForTestFlight, where);
}

// ---------------------------------------------------------------------------------------------------------------
// Writing.

json ToJson(const eng::Color& c) { return json{{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", c.a}}; }

json ToJson(const ColorGradient& g) {
  json ck = json::array(), ak = json::array();
  for (auto& k : g.colorKeys) ck.push_back(json{{"color", ToJson(k.color)}, {"time", k.time}});
  for (auto& k : g.alphaKeys) ak.push_back(json{{"alpha", k.alpha}, {"time", k.time}});
  return json{{"colorKeys", ck}, {"alphaKeys", ak}};
}

json ToJson(const Stage& v) {
  return json{
      {"level", v.level}, {"map", v.map}, {"answers", StringListJson(v.answers)}, {"bonus", StringListJson(v.bonus)}};
}

json ToJson(const StageDic& v) {
  // Two parallel arrays, as ReadDictionary expects: stages 3 and 7 give m_keys [3, 7], with their
  // level lists in the same order in m_values.
  json keys = json::array(), values = json::array();
  for (auto& [k, levels] : v) {
    keys.push_back(k);
    json list = json::array();
    for (auto& s : levels.list) list.push_back(ToJson(s));
    values.push_back(json{{"list", list}});
  }
  return json{{"m_keys", keys}, {"m_values", values}};
}

json ToJson(const StageData& v) {
  json all = json::array();
  for (auto& d : v._allStageData) all.push_back(ToJson(d));
  return json{{"_allStageData", all}};
}

json ToJson(const ColorData& v) {
  return json{{"textColor", ToJson(v.textColor)},
              {"btnColor", ColorsJson(v.btnColor)},
              {"openBtnColor", ColorsJson(v.openBtnColor)},
              {"lockBtnColor", ColorsJson(v.lockBtnColor)},
              {"clearCellColor", ToJson(v.clearCellColor)},
              {"bgColor", ToJson(v.bgColor)},
              {"closeBtnColor", ToJson(v.closeBtnColor)},
              {"nextBtnColor", ToJson(v.nextBtnColor)},
              {"particleColor", ToJson(v.particleColor)},
              {"mainColor", ToJson(v.mainColor)},
              {"subColor", ToJson(v.subColor)},
              {"outDropColor", ToJson(v.outDropColor)},
              {"gradient", SpriteJson(v.gradient)},
              {"plateColor", ToJson(v.plateColor)},
              {"tileColor", ToJson(v.tileColor)},
              {"letterColor", ToJson(v.letterColor)},
              {"pickColor", ToJson(v.pickColor)},
              {"cellColor", ToJson(v.cellColor)}};
}

json ToJson(const CountryClass& v) {
  // The colour theme goes out as its number and the position as [x, y], the forms the matching Get
  // overloads accept.
  return json{{"countryName", v.countryName},
              {"randmarkName", v.randmarkName},
              {"myColor", static_cast<int>(v.myColor)},
              {"cardSprite", SpriteJson(v.cardSprite)},
              {"bgSprite", SpriteJson(v.bgSprite)},
              {"bgDeco", SpriteJson(v.bgDeco)},
              {"plagPos", json::array({v.plagPos.x, v.plagPos.y})},
              {"isoCode", v.isoCode}};
}

json ToJson(const CountryData& v) {
  json countries = json::array();
  for (auto& c : v.countryData) countries.push_back(ToJson(c));
  json keys = json::array(), values = json::array();
  // One pass fills both arrays, which keeps them equal in length; ReadDictionary would refuse them
  // otherwise.
  for (auto& [k, c] : v.colorData) {
    keys.push_back(static_cast<int>(k));
    values.push_back(ToJson(c));
  }
  return json{{"countryData", countries},
              {"colorData", json{{"m_keys", keys}, {"m_values", values}}},
              {"noneOpenColor", ColorsJson(v.noneOpenColor)},
              {"wowText", v.wowText}};
}

json ToJson(const CommonSetting& v) {
  json screens = json::array();
  for (auto& s : v.screenVectorList)
    screens.push_back(json{{"screenSize", json::array({s.screenSize.x, s.screenSize.y})}, {"scale", s.scale}});
  return json{{"defualtUserInfo", v.defualtUserInfoJson},
              {"hintCost", v.hintCost},
              {"screenVectorList", screens},
              {"gaugeReward", v.gaugeReward},
              {"bonusReward", v.bonusReward},
              {"stageClearReward", v.stageClearReward},
              {"adReward", v.adReward},
              {"localPushDayIntervals", v.localPushDayIntervals},
              {"isAllDataRemove", v.isAllDataRemove},
              {"isTestMode", v.isTestMode},
              {"isAdDebug", v.isAdDebug},
              {"isForTestFlight", v.isForTestFlight}};
}

// ---------------------------------------------------------------------------------------------------------------
// Binary form of the levels: "KSTG", a version byte, then little-endian u32 counts and lengths:
//   languages; per language its entries; per entry the stage number (i32) and its levels; per level its index
//   (i32), map, answers and bonus words, each string as its length and bytes.

namespace {
// Four characters without a terminating zero, so the length 4 has to be given wherever this
// becomes a string or a view.
constexpr char kStageMagic[4] = {'K', 'S', 'T', 'G'};
// ReadStageBinary accepts this number alone, so raise it whenever the layout changes.
constexpr uint8_t kStageVersion = 1;

void PutU32(std::string& b, uint32_t v) {
  // Shifting puts the low byte first whatever the machine's own byte order: 300 (0x12C) becomes 2C
  // 01 00 00.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutStr(std::string& b, const std::string& s) {
  PutU32(b, static_cast<uint32_t>(s.size()));
  b += s;
}

// A cursor over bytes it does not own, so `in` must outlive it. `at` never passes the end, because
// each read checks the bytes left before moving; that is what keeps `in.size() - at` from wrapping
// around.
struct BinReader {
  std::string_view in;
  size_t at = 0;
  std::string fault;
  bool Fail(const std::string& what) {
    // The first fault is kept, as later ones would be consequences of it. The constant false lets
    // callers return this call directly.
    if (fault.empty()) fault = "damaged at byte " + std::to_string(at) + ": " + what;
    return false;
  }
  bool U32(uint32_t& v) {
    if (in.size() - at < 4) return Fail("ends inside a number");
    v = 0;
    // The inner cast to uint8_t matters where char is signed: byte 0xFF would otherwise widen to
    // -1 and set all the higher bits.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
    at += 4;
    return true;
  }
  bool I32(int32_t& v) {
    uint32_t u = 0;
    if (!U32(u)) return false;
    // Restores negative numbers written through the unsigned cast: FF FF FF FF is -1.
    v = static_cast<int32_t>(u);
    return true;
  }
  // A count of items that take at least `each` bytes: more than the bytes left can hold is a fault.
  bool Count(uint32_t& n, size_t each, const char* what) {
    if (!U32(n)) return false;
    // Multiplied in 64 bits: 0x40000000 items of 4 bytes would wrap to 0 in 32 bits and pass.
    // Checking here, before callers resize, also stops a damaged count from asking for gigabytes.
    if (static_cast<uint64_t>(n) * each > in.size() - at) return Fail(std::string("more ") + what + " than bytes left");
    return true;
  }
  bool Str(std::string& s) {
    uint32_t n = 0;
    if (!Count(n, 1, "string bytes")) return false;
    s.assign(in.substr(at, n));
    at += n;
    return true;
  }
  bool Strings(StringList& l) {
    uint32_t n = 0;
    // Even an empty word takes the 4 bytes of its length.
    if (!Count(n, 4, "words")) return false;
    l.list.resize(n);
    for (auto& s : l.list)
      if (!Str(s)) return false;
    return true;
  }
};
}  // namespace

std::string StageDataToBinary(const StageData& v) {
  // The order of writes from here on must mirror the reads in ReadStageBinary, since no field is
  // tagged. Data without languages comes to 9 bytes: the mark, the version and a count of 0.
  std::string b(kStageMagic, 4);
  b.push_back(static_cast<char>(kStageVersion));
  PutU32(b, static_cast<uint32_t>(v._allStageData.size()));
  for (const StageDic& d : v._allStageData) {
    PutU32(b, static_cast<uint32_t>(d.Count()));
    for (const auto& [stage, levels] : d) {
      PutU32(b, static_cast<uint32_t>(stage));
      PutU32(b, static_cast<uint32_t>(levels.list.size()));
      for (const Stage& st : levels.list) {
        PutU32(b, static_cast<uint32_t>(st.level));
        PutStr(b, st.map);
        PutU32(b, static_cast<uint32_t>(st.answers.list.size()));
        for (auto& w : st.answers.list) PutStr(b, w);
        PutU32(b, static_cast<uint32_t>(st.bonus.list.size()));
        for (auto& w : st.bonus.list) PutStr(b, w);
      }
    }
  }
  return b;
}

bool ReadStageBinary(std::string_view bytes, StageData& out, std::string* why) {
  BinReader r{bytes, 0, {}};
  // Passes `ok` through so each exit is a single return. `why` may be null and is left untouched
  // on success.
  auto done = [&](bool ok) {
    if (!ok && why) *why = r.fault.empty() ? "damaged" : r.fault;
    return ok;
  };
  // The mark and version take 5 bytes; checking the size first makes reading bytes[4] below valid.
  if (bytes.size() < 5 || bytes.substr(0, 4) != std::string_view(kStageMagic, 4)) {
    r.Fail("not the levels' binary form");
    return done(false);
  }
  if (static_cast<uint8_t>(bytes[4]) != kStageVersion) {
    // Moved so that the message names the position of the version byte.
    r.at = 4;
    r.Fail("version " + std::to_string(static_cast<uint8_t>(bytes[4])) + " is not " + std::to_string(kStageVersion));
    return done(false);
  }
  r.at = 5;
  StageData data;
  uint32_t langs = 0;
  // The second argument of each Count is the smallest size of one item: a language has at least
  // its entry count (4), an entry its stage number and level count (8), a level its index, map
  // length and two word counts (16). A layout change has to update these too, or valid data may be
  // refused.
  if (!r.Count(langs, 4, "languages")) return done(false);
  data._allStageData.resize(langs);
  for (StageDic& d : data._allStageData) {
    uint32_t entries = 0;
    if (!r.Count(entries, 8, "stages")) return done(false);
    for (uint32_t e = 0; e < entries; ++e) {
      int32_t stage = 0;
      uint32_t levels = 0;
      if (!r.I32(stage) || !r.Count(levels, 16, "levels")) return done(false);
      // Without this check, d[stage] would return the earlier entry and the second set of levels
      // would be read over the first.
      if (d.ContainsKey(stage)) return done(r.Fail("stage " + std::to_string(stage) + " twice"));
      StageLeveles& sl = d[stage];
      sl.list.resize(levels);
      for (Stage& st : sl.list)
        if (!r.I32(st.level) || !r.Str(st.map) || !r.Strings(st.answers) || !r.Strings(st.bonus)) return done(false);
    }
  }
  // Leftover bytes mean the counts and the data disagree, so the input is refused even though
  // everything before them was readable.
  if (r.at != bytes.size()) return done(r.Fail("bytes after the end"));
  // The target changes only here, after the whole input has passed; on failure the caller still
  // has its former levels.
  out = std::move(data);
  return done(true);
}
