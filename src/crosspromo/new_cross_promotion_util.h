#pragma once
// Addresses of the promotion server and the small parsers the downloads share.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crosspromo/cross_promo_models.h"
#include "engine/ui/ui.h"

// Promoted games' folder names per kind.
using CrossAppDic = std::map<CrossPromoType, std::vector<std::string>>;

class NewCrossPromotionUtil {
public:
  // The storage endpoint of the device language's region, from the settings ("" when none is set).
  static std::string GetRegionEndPoint();
  // The bucket of the device language's region; ends in "/".
  static std::string GetS3BucketName();
  // Where the catalogue and the games' folders live; ends in "/". The setting "promotionBaseUrl" (a designer's
  // folder or test server) wins over the region's endpoint. "" when neither is set: nothing is downloaded.
  static std::string GetCurRegionBaseURL();
  // base + "res/" + kind + "/" + folder + "/"; "" for an empty folder name.
  static std::string GetResourceBaseAppURL(CrossPromoType type, const std::string& appName);
  // "?t=" and the current Unix time in seconds, so no cache serves an old file.
  static std::string GetTimeStamp();
  static std::shared_ptr<eng::Sprite> GetBtnCloseSprite();
  // Sets the picture and sizes the image's rect to the picture's pixels.
  static void AttachAndSetNative(eng::Image* img, std::shared_ptr<eng::Sprite> spr);

  // Region choice by a language code ("ko", "ja", "zh", "zh-Hans", "zh_TW", ...).
  static std::string RegionEndPointFor(const std::string& language);
  static std::string BucketNameFor(const std::string& language);

  // The catalogue: a line with "-" starts the section named after its first character; other lines are folder
  // names of the current section, except this game's own name, empty lines and unsafe names (logged).
  static CrossAppDic ParseCatalogue(const std::string& text, const std::string& ownName);
  // A folder name that cannot leave its folder or change the address: no "/", "\", "..", control characters.
  static bool IsSafeFolderName(const std::string& name);
  // "app_link.txt": exactly two lines, Android then iOS; anything else leaves both empty (false).
  static bool SplitLinks(const std::string& text, std::string& andLink, std::string& iosLink);
  // Only web and store addresses leave the game.
  static bool IsAllowedLink(const std::string& link);
  // The store link of this platform (iOS: iosLink, everything else: andLink).
  static std::string StoreLink(const std::string& andLink, const std::string& iosLink);
  // Opens an allowed link with the platform's opener; refuses anything else with a log line.
  static bool OpenStoreLink(const std::string& link);
  // "#" + code as an HTML colour; `def` when it does not parse.
  static eng::Color ParsePlayColor(const std::string& code, eng::Color def);
  // Outside text for a log line: control characters shown as "?", long text cut.
  static std::string Printable(const std::string& text);
  // Width and height from a PNG file's header; false when the bytes do not start as a PNG file.
  static bool PngSize(const std::string& bytes, int& w, int& h);
  // Percent-encodes one address segment.
  static std::string EscapeSegment(const std::string& segment);
};
