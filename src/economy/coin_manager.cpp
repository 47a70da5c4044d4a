#include "economy/coin_manager.h"

#include "data/game_data_manager.h"

void CoinManager::Awake() {
  CanvasRootObject::Awake();
  Instance = this;
  if (eng::Node* t = node->FindDeep("coinTxt")) coinTxt = t->GetComponent<eng::Text>();
}

void CoinManager::PreInit() {
  CanvasRootObject::PreInit();
  Instance = this;
  InitCoin();
}

void CoinManager::InitCoin() {
  auto& user = GameDataManager::userInfoCache;
  size_t lan = static_cast<size_t>(user.currentLan);
  _shown = lan < user.coin.size() ? user.coin[lan] : 0;
  if (coinTxt) coinTxt->text = std::to_string(_shown);
}

void CoinManager::OnCoinBar(float fadeTime) { SetActiveCanvasGroup(true, fadeTime); }

void CoinManager::OffCoinBar(float fadeTime) { SetActiveCanvasGroup(false, fadeTime); }
