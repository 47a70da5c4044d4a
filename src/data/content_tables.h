#pragma once
// The designers' content records: levels (StageData), countries and colour themes (CountryData) and tuning
// values (CommonSetting), with the small value types shared across the game, and their JSON form.
//
// Loading is lenient: a missing or mistyped field logs one "[DB] " line naming it and keeps its default, so a
// damaged asset never crashes the game.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/math.h"

// ---------------------------------------------------------------------------------------------------------------
// Stage numbers count from 1, level indices from 0.
struct StageLevel {
  int32_t stageIdx = 0;
  int32_t levelIdx = 0;

  constexpr StageLevel() = default;
  constexpr StageLevel(int32_t stage, int32_t level) : stageIdx(stage), levelIdx(level) {}

  constexpr bool operator==(const StageLevel& o) const { return stageIdx == o.stageIdx && levelIdx == o.levelIdx; }
  constexpr bool Equals(const StageLevel& o) const { return *this == o; }
  // Equality with a value of any other type is false.
  template <class T>
  constexpr bool Equals(const T&) const {
    return false;
  }

  // Lexicographic, stage first. Only ==, <= and >= are defined on purpose.
  constexpr bool operator<=(const StageLevel& o) const {
    return stageIdx < o.stageIdx || (stageIdx == o.stageIdx && levelIdx <= o.levelIdx);
  }
  constexpr bool operator>=(const StageLevel& o) const {
    return stageIdx > o.stageIdx || (stageIdx == o.stageIdx && levelIdx >= o.levelIdx);
  }

  // levelIdx ^ (stageIdx * 397) with 32-bit wrap-around (done unsigned: signed overflow is undefined in C++).
  constexpr int32_t GetHashCode() const {
    return static_cast<int32_t>(static_cast<uint32_t>(levelIdx) ^ (static_cast<uint32_t>(stageIdx) * 397u));
  }
};

template <>
struct std::hash<StageLevel> {
  size_t operator()(const StageLevel& s) const noexcept { return static_cast<size_t>(s.GetHashCode()); }
};

// ---------------------------------------------------------------------------------------------------------------
// A dictionary kept in assets as two parallel lists. After loading, the dictionary is refilled from the lists
// only when both are present and equally long; otherwise it is left as it was (empty after a fresh load).
// Keys are unique: a repeated key in the stored lists overwrites the earlier pair.
template <class K, class V>
class SerializableDictionary {
public:
  std::vector<K> m_keys;
  std::vector<V> m_values;

  using Map = std::map<K, V>;
  using iterator = typename Map::iterator;
  using const_iterator = typename Map::const_iterator;

  size_t Count() const { return _dict.size(); }
  bool ContainsKey(const K& k) const { return _dict.count(k) != 0; }
  // The value of k, or nullptr.
  V* Find(const K& k) {
    auto it = _dict.find(k);
    return it == _dict.end() ? nullptr : &it->second;
  }
  const V* Find(const K& k) const {
    auto it = _dict.find(k);
    return it == _dict.end() ? nullptr : &it->second;
  }
  V& operator[](const K& k) { return _dict[k]; }
  void Add(const K& k, V v) { _dict[k] = std::move(v); }
  bool Remove(const K& k) { return _dict.erase(k) != 0; }
  void Clear() { _dict.clear(); }

  iterator begin() { return _dict.begin(); }
  iterator end() { return _dict.end(); }
  const_iterator begin() const { return _dict.begin(); }
  const_iterator end() const { return _dict.end(); }

  // Rebuilds the two lists from the entries (before storing).
  void OnBeforeSerialize() {
    m_keys.clear();
    m_values.clear();
    for (auto& [k, v] : _dict) {
      m_keys.push_back(k);
      m_values.push_back(v);
    }
  }
  // Applies the load rule to the lists read from storage; returns whether the dictionary was refilled.
  bool OnAfterDeserialize(bool keysPresent = true, bool valuesPresent = true) {
    if (!keysPresent || !valuesPresent || m_keys.size() != m_values.size()) return false;
    _dict.clear();
    for (size_t i = 0; i < m_keys.size(); ++i) _dict[m_keys[i]] = m_values[i];
    return true;
  }

private:
  Map _dict;
};

