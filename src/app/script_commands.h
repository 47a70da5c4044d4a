#pragma once
// The runner's script lines, parsed apart from the game so that their checks can be tried on their own
// (tests and the fuzz target feed them any text).
#include <optional>
#include <string>
#include <vector>

#include "engine/core/device.h"

// The longest stretch of game time one command may run: a day. Longer would keep a script busy for hours.
constexpr double kMaxCommandSeconds = 24 * 60 * 60;

// One script line without its comment, split at white space.
struct ScriptLine {
  std::string text;  // the line without its comment
  std::string cmd;
  std::vector<std::string> args;
};
// None for a blank line or a comment.
std::optional<ScriptLine> SplitScriptLine(const std::string& raw);

// The whole text is one finite number.
bool ParseFiniteNumber(const std::string& s, double& out);
// A game time from 0 to kMaxCommandSeconds; false with `why` set otherwise.
bool ParseSeconds(const std::string& s, double& out, std::string& why);

// The commands the runner itself knows; the screens add more (`GameHost::AddCommand`).
struct BuiltinCommand {
  enum class Kind { None, Quit, Advance, Press, Move, Tap, Release, TapNode, Drag, Back, Clock, Screenshot, Dump };
  Kind kind = Kind::None;
  float x = 0, y = 0, x2 = 0, y2 = 0;  // canvas units of the reference
  double seconds = 0;                  // advance, drag
  std::string name;                    // tap-node's node, screenshot's file
  eng::LocalDateTime time;             // clock
};
// Kind None when the line names no built-in command. False with `error` set (the usage) when it names one
// with bad arguments.
bool ParseBuiltin(const ScriptLine& line, BuiltinCommand& out, std::string& error);

// The text of --help: the arguments and every command of the runner.
std::string RunnerHelpText();
