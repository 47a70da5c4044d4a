#pragma once
// Downloads promotions for the maker's other games in the background and hands them to the views that show them.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/singleton.h"
#include "crosspromo/cross_promo_models.h"
#include "crosspromo/new_cross_promotion_util.h"
#include "engine/core/engine.h"
#include "engine/net/web_request.h"

class CrossIntersitial;
class CrossVideo;
class BannerVideo;

// The module's own copy of the one-instance access: it reports duplicates.
template <class T>
using CrossPromotionSingleton = SingletonBase<T, false>;

class NewCrossPromotionManager : public CrossPromotionSingleton<NewCrossPromotionManager> {
public:
  const char* TypeName() const override { return "NewCrossPromotionManager"; }
  void Awake() override;
  void Update(float dt) override;
  void OnDestroy() override;

  // The download sequence; the flags ask a view to show itself as soon as its model is bound.
  eng::Routine InitNewCrossPromotionManager(bool interShow = false, bool videoShow = false,
                                            bool bannerVideoShow = false);
  void ShowIntersitial();
  // Shows the full-screen video if it is ready, waiting up to the given game time for it.
  eng::Routine ShowVideo(float waitForDownloadTime = 0);
  // Plays video banner i (0: level clear popup, 1: stage clear popup) if its video is ready.
  void ShowBannerVideo(int i);
  // Whether banner i would show something now (the popups show or hide its frame by it).
  bool BannerVideoCanShow(int i) const;
  // The same through the running manager, if there is one (false otherwise).
  static bool BannerReady(int i) {
    auto* m = Existing();
    return m && m->BannerVideoCanShow(i);
  }
  // Forgets one kind for the rest of the run.
  void ReleaseAssets(CrossPromoType type);

  // The back key's order: an open video first, then an open full-screen picture.
  bool HasActiveVideoView() const;
  void CloseVideoView();
  bool HasActiveFullScreenView() const;
  void DestroyFullScreenView();

  // Settings (read when the sequence starts).
  std::string appName;
  bool downInter = true, downVideo = true, downBanner = true, downBannerIcon = true, downBannerVideo = true;

  const std::shared_ptr<InterModel>& CurInterModel() const { return _curInterModel; }
  const std::shared_ptr<VideoModel>& CurVideoModel() const { return _curVideoModel; }
  const std::shared_ptr<BannerModel>& CurBannerModel() const { return _curBannerModel; }
  const std::shared_ptr<BannerVideoModel>& CurBannerVideoModel() const { return _curBannerVideoModel; }
  std::vector<std::shared_ptr<BannerIconModel>> bannerIconModelList;
  std::function<void(const std::vector<std::shared_ptr<BannerIconModel>>&)> onDownloadDoneBannerIconAction;
  std::function<void(const std::shared_ptr<BannerModel>&)> onDownloadDoneBannerAction;

  bool IsDownDone() const { return _isDownDone; }
  const CrossAppDic& CrossApps() const { return _crossAppDic; }
  // The promoted game chosen for a kind ("" when none).
  std::string ChosenFolder(CrossPromoType type) const;
  // Web requests sent by the sequence so far (all runs).
  int RequestCount() const { return _requests; }

  // The views the designers placed (found in the scene when first needed; none when absent).
  CrossIntersitial* GetInter();
  CrossVideo* GetVideo();
  BannerVideo* GetBannerVideo(int i);

  // The headless runner's "promotions" member: each kind's readiness and folder, and the view shown.
  nlohmann::ordered_json Dump();

  // Where the downloaded videos go.
  static std::string CrossVideoFile();
  static std::string BannerVideoFile();

private:
  eng::Routine DownloadPromoList();
  eng::Routine DownloadString(std::string url);
  eng::Routine DownloadImage(std::string url);
  // Leaves `_curDownloadPath` set to `file` when a playable video arrived there.
  eng::Routine DownloadVideo(std::string url, std::string file);
  eng::Routine Fetch(std::string url, long long maxBytes, std::string toFile);
  std::shared_ptr<eng::WebRequestState> StartRequest(const std::string& url, const std::string& toFile,
                                                     eng::WebLimits limits);
  eng::Routine DownloadInter(bool interShow);
  eng::Routine PrepareCrossVideo(bool videoShow);
  eng::Routine DownloadBanner();
  eng::Routine PrepareBannerVideo(bool bannerVideoShow);
  eng::Routine DownloadBannerIcon();
  std::string PickFolder(CrossPromoType type);
  void ReadSettings();

  std::shared_ptr<InterModel> _curInterModel;
  std::shared_ptr<VideoModel> _curVideoModel;
  std::shared_ptr<BannerModel> _curBannerModel;
  std::shared_ptr<BannerVideoModel> _curBannerVideoModel;
  std::string _curDownloadString;
  bool _curDownloadStringOk = false;
  PromoPicture _curDownloadSprite;
  std::string _curDownloadPath;
  eng::WebResult _lastResult;

  bool _isDownDone = false;
  CrossAppDic _crossAppDic;
  std::map<CrossPromoType, std::string> _chosen;
  std::array<bool, 6> _released{};  // by kind: forgotten for the run
  std::unique_ptr<eng::WebClient> _web;
  int _requests = 0;
  long long _maxPictureBytes = 4LL << 20, _maxVideoBytes = 30LL << 20, _maxTextBytes = 64LL << 10;
  long _timeoutSec = 20;
  int _maxPictureSide = 4096;
  bool _fileBase = false;
};

// Adds "promotions" to the headless runner's dump (once).
void AddCrossPromotionDumpMember();