// ---------------------------------------------------------------------------------------------------------------
// Levels.

struct StringList {
  std::vector<std::string> list;
};

// One level's content. In the asset `map` and every answer and bonus word are encrypted; the decrypted copy
// (ProtectedPromplems) holds plain UTF-8 text and `level` set from the level's position.
struct Stage {
  int level = 0;
  std::string map;  // wheel letters, one character per tile, in wheel order
  StringList answers;
  StringList bonus;
};

struct StageLeveles {
  std::vector<Stage> list;
};

// Stage number (from 1, no gaps) -> its levels.
class StageDic : public SerializableDictionary<int, StageLeveles> {};

// One StageDic per language: 0 Korean, 1 English, 2 Japanese.
struct StageData {
  std::vector<StageDic> _allStageData;
};

// ---------------------------------------------------------------------------------------------------------------
// Countries and colour themes.

enum class MainColor : int { Yellow = 0, Blue = 1, Pink = 2, Green = 3, Purple = 4, Red = 5, Mint = 6 };

struct GradientColorKey {
  eng::Color color;
  float time = 0;
};
struct GradientAlphaKey {
  float alpha = 1;
  float time = 0;
};
// A colour gradient over t in 0..1 (particle colours).
struct ColorGradient {
  std::vector<GradientColorKey> colorKeys;
  std::vector<GradientAlphaKey> alphaKeys;
  // Linear between keys, clamped at the ends; white and opaque where there are no keys.
  eng::Color Evaluate(float t) const;
};

// Pictures are resource paths without extension, relative to assets/Resources; empty when none.
using SpritePath = std::string;

struct ColorData {
  eng::Color textColor;
  std::vector<eng::Color> btnColor;
  std::vector<eng::Color> openBtnColor;
  std::vector<eng::Color> lockBtnColor;
  eng::Color clearCellColor;
  eng::Color bgColor;
  eng::Color closeBtnColor;
  eng::Color nextBtnColor;
  ColorGradient particleColor;
  eng::Color mainColor;
  eng::Color subColor;
  eng::Color outDropColor;
  SpritePath gradient;
  // The board; optional in the file, so older tables still read (defaults: white tiles, dark letters).
  eng::Color plateColor{1, 1, 1, 0.35f};
  eng::Color tileColor{1, 1, 1, 1};
  eng::Color letterColor{0.2f, 0.15f, 0.1f, 1};
  eng::Color pickColor{0.3f, 0.2f, 0.1f, 1};
  eng::Color cellColor{0.55f, 0.55f, 0.55f, 1};
};

class CountryColorDic : public SerializableDictionary<::MainColor, ColorData> {};

// One country: the presentation of one stage. The colour accessors look the theme up afresh in the registered
// CountryData every time; the country stores no colours. Without a registered asset or theme they log and
// return defaults.
struct CountryClass {
  std::vector<std::string> countryName;   // by language index
  std::vector<std::string> randmarkName;  // by language index
  ::MainColor myColor = ::MainColor::Yellow;
  SpritePath cardSprite;
  SpritePath bgSprite;
  SpritePath bgDeco;  // the in-game background decoration template
  eng::Vec2 plagPos;
  std::string isoCode;  // for the tools only

  eng::Color TextColor() const;
  std::vector<eng::Color> BtnColor() const;
  std::vector<eng::Color> OpenBtnColor() const;
  std::vector<eng::Color> LockBtnColor() const;
  eng::Color ClearCellColor() const;
  eng::Color BgColor() const;
  eng::Color CloseBtnColor() const;
  eng::Color NextBtnColor() const;
  ColorGradient ParticleColor() const;
  eng::Color MainColor() const;
  eng::Color SubColor() const;
  eng::Color OutDropColor() const;
  SpritePath Gradient() const;
  eng::Color PlateColor() const;
  eng::Color TileColor() const;
  eng::Color LetterColor() const;
  eng::Color PickColor() const;
  eng::Color CellColor() const;

