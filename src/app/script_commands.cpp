/*
 * Turns a script line into a checked command value without running it, and builds the help text.
 * SplitScriptLine drops the comment and splits the words; ParseBuiltin then matches the command
 * word and checks the number and form of its arguments. It sets the kind last, so after a failed
 * check the kind is still None and the error is filled. Numbers go through ParseFiniteNumber, and
 * the callers add their own ranges.
 */
#include "app/script_commands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "app/game_host.h"

std::optional<ScriptLine> SplitScriptLine(const std::string& raw) {
  ScriptLine l;
  // Without a '#', find gives npos and substr takes the whole line. A '#' counts wherever it
  // stands, so an argument cannot contain one: "tap-node A#1" becomes "tap-node A".
  l.text = raw.substr(0, raw.find('#'));
  std::istringstream in(l.text);
  std::string w;
  if (!(in >> l.cmd)) return std::nullopt;
  while (in >> w) l.args.push_back(w);
  return l;
}

bool ParseFiniteNumber(const std::string& s, double& out) {
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  if (*b == '+') ++b;  // from_chars takes no plus sign
  auto [end, ec] = std::from_chars(b, e, out);
  // The end check refuses "12px", of which from_chars reads just the 12, and the finite check is
  // needed because from_chars accepts "inf" and "nan". In such cases out has already been written,
  // so callers must not use it after false.
  return ec == std::errc() && end == e && std::isfinite(out);
}

bool ParseSeconds(const std::string& s, double& out, std::string& why) {
  if (!ParseFiniteNumber(s, out)) {
    why = "'" + s + "' is not a number of seconds";
    return false;
  }
  // Both ends are allowed: 0 and 86400 pass, 86400.5 does not.
  if (out < 0 || out > kMaxCommandSeconds) {
    // The cast makes the message say 86400; to_string on the double would print six decimals.
    why = s + " s is outside 0 to " + std::to_string(static_cast<int>(kMaxCommandSeconds)) + " s (one day)";
    return false;
  }
  return true;
}

namespace {
bool ParseCoord(const std::string& s, float& out) {
  double d = 0;
  // Far outside any screen is a mistake, and beyond float it would not stay finite.
  if (!ParseFiniteNumber(s, d) || std::fabs(d) > 1e6) return false;
  out = static_cast<float>(d);
  return true;
}
}  // namespace

bool ParseBuiltin(const ScriptLine& l, BuiltinCommand& o, std::string& error) {
  using K = BuiltinCommand::Kind;
  const std::string& c = l.cmd;
  const auto& a = l.args;
  // Clears what an earlier line left behind when the caller reuses the same object.
  o = BuiltinCommand{};
  // Returns false so that a failed check can set the error and leave in one statement. For
  // "advance 90000" the error reads "advance SECONDS: 90000 s is outside 0 to 86400 s (one day)".
  auto usage = [&](const std::string& u, const std::string& why = "") {
    error = why.empty() ? u : u + ": " + why;
    return false;
  };
  if (c == "quit" || c == "release" || c == "back" || c == "dump") {
    if (!a.empty()) return usage(c, "takes no arguments");
    o.kind = c == "quit" ? K::Quit : c == "release" ? K::Release : c == "back" ? K::Back : K::Dump;
    return true;
  }
  if (c == "advance") {
    std::string why;
    if (a.size() != 1) return usage("advance SECONDS");
    if (!ParseSeconds(a[0], o.seconds, why)) return usage("advance SECONDS", why);
    o.kind = K::Advance;
    return true;
  }
  if (c == "press" || c == "move" || c == "tap") {
    // The count is tested first and the || stops there, so a[0] and a[1] are read only when they
    // exist.
    if (a.size() != 2 || !ParseCoord(a[0], o.x) || !ParseCoord(a[1], o.y)) return usage(c + " X Y");
    o.kind = c == "press" ? K::Press : c == "move" ? K::Move : K::Tap;
    return true;
  }
  if (c == "drag") {
    const std::string u = "drag X1 Y1 X2 Y2 SECONDS";
    if (a.size() != 5 || !ParseCoord(a[0], o.x) || !ParseCoord(a[1], o.y) || !ParseCoord(a[2], o.x2) ||
        !ParseCoord(a[3], o.y2))
      return usage(u);
    std::string why;
    if (!ParseSeconds(a[4], o.seconds, why)) return usage(u, why);
    o.kind = K::Drag;
    return true;
  }
  if (c == "tap-node") {
    if (a.size() != 1) return usage("tap-node NAME");
    o.name = a[0];
    o.kind = K::TapNode;
    return true;
  }
  if (c == "clock") {
    // Splitting at white space parted the date from the time, so they are joined again with one
    // space before parsing.
    if (a.size() != 2 || !eng::LocalDateTime::Parse(a[0] + " " + a[1], o.time))
      return usage("clock YYYY-MM-DD HH:MM:SS");
    o.kind = K::Clock;
    return true;
  }
  if (c == "screenshot") {
    if (a.size() != 1) return usage("screenshot FILE.png");
    o.name = a[0];
    o.kind = K::Screenshot;
    return true;
  }
  return true;  // not one of ours
}

