/*
 * Fetches a catalogue of promoted games, downloads the files of some of them and passes the
 * finished models to scene views or callbacks. One coroutine, InitNewCrossPromotionManager, drives
 * it: catalogue first, then one kind after another, while Update pumps the web client that Fetch
 * waits on. The download helpers return nothing; they leave their answer in shared members such as
 * _lastResult, _curDownloadString and _curDownloadSprite, so two downloads must not overlap and a
 * caller copies its answer before starting the next. The show, release and dump methods work from
 * the current models and look the views up in the scene at each call.
 */
#include "crosspromo/new_cross_promotion_manager.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "crosspromo/cross_promo_views.h"
#include "crosspromo/promo_video.h"
#include "engine/backend/factory.h"
#include "app/game_host.h"
#include "engine/core/log.h"
#include "engine/res/paths.h"
#include "engine/res/settings.h"

namespace {
using Util = NewCrossPromotionUtil;
// Last resort when neither the appName field nor the setting gives a name. The name selects the
// catalogue's folder on the server and is also the entry ParseCatalogue leaves out of the lists.
constexpr const char* kProductName = "Kestrova";

// Zero and negative settings fall back to the default, so a limit can't be switched off by setting
// it to 0. The value passes through an int, and the same helper also reads the timeout in seconds
// and the picture side in pixels.
long long SettingBytes(const char* key, long long def) {
  int v = eng::Settings::GetInt(key, static_cast<int>(def));
  return v > 0 ? v : def;
}

nlohmann::ordered_json KindDump(bool ready, const std::string& folder) {
  return {{"ready", ready}, {"folder", folder}};
}
}  // namespace

void NewCrossPromotionManager::Awake() {
  // One manager serves the whole run; a second one placed by mistake removes itself.
  eng::World* w = eng::World::Current();
  auto all = w ? w->FindObjectsOfType<NewCrossPromotionManager>(true) : std::vector<NewCrossPromotionManager*>{};
  // The front of the list is the one that stays. Each manager compares itself with that same
  // entry, so two of them don't both remove themselves.
  if (all.size() > 1 && all.front() != this) {
    eng::Node::Destroy(node);
    return;
  }
  // Limited to a node without a parent; a manager placed under another node is not marked to
  // outlive a scene load.
  if (w && !node->Parent()) w->DontDestroyOnLoad(node);
  wantUpdate = true;
}

void NewCrossPromotionManager::Update(float) {
  // The client is null until the first sequence creates it, and again after OnDestroy.
  if (_web) _web->Pump();
}

void NewCrossPromotionManager::OnDestroy() {
  _web.reset();
  CrossPromotionSingleton<NewCrossPromotionManager>::OnDestroy();
}

// The name is fixed, so each run's download has the same target. It differs from the banner's file
// name because both videos can be in use in one run.
std::string NewCrossPromotionManager::CrossVideoFile() {
  return (std::filesystem::path(eng::Paths::UserDataDir()) / "crossVideo.mp4").string();
}

std::string NewCrossPromotionManager::BannerVideoFile() {
  return (std::filesystem::path(eng::Paths::UserDataDir()) / "bannerVideo.mp4").string();
}

// An appName that is already set wins over the setting. The down flags are overwritten at each
// start, so a value assigned to them before the sequence is lost unless the setting says the same.
void NewCrossPromotionManager::ReadSettings() {
  if (appName.empty()) appName = eng::Settings::GetString("promotionAppName");
  downInter = eng::Settings::GetBool("promotionDownInter", true);
  downVideo = eng::Settings::GetBool("promotionDownVideo", true);
  downBanner = eng::Settings::GetBool("promotionDownBanner", true);
  downBannerIcon = eng::Settings::GetBool("promotionDownBannerIcon", true);
  downBannerVideo = eng::Settings::GetBool("promotionDownBannerVideo", true);
  // The shifts give bytes: 4LL << 20 is 4194304 (4 MiB), 30LL << 20 is 30 MiB and 64LL << 10 is
  // 65536 (64 KiB).
  _maxPictureBytes = SettingBytes("promotionMaxPictureBytes", 4LL << 20);
  _maxVideoBytes = SettingBytes("promotionMaxVideoBytes", 30LL << 20);
  _maxTextBytes = SettingBytes("promotionMaxTextBytes", 64LL << 10);
  _timeoutSec = static_cast<long>(SettingBytes("promotionTimeoutSec", 20));
  _maxPictureSide = static_cast<int>(SettingBytes("promotionMaxPictureSide", 4096));
}

