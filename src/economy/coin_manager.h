#pragma once
// The coin bar shown over the menus and the puzzle, and the only way to change coins.
#include "app/managed_object.h"

class CoinManager : public CanvasRootObject {
public:
  static inline CoinManager* Instance = nullptr;
  const char* TypeName() const override { return "CoinManager"; }
  void Awake() override;
  void PreInit() override;
  void InitCoin();
  void OnCoinBar(float fadeTime);
  void OffCoinBar(float fadeTime);
  int ShownCoin() const { return _shown; }

  eng::Text* coinTxt = nullptr;

private:
  int _shown = 0;
};