  // The theme of myColor in the registered CountryData, or nullptr.
  const ColorData* Theme() const;
};

struct CountryData {
  std::vector<CountryClass> countryData;  // entry k is stage number k + 1
  CountryColorDic colorData;
  std::vector<eng::Color> noneOpenColor;
  std::vector<std::string> wowText;  // localisation term names
};

// ---------------------------------------------------------------------------------------------------------------
// Tuning.

struct ValuePercent {
  int32_t val = 0;
  float per = 0;

  // Weighted pick: r from [1, sum + 1] (both ends included), walked against each weight in turn.
  static int ReturnRandomIndex(const std::vector<ValuePercent>& datas);

  // The random source for ReturnRandomIndex: a float drawn uniformly from the closed interval [lo, hi].
  // Tests replace it to fix r; SetRandomRange({}) restores the default.
  using RandomRange = std::function<float(float lo, float hi)>;
  static void SetRandomRange(RandomRange f);
  // The game's generator, under any test override: the game hands in the engine's seeded one, so a run's seed
  // fixes every draw.
  static void SetGenerator(RandomRange f);
  static float RandomValue(float lo, float hi);
};

struct ScreenVector {
  eng::Vec2 screenSize;
  float scale = 1;
};

struct CommonSetting {
  // The record a new player starts with, in its stored JSON form.
  nlohmann::json defualtUserInfoJson = nlohmann::json::object();
  int hintCost = 0;
  std::vector<ScreenVector> screenVectorList;
  int gaugeReward = 0;
  int bonusReward = 0;
  int stageClearReward = 0;
  int adReward = 0;
  std::vector<int> localPushDayIntervals;
  bool isAllDataRemove = false;
  bool isTestMode = false;
  bool isAdDebug = false;
  bool isForTestFlight = false;
};

// ---------------------------------------------------------------------------------------------------------------
// JSON form (see the content assets under assets/Resources/Sdb/). `where` names the value in log lines.
// Read* never throw: bad or missing fields are logged and keep the value `out` already holds.

void ReadJson(const nlohmann::json& j, StageData& out, const std::string& where = "StageData");
void ReadJson(const nlohmann::json& j, StageDic& out, const std::string& where = "StageDic");
void ReadJson(const nlohmann::json& j, Stage& out, const std::string& where = "Stage");
void ReadJson(const nlohmann::json& j, CountryData& out, const std::string& where = "CountryData");
void ReadJson(const nlohmann::json& j, CountryClass& out, const std::string& where = "CountryClass");
void ReadJson(const nlohmann::json& j, ColorData& out, const std::string& where = "ColorData");
void ReadJson(const nlohmann::json& j, CountryColorDic& out, const std::string& where = "CountryColorDic");
void ReadJson(const nlohmann::json& j, CommonSetting& out, const std::string& where = "CommonSetting");

nlohmann::json ToJson(const StageData& v);
nlohmann::json ToJson(const StageDic& v);
nlohmann::json ToJson(const Stage& v);
nlohmann::json ToJson(const CountryData& v);
nlohmann::json ToJson(const CountryClass& v);
nlohmann::json ToJson(const ColorData& v);
nlohmann::json ToJson(const CommonSetting& v);
nlohmann::json ToJson(const eng::Color& c);
nlohmann::json ToJson(const ColorGradient& g);

// The level content's binary form (StageData.bin beside StageData.json, written from it by the content tool):
// what the game reads at start-up, in a fraction of the JSON's time. The same records, length-prefixed.
std::string StageDataToBinary(const StageData& v);
// False, with `why` naming the byte and the fault, on anything but a whole well-formed form; `out` is then
// untouched.
bool ReadStageBinary(std::string_view bytes, StageData& out, std::string* why);

// Parses text as one asset; on a JSON syntax error logs and returns false, leaving `out` untouched.
template <class T>
bool ReadJsonText(const std::string& text, T& out, const std::string& where) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    eng::LogError("[DB] " + where + ": not valid JSON");
    return false;
  }
  ReadJson(j, out, where);
  return true;
}