// ---- the sequence --------------------------------------------------------------------------------------------------

eng::Routine NewCrossPromotionManager::InitNewCrossPromotionManager(bool interShow, bool videoShow,
                                                                    bool bannerVideoShow) {
  // A new run clears the progress flag, the lists and the choices. Models of an earlier run stay
  // until their kind is downloaded again, and _released and _requests carry over.
  _isDownDone = false;
  _crossAppDic.clear();
  for (auto t : {CrossPromoType::inter, CrossPromoType::banner, CrossPromoType::banner_icon, CrossPromoType::video,
                 CrossPromoType::banner_video})
    _crossAppDic[t] = {};
  _chosen.clear();
  // Must come before the client is built below, because the client's options are taken from these
  // limits.
  ReadSettings();
  if (appName.empty()) appName = kProductName;
  std::string base = Util::GetCurRegionBaseURL();
  _fileBase = base.rfind("file:", 0) == 0;
  // The client is built once and reused by later runs with the options of the first. Fetch still
  // passes the current size limit and timeout with each request.
  if (!_web) {
    eng::WebClient::Options o;
    o.timeoutSec = _timeoutSec;
    o.connectTimeoutSec = std::min<long>(10, _timeoutSec);
    // One client serves texts, pictures and videos, so its own cap is the largest of the three, 30
    // MiB by default. The tighter cap for each kind comes from the limits Fetch sends.
    o.maxBytes = std::max({_maxPictureBytes, _maxVideoBytes, _maxTextBytes});
    // A designer's folder of promotions; a server can never redirect there.
    o.allowFileUrls = _fileBase;
    _web = std::make_unique<eng::WebClient>(o);
  }
  // Without an address nothing is requested: the lists stay empty, the kinds below are skipped and
  // the sequence still ends as done.
  if (base.empty()) eng::Log("[QZ] promotions: no catalogue address configured");
  else co_await DownloadPromoList();
  eng::Log("_crossAppDic. COUNT :" + std::to_string(_crossAppDic[CrossPromoType::video].size()));
  if (downVideo && !_crossAppDic[CrossPromoType::video].empty()) {
    // The empty model is published before its download starts, so that ShowVideo can see a video
    // is on its way and wait for it.
    _curVideoModel = std::make_shared<VideoModel>();
    co_await PrepareCrossVideo(videoShow);
  }
  if (downInter && !_crossAppDic[CrossPromoType::inter].empty()) {
    _curInterModel = std::make_shared<InterModel>();
    co_await DownloadInter(interShow);
  }
  if (downBanner && !_crossAppDic[CrossPromoType::banner].empty()) {
    _curBannerModel = std::make_shared<BannerModel>();
    co_await DownloadBanner();
  }
  if (downBannerVideo && !_crossAppDic[CrossPromoType::banner_video].empty()) {
    _curBannerVideoModel = std::make_shared<BannerVideoModel>();
    co_await PrepareBannerVideo(bannerVideoShow);
  }
  if (downBannerIcon && !_crossAppDic[CrossPromoType::banner_icon].empty()) {
    bannerIconModelList.clear();
    co_await DownloadBannerIcon();
    // Called once after the whole list, even when no icon was complete; the receiver must accept
    // an empty list.
    if (onDownloadDoneBannerIconAction) onDownloadDoneBannerIconAction(bannerIconModelList);
  }
  eng::Log("Download Done");
  // Tells that the sequence has ended, not that anything arrived. Whether a kind can be shown is
  // answered by its model's IsDownDone.
  _isDownDone = true;
}

