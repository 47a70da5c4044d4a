#pragma once
// What one promotion of each kind needs before it may be shown.
#include <memory>
#include <optional>
#include <string>

#include "engine/render/renderer.h"

// The kinds; their names are also folder names on the promotion server.
enum class CrossPromoType { none = 0, inter = 1, banner = 2, banner_icon = 3, banner_video = 4, video = 5 };

// "inter", "banner", ...; "" for none.
const char* CrossPromoTypeName(CrossPromoType type);
// The kind of a folder name; none when it names no kind.
CrossPromoType CrossPromoTypeFromName(const std::string& name);

using PromoPicture = std::shared_ptr<eng::Sprite>;

// Full-screen picture.
struct InterModel {
  PromoPicture content;
  std::string andLink, iosLink, appName, playColorCode;
  bool IsDownDone() const {
    return content && !andLink.empty() && !iosLink.empty() && !appName.empty() && !playColorCode.empty();
  }
};

// Full-screen video.
struct VideoModel {
  std::string videoPath, andLink, iosLink, appName, playColorCode;
  bool IsDownDone() const {
    return !videoPath.empty() && !andLink.empty() && !iosLink.empty() && !appName.empty() && !playColorCode.empty();
  }
};

// Sliding banner.
struct BannerModel {
  PromoPicture appIcon, bannerBg;
  std::string andLink, iosLink;
  bool IsDownDone() const { return appIcon && bannerBg && !andLink.empty() && !iosLink.empty(); }
};

// One entry of the icon list; the name may be empty but must have arrived.
struct BannerIconModel {
  PromoPicture appIcon;
  std::optional<std::string> appName;
  std::string andLink, iosLink;
  bool IsAllDownloadDone() const { return appIcon && appName && !andLink.empty() && !iosLink.empty(); }
};

// Small video banner in the level and stage clear popups; the name is not required.
struct BannerVideoModel {
  std::string videoPath, andLink, iosLink, appName;
  bool IsDownDone() const { return !videoPath.empty() && !andLink.empty() && !iosLink.empty(); }
};
