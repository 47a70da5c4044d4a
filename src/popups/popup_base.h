#pragma once
// What every dialog shares: the panel that enters and leaves, the country colours, the coin button lock, the
// close button and the back key. Popups are shown and hidden only through the PopupManager.
#include <functional>
#include <string>
#include <vector>

#include "app/managed_object.h"
#include "data/content_tables.h"

namespace eng {
class Image;
class ParticleSystem;
class Text;
}  // namespace eng

// Every dialog of the game, in table order.
enum class PopupType : int {
  LEVEL_CLEAR,
  STAGE_CLEAR,
  WORLD_MAP,
  NEW_STAGE,
  ADS,
  SETTING,
  DAILY,
  LUCKY_WHEEL,
  BONUS,
  DICTIONARY,
  TUTORIAL,
  TUTORIAL2,
  HINT,
  TUTORIAL3,
  ASYNC_ASK,
  TUTORIAL4,
  VIP_DAILY,
};
const char* PopupTypeName(PopupType type);
// From a name as written in layouts ("HINT") or a number; false for anything else.
bool ParsePopupType(const nlohmann::json& value, PopupType& out);

enum class PopupShowType : int { None, Common, ScaleUp, Updown };
enum class PopupHideType : int { None, Common, ScaleDown, Updown };

// Which colour of the stage's country a popup part takes.
// CAP, EXIT, NEXT colour popups' caps and buttons; the others are the board's colours, for pictures of the board.
enum class COUNTRY_COLOR : int { CAP, EXIT, NEXT, BG, PLATE, TILE, LETTER, PICK, INK };

// A notification with one int (the 0-based stage index); every subscriber is called in order.
class RvoidIintDel {
public:
  void Add(std::function<void(int)> fn) { _calls.push_back(std::move(fn)); }
  void operator()(int idx) const {
    for (auto& f : _calls) f(idx);
  }
  size_t Count() const { return _calls.size(); }

private:
  std::vector<std::function<void(int)>> _calls;
};

// An image of a popup that takes the current country's colour.
class CountryColorObject : public eng::Component {
public:
  const char* TypeName() const override { return "CountryColorObject"; }
  // {"myColorKind": "CAP" | "EXIT" | "NEXT" | "BG" | "PLATE" | "TILE" | "LETTER" | "PICK" | "INK"}
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  // Colours the image from country idx of the country list, at once.
  void ChangeColor(int idx);

  COUNTRY_COLOR myColorKind = COUNTRY_COLOR::CAP;
  eng::Image* image = nullptr;
  eng::Graphic* graphic = nullptr;  // the image, or the node's text or line where it has no image
  const CountryData* countryData = nullptr;
};

// A text of a popup that shows a localisation term; refreshed at every show, as the language may have changed.
class PopupTermText : public eng::Component {
public:
  const char* TypeName() const override { return "PopupTermText"; }
  // {"term": "useHintDesc"}
  void Deserialize(const nlohmann::json& d) override { term = d.value("term", term); }
  void Awake() override;
  void Refresh();

  std::string term;
  eng::Text* text = nullptr;
};

class PopupBase : public CanvasRootObject {
public:
  const char* TypeName() const override { return "PopupBase"; }
  // {"isDimming": true, "isLockCoinBtn": false, "popupShowType": "ScaleUp", "popupHideType": "ScaleDown",
  //  "popupTrs": "<panel node name>"}
  void Deserialize(const nlohmann::json& d) override;
  // Finds the panel, the country-coloured parts and binds the close button.
  void Awake() override;

  // Once, from the manager's preparation: hidden, colours subscribed.
  void PreInit() override;
  // Just before each show: the selected stage's colours, the coin button lock.
  void Init() override;
  // Just before each hide: unlocks the coin button.
  void Release() override;
  // The entrance by popupShowType; the manager waits for it.
  virtual eng::Routine ShowPopup();
  virtual void ShowDone();
  virtual void HideDone();
  // The exit by popupHideType, ending with the canvas group off.
  virtual eng::Routine HidePopup();
  // When this popup is on top and the back key comes. Default: hide the top popup.
  virtual void OnPressedBackKey();
  // Bound to the popup's close button. Default: hide the top popup.
  virtual void OnPressedCloseButton();

  eng::Node* popupTrs = nullptr;
  bool IsShown = false;
  bool isDimming = true;
  bool isLockCoinBtn = false;
  PopupShowType popupShowType = PopupShowType::ScaleUp;
  PopupHideType popupHideType = PopupHideType::ScaleDown;
  std::vector<CountryColorObject*> objects;
  std::vector<PopupTermText*> terms;
  RvoidIintDel ColorChange;
  float _canvasHeight = 1920;
  const std::vector<CountryClass>* countryDatas = nullptr;

protected:
  // The country of the selected stage, or none when the list does not have it.
  const CountryClass* CurrCountry() const;
  // The selected stage (LevelMenu.stage), 1 when there is no level menu.
  static int SelectedStage();

private:
  std::string _popupTrsName = "popupTrs";
};

// A popup that needs no code of its own.
class BasicPopup : public PopupBase {
public:
  const char* TypeName() const override { return "BasicPopup"; }
  void PreInit() override { PopupBase::PreInit(); }
  void Init() override { PopupBase::Init(); }
  void Release() override { PopupBase::Release(); }
  void OnPressedBackKey() override { PopupBase::OnPressedBackKey(); }
  void OnPressedCloseButton() override { PopupBase::OnPressedCloseButton(); }
};

// The loading overlay: a spinner of particles over everything.
class LoadingPopup : public PopupBase {
public:
  const char* TypeName() const override { return "LoadingPopup"; }
  void Awake() override;
  void Init() override;
  void Release() override;

  eng::ParticleSystem* particle = nullptr;
};
