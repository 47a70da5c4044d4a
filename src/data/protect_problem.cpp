#include "data/protect_problem.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "data/sdb_manager.h"
#include "engine/core/log.h"
#include "engine/res/resources.h"

namespace {

constexpr size_t kBlock = 16;
constexpr size_t kBatch = 1024;          // strings decrypted together: their buffers stay in cache
constexpr size_t kAhead = 8;             // strings read ahead of the one being worked on
constexpr size_t kMaxFailureLines = 20;  // a wrong key fails every string: say so a few times, then count

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Decoded size of a Base64 text, or -1 when its shape is wrong ('=' only as the last one or two characters).
long DecodedSize(std::string_view b64) {
  if (b64.empty() || b64.size() % 4 != 0) return -1;
  size_t pad = 0;
  if (b64.back() == '=') pad = (b64[b64.size() - 2] == '=') ? 2 : 1;
  if (b64.substr(0, b64.size() - pad).find('=') != std::string_view::npos) return -1;
  return static_cast<long>(b64.size() / 4 * 3 - pad);
}

std::string_view Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return std::string_view(s).substr(b, e - b);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF. Checked by byte ranges (the
// well-formed sequences of the Unicode standard) without building code points: most content is Korean or
// Japanese, three bytes a character.
struct Utf8Lead {
  unsigned char length;    // 0: not a lead byte
  unsigned char secondLo;  // allowed range of the second byte (the rest are 80..BF)
  unsigned char secondHi;
};
constexpr std::array<Utf8Lead, 256> MakeUtf8Leads() {
  std::array<Utf8Lead, 256> t{};
  for (int c = 0; c < 0x80; ++c) t[c] = {1, 0, 0};
  for (int c = 0xC2; c <= 0xDF; ++c) t[c] = {2, 0x80, 0xBF};
  t[0xE0] = {3, 0xA0, 0xBF};
  for (int c = 0xE1; c <= 0xEF; ++c) t[c] = {3, 0x80, 0xBF};
  t[0xED] = {3, 0x80, 0x9F};  // no surrogates
  t[0xF0] = {4, 0x90, 0xBF};
  for (int c = 0xF1; c <= 0xF3; ++c) t[c] = {4, 0x80, 0xBF};
  t[0xF4] = {4, 0x80, 0x8F};  // up to U+10FFFF
  return t;
}
constexpr std::array<Utf8Lead, 256> kUtf8Leads = MakeUtf8Leads();

bool ValidUtf8(const unsigned char* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    const Utf8Lead lead = kUtf8Leads[p[i]];
    if (lead.length == 1) {
      ++i;
      continue;
    }
    if (lead.length == 0 || i + lead.length > n) return false;
    if (p[i + 1] < lead.secondLo || p[i + 1] > lead.secondHi) return false;
    if (lead.length >= 3 && (p[i + 2] & 0xC0) != 0x80) return false;
    if (lead.length == 4 && (p[i + 3] & 0xC0) != 0x80) return false;
    i += lead.length;
  }
  return true;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Where one string's ciphertext sits in the packed buffers; size 0 for a string that already failed.
struct Slot {
  size_t start = 0;
  size_t size = 0;
};

// A byte buffer that grows without zero-filling (it is written by the decoder before anything reads it).
class PackedBuffer {
public:
  explicit PackedBuffer(size_t capacity) : _data(new unsigned char[capacity]), _capacity(capacity) {}
  unsigned char* data() { return _data.get(); }
  void Reserve(size_t needed) {
    if (needed <= _capacity) return;
    size_t cap = std::max(needed, _capacity * 2);
    std::unique_ptr<unsigned char[]> grown(new unsigned char[cap]);
    std::memcpy(grown.get(), _data.get(), _capacity);
    _data = std::move(grown);
    _capacity = cap;
  }

private:
  std::unique_ptr<unsigned char[]> _data;
  size_t _capacity;
};

void Xor16(unsigned char* p, const unsigned char* q) {
  uint64_t a[2], b[2];
  std::memcpy(a, p, kBlock);
  std::memcpy(b, q, kBlock);
  a[0] ^= b[0];
  a[1] ^= b[1];
  std::memcpy(p, a, kBlock);
}

// Masks of the first / last k (0..8) bytes of a word loaded from memory.
uint64_t HeadMask(unsigned k) {
  if (k >= 8) return ~uint64_t{0};
  if (k == 0) return 0;
  if constexpr (std::endian::native == std::endian::little) return ~uint64_t{0} >> (8 * (8 - k));
  else return ~uint64_t{0} << (8 * (8 - k));
}
uint64_t TailMask(unsigned k) {
  if (k >= 8) return ~uint64_t{0};
  if (k == 0) return 0;
  if constexpr (std::endian::native == std::endian::little) return ~uint64_t{0} << (8 * (8 - k));
  else return ~uint64_t{0} >> (8 * (8 - k));
}

// True when the n bytes at p are all ASCII. Reads whole 8-byte words up to the next multiple of 8: callers pass
// text inside whole 16-byte blocks, so those bytes are there.
bool AsciiOnly(const unsigned char* p, size_t n) {
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    any |= w;
  }
  if (i < n) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    any |= w & HeadMask(static_cast<unsigned>(n - i));
  }
  return (any & 0x8080808080808080ull) == 0;
}

