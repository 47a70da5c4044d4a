/*
 * Works out where promotions are stored and checks what comes back from there. The system language
 * gives a region, the region gives an endpoint and a bucket, and these form the base address on
 * which the catalogue's and each game's addresses are built. The rest are parsers and filters for
 * downloaded text and bytes: catalogue lines, store links, colour codes and picture headers. They
 * keep no state and report bad input through their return value or by skipping it.
 */
#include "crosspromo/new_cross_promotion_util.h"

#include <cctype>
#include <cstdint>
#include <ctime>

#include "engine/core/device.h"
#include "engine/core/log.h"
#include "engine/net/web_request.h"
#include "engine/res/settings.h"
#include "platform/open_url.h"

namespace {
// Bare "zh" has a value of its own because the endpoint and the bucket treat it differently from
// the divided settings.
enum class Region { Default, Korea, Japan, ChinaUndivided, ChinaSimplified, ChinaTraditional };

std::string Lower(std::string s) {
  // The cast matters: std::tolower is undefined for negative values, which bytes above 0x7f would
  // be where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Region RegionOf(const std::string& language) {
  std::string l = Lower(language);
  for (char& c : l)
    if (c == '_') c = '-';
  // Matches the code itself or the code followed by a hyphen, so "ko-kr" is Korean but "kok" is
  // not.
  auto is = [&](const char* code) {
    std::string p = code;
    return l == p || l.rfind(p + "-", 0) == 0;
  };
  if (is("ko")) return Region::Korea;
  if (is("ja")) return Region::Japan;
  // The order of the Chinese tests counts: the bare code first, then the simplified variants, then
  // whatever else starts with "zh-". "zh_CN" becomes "zh-cn" above and is found by the second
  // test.
  if (l == "zh") return Region::ChinaUndivided;
  if (is("zh-hans") || is("zh-cn") || is("zh-sg")) return Region::ChinaSimplified;
  if (is("zh")) return Region::ChinaTraditional;  // zh-Hant, zh-TW, zh-HK, zh-MO
  return Region::Default;
}

std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}
}  // namespace

// These strings are both the headings looked for in the catalogue and the folder names in resource
// addresses, so changing one requires the same change on the server.
const char* CrossPromoTypeName(CrossPromoType type) {
  switch (type) {
    case CrossPromoType::inter: return "inter";
    case CrossPromoType::banner: return "banner";
    case CrossPromoType::banner_icon: return "banner_icon";
    case CrossPromoType::banner_video: return "banner_video";
    case CrossPromoType::video: return "video";
    case CrossPromoType::none: break;
  }
  return "";
}

// Compares against CrossPromoTypeName, so the spellings are kept in one place. Unknown and empty
// names give none.
CrossPromoType CrossPromoTypeFromName(const std::string& name) {
  for (auto t : {CrossPromoType::inter, CrossPromoType::banner, CrossPromoType::banner_icon,
                 CrossPromoType::banner_video, CrossPromoType::video})
    if (name == CrossPromoTypeName(t)) return t;
  return CrossPromoType::none;
}

std::string NewCrossPromotionUtil::RegionEndPointFor(const std::string& language) {
  // Only the undivided Chinese setting picks the Chinese endpoint; the divided ones use the default.
  switch (RegionOf(language)) {
    case Region::Korea: return eng::Settings::GetString("promotionEndpointKr");
    case Region::Japan: return eng::Settings::GetString("promotionEndpointJp");
    case Region::ChinaUndivided: return eng::Settings::GetString("promotionEndpointCn");
    default: return eng::Settings::GetString("promotionEndpoint");
  }
}

// Groups languages differently from RegionEndPointFor: "zh-cn" gets the cn bucket here but the
// default endpoint there. Each name ends in a slash, which GetCurRegionBaseURL relies on.
std::string NewCrossPromotionUtil::BucketNameFor(const std::string& language) {
  switch (RegionOf(language)) {
    case Region::Korea: return "new-qelcrosspromotion-kr/";
    case Region::Japan: return "new-qelcrosspromotion-jp/";
    case Region::ChinaSimplified: return "new-qelcrosspromotion-cn/";
    default: return "new-qelcrosspromotion-us/";
  }
}

