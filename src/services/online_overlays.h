#pragma once
// The game service's own screens, drawn over everything: the sign-in overlay (name, password, sign in or create
// an account) and the weekly leaderboard of one language. Each is built from its layout when shown and
// destroyed when it goes.
#include <functional>
#include <string>

#include "engine/core/node.h"
#include "platform/online_services.h"

namespace eng {
class InputField;
class Text;
}  // namespace eng

class SignInOverlay : public eng::Component {
public:
  static inline SignInOverlay* Instance = nullptr;
  const char* TypeName() const override { return "SignInOverlay"; }
  void Awake() override;
  void OnDestroy() override;

  static void Show();
  void OnPressedSignInBtn();
  void OnPressedCreateAccountBtn();
  // Closed without signing in: the sign-in fails as declined.
  void OnPressedCloseButton();

  eng::InputField* nameField = nullptr;
  eng::InputField* passwordField = nullptr;
  eng::Text* errorTxt = nullptr;
  bool busy = false;

private:
  void Submit(bool create);
};

class LeaderboardOverlay : public eng::Component {
public:
  static inline LeaderboardOverlay* Instance = nullptr;
  const char* TypeName() const override { return "LeaderboardOverlay"; }
  void Awake() override;
  void OnDestroy() override;

  static void Show(const LeaderboardView& view, std::function<void()> closed);
  void OnPressedCloseButton();

  LeaderboardView view;
  eng::Text* weekTxt = nullptr;
  eng::Text* meTxt = nullptr;
  eng::Text* emptyTxt = nullptr;
  eng::Node* content = nullptr;
  eng::Node* rowTemplate = nullptr;

private:
  void Fill();
  std::function<void()> _closed;
};

// The back key closes the top overlay first; true when one took it.
bool CloseTopOnlineOverlay();
void RegisterOnlineComponents();