// An empty toFile means the answer is read from the result's body, as texts and pictures are;
// videos name a file and are written there.
std::shared_ptr<eng::WebRequestState> NewCrossPromotionManager::StartRequest(const std::string& url,
                                                                             const std::string& toFile,
                                                                             eng::WebLimits limits) {
  if (toFile.empty()) return _web->Get(url, {}, {}, limits);
  return _web->GetToFile(url, toFile, {}, limits);
}

// Takes its strings by value, so they live in the coroutine's frame while it is suspended. The
// outcome is left in _lastResult, which the next Fetch overwrites.
eng::Routine NewCrossPromotionManager::Fetch(std::string url, long long maxBytes, std::string toFile) {
  _lastResult = {};
  eng::WebLimits limits{maxBytes, _timeoutSec};
  // The time stamp makes the address differ from one second to the next, so a cache keyed by the
  // full address doesn't answer with an old copy. The error below logs the plain address.
  std::string full = url + Util::GetTimeStamp();
  ++_requests;
  // Plain statements: temporaries of a conditional expression do not survive a suspension point well.
  std::shared_ptr<eng::WebRequestState> state = StartRequest(full, toFile, limits);
  // The wait sees the request through a plain pointer: the local keeps it alive.
  const eng::WebRequestState* request = state.get();
  co_await eng::WaitUntil([request] { return request->done; });
  // Copied out because the request state may go when this coroutine ends. The test below accepts
  // status 0 and anything under 400: a 200 with 0 bytes fails, and so does a 404 with a long error
  // page.
  _lastResult = state->result;
  // An error page is not the file asked for, and an empty answer is nothing.
  _lastResult.ok = _lastResult.ok && _lastResult.bytes > 0 && (_lastResult.status == 0 || _lastResult.status < 400);
  if (!_lastResult.ok) eng::LogError("Download Fail.., link: " + url);
}

// Both members are reset first, so a failed download leaves an empty string rather than the
// previous file's text. Callers that skip the flag rely on this.
eng::Routine NewCrossPromotionManager::DownloadString(std::string url) {
  _curDownloadString.clear();
  _curDownloadStringOk = false;
  co_await Fetch(url, _maxTextBytes, "");
  if (!_lastResult.ok) co_return;
  // Moves the text out of _lastResult, whose body must not be read after this; its ok flag is
  // still valid.
  _curDownloadString = std::move(_lastResult.body);
  _curDownloadStringOk = true;
}

// The sprite is cleared first and set in the last step, so each early return leaves it null and
// the model that takes it stays without that picture.
eng::Routine NewCrossPromotionManager::DownloadImage(std::string url) {
  _curDownloadSprite.reset();
  co_await Fetch(url, _maxPictureBytes, "");
  if (!_lastResult.ok) co_return;
  // A reference into the shared result, valid because nothing below suspends or starts another
  // Fetch.
  const std::string& body = _lastResult.body;
  // The server's pictures are PNG files. Their size is read from the header first: a small file can claim
  // enough pixels to exhaust memory once decoded.
  int w = 0, h = 0;
  if (!Util::PngSize(body, w, h)) {
    eng::LogError("[QZ] promotions: picture does not decode (not a PNG file): " + url);
    co_return;
  }
  // Each side is checked by itself and the limit is inclusive: with the default, 4096 x 4096
  // passes and 4097 x 10 is refused before any decoding.
  if (w > _maxPictureSide || h > _maxPictureSide) {
    eng::LogError("[QZ] promotions: picture does not decode (" + std::to_string(w) + " x " + std::to_string(h) +
                  " is larger than " + std::to_string(_maxPictureSide) + " on a side): " + url);
    co_return;
  }
  auto img = eng::DecodeImage(body.data(), body.size(), url);
  if (!img || img->w <= 0 || img->h <= 0) {
    eng::LogError("[QZ] promotions: picture does not decode: " + url);
    co_return;
  }
  auto sprite = std::make_shared<eng::Sprite>();
  sprite->image = img;
  // Covers the whole picture. AttachAndSetNative reads an image's native size from this region.
  sprite->region = {0, 0, static_cast<float>(img->w), static_cast<float>(img->h)};
  sprite->name = url;
  _curDownloadSprite = sprite;
}