std::string NewCrossPromotionUtil::GetRegionEndPoint() { return RegionEndPointFor(eng::Device::SystemLanguage()); }

std::string NewCrossPromotionUtil::GetS3BucketName() { return BucketNameFor(eng::Device::SystemLanguage()); }

// A fixed address from the settings replaces the whole language choice. The result is either
// empty, meaning nothing is configured, or ends in a slash, so callers append directly: "host//"
// with the us bucket gives "host/new-qelcrosspromotion-us/".
std::string NewCrossPromotionUtil::GetCurRegionBaseURL() {
  std::string fixed = eng::Settings::GetString("promotionBaseUrl");
  if (!fixed.empty()) return WithSlash(fixed);
  std::string endpoint = GetRegionEndPoint();
  if (endpoint.empty()) return "";
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  return endpoint + "/" + GetS3BucketName();
}

// Ends in a slash so that callers can add a file name, as in "res/inter/Name/" plus "content.png".
// An empty name gives an empty address.
std::string NewCrossPromotionUtil::GetResourceBaseAppURL(CrossPromoType type, const std::string& appName) {
  if (appName.empty()) return "";
  return GetCurRegionBaseURL() + "res/" + CrossPromoTypeName(type) + "/" + EscapeSegment(appName) + "/";
}

std::string NewCrossPromotionUtil::GetTimeStamp() {
  return "?t=" + std::to_string(static_cast<int32_t>(std::time(nullptr)));
}

std::shared_ptr<eng::Sprite> NewCrossPromotionUtil::GetBtnCloseSprite() { return eng::LoadSprite("btn_close"); }

void NewCrossPromotionUtil::AttachAndSetNative(eng::Image* img, std::shared_ptr<eng::Sprite> spr) {
  if (!img) return;
  // The size is read before the sprite is moved away in the next line. A null sprite leaves the
  // size alone but is still set.
  if (spr) img->node->rect.sizeDelta = {spr->region.w, spr->region.h};
  img->SetSprite(std::move(spr));
}

// The name becomes one folder in an address, so separators and control characters are refused. Two
// dots in a row are refused anywhere, which also rules out "a..b".
bool NewCrossPromotionUtil::IsSafeFolderName(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos) return false;
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
  return true;
}

CrossAppDic NewCrossPromotionUtil::ParseCatalogue(const std::string& text, const std::string& ownName) {
  CrossAppDic dic;
  for (auto t : {CrossPromoType::inter, CrossPromoType::banner, CrossPromoType::banner_icon, CrossPromoType::video,
                 CrossPromoType::banner_video})
    dic[t] = {};
  CrossPromoType section = CrossPromoType::none;
  size_t start = 0;
  // The <= lets a final line without a line feed go through the same steps; start then becomes
  // size + 1 and ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.find('-') != std::string::npos) {
      // The first character is dropped to get the kind: "-video" starts the video section. A
      // heading that names no known kind leaves the current section in place.
      CrossPromoType t = CrossPromoTypeFromName(line.substr(1));
      if (t != CrossPromoType::none) section = t;
      continue;
    }
    // A trailing line feed leaves an empty last line: it names no game.
    if (section == CrossPromoType::none || line.empty() || line == ownName) continue;
    if (!IsSafeFolderName(line)) {
      eng::LogError("[QZ] promotions: folder name skipped: " + NewCrossPromotionUtil::Printable(line));
      continue;
    }
    dic[section].push_back(line);
  }
  return dic;
}