// PKCS#7: the last `pad` bytes of the last block all equal pad, 1..16. Compared a word at a time with no branch
// per byte: the pad lengths vary from string to string, so a byte loop mispredicts its exit nearly every time.
bool PaddingOk(const unsigned char* lastBlock, unsigned pad) {
  if (pad < 1 || pad > kBlock) return false;
  uint64_t w[2];
  std::memcpy(w, lastBlock, kBlock);
  const uint64_t expect = 0x0101010101010101ull * pad;
  const uint64_t m1 = TailMask(std::min(pad, 8u)), m0 = TailMask(pad > 8 ? pad - 8 : 0);
  return (((w[0] ^ expect) & m0) | ((w[1] ^ expect) & m1)) == 0;
}

// AES-128-ECB decryption with the key schedule made once. The cipher is fetched once per process: the implicit
// lookup behind EVP_aes_128_ecb() costs more than decrypting a short string.
class EcbDecryptor {
public:
  explicit EcbDecryptor(const unsigned char key[kBlock]) {
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    _ctx.reset(EVP_CIPHER_CTX_new());
    _ok = cipher && _ctx && EVP_DecryptInit_ex2(_ctx.get(), cipher, key, nullptr, nullptr) == 1 &&
          EVP_CIPHER_CTX_set_padding(_ctx.get(), 0) == 1;
  }
  bool ok() const { return _ok; }
  // `size` bytes of whole blocks; no state carries from one call to the next.
  bool Run(const unsigned char* in, unsigned char* out, size_t size) {
    constexpr size_t kChunk = size_t{1} << 30;  // EVP takes int lengths
    for (size_t done = 0; _ok && done < size;) {
      const size_t part = std::min(kChunk, size - done);
      int outl = 0;
      _ok = EVP_DecryptUpdate(_ctx.get(), out + done, &outl, in + done, static_cast<int>(part)) == 1 &&
            static_cast<size_t>(outl) == part;
      done += part;
    }
    return _ok;
  }

private:
  CtxPtr _ctx;
  bool _ok = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

void ProtectProblem::MakeKeyBytes(const std::string& key, unsigned char out[16]) {
  // Key bytes, not a string: no terminator.
  std::memset(out, 0, kBlock);
  std::memcpy(out, key.data(), std::min(key.size(), kBlock));  // NOLINT(bugprone-not-null-terminated-result)
}

std::string ProtectProblem::Decrypt(const std::string& textToDecrypt, const std::string& key) {
  std::string out;
  DecryptMany({&textToDecrypt}, {&out}, key, [](size_t) { return std::string("string"); });
  return out;
}

size_t ProtectProblem::DecryptMany(const std::vector<const std::string*>& in, const std::vector<std::string*>& out,
                                   const std::string& key, const std::function<std::string(size_t)>& label) {
  const size_t n = std::min(in.size(), out.size());
  size_t failures = 0;
  auto fail = [&](size_t i, const char* why) {
    ++failures;
    if (failures <= kMaxFailureLines) {
      std::string line = "[DB] cannot decrypt ";
      line += label ? label(i) : std::to_string(i);
      line += ": ";
      line += why;
      eng::LogError(line);
    }
    out[i]->clear();
  };
  if (n == 0) return 0;

  unsigned char iv[kBlock];
  MakeKeyBytes(key, iv);
  EcbDecryptor ecb(iv);
  auto aesFailed = [&] {
    eng::LogError("[DB] AES decryption could not run");
    for (size_t i = 0; i < n; ++i) out[i]->clear();
    return n;
  };
  if (!ecb.ok()) return aesFailed();

  // The strings go in batches whose buffers stay in cache and are reused: buffers for all strings at once
  // would be fresh pages, and faulting them in cost more than the decryption.
  std::vector<Slot> slots(std::min(n, kBatch));
  PackedBuffer cipher(slots.size() * 2 * kBlock + kBlock);
  PackedBuffer plain(slots.size() * 2 * kBlock);
  for (size_t first = 0; first < n; first += kBatch) {
    const size_t last = std::min(n, first + kBatch);

    // First one walk over the inputs: shape checks and Base64 decoding straight into one packed buffer. The
    // input strings are scattered over the heap, so each is read once only. EVP_DecodeBlock also writes the
    // bytes of '=' padding (up to two past the slot); the next string's decode overwrites them, and the
    // capacity check leaves room for the last one's.
    size_t packed = 0;
    for (size_t i = first; i < last; ++i) {
      // Headers and texts are scattered: ask for them ahead (headers further on, texts once their header is
      // likely in).
      if (i + 2 * kAhead < n) __builtin_prefetch(in[i + 2 * kAhead]);
      if (i + kAhead < n) __builtin_prefetch(in[i + kAhead]->data());
      Slot& slot = slots[i - first];
      slot.size = 0;
      const std::string_view b64 = Trim(*in[i]);
      const long sz = DecodedSize(b64);
      if (sz <= 0) {
        fail(i, "not Base64");
        continue;
      }
      if (sz % kBlock != 0) {
        fail(i, "not a whole number of cipher blocks");
        continue;
      }
      cipher.Reserve(packed + b64.size() / 4 * 3);
      if (EVP_DecodeBlock(cipher.data() + packed, reinterpret_cast<const unsigned char*>(b64.data()),
                          static_cast<int>(b64.size())) < 0) {
        fail(i, "not Base64");
        continue;
      }
      slot = {packed, static_cast<size_t>(sz)};
      packed += slot.size;
    }
    if (packed == 0) continue;

    // Then one ECB pass over the batch's blocks; the CBC chaining follows per string.
    plain.Reserve(packed);
    if (!ecb.Run(cipher.data(), plain.data(), packed)) return aesFailed();

    // Last the CBC chaining: each block XOR the previous ciphertext block (the IV first), then PKCS#7 and UTF-8 checks.
    for (size_t i = first; i < last; ++i) {
      if (i + kAhead < last) __builtin_prefetch(out[i + kAhead], 1);
      const Slot slot = slots[i - first];
      if (slot.size == 0) continue;
      unsigned char* p = plain.data() + slot.start;
      const unsigned char* c = cipher.data() + slot.start;
      Xor16(p, iv);
      for (size_t b = kBlock; b < slot.size; b += kBlock) Xor16(p + b, c + b - kBlock);
      const unsigned pad = p[slot.size - 1];
      if (!PaddingOk(p + slot.size - kBlock, pad)) {
        fail(i, "bad padding");
        continue;
      }
      const size_t len = slot.size - pad;
      if (!AsciiOnly(p, len) && !ValidUtf8(p, len)) {
        fail(i, "not UTF-8 text");
        continue;
      }
      out[i]->assign(reinterpret_cast<const char*>(p), len);
    }
  }
  if (failures > kMaxFailureLines)
    eng::LogError("[DB] " + std::to_string(failures) + " strings could not be decrypted in all");
  return failures;
}

std::string ProtectProblem::Encrypt(const std::string& plainText, const std::string& key) {
  unsigned char kb[kBlock];
  MakeKeyBytes(key, kb);
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  std::vector<unsigned char> buf(plainText.size() + 2 * kBlock);
  int l1 = 0, l2 = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, kb, kb) != 1 ||
      EVP_EncryptUpdate(ctx.get(), buf.data(), &l1, reinterpret_cast<const unsigned char*>(plainText.data()),
                        static_cast<int>(plainText.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), buf.data() + l1, &l2) != 1) {
    eng::LogError("[DB] AES encryption failed");
    return {};
  }
  size_t len = static_cast<size_t>(l1) + static_cast<size_t>(l2);
  std::string b64(4 * ((len + 2) / 3) + 1, '\0');
  int w = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), buf.data(), static_cast<int>(len));
  b64.resize(static_cast<size_t>(w));
  return b64;
}