// The path is set after the file has arrived and the player can decode it. An empty
// _curDownloadPath is therefore how callers recognise failure, whichever step it came from.
eng::Routine NewCrossPromotionManager::DownloadVideo(std::string url, std::string file) {
  _curDownloadPath.clear();
  co_await Fetch(url, _maxVideoBytes, file);
  if (!_lastResult.ok) co_return;
  if (!PromoVideoPlayer::CanDecode(file)) {
    eng::LogError("[QZ] promotions: video does not play: " + url);
    co_return;
  }
  _curDownloadPath = file;
}

eng::Routine NewCrossPromotionManager::DownloadPromoList() {
  std::string url = Util::GetCurRegionBaseURL() + "app_list/" + Util::EscapeSegment(appName) + "/promote_list.txt";
  co_await DownloadString(url);
  // On failure the empty lists made at the start of the sequence stay, so each kind is skipped.
  if (!_curDownloadStringOk) co_return;
  _crossAppDic = Util::ParseCatalogue(_curDownloadString, appName);
}

// The pick is noted in _chosen for ChosenFolder and Dump. ParseCatalogue keeps repeated lines, so
// a folder listed twice holds two places in the draw.
std::string NewCrossPromotionManager::PickFolder(CrossPromoType type) {
  const auto& list = _crossAppDic[type];
  if (list.empty()) return "";
  std::string f = list[static_cast<size_t>(eng::RandomRange(0, static_cast<int>(list.size())))];
  _chosen[type] = f;
  return f;
}

std::string NewCrossPromotionManager::ChosenFolder(CrossPromoType type) const {
  auto it = _chosen.find(type);
  return it == _chosen.end() ? "" : it->second;
}

eng::Routine NewCrossPromotionManager::DownloadInter(bool interShow) {
  const auto& list = _crossAppDic[CrossPromoType::inter];
  eng::Log("interAppList: " + std::to_string(list.size()));
  if (list.empty()) co_return;
  // The local reference keeps the model alive if ReleaseAssets drops _curInterModel during a
  // download. The comparison at the end then fails and the released model is not bound to a view.
  std::shared_ptr<InterModel> model = _curInterModel;
  std::string f = Util::GetResourceBaseAppURL(CrossPromoType::inter, PickFolder(CrossPromoType::inter));
  co_await DownloadImage(f + "content.png");
  model->content = _curDownloadSprite;
  co_await DownloadString(f + "app_name.txt");
  // Taken over at once, because the next DownloadString clears the shared text.
  model->appName = _curDownloadString;
  co_await DownloadString(f + "play_color.txt");
  model->playColorCode = _curDownloadString;
  co_await DownloadString(f + "app_link.txt");
  // After a failed download the text is empty, SplitLinks refuses it and both links keep their
  // earlier values.
  Util::SplitLinks(_curDownloadString, model->andLink, model->iosLink);
  if (model->IsDownDone() && model == _curInterModel)
    if (CrossIntersitial* view = GetInter()) view->BindResources(model, interShow);
}

eng::Routine NewCrossPromotionManager::PrepareCrossVideo(bool videoShow) {
  std::shared_ptr<VideoModel> model = _curVideoModel;
  std::string f = Util::GetResourceBaseAppURL(CrossPromoType::video, PickFolder(CrossPromoType::video));
  co_await DownloadVideo(f + "content.mp4", CrossVideoFile());
  // Without a playable video the model can't be used, so the three text files are not requested at
  // all.
  if (_curDownloadPath.empty()) co_return;
  model->videoPath = _curDownloadPath;
  co_await DownloadString(f + "app_name.txt");
  model->appName = _curDownloadString;
  co_await DownloadString(f + "play_color.txt");
  model->playColorCode = _curDownloadString;
  co_await DownloadString(f + "app_link.txt");
  Util::SplitLinks(_curDownloadString, model->andLink, model->iosLink);
  if (model->IsDownDone() && model == _curVideoModel)
    if (CrossVideo* view = GetVideo()) view->BindResources(model, videoShow);
}

