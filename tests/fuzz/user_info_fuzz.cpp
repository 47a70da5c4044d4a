// Fuzz target for the stored player record (local store and cloud copy): any text must either be refused or
// give a record that survives the start-up repair, the copy rule and a save, whose text reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/user_info.h"
#include "engine/core/log.h"

namespace {

UserInfo MakeDefault() {
  UserInfo d;
  d.gameCnt = {0, 0, 0};
  d.coin = {200, 200, 200};
  d.hintItem = {3, 3, 3};
  d.gauges = {0, 0, 0};
  d.maxSL = {StageLevel(1, 0), StageLevel(1, 0), StageLevel(1, 0)};
  d.lastGetVipReward = {UserInfo::MinDateTime(), UserInfo::MinDateTime(), UserInfo::MinDateTime()};
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (eng::SetLogQuiet(true), true);
  (void)quiet;
  static const UserInfo def = MakeDefault();

  UserInfo u;
  if (!UserInfo::TryParse(std::string(reinterpret_cast<const char*>(data), size), u)) return 0;
  u.DefaultCheck(def);
  // After the repair every per-language list can be indexed by the current language.
  const size_t lan = static_cast<size_t>(u.currentLan);
  (void)u.coin[lan], (void)u.hintItem[lan], (void)u.gameCnt[lan], (void)u.gauges[lan], (void)u.maxSL[lan];
  (void)u.lastGetVipReward[lan], (void)u.clearStage[lan], (void)u.hintList[lan];
  (void)u.gettedBonusWords[lan], (void)u.bonusDictionary[lan], (void)u.dictionaries[lan];

  UserInfo c = UserInfo::Copy(u, &def);
  const std::string text = c.ToJsonText();
  if (text != c.ToJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) std::abort();

  UserInfo back;
  std::vector<std::string> problems;
  if (!UserInfo::TryParse(text, back, &problems) || !problems.empty()) std::abort();
  if (back.ToJsonText() != text) std::abort();
  return 0;
}