std::string ProtectProblem::Utf16LeToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const size_t units = bytes.size() / 2;
  auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
           (static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
  };
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      uint32_t lo = unit(i + 1);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
  }
  return out;
}

std::string ProtectProblem::Utf8ToUtf16Le(std::string_view text) {
  std::string out;
  auto put = [&](uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>((u >> 8) & 0xFF);
  };
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0, n = text.size();
  while (i < n) {
    uint32_t cp;
    size_t len = p[i] < 0x80 ? 1 : (p[i] & 0xE0) == 0xC0 ? 2 : (p[i] & 0xF0) == 0xE0 ? 3 : 4;
    if (i + len > n || !ValidUtf8(p + i, len)) {
      cp = 0xFFFD;
      len = 1;
    } else if (len == 1) {
      cp = p[i];
    } else {
      cp = p[i] & (0xFF >> (len + 1));
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
    i += len;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------------

ProtectedPromplems& ProtectedPromplems::Instance() {
  static ProtectedPromplems instance;
  return instance;
}

bool ProtectedPromplems::LoadKeyText(std::string& out) {
  auto bytes = eng::Resources::LoadBytes("key");
  if (!bytes) return false;
  out = ProtectProblem::Utf16LeToUtf8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  return true;
}

const std::string& ProtectedPromplems::keyValue() {
  if (!_keyLoaded) {
    if (LoadKeyText(_key)) _keyLoaded = true;
    else eng::LogError("[DB] the text asset \"key\" is missing: level content cannot be read");
  }
  return _key;
}

void ProtectedPromplems::SetKeyValue(std::string key) {
  _key = std::move(key);
  _keyLoaded = true;
}

namespace {

// "language L stage S level J field[k]" of the n-th string in PreInit's order (per level: map, answers, bonus).
// Only asked for the few strings whose failure is logged, so it walks the tables instead of keeping a list.
std::string StringLabel(const std::vector<StageDic>& all, size_t n) {
  for (size_t lan = 0; lan < all.size(); ++lan) {
    for (const auto& [s, levels] : all[lan]) {
      for (const Stage& st : levels.list) {
        const size_t count = 1 + st.answers.list.size() + st.bonus.list.size();
        if (n >= count) {
          n -= count;
          continue;
        }
        std::string label = "language " + std::to_string(lan) + " stage " + std::to_string(s) + " level " +
                            std::to_string(st.level) + " ";
        if (n == 0) return label + "map";
        n -= 1;
        const char* field = "answers";
        if (n >= st.answers.list.size()) {
          n -= st.answers.list.size();
          field = "bonus";
        }
        return label + field + "[" + std::to_string(n) + "]";
      }
    }
  }
  return "string " + std::to_string(n);
}

}  // namespace

void ProtectedPromplems::PreInit() {
  allStageData.clear();
  auto* source = SdbManager::GetSdbOrNull<StageData>();
  if (!source) {
    eng::LogError("[DB] ProtectedPromplems: no StageData asset");
    return;
  }

  // The stages of each language that are taken (1, 2, ... up to the first gap) and the number of strings.
  std::vector<std::vector<const StageLeveles*>> taken(source->_allStageData.size());
  size_t strings = 0;
  for (size_t i = 0; i < source->_allStageData.size(); ++i) {
    const StageDic& src = source->_allStageData[i];
    taken[i].reserve(src.Count());
    for (int s = 1; s <= static_cast<int>(src.Count()); ++s) {
      const StageLeveles* levels = src.Find(s);
      if (!levels) {
        eng::LogError("[DB] ProtectedPromplems: language " + std::to_string(i) + " has no stage " + std::to_string(s) +
                      "; its stages from there on are left out");
        break;
      }
      taken[i].push_back(levels);
      for (const Stage& st : levels->list) strings += 1 + st.answers.list.size() + st.bonus.list.size();
    }
  }

  // Build the plain tables with empty strings of their final count, so no vector grows after its strings'
  // addresses are taken; the decryption then writes each plain text once, straight into its place.
  std::vector<const std::string*> in;
  std::vector<std::string*> out;
  in.reserve(strings);
  out.reserve(strings);
  allStageData.reserve(source->_allStageData.size());
  for (size_t i = 0; i < taken.size(); ++i) {
    StageDic& dic = allStageData.emplace_back();
    for (size_t k = 0; k < taken[i].size(); ++k) {
      const StageLeveles& levels = *taken[i][k];
      StageLeveles& dst = dic[static_cast<int>(k) + 1];
      dst.list.resize(levels.list.size());
      for (size_t j = 0; j < levels.list.size(); ++j) {
        const Stage& from = levels.list[j];
        Stage& to = dst.list[j];
        to.level = static_cast<int>(j);
        in.push_back(&from.map);
        out.push_back(&to.map);
        to.answers.list.resize(from.answers.list.size());
        for (size_t a = 0; a < from.answers.list.size(); ++a) {
          in.push_back(&from.answers.list[a]);
          out.push_back(&to.answers.list[a]);
        }
        to.bonus.list.resize(from.bonus.list.size());
        for (size_t b = 0; b < from.bonus.list.size(); ++b) {
          in.push_back(&from.bonus.list[b]);
          out.push_back(&to.bonus.list[b]);
        }
      }
    }
  }

  const std::string& key = keyValue();
  if (!_keyLoaded) return;  // the strings stay empty
  ProtectProblem::DecryptMany(in, out, key, [&](size_t n) { return StringLabel(allStageData, n); });
}

StageDic& ProtectedPromplems::stageData() {
  if (_languageSource) _language = _languageSource();
  if (_language >= 0 && static_cast<size_t>(_language) < allStageData.size()) return allStageData[_language];
  eng::LogError("[DB] ProtectedPromplems: no content for language " + std::to_string(_language));
  _empty.Clear();
  return _empty;
}
