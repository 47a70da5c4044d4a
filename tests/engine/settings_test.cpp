/*
 * Checks that settings are built in layers: a defaults file is read first and a user file then
 * replaces single keys, with bad user input logged and skipped. It also pins down how one stored
 * value reads as string, int or bool, and which values the dump hides. The settings live in static
 * state shared by the whole process, so the fixture writes fresh files before each test and clears
 * the store afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/res/paths.h"
#include "engine/res/settings.h"

namespace fs = std::filesystem;

namespace {

// Owns a fresh directory and deletes it with its content on destruction. Copying one would make
// two owners delete the same path.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "kes-settings-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in the buffer it is given, so it needs the writable local
    // string, which must stay alive until path has copied the result.
    path = mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path); }
  std::string Write(const std::string& name, const std::string& text) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // reader sees the full text at once.
    std::ofstream(path / name, std::ios::binary) << text;
    return (path / name).string();
  }
};

class SettingsTest : public ::testing::Test {
protected:
  TempDir dir;
  std::string defaults;
  void SetUp() override {
    defaults = dir.Write("defaults.json", R"({
      "supportMail": "support@kestrova.example", "promotionBaseUrl": "",
      "encyclopediaClientId": "id-default", "encyclopediaClientSecret": "s3cr3t-default",
      "retries": 3, "debugAds": false})");
  }
  void TearDown() override { eng::Settings::Clear(); }
};

TEST_F(SettingsTest, UserFileOverridesKeyByKey) {
  std::string user = dir.Write("user.json", R"({"encyclopediaClientSecret": "mine", "extra": true})");
  ASSERT_TRUE(eng::Settings::LoadFrom(defaults, user));
  EXPECT_EQ(eng::Settings::GetString("encyclopediaClientSecret"), "mine");
  EXPECT_EQ(eng::Settings::GetString("encyclopediaClientId"), "id-default");
  EXPECT_EQ(eng::Settings::GetString("supportMail"), "support@kestrova.example");
  EXPECT_TRUE(eng::Settings::GetBool("extra"));
  EXPECT_FALSE(eng::Settings::Has("nothing"));
  EXPECT_EQ(eng::Settings::GetString("nothing", "def"), "def");
}

TEST_F(SettingsTest, BadUserFileKeepsTheDefaults) {
  // Three ways to fail: JSON cut off inside a string, valid JSON that is an array instead of an
  // object, and an empty file.
  const char* bad[] = {R"({"encyclopediaClientSecret": "half)", "[1, 2]", ""};
  for (const char* text : bad) {
    std::string user = dir.Write("user.json", text);
    // A new capture for each text, so a message logged for an earlier one cannot satisfy the
    // check.
    eng::LogCapture cap;
    EXPECT_TRUE(eng::Settings::LoadFrom(defaults, user)) << text;
    EXPECT_EQ(eng::Settings::GetString("encyclopediaClientSecret"), "s3cr3t-default") << text;
    EXPECT_TRUE(cap.Contains("user.json")) << text;
  }
  // A value that is no flat value is dropped alone; the rest of the file counts.
  std::string user = dir.Write("user.json", R"({"retries": {"n": 5}, "supportMail": "help@example.org"})");
  eng::LogCapture cap;
  eng::Settings::LoadFrom(defaults, user);
  EXPECT_EQ(eng::Settings::GetInt("retries"), 3);
  EXPECT_EQ(eng::Settings::GetString("supportMail"), "help@example.org");
  EXPECT_TRUE(cap.Contains("\"retries\""));
}

TEST_F(SettingsTest, MissingDefaultsAreReported) {
  eng::LogCapture cap;
  EXPECT_FALSE(eng::Settings::LoadFrom((dir.path / "none.json").string(), ""));
  EXPECT_TRUE(cap.Contains("none.json"));
}

TEST_F(SettingsTest, TypedReads) {
  struct Case {
    nlohmann::json value;
    std::string asString;
    // 5000000000 does not fit a 32-bit int, so GetInt falls back to 7 while GetString keeps all
    // the digits; 2.5 is no whole number and falls back too.
    int asInt;    // default 7
    bool asBool;  // default true
  } cases[] = {
      {"text", "text", 7, true},
      {"42", "42", 42, true},
      {"-5", "-5", -5, true},
      {"4x", "4x", 7, true},
      {42, "42", 42, true},
      {0, "0", 0, false},
      {2.5, "2.5", 7, true},
      {true, "true", 7, true},
      {false, "false", 7, false},
      {"false", "false", 7, false},
      {5000000000LL, "5000000000", 7, true},
  };
  for (auto& c : cases) {
    eng::Settings::Set("v", c.value);
    EXPECT_EQ(eng::Settings::GetString("v"), c.asString) << c.value;
    EXPECT_EQ(eng::Settings::GetInt("v", 7), c.asInt) << c.value;
    EXPECT_EQ(eng::Settings::GetBool("v", true), c.asBool) << c.value;
  }
}

TEST_F(SettingsTest, SecretsAreNeverShown) {
  const std::pair<const char*, bool> names[] = {
      {"encyclopediaClientSecret", true}, {"adAppKey", true},     {"API_TOKEN", true},         {"dbPassword", true},
      {"encyclopediaClientId", false},    {"supportMail", false}, {"promotionBaseUrl", false},
  };
  for (auto& [name, secret] : names) EXPECT_EQ(eng::Settings::IsSecret(name), secret) << name;

  eng::Settings::LoadFrom(defaults, "");
  // An empty secret must print as (empty) and not as (set), which tells a missing key from a
  // present one without showing either.
  eng::Settings::Set("adAppKey", "");
  std::string d = eng::Settings::Describe();
  EXPECT_EQ(d.find("s3cr3t-default"), std::string::npos) << d;
  EXPECT_NE(d.find("encyclopediaClientSecret = (set)"), std::string::npos) << d;
  EXPECT_NE(d.find("adAppKey = (empty)"), std::string::npos) << d;
  EXPECT_NE(d.find("supportMail = \"support@kestrova.example\""), std::string::npos) << d;
}

TEST_F(SettingsTest, ShippedDefaultsUnderTheRunsDataDir) {
  TempDir data;
  std::ofstream(data.path / "settings.json") << R"({"promotionBaseUrl": "https://promo.example/"})";
  eng::Paths::SetDataDirOverride(data.path.string());
  bool ok = eng::Settings::Load();
  // Reset before the ASSERT, which returns from the test on failure and would leave later tests
  // with a data directory that is already deleted.
  eng::Paths::SetDataDirOverride("");
  ASSERT_TRUE(ok);
  // The file in the data directory sets only promotionBaseUrl, so this value has to come from the
  // layer below it.
  EXPECT_EQ(eng::Settings::GetString("supportMail"), "support@kestrova.example");
  EXPECT_EQ(eng::Settings::GetString("promotionBaseUrl"), "https://promo.example/");
  EXPECT_TRUE(eng::Settings::Has("encyclopediaClientId"));
  EXPECT_TRUE(eng::Settings::Has("encyclopediaClientSecret"));
}

}  // namespace