std::string RunnerHelpText() {
  // The usage and the options come from the parser's own table, so none is left out.
  std::string usage = "usage: kestrova", options;
  size_t lineStart = 0;
  for (const GameOptions::Option& o : GameOptions::Options()) {
    std::string item = std::string(" [") + o.name + (*o.value ? std::string(" ") + o.value : "") + "]";
    // The usage text is one string with breaks in it, so the current line's length is the total
    // size less lineStart. An option that would take the line past 110 characters goes on a new
    // one.
    if (usage.size() - lineStart + item.size() > 110) {
      usage += "\n               ";
      // The indent of 15 spaces, as wide as "usage: kestrova", belongs to the new line, so that
      // line starts 15 characters before the end.
      lineStart = usage.size() - 15;
    }
    usage += item;
    std::string left = std::string("  ") + o.name + (*o.value ? std::string(" ") + o.value : "");
    // Pads the name to 25 characters, or by one space when it is too long for that: 10 characters
    // become 25, 30 become 31. The help text thus never touches the name.
    left.resize(std::max<size_t>(left.size() + 1, 25), ' ');
    std::string help = o.help;
    // Later lines of a help text are indented by 25 to stand under the first. The search resumes
    // just after the break it handled, so no break is indented twice.
    for (size_t nl = help.find('\n'); nl != std::string::npos; nl = help.find('\n', nl + 1))
      help.insert(nl + 1, std::string(25, ' '));
    options += left + help + "\n";
  }
  // The options above follow the parser's table, but this command list is fixed text: a command
  // added or changed elsewhere has to be entered here by hand.
  return usage + "\n\n" + options + "\n" +
         R"(Commands (headless; coordinates are canvas units of the 1080 x 1920 reference, origin top-left; times are
game seconds, 0 to 86400):
  advance SECONDS               run frames of 1/60 s for that much game time
  press X Y                     put the finger down
  move X Y                      move the finger
  release                       lift the finger
  tap X Y                       press and release there
  drag X1 Y1 X2 Y2 SECONDS      press, move in steps over that time, release
  tap-node NAME                 tap the centre of the first active, visible node of that name
  back                          the back key
  clock YYYY-MM-DD HH:MM:SS     set the device's local time
  focus off|on                  the window loses or regains the focus (the app's background and return)
  screenshot FILE.png           save the frame as a picture
  trace WORD                    on the puzzle: trace the tiles of the word's letters
  type TEXT                     on the puzzle: the keys of TEXT as the keyboard sends them (\n Enter, \b Backspace,
                                \e Escape)
  coins N [X Y]                 pay N coins (negative: charge); with X Y they fly from there
  reach STAGE LEVEL             set the furthest stage and level of the current language
  open-scene LEVEL S | WORLDMAP | STAGE        show the level grid of stage S, the world map or the stage menu
  popup TYPE [queued] [first]   ask for a popup as a screen would
  popup-hide [TYPE]             hide the top popup, or that one
  loading on|off                the loading overlay
  focus off|on                  the window loses or regains the focus (the app going to the background and back)
  wait-promotions [SECONDS]     let the promotion downloads finish (up to SECONDS of real time, 10 by default)
  type TEXT                     type TEXT (the rest of the line) into the focused text field
  wait-online [SECONDS]         run frames until the game service has answered every request (at most
                                SECONDS of real time, default 10)
  dump                          one line of JSON on standard output: the state of the game
  quit                          end the run

Log lines go to standard error. The exit status is 1 when any command failed.
)";
}