eng::Routine NewCrossPromotionManager::DownloadBanner() {
  std::shared_ptr<BannerModel> model = _curBannerModel;
  std::string f = Util::GetResourceBaseAppURL(CrossPromoType::banner, PickFolder(CrossPromoType::banner));
  co_await DownloadImage(f + "app_icon.png");
  // Must be stored before the next DownloadImage, which resets the shared sprite for the
  // background.
  model->appIcon = _curDownloadSprite;
  co_await DownloadImage(f + "banner_bg.png");
  model->bannerBg = _curDownloadSprite;
  co_await DownloadString(f + "app_link.txt");
  Util::SplitLinks(_curDownloadString, model->andLink, model->iosLink);
  // No view is looked up for this kind: the finished model goes to the callback if one is set, and
  // stays available through CurBannerModel.
  if (model->IsDownDone() && onDownloadDoneBannerAction) onDownloadDoneBannerAction(model);
}

eng::Routine NewCrossPromotionManager::PrepareBannerVideo(bool bannerVideoShow) {
  std::shared_ptr<BannerVideoModel> model = _curBannerVideoModel;
  std::string f = Util::GetResourceBaseAppURL(CrossPromoType::banner_video, PickFolder(CrossPromoType::banner_video));
  co_await DownloadVideo(f + "content.mp4", BannerVideoFile());
  if (_curDownloadPath.empty()) co_return;
  model->videoPath = _curDownloadPath;
  co_await DownloadString(f + "app_name.txt");
  model->appName = _curDownloadString;
  co_await DownloadString(f + "app_link.txt");
  Util::SplitLinks(_curDownloadString, model->andLink, model->iosLink);
  // Stops if the model is incomplete or was released meanwhile. Otherwise both banner slots, 0 and
  // 1, get the same model and so play the same file.
  if (!model->IsDownDone() || model != _curBannerVideoModel) co_return;
  for (int i = 0; i < 2; ++i)
    if (BannerVideo* view = GetBannerVideo(i)) view->BindResources(model, bannerVideoShow);
}

// Takes each folder of the list instead of drawing one, so this kind has no entry in _chosen. A
// folder with missing parts is left out and the loop goes on with the next.
eng::Routine NewCrossPromotionManager::DownloadBannerIcon() {
  for (const std::string& folder : _crossAppDic[CrossPromoType::banner_icon]) {
    auto model = std::make_shared<BannerIconModel>();
    std::string f = Util::GetResourceBaseAppURL(CrossPromoType::banner_icon, folder);
    co_await DownloadImage(f + "app_icon.png");
    model->appIcon = _curDownloadSprite;
    co_await DownloadString(f + "app_name.txt");
    if (_curDownloadStringOk) model->appName = _curDownloadString;
    co_await DownloadString(f + "app_link.txt");
    Util::SplitLinks(_curDownloadString, model->andLink, model->iosLink);
    if (model->IsAllDownloadDone()) bannerIconModelList.push_back(model);
  }
}

// ---- showing -------------------------------------------------------------------------------------------------------

CrossIntersitial* NewCrossPromotionManager::GetInter() {
  // A released kind reports no view for the rest of the run, which turns the show and close calls
  // for it into no-ops. The view is searched for at each call, so no pointer outlives a scene
  // change.
  if (_released[static_cast<size_t>(CrossPromoType::inter)]) return nullptr;
  eng::World* w = eng::World::Current();
  return w ? w->FindObjectOfType<CrossIntersitial>(true) : nullptr;
}

CrossVideo* NewCrossPromotionManager::GetVideo() {
  if (_released[static_cast<size_t>(CrossPromoType::video)]) return nullptr;
  eng::World* w = eng::World::Current();
  return w ? w->FindObjectOfType<CrossVideo>(true) : nullptr;
}

BannerVideo* NewCrossPromotionManager::GetBannerVideo(int i) {
  if (_released[static_cast<size_t>(CrossPromoType::banner_video)]) return nullptr;
  eng::World* w = eng::World::Current();
  if (!w) return nullptr;
  // Slots are matched by the view's own number, not by its position in the search result, so the
  // scene's order doesn't matter.
  for (BannerVideo* v : w->FindObjectsOfType<BannerVideo>(true))
    if (v->slot == i) return v;
  return nullptr;
}

