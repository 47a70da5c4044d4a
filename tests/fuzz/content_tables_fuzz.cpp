// Fuzz target for the content tables (levels, countries, colour themes, common settings) and the level decryption:
// any text must load without a crash, and what loads must write out and read back the same.
// The first byte picks the table (or the levels' binary form); the rest is its text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/content_tables.h"
#include "data/protect_problem.h"
#include "engine/core/log.h"

namespace {

template <class T>
void RoundTrip(const std::string& text) {
  T table;
  if (!ReadJsonText(text, table, "fuzz")) return;
  const nlohmann::json once = ToJson(table);
  T back;
  ReadJson(once, back, "fuzz");
  if (ToJson(back) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (eng::SetLogQuiet(true), true);
  (void)quiet;
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 7) {
    case 0: RoundTrip<StageDic>(text); break;
    case 1: RoundTrip<StageData>(text); break;
    case 2: RoundTrip<CountryData>(text); break;
    case 3: RoundTrip<ColorData>(text); break;
    case 4: RoundTrip<CommonSetting>(text); break;
    case 5: {
      // An encrypted content string: garbage gives "", a real one its text, which encrypts back to itself.
      static const std::string key = ProtectedPromplems::Instance().keyValue();  // the shipped key
      std::string plain = ProtectProblem::Decrypt(text, key);
      if (!plain.empty() && ProtectProblem::Decrypt(ProtectProblem::Encrypt(plain, key), key) != plain) std::abort();
      break;
    }
    case 6: {
      // The levels' binary form: what reads writes out in a form that reads back to itself.
      StageData table;
      if (!ReadStageBinary(text, table, nullptr)) break;
      const std::string once = StageDataToBinary(table);
      StageData back;
      if (!ReadStageBinary(once, back, nullptr) || StageDataToBinary(back) != once) std::abort();
      break;
    }
  }
  return 0;
}
