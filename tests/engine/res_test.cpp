/*
 * Checks where user data, config and assets are looked for, and how resources are found, listed,
 * loaded and refused. TempDir and EnvVar give each test its own folders and environment and put
 * things back when they go out of scope. Paths also holds static overrides, which tests must reset
 * themselves, or later tests would read the wrong folders. ResourcesTest does so around each of
 * its tests, over a small asset tree it writes first.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/core/log.h"
#include "engine/res/paths.h"
#include "engine/res/resources.h"

namespace fs = std::filesystem;

namespace {

// Owns a fresh folder and deletes it with all its contents at the end. Do not copy it: the first
// copy to die would remove the folder under the other.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "kes-res-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs a buffer it may change.
    path = mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path); }
  // `rel` may name folders that do not exist yet. Binary mode keeps zero bytes and line ends as
  // given.
  void Write(const std::string& rel, const std::string& text) const {
    fs::create_directories((path / rel).parent_path());
    std::ofstream(path / rel, std::ios::binary) << text;
  }
};

// Sets an environment variable for one scope.
struct EnvVar {
  std::string name;
  // Empty when the variable was not set before, so the destructor unsets it rather than leaving it
  // set to nothing.
  std::optional<std::string> old;
  EnvVar(const char* n, const char* value) : name(n) {
    // Copied before the change, since setenv may make the pointer from getenv invalid.
    if (const char* v = getenv(n)) old = v;
    // A null value removes the variable for the scope.
    value ? setenv(n, value, 1) : unsetenv(n);
  }
  ~EnvVar() { old ? setenv(name.c_str(), old->c_str(), 1) : unsetenv(name.c_str()); }
};

TEST(Paths, DataAndConfigFolders) {
  TempDir home;
  // Keeps the folders that UserDataDir creates out of the real home.
  EnvVar h("HOME", home.path.c_str());
  std::string xdg = (home.path / "xdg").string();
  struct Case {
    const char* name;
    const char* xdgData;
    const char* xdgConfig;
    std::string wantData, wantConfig;
  } cases[] = {
      {"XDG unset", nullptr, nullptr, home.path / ".local/share/kestrova", home.path / ".config/kestrova"},
      {"XDG set", xdg.c_str(), xdg.c_str(), xdg + "/kestrova", xdg + "/kestrova"},
      {"relative XDG is ignored", "rel", "rel", home.path / ".local/share/kestrova", home.path / ".config/kestrova"},
  };
  for (auto& c : cases) {
    // Declared inside the loop, so each case's values are undone before the next case sets its
    // own.
    EnvVar d("XDG_DATA_HOME", c.xdgData), cf("XDG_CONFIG_HOME", c.xdgConfig);
    EXPECT_EQ(eng::Paths::UserDataDir(), c.wantData) << c.name;
    EXPECT_TRUE(fs::is_directory(c.wantData)) << c.name;
    EXPECT_EQ(eng::Paths::UserConfigDir(), c.wantConfig) << c.name;
  }
}

TEST(Paths, DataDirOverrideHoldsConfigToo) {
  TempDir home, data;
  EnvVar h("HOME", home.path.c_str());
  // Not created here: UserDataDir has to make it.
  std::string dir = (data.path / "run1").string();
  eng::Paths::SetDataDirOverride(dir);
  EXPECT_EQ(eng::Paths::UserDataDir(), dir);
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(eng::Paths::UserConfigDir(), dir);
  // Ends the override, so the config folder is under HOME again and later tests are not affected.
  eng::Paths::SetDataDirOverride("");
  EXPECT_EQ(eng::Paths::UserConfigDir(), (home.path / ".config/kestrova").string());
}

TEST(Paths, AssetsFoundFromTheProgram) {
  // Runs with no override, so it needs the real assets to be reachable from the test program.
  EXPECT_TRUE(fs::is_directory(fs::path(eng::Paths::AssetsDir()) / "Resources")) << eng::Paths::AssetsDir();
}

// The folder is a member, so it outlives TearDown: the override is dropped before the files are
// deleted.
class ResourcesTest : public ::testing::Test {
protected:
  TempDir assets;
  void SetUp() override {
    assets.Write("Resources/key.txt", "secret key text");
    assets.Write("Resources/Sdb/StageData.json", "{\"a\": 1}");
    assets.Write("Resources/Sdb/CountryData.json", "[1, 2]");
    // Cut off after the colon, so parsing must fail.
    assets.Write("Resources/Sdb/Broken.json", "{\"a\": ");
    assets.Write("Resources/Sdb/notes.txt", "not json");
    assets.Write("Resources/Sdb/Nested/Inner.json", "{}");
    assets.Write("Resources/both.json", "{\"from\": \"json\"}");
    assets.Write("Resources/both.txt", "from txt");
    // The length is given because a plain literal would end at the first zero byte, after four
    // characters.
    assets.Write("Resources/Sounds/SFX/Pop.wav", std::string("RIFF\0\0", 6));
    eng::Paths::SetAssetsDirOverride(assets.path.string());
  }
  void TearDown() override { eng::Paths::SetAssetsDirOverride(""); }
};

TEST_F(ResourcesTest, FindsFilesByPathWithoutExtension) {
  // Extensions are tried in the order given; there is no .ogg, so .wav is found.
  auto wav = eng::Resources::FindFile("Sounds/SFX/Pop", {".ogg", ".wav", ".mp3"});
  ASSERT_TRUE(wav);
  EXPECT_EQ(*wav, (assets.path / "Resources/Sounds/SFX/Pop.wav").string());
  EXPECT_EQ(eng::Resources::FindFile("Sounds/SFX/Pop", {".ogg"}), std::nullopt);
  EXPECT_EQ(eng::Resources::FindFile("Sounds/SFX", {""}), std::nullopt);  // a folder is no file

  EXPECT_EQ(eng::Resources::LoadText("key"), "secret key text");
  EXPECT_EQ(eng::Resources::LoadText("both"), "{\"from\": \"json\"}");  // .json before .txt
  EXPECT_EQ(eng::Resources::LoadText("missing"), std::nullopt);
  auto bytes = eng::Resources::LoadBytes("Sounds/SFX/Pop.wav");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 6u);
  // A zero byte in the middle must not end the data.
  EXPECT_EQ((*bytes)[4], 0);
}

TEST_F(ResourcesTest, ListsAFolderSortedByExtension) {
  using V = std::vector<std::string>;
  // Names are relative to Resources and have no extension, ready to pass to LoadJson. Subfolders
  // are not entered, so Nested/Inner is absent.
  EXPECT_EQ(eng::Resources::ListFolder("Sdb", ".json"), (V{"Sdb/Broken", "Sdb/CountryData", "Sdb/StageData"}));
  EXPECT_EQ(eng::Resources::ListFolder("Sdb/", ".txt"), V{"Sdb/notes"});
  EXPECT_EQ(eng::Resources::ListFolder("Nowhere", ".json"), V{});
}

TEST_F(ResourcesTest, JsonParseErrorNamesThePath) {
  auto ok = eng::Resources::LoadJson("Sdb/StageData");
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)["a"], 1);
  eng::LogCapture cap;
  EXPECT_EQ(eng::Resources::LoadJson("Sdb/Broken"), std::nullopt);
  EXPECT_TRUE(cap.Contains("Sdb/Broken"));
}

TEST_F(ResourcesTest, PathsLeavingTheResourcesAreRefused) {
  // The target really exists, so an empty result cannot just mean that no file was there.
  assets.Write("outside.json", "{}");
  for (const char* p : {"../outside", "Sdb/../../outside", "/etc/passwd", "Sdb\\..\\..\\outside", ""}) {
    // A fresh capture for each path, so an earlier refusal cannot satisfy the check.
    eng::LogCapture cap;
    EXPECT_EQ(eng::Resources::FindFile(p, {"", ".json"}), std::nullopt) << p;
    EXPECT_EQ(eng::Resources::LoadJson(p), std::nullopt) << p;
    EXPECT_TRUE(cap.Contains("refused")) << p;
  }
  eng::LogCapture cap;
  EXPECT_TRUE(eng::Resources::ListFolder("..", ".json").empty());
  EXPECT_TRUE(cap.Contains("refused"));
}

}  // namespace