// Expects exactly one line feed, Android link before it and iOS link after it. With none or with
// two it returns false and leaves both outputs untouched.
bool NewCrossPromotionUtil::SplitLinks(const std::string& text, std::string& andLink, std::string& iosLink) {
  size_t lf = text.find('\n');
  if (lf == std::string::npos || text.find('\n', lf + 1) != std::string::npos) return false;
  andLink = text.substr(0, lf);
  iosLink = text.substr(lf + 1);
  return true;
}

bool NewCrossPromotionUtil::IsAllowedLink(const std::string& link) {
  // Spaces and control characters are refused anywhere in the link, including a line feed left at
  // its end.
  for (unsigned char c : link)
    if (c <= 0x20 || c == 0x7f) return false;
  std::string l = Lower(link);
  for (const char* scheme : {"https://", "http://"})
    if (l.rfind(scheme, 0) == 0) return l.size() > std::string(scheme).size();
  for (const char* scheme : {"market:", "itms-apps:"})
    if (l.rfind(scheme, 0) == 0) return l.size() > std::string(scheme).size();
  return false;
}

std::string NewCrossPromotionUtil::StoreLink(const std::string& andLink, const std::string& iosLink) {
  return eng::Device::OperatingSystem() == "iOS" ? iosLink : andLink;
}

bool NewCrossPromotionUtil::OpenStoreLink(const std::string& link) {
  if (!IsAllowedLink(link)) {
    eng::LogError("[QZ] promotions: link refused: " + NewCrossPromotionUtil::Printable(link));
    return false;
  }
  return OpenURL(link);
}

eng::Color NewCrossPromotionUtil::ParsePlayColor(const std::string& code, eng::Color def) {
  size_t n = code.size();
  // Accepts bare hex digits with 3 or 6 for RGB and 4 or 8 with alpha; a leading '#' gives the
  // default.
  if (n != 3 && n != 4 && n != 6 && n != 8) return def;
  for (unsigned char c : code)
    if (!std::isxdigit(c)) return def;
  auto digit = [](char c) { return static_cast<float>(std::stoi(std::string(1, c), nullptr, 16)); };
  auto channel = [&](size_t i) {
    // A single digit stands for itself doubled, hence the 17: "8" is 136 / 255, the same as "88".
    // With two digits, "80" is 128 / 255.
    if (n <= 4) return digit(code[i]) * 17.0f / 255.0f;
    return (digit(code[2 * i]) * 16.0f + digit(code[2 * i + 1])) / 255.0f;
  };
  bool alpha = n == 4 || n == 8;
  return {channel(0), channel(1), channel(2), alpha ? channel(3) : 1.0f};
}

// Makes server text fit for one log line: control characters, line feeds among them, turn into
// '?', and 200 bytes are kept at most. Bytes above 0x7f pass, so UTF-8 names stay readable.
std::string NewCrossPromotionUtil::Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text.substr(0, 200)) out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
  if (text.size() > 200) out += "...";
  return out;
}

bool NewCrossPromotionUtil::PngSize(const std::string& bytes, int& w, int& h) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  // 24 bytes reach just to the end of the height: 8 of signature, 4 of chunk length, "IHDR", then
  // width at 16 and height at 20. On false, w and h are left unchanged.
  if (bytes.size() < 24 || bytes.compare(0, 8, kSignature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0) return false;
  auto be32 = [&](size_t at) {
    uint32_t v = 0;
    // PNG stores the highest byte first: 00 00 01 00 reads as 256. The unsigned cast keeps bytes
    // above 0x7f from spreading their sign into the result.
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  uint32_t pw = be32(16), ph = be32(20);
  // The upper bound is the largest int, so the casts below can't turn a huge size negative and let
  // it slip under the caller's limit.
  if (pw == 0 || ph == 0 || pw > 0x7fffffffu || ph > 0x7fffffffu) return false;
  w = static_cast<int>(pw);
  h = static_cast<int>(ph);
  return true;
}

std::string NewCrossPromotionUtil::EscapeSegment(const std::string& segment) { return eng::UrlEscape(segment); }
