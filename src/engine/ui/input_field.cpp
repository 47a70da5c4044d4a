/*
 * Keeps the text of one-line fields and decides which field receives typing. The file-wide
 * gFocused names at most one field, and the static TypeText and Backspace edit that field,
 * whichever object the caller has in mind. Edits go into _text, and Refresh derives the visible
 * string, the caret and the placeholder's state from it, so _text never holds bullets or a caret.
 * Update advances the blink clock for the focused field alone.
 */
#include "engine/ui/input_field.h"

#include <nlohmann/json.hpp>

namespace eng {
namespace {
InputField* gFocused = nullptr;

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): the two bytes C3 A9 count as
// one.
size_t CodePoints(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}
}  // namespace

void InputField::Deserialize(const nlohmann::json& d) {
  Component::Deserialize(d);
  _textName = d.value("textComponent", _textName);
  _placeholderName = d.value("placeholder", _placeholderName);
  password = d.value("password", password);
  characterLimit = d.value("characterLimit", characterLimit);
}

void InputField::Awake() {
  if (Node* n = node->FindDeep(_textName)) _shown = n->GetComponent<eng::Text>();
  _placeholder = node->FindDeep(_placeholderName);
  wantUpdate = true;
  Refresh();
}

void InputField::OnDisable() {
  if (gFocused == this) gFocused = nullptr;
}
void InputField::OnDestroy() {
  // gFocused does not own the field, so it would dangle if a destroyed field stayed focused.
  if (gFocused == this) gFocused = nullptr;
}

void InputField::OnPointerClick(PointerEvent&) { Focus(); }

void InputField::Focus() {
  gFocused = this;
  _blink = 0;
  Refresh();
}

InputField* InputField::Focused() { return gFocused; }
void InputField::Unfocus() {
  InputField* f = gFocused;
  gFocused = nullptr;
  if (f) f->Refresh();
}

void InputField::SetText(const std::string& text) {
  _text.clear();
  // Through the same rules as typing: no control characters, the limit kept.
  InputField* before = gFocused;
  // TypeText writes to the focused field, so this one borrows the focus for the call. The Refresh
  // after the restore redraws it without the borrowed caret.
  gFocused = this;
  TypeText(text);
  gFocused = before;
  Refresh();
}

bool InputField::TypeText(const std::string& utf8) {
  InputField* f = gFocused;
  if (!f) return false;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length of the sequence: 0xE2 >> 4 is 14, so three bytes. A stray
    // continuation byte is taken as one.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    std::string ch = utf8.substr(i, len);
    i += len;
    if (c < 0x20 || c == 0x7F) continue;  // a line break or tab is not part of a one-line field
    if (f->characterLimit > 0 && static_cast<int>(CodePoints(f->_text)) >= f->characterLimit) break;
    f->_text += ch;
  }
  f->_blink = 0;
  f->Refresh();
  return true;
}

bool InputField::Backspace() {
  InputField* f = gFocused;
  if (!f) return false;
  // Pops continuation bytes until the lead byte is gone too, so a multi-byte character leaves as a
  // whole.
  while (!f->_text.empty()) {
    unsigned char c = static_cast<unsigned char>(f->_text.back());
    f->_text.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
  f->Refresh();
  return true;
}

void InputField::Update(float dt) {
  if (gFocused != this) return;
  // The caret shows in even half seconds: at 0.3 s the value is 0 (on), at 0.7 s it is 1 (off).
  // The text is rebuilt just when that phase flips.
  bool before = static_cast<int>(_blink * 2) % 2 == 0;
  _blink += dt;
  if ((static_cast<int>(_blink * 2) % 2 == 0) != before) Refresh();
}

void InputField::Refresh() {
  if (_placeholder) _placeholder->SetActive(_text.empty() && gFocused != this);
  if (!_shown) return;
  std::string shown;
  if (password) {
    for (size_t i = CodePoints(_text); i > 0; --i) shown += "\xE2\x80\xA2";  // a bullet per character
  } else {
    shown = _text;
  }
  if (gFocused == this && static_cast<int>(_blink * 2) % 2 == 0) shown += "|";
  _shown->text = shown;
}

}  // namespace eng
