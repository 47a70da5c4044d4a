#pragma once
// A one-line text field: a tap focuses it, typed text (the window's text input, or the runner's `type`) goes to
// the focused field, Backspace removes the last character. Shows its text, or bullets for a password, in a child
// Text, with a caret while focused; a placeholder child while empty.
#include <string>

#include "engine/core/node.h"
#include "engine/ui/ui.h"

namespace eng {

class InputField : public Component, public IPointerClickHandler {
public:
  const char* TypeName() const override { return "InputField"; }
  // {"textComponent": "<child name>", "placeholder": "<child name>", "password": false, "characterLimit": 20}
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update(float dt) override;
  void OnPointerClick(PointerEvent& e) override;

  const std::string& Text() const { return _text; }
  void SetText(const std::string& text);
  void Focus();
  bool IsFocused() const { return Focused() == this; }

  // The field that takes typed text, or none.
  static InputField* Focused();
  static void Unfocus();
  // To the focused field; false when none is focused (the text is for someone else).
  static bool TypeText(const std::string& utf8);
  static bool Backspace();

  bool password = false;
  int characterLimit = 0;  // characters (not bytes); 0: no limit

private:
  void Refresh();
  std::string _text;
  std::string _textName = "text", _placeholderName = "placeholder";
  eng::Text* _shown = nullptr;
  Node* _placeholder = nullptr;
  float _blink = 0;
};

}  // namespace eng