void NewCrossPromotionManager::ShowIntersitial() {
  if (!_curInterModel || !_curInterModel->IsDownDone()) return;
  if (CrossIntersitial* view = GetInter()) view->ShowIntersitial();
}

eng::Routine NewCrossPromotionManager::ShowVideo(float waitForDownloadTime) {
  if (waitForDownloadTime > 0) {
    float waited = 0;
    // Waits in game time, one frame per turn: with 0.5 s frames a limit of 2 ends after four. A
    // released model ends the wait too, and frames of zero length don't use it up.
    while (_curVideoModel && !_curVideoModel->IsDownDone() && waited < waitForDownloadTime) {
      co_await eng::NextFrame();
      waited += eng::Time().deltaTime;
    }
  }
  // Checked again because the loop also ends on timeout or release, and is skipped when no waiting
  // time is given.
  if (!_curVideoModel || !_curVideoModel->IsDownDone()) co_return;
  if (CrossVideo* view = GetVideo()) {
    // A view that wasn't in the scene when the download finished hasn't been given the model yet.
    // It is bound with false, since the next line starts the playback itself.
    if (!view->IsCanShow()) view->BindResources(_curVideoModel, false);
    eng::StartRoutine(view, view->PlayVideo(true));
  }
}

void NewCrossPromotionManager::ShowBannerVideo(int i) {
  if (!_curBannerVideoModel || !_curBannerVideoModel->IsDownDone()) return;
  BannerVideo* view = GetBannerVideo(i);
  if (!view) return;
  if (!view->IsCanShow()) view->BindResources(_curBannerVideoModel, false);
  eng::StartRoutine(view, view->PlayVideo(true));
}

// Asks without binding anything, unlike ShowBannerVideo. The cast is needed because GetBannerVideo
// is not const, although it changes no member.
bool NewCrossPromotionManager::BannerVideoCanShow(int i) const {
  if (!_curBannerVideoModel || !_curBannerVideoModel->IsDownDone()) return false;
  auto* self = const_cast<NewCrossPromotionManager*>(this);
  BannerVideo* view = self->GetBannerVideo(i);
  return view && view->IsCanShow();
}

// Views are unbound before the kind is marked as released, since GetVideo and GetBannerVideo
// return null from then on and the views could no longer be reached. Kinds other than these three
// return early and are not marked.
void NewCrossPromotionManager::ReleaseAssets(CrossPromoType type) {
  switch (type) {
    case CrossPromoType::video:
      if (CrossVideo* v = GetVideo()) v->Unbind();
      _curVideoModel.reset();
      break;
    case CrossPromoType::banner_video:
      for (int i = 0; i < 2; ++i)
        if (BannerVideo* v = GetBannerVideo(i)) v->Unbind();
      _curBannerVideoModel.reset();
      break;
    case CrossPromoType::inter: _curInterModel.reset(); break;
    default: return;
  }
  // Pictures and decoders go with their last reference.
  _released[static_cast<size_t>(type)] = true;
}

bool NewCrossPromotionManager::HasActiveVideoView() const {
  if (!_curVideoModel) return false;
  CrossVideo* v = const_cast<NewCrossPromotionManager*>(this)->GetVideo();
  return v && v->IsActive();
}

void NewCrossPromotionManager::CloseVideoView() {
  if (CrossVideo* v = GetVideo()) v->OnPressedCloseButton();
}

bool NewCrossPromotionManager::HasActiveFullScreenView() const {
  if (!_curInterModel) return false;
  CrossIntersitial* v = const_cast<NewCrossPromotionManager*>(this)->GetInter();
  return v && v->node->ActiveInHierarchy();
}

// The view is closed and destroyed before the release, because GetInter finds nothing afterwards.
// The release happens even without a view, so no full-screen picture can be shown later in the
// run.
void NewCrossPromotionManager::DestroyFullScreenView() {
  if (CrossIntersitial* v = GetInter()) {
    v->OnPressedCloseButton();
    eng::Node::Destroy(v->node);
  }
  ReleaseAssets(CrossPromoType::inter);
}

