// The stage menu in the real game, headless: from a fresh record through the title to the carousel, its drag,
// arrows and play button, and the back key.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "headless_play.h"

TEST(StageMenuFlow, DragArrowAndPlayFromAFreshRecord) {
  // The title gives way after 5 s; the settings tutorial closes by itself 6 s later.
  auto dumps = PlayHeadless(
      "advance 12.5\ndump\n"
      "drag 900 800 300 800 0.3\nadvance 0.6\ndump\n"
      "tap-node prevArrowBtn\nadvance 0.5\ndump\n"
      "tap-node playBtn\nadvance 0.5\ndump\n"
      "advance 5\ntap 540 960\nadvance 0.5\ndump\nquit\n",
      "flow");
  ASSERT_EQ(dumps.size(), 5u);
  EXPECT_EQ(dumps[0]["scene"], "STAGE");
  EXPECT_EQ(dumps[0]["carousel"], (nlohmann::json{{"currIdx", 0}, {"nextIdx", 0}}));
  EXPECT_EQ(dumps[1]["carousel"], (nlohmann::json{{"currIdx", 1}, {"nextIdx", 1}}));
  EXPECT_EQ(dumps[2]["carousel"], (nlohmann::json{{"currIdx", 0}, {"nextIdx", 0}}));
  // The first entry into stage 1 marks the stage as entered and flies the balloon there; a tap once the flag
  // is planted opens its first level.
  EXPECT_EQ(dumps[3]["popups"], (nlohmann::json{"NEW_STAGE"}));
  EXPECT_EQ(dumps[3]["record"]["clearStage"][1]["list"], (nlohmann::json{false}));
  EXPECT_EQ(dumps[4]["scene"], "INGAME");
  EXPECT_FALSE(dumps[4].contains("carousel"));
  EXPECT_EQ(dumps[4]["level"], (nlohmann::json{{"stageIdx", 1}, {"levelIdx", 0}}));
}

TEST(StageMenuFlow, BackKeyOnTheStageMenuQuits) {
  auto dumps = PlayHeadless("advance 12.5\ndump\nback\nadvance 0.1\ndump\n", "back");
  ASSERT_EQ(dumps.size(), 1u);  // the game ended before the second dump
  EXPECT_EQ(dumps[0]["scene"], "STAGE");
}
