#include "data/protect_problem.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

#include "data/sdb_manager.h"
#include "engine/core/log.h"
#include "engine/res/resources.h"

namespace {

constexpr size_t kBlock = 16;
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

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool ValidUtf8(const unsigned char* p, size_t n) {
  size_t i = 0;
  while (i + 8 <= n) {  // ASCII runs eight bytes at a time
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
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

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

void ProtectProblem::MakeKeyBytes(const std::string& key, unsigned char out[16]) {
  std::memset(out, 0, kBlock);
  std::memcpy(out, key.data(), std::min(key.size(), kBlock));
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

  // 1. Sizes first, so every well-shaped ciphertext gets its slot in one packed buffer.
  std::vector<size_t> start(n), sizes(n);
  std::vector<std::string_view> trimmed(n);
  std::vector<char> bad(n, 0);
  size_t packed = 0;
  for (size_t i = 0; i < n; ++i) {
    trimmed[i] = Trim(*in[i]);
    long sz = DecodedSize(trimmed[i]);
    if (sz <= 0) {
      bad[i] = 1;
      fail(i, "not Base64");
      continue;
    }
    if (sz % kBlock != 0) {
      bad[i] = 1;
      fail(i, "not a whole number of cipher blocks");
      continue;
    }
    start[i] = packed;
    sizes[i] = static_cast<size_t>(sz);
    packed += sizes[i];
  }
  if (packed == 0) return failures;

  // 2. Decode in order: EVP_DecodeBlock writes up to two bytes past a slot ('=' padding), which the next
  // string's decode then overwrites; the slack at the end takes the last one's.
  std::unique_ptr<unsigned char[]> cipher(new unsigned char[packed + kBlock]);
  std::unique_ptr<unsigned char[]> plain(new unsigned char[packed + kBlock]);
  for (size_t i = 0; i < n; ++i) {
    if (bad[i]) continue;
    if (EVP_DecodeBlock(cipher.get() + start[i], reinterpret_cast<const unsigned char*>(trimmed[i].data()),
                        static_cast<int>(trimmed[i].size())) < 0) {
      bad[i] = 1;
      fail(i, "not Base64");
    }
  }

  // 3. One ECB pass over every block (a slot of a string found bad above is decrypted and ignored).
  unsigned char iv[kBlock];
  MakeKeyBytes(key, iv);
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  int outl = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, iv, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_DecryptUpdate(ctx.get(), plain.get(), &outl, cipher.get(), static_cast<int>(packed)) != 1 ||
      static_cast<size_t>(outl) != packed) {
    eng::LogError("[DB] AES decryption could not run");
    for (size_t i = 0; i < n; ++i)
      if (!bad[i]) out[i]->clear();
    return n;
  }

  // 4. CBC: each block XOR the previous ciphertext block (the IV first), then PKCS#7 and UTF-8 checks.
  uint64_t iv2[2];
  std::memcpy(iv2, iv, kBlock);
  for (size_t i = 0; i < n; ++i) {
    if (bad[i]) continue;
    unsigned char* p = plain.get() + start[i];
    const unsigned char* c = cipher.get() + start[i];
    const size_t len = sizes[i];
    uint64_t x[2];
    for (size_t b = 0; b < len; b += kBlock) {
      const uint64_t* prev = iv2;
      uint64_t pc[2];
      if (b > 0) {
        std::memcpy(pc, c + b - kBlock, kBlock);
        prev = pc;
      }
      std::memcpy(x, p + b, kBlock);
      x[0] ^= prev[0];
      x[1] ^= prev[1];
      std::memcpy(p + b, x, kBlock);
    }
    unsigned pad = p[len - 1];
    bool ok = pad >= 1 && pad <= kBlock;
    for (size_t k = 2; ok && k <= pad; ++k) ok = p[len - k] == pad;
    if (!ok) {
      fail(i, "bad padding");
      continue;
    }
    if (!ValidUtf8(p, len - pad)) {
      fail(i, "not UTF-8 text");
      continue;
    }
    out[i]->assign(reinterpret_cast<const char*>(p), len - pad);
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
  size_t len = static_cast<size_t>(l1 + l2);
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
    if (LoadKeyText(_key))
      _keyLoaded = true;
    else
      eng::LogError("[DB] the text asset \"key\" is missing: level content cannot be read");
  }
  return _key;
}

void ProtectedPromplems::SetKeyValue(std::string key) {
  _key = std::move(key);
  _keyLoaded = true;
}

void ProtectedPromplems::PreInit() {
  allStageData.clear();
  auto* source = SdbManager::GetSdbOrNull<StageData>();
  if (!source) {
    eng::LogError("[DB] ProtectedPromplems: no StageData asset");
    return;
  }

  // Build the plain tables with the ciphertexts in place, then decrypt every string in one pass.
  struct Where {
    int lan, stage, level;
    const char* field;
    int index;
  };
  std::vector<const std::string*> in;
  std::vector<std::string*> out;
  std::vector<Where> where;
  for (size_t i = 0; i < source->_allStageData.size(); ++i) {
    const StageDic& src = source->_allStageData[i];
    StageDic& dic = allStageData.emplace_back();
    for (int s = 1; s <= static_cast<int>(src.Count()); ++s) {
      const StageLeveles* levels = src.Find(s);
      if (!levels) {
        eng::LogError("[DB] ProtectedPromplems: language " + std::to_string(i) + " has no stage " +
                      std::to_string(s) + "; its stages from there on are left out");
        break;
      }
      StageLeveles& dst = dic[s];
      dst.list.reserve(levels->list.size());
      for (size_t j = 0; j < levels->list.size(); ++j) {
        const Stage& from = levels->list[j];
        Stage& to = dst.list.emplace_back();
        to.level = static_cast<int>(j);
        to.map = from.map;
        to.answers = from.answers;
        to.bonus = from.bonus;
      }
    }
  }
  // Pointers are taken only after every table is complete, so no vector moves under them.
  for (size_t i = 0; i < allStageData.size(); ++i) {
    for (auto& [s, levels] : allStageData[i]) {
      for (auto& st : levels.list) {
        Where w{static_cast<int>(i), s, st.level, "map", 0};
        in.push_back(&st.map);
        out.push_back(&st.map);
        where.push_back(w);
        for (size_t k = 0; k < st.answers.list.size(); ++k) {
          in.push_back(&st.answers.list[k]);
          out.push_back(&st.answers.list[k]);
          where.push_back({w.lan, s, st.level, "answers", static_cast<int>(k)});
        }
        for (size_t k = 0; k < st.bonus.list.size(); ++k) {
          in.push_back(&st.bonus.list[k]);
          out.push_back(&st.bonus.list[k]);
          where.push_back({w.lan, s, st.level, "bonus", static_cast<int>(k)});
        }
      }
    }
  }

  const std::string& key = keyValue();
  if (!_keyLoaded) {
    for (auto* p : out) p->clear();
    return;
  }
  ProtectProblem::DecryptMany(in, out, key, [&](size_t n) {
    const Where& w = where[n];
    std::string s = "language " + std::to_string(w.lan);
    s += " stage " + std::to_string(w.stage);
    s += " level " + std::to_string(w.level);
    s += " ";
    s += w.field;
    if (std::strcmp(w.field, "map") != 0) {
      s += '[';
      s += std::to_string(w.index);
      s += ']';
    }
    return s;
  });
}

StageDic& ProtectedPromplems::stageData() {
  if (_languageSource) _language = _languageSource();
  if (_language >= 0 && static_cast<size_t>(_language) < allStageData.size()) return allStageData[_language];
  eng::LogError("[DB] ProtectedPromplems: no content for language " + std::to_string(_language));
  _empty.Clear();
  return _empty;
}
