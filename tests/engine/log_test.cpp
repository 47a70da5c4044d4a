/*
 * Checks that LogCapture keeps lines in order and that errors carry an "ERROR: " prefix.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"

TEST(Log, CaptureSeesNormalAndErrorLines) {
  eng::LogCapture cap;
  eng::Log("[DB] hello");
  eng::LogError("bad");
  ASSERT_EQ(cap.lines.size(), 2u);
  EXPECT_EQ(cap.lines[0], "[DB] hello");
  EXPECT_EQ(cap.lines[1], "ERROR: bad");
  EXPECT_TRUE(cap.Contains("hello"));
}