// The view member names one open view, in the order video, inter, banner_video, and is null when
// none is open. The two banner slots are also reported one by one.
nlohmann::ordered_json NewCrossPromotionManager::Dump() {
  nlohmann::ordered_json j;
  j["done"] = _isDownDone;
  j["inter"] = KindDump(_curInterModel && _curInterModel->IsDownDone(), ChosenFolder(CrossPromoType::inter));
  j["video"] = KindDump(_curVideoModel && _curVideoModel->IsDownDone(), ChosenFolder(CrossPromoType::video));
  j["banner"] = KindDump(_curBannerModel && _curBannerModel->IsDownDone(), ChosenFolder(CrossPromoType::banner));
  j["banner_video"] =
      KindDump(_curBannerVideoModel && _curBannerVideoModel->IsDownDone(), ChosenFolder(CrossPromoType::banner_video));
  nlohmann::ordered_json icons = nlohmann::ordered_json::array();
  for (const std::string& f : _crossAppDic[CrossPromoType::banner_icon]) icons.push_back(f);
  // Ready here means that at least one icon model was complete; the count can be lower than the
  // number of folders.
  j["banner_icon"] = {
      {"ready", !bannerIconModelList.empty()}, {"count", bannerIconModelList.size()}, {"folders", icons}};
  nlohmann::ordered_json view = nullptr;
  if (HasActiveVideoView()) view = "video";
  else if (HasActiveFullScreenView()) view = "inter";
  nlohmann::ordered_json banners = nlohmann::ordered_json::array();
  for (int i = 0; i < 2; ++i) {
    BannerVideo* b = GetBannerVideo(i);
    bool shown = b && b->IsShown();
    banners.push_back(shown);
    if (shown && view.is_null()) view = "banner_video";
  }
  j["view"] = view;
  j["bannerVideo"] = banners;
  return j;
}

void AddCrossPromotionDumpMember() {
  // Guards against a second call, which would register the command and the dump member twice.
  static bool added = false;
  if (added) return;
  added = true;
  // Downloads take real time while a script runs frames as fast as it can: this lets the network catch up with
  // frames of no game time, so nothing on screen moves meanwhile.
  GameHost::AddCommand([](const std::string& cmd, const std::vector<std::string>& args, std::ostream&, GameHost& host) {
    // False leaves the command to other handlers. A wrong use below returns true, because the
    // command was recognised, and raises the host's error count instead.
    if (cmd != "wait-promotions") return false;
    double limit = 10;
    if (!args.empty()) {
      try {
        limit = std::stod(args[0]);
      } catch (...) {
        // Text that isn't a number becomes -1 and so shares the error path of a negative limit:
        // "abc" is reported just like "-5".
        limit = -1;
      }
    }
    if (args.size() > 1 || limit < 0) {
      eng::LogError("bad command 'wait-promotions': wait-promotions [SECONDS]");
      ++host.errors;
      return true;
    }
    auto* promo = NewCrossPromotionManager::Existing();
    if (!promo) {
      eng::LogError("bad command 'wait-promotions': no promotion download has started");
      ++host.errors;
      return true;
    }
    auto start = std::chrono::steady_clock::now();
    // The limit counts real seconds on a steady clock, so changes to the system time don't affect
    // it. Frames have to run in this loop because Update, which pumps the downloads, is called
    // from them.
    while (!promo->IsDownDone() &&
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < limit) {
      eng::Engine::Get().Frame(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Running out of time is logged but not counted as an error, so the script goes on.
    if (!promo->IsDownDone()) eng::Log("[QZ] promotions: still downloading after " + std::to_string(limit) + " s");
    return true;
  });
  // The pointer has to refer to an ordered_json, as the cast can't check it. Without a manager the
  // member is left out altogether.
  GameHost::AddDumpMember([](void* orderedJson) {
    auto* promo = NewCrossPromotionManager::Existing();
    if (!promo) return;
    (*static_cast<nlohmann::ordered_json*>(orderedJson))["promotions"] = promo->Dump();
  });
}
