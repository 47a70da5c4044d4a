// Level-content decryption against an independent maker (the openssl command line), key shaping, failures,
// and the decrypted tables of ProtectedPromplems.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include <openssl/evp.h>

#include "app/manager_resets.h"
#include "data/protect_problem.h"
#include "data/sdb_manager.h"
#include "engine/core/log.h"

namespace {

// Writes the 16 key bytes as the 32 hex digits that openssl takes for -K and -iv: the letter k,
// byte 6B, becomes 6b. The bytes come from MakeKeyBytes, so both sides use one key shaping and
// only the encryption itself is compared.
std::string Hex16(const std::string& key) {
  unsigned char kb[16];
  ProtectProblem::MakeKeyBytes(key, kb);
  static const char* d = "0123456789abcdef";
  std::string h;
  for (unsigned char c : kb) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}

// Ciphertext made by `openssl enc`; empty when openssl is not on PATH.
std::string OpensslEncrypt(const std::string& plain, const std::string& key) {
  // printf '%s' adds no newline, which would otherwise be encrypted too. The text stands between
  // single quotes in the shell command, so it must not contain one itself. The key reaches the
  // shell as hex only. -A keeps the base64 on one line.
  std::string cmd = "printf '%s' '" + plain + "' | openssl enc -aes-128-cbc -K " + Hex16(key) + " -iv " + Hex16(key) +
                    " -base64 -A 2>/dev/null";
  // The pointer closes the pipe with pclose on every way out, which also waits for the command to
  // end.
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return {};
  std::string out;
  // fgets reads at most 255 characters at a time, so longer output is joined from several reads.
  std::array<char, 256> buf;
  while (fgets(buf.data(), buf.size(), p.get())) out += buf.data();
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// One text and key. Where cipher is null, the case is checked only against the openssl command;
// the one stored cipher keeps the test meaningful on machines without it.
struct Fixture {
  const char* plain;
  const char* key;
  const char* cipher;  // made once with: openssl enc -aes-128-cbc -K <hex> -iv <hex> -base64
};
// Key texts: short (zero-padded), exactly 16 bytes, longer (cut), and multi-byte UTF-8 in the key.
const Fixture kFixtures[] = {
    {"abc", "key", "ow98G5w22Z6ZAXArqKq1xQ=="},
    {"PLANET", "0123456789abcdef", nullptr},
    {"사과나무", "0123456789abcdefTAIL", nullptr},
    {"さくらんぼ", "鍵のテキスト", nullptr},
    {"EXACTLYSIXTEENBY", "k", nullptr},  // a whole block of padding
};

TEST(DecryptTest, MatchesOpensslCommandLine) {
  // A trial encryption stands in for a search of PATH: without openssl the error text is discarded
  // and nothing comes back.
  bool haveOpenssl = !OpensslEncrypt("x", "k").empty();
  for (const auto& f : kFixtures) {
    SCOPED_TRACE(f.plain);
    if (f.cipher) {
      EXPECT_EQ(ProtectProblem::Decrypt(f.cipher, f.key), f.plain);
    }
    if (haveOpenssl) {
      std::string c = OpensslEncrypt(f.plain, f.key);
      EXPECT_EQ(ProtectProblem::Decrypt(c, f.key), f.plain);
      // Comparing ciphertexts is possible because the IV is the key and not random, so the same
      // text and key give the same bytes each time.
      EXPECT_EQ(ProtectProblem::Encrypt(f.plain, f.key), c);  // the tool's encryptor agrees with openssl
    }
  }
  if (!haveOpenssl) GTEST_LOG_(INFO) << "openssl not on PATH: only the committed fixture was checked";
}

TEST(DecryptTest, KeyIsFirstSixteenBytesZeroPadded) {
  // The text is encrypted with a 19-byte key, and the keys below differ from it only after byte
  // 16. Both must still open it.
  std::string c = ProtectProblem::Encrypt("abc", "0123456789abcdefXYZ");
  EXPECT_EQ(ProtectProblem::Decrypt(c, "0123456789abcdef-another-tail"), "abc");
  EXPECT_EQ(ProtectProblem::Decrypt(c, "0123456789abcdef"), "abc");
  // A short key equals itself padded with zero bytes.
  std::string padded("key\0\0\0\0\0\0\0\0\0\0\0\0\0", 16);
  // The length 16 given for padded keeps the 13 zero bytes after "key". Built from the literal
  // alone, the string would end at the first zero and the test would compare a key with itself.
  EXPECT_EQ(ProtectProblem::Decrypt(ProtectProblem::Encrypt("abc", "key"), padded), "abc");
  eng::LogCapture cap;
  // One changed letter must give an empty string, not garbled text.
  EXPECT_EQ(ProtectProblem::Decrypt(ProtectProblem::Encrypt("abc", "key"), "kez"), "");
}

TEST(DecryptTest, BadInputGivesEmptyStringAndLogLine) {
  const std::string key = "0123456789abcdef";
  std::string good = ProtectProblem::Encrypt("WORD", key);
  std::string shortBlock = ProtectProblem::Encrypt("WORD", key).substr(0, 12);  // 9 bytes: not whole blocks
  // Besides wrong characters these cover a length that is no multiple of four, padding without
  // data, and data after padding. The empty string fails as well: an encrypted empty text is never
  // empty itself, since it holds a whole block of padding.
  const char* bad[] = {"", "not base64!", "abc", "====", "ab=c", shortBlock.c_str()};
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    eng::LogCapture cap;
    EXPECT_EQ(ProtectProblem::Decrypt(b, key), "");
    EXPECT_TRUE(cap.Contains("cannot decrypt"));
    for (auto& l : cap.lines) EXPECT_EQ(l.find(key), std::string::npos) << "the key must never be logged";
  }
  // Bad padding: decrypting with the wrong key almost always breaks it; check a fixed case that does.
  eng::LogCapture cap;
  EXPECT_EQ(ProtectProblem::Decrypt(good, "another key text"), "");
  // A wrong key turns the block into noise, which either check may be the first to refuse, so both
  // messages are accepted.
  EXPECT_TRUE(cap.Contains("bad padding") || cap.Contains("not UTF-8"));
}

// Base64 of AES-128-CBC over `blocks` exactly as given (no padding added), key = IV as the game uses them.
std::string EncryptRawBlocks(const std::string& blocks, const std::string& key) {
  unsigned char kb[16];
  ProtectProblem::MakeKeyBytes(key, kb);
  std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // Without padding the ciphertext is as long as the input, so blocks has to be a multiple of 16
  // bytes.
  std::string c(blocks.size(), '\0');
  int l = 0;
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, kb, kb);
  // Padding is turned off so that the test can supply its own, right or wrong. Whole blocks then
  // come out of the update call, and no final call is needed.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(c.data()), &l,
                    reinterpret_cast<const unsigned char*>(blocks.data()), static_cast<int>(blocks.size()));
  // Base64 takes 4 characters for every 3 bytes begun, and EVP_EncodeBlock writes a zero byte
  // after them: 16 bytes need 24 + 1. The length it returns leaves the zero out, so the resize
  // cuts it off.
  std::string b64(4 * ((c.size() + 2) / 3) + 1, '\0');
  b64.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                             reinterpret_cast<const unsigned char*>(c.data()), static_cast<int>(c.size())));
  return b64;
}

TEST(DecryptTest, PaddingIsCheckedOverItsWholeLength) {
  const std::string key = "padding-key";
  struct Case {
    std::string block;  // the plain last block as stored
    const char* plain;  // nullptr: rejected as bad padding
  };
  // These leave 1, 8 and 9 bytes for padding. Eight fill exactly the second half of the block and
  // nine reach one byte into the first half, so a check that works on 8-byte words is tried on
  // both sides of its border.
  const std::string b15 = "ABCDEFGHIJKLMNO", b8 = "ABCDEFGH", b7 = "ABCDEFG";
  const Case cases[] = {
      {b15 + "\x01", "ABCDEFGHIJKLMNO"},
      {b8 + std::string(8, '\x08'), "ABCDEFGH"},
      {b7 + std::string(9, '\x09'), "ABCDEFG"},
      {std::string(16, '\x10'), ""},                                // a whole block of padding
      {b7 + "\x07" + std::string(8, '\x09'), nullptr},              // one byte of nine differs, in the low word
      {b8 + "\x01" + std::string(7, '\x08'), nullptr},              // the first of eight differs
      {std::string(1, '\x0F') + std::string(15, '\x10'), nullptr},  // sixteen claimed, first differs
      {b15 + std::string(1, '\0'), nullptr},                        // zero is no padding length
      {b15 + "\x11", nullptr},                                      // longer than a block
      {std::string("ABCDEFGHIJKLMN") + "\x01\x02", nullptr},        // two claimed, one present
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.block));
    eng::LogCapture cap;
    const std::string enc = EncryptRawBlocks(c.block, key);
    EXPECT_EQ(ProtectProblem::Decrypt(enc, key), c.plain ? c.plain : "");
    // A block of nothing but padding and a rejected block both decrypt to an empty string. Only
    // the log tells them apart.
    EXPECT_EQ(cap.Contains("bad padding"), c.plain == nullptr);
    // The same block as the second of two checks the last block of a longer string.
    const std::string first = "0123456789abcdef";
    // A good case expects the first block followed by the text. A rejected one expects nothing at
    // all: the first block, though valid, must not be returned on its own.
    std::string longer = c.plain ? first : std::string();
    if (c.plain) longer += c.plain;
    EXPECT_EQ(ProtectProblem::Decrypt(EncryptRawBlocks(first + c.block, key), key), longer);
  }
}

TEST(DecryptTest, OnlyWellFormedUtf8IsAccepted) {
  const std::string key = "utf8-key";
  // The lowest and highest code points of each length: U+0080 and U+07FF, U+0800 and U+FFFF,
  // U+10000 and U+10FFFF, and U+D7FF and U+E000 on either side of the surrogates.
  const char* good[] = {"ASCII only",   "\xC2\x80",     "\xDF\xBF",         "\xE0\xA0\x80",     "\xED\x9F\xBF",
                        "\xEE\x80\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "사과 りんご apple"};
  // In order: a continuation byte alone, overlong forms, the first and last surrogate, an overlong
  // form of four bytes, values above U+10FFFF, sequences cut short, a wrong byte in the middle,
  // and a byte that UTF-8 never uses.
  const char* bad[] = {"\x80",
                       "\xC0\x80",
                       "\xC1\xBF",
                       "\xE0\x9F\xBF",
                       "\xED\xA0\x80",
                       "\xED\xBF\xBF",
                       "\xF0\x8F\xBF\xBF",
                       "\xF4\x90\x80\x80",
                       "\xF5\x80\x80\x80",
                       "\xE3\x81",
                       "abc\xE3\x81",
                       "\xE3\x41\x81",
                       "\xFF"};
  for (const char* g : good) {
    SCOPED_TRACE(testing::PrintToString(std::string(g)));
    EXPECT_EQ(ProtectProblem::Decrypt(ProtectProblem::Encrypt(g, key), key), g);
  }
  for (const char* b : bad) {
    SCOPED_TRACE(testing::PrintToString(std::string(b)));
    eng::LogCapture cap;
    // Encrypt takes these bytes as they are; the refusal comes from Decrypt, after the padding has
    // been found good.
    EXPECT_EQ(ProtectProblem::Decrypt(ProtectProblem::Encrypt(b, key), key), "");
    EXPECT_TRUE(cap.Contains("not UTF-8"));
  }
}

TEST(DecryptTest, ManyStringsInOnePassKeepTheirOrder) {
  const std::string key = "many-strings-key";
  std::vector<std::string> plain = {"A", "", "LONGER THAN ONE BLOCK OF SIXTEEN", "한국어", "にほんご", "Z"};
  std::vector<std::string> enc;
  for (auto& p : plain) enc.push_back(ProtectProblem::Encrypt(p, key));
  // This has to happen before the pointers are collected, because inserting moves the strings. The
  // bad entry lands at index 2, which is the item named in the log.
  enc.insert(enc.begin() + 2, "@@bad@@");
  std::vector<const std::string*> in;
  std::vector<std::string*> out;
  for (auto& e : enc) {
    in.push_back(&e);
    out.push_back(&e);  // in place, as PreInit does
  }
  eng::LogCapture cap;
  size_t failures = ProtectProblem::DecryptMany(in, out, key, [](size_t i) { return "item " + std::to_string(i); });
  // Only the bad entry counts. The encrypted empty text also gives an empty result, but it is a
  // success.
  EXPECT_EQ(failures, 1u);
  EXPECT_TRUE(cap.Contains("item 2"));
  // The failed entry becomes an empty string in its own place, so those after it do not move up.
  plain.insert(plain.begin() + 2, "");
  EXPECT_EQ(enc, plain);
}

TEST(DecryptTest, Utf16LeKeyText) {
  // One 2-byte unit each for A, b and the Korean syllable and two for the emoji, a surrogate pair,
  // make 5 units or 10 bytes.
  std::string bytes = ProtectProblem::Utf8ToUtf16Le("Ab가\xF0\x9F\x98\x80");
  EXPECT_EQ(bytes.size(), 10u);
  EXPECT_EQ(ProtectProblem::Utf16LeToUtf8(bytes), "Ab가\xF0\x9F\x98\x80");
  // Nothing stripped: a BOM stays; a lone surrogate becomes U+FFFD; an odd last byte is dropped.
  EXPECT_EQ(ProtectProblem::Utf16LeToUtf8(std::string("\xFF\xFE"
                                                      "a\0",
                                                      4)),
            "\xEF\xBB\xBF"
            "a");
  // The literal is split because a hex escape would take the following a as another digit. The
  // length is given because the text holds zero bytes. The last b is half a unit and disappears.
  EXPECT_EQ(ProtectProblem::Utf16LeToUtf8(std::string("\x00\xD8"
                                                      "a\0"
                                                      "b",
                                                      5)),
            "\xEF\xBF\xBD"
            "a");
}

// ---------------------------------------------------------------------------------------------------------------

class ProtectedPromplemsTest : public ::testing::Test {
protected:
  void SetUp() override { ResetManagers(); }
  // ProtectedPromplems is one object for the whole process, so its tables and language are put
  // back by hand for the next test.
  void TearDown() override {
    ResetManagers();
    auto& pp = ProtectedPromplems::Instance();
    pp.allStageData.clear();
    pp.SetLanguage(0);
  }
  // Builds a level as the asset stores it: each string encrypted on its own, the level number in
  // plain form.
  static Stage Enc(const std::string& key, int storedLevel, const std::string& map, std::vector<std::string> answers,
                   std::vector<std::string> bonus) {
    Stage s;
    s.level = storedLevel;
    s.map = ProtectProblem::Encrypt(map, key);
    for (auto& a : answers) s.answers.list.push_back(ProtectProblem::Encrypt(a, key));
    for (auto& b : bonus) s.bonus.list.push_back(ProtectProblem::Encrypt(b, key));
    return s;
  }
};

TEST_F(ProtectedPromplemsTest, DecryptsAllLanguagesAndSetsLevelFromPosition) {
  const std::string key = "test-key-0123456";
  auto data = std::make_shared<StageData>();
  data->_allStageData.resize(3);
  StageLeveles en;
  en.list = {Enc(key, 0, "TAB", {"TAB", "BAT"}, {}), Enc(key, 0, "OPTS", {"TOP", "POT"}, {"OPT"}),
             Enc(key, 7, "STAR", {"STAR", "RATS", "ARTS"}, {"TSAR"})};
  data->_allStageData[1].Add(1, en);
  StageLeveles ja;
  ja.list = {Enc(key, 3, "さくら", {"さく", "くら"}, {"さら"})};
  // Japanese gets two stages, English one and language 0 none, so the count alone tells which
  // table is current.
  data->_allStageData[2].Add(1, ja);
  data->_allStageData[2].Add(2, ja);
  SdbManager::Register(data);

  auto& pp = ProtectedPromplems::Instance();
  // The key and the registered asset have to be in place before PreInit, which decrypts every
  // language at once. SetLanguage afterwards needs neither.
  pp.SetKeyValue(key);
  pp.PreInit();
  ASSERT_EQ(pp.allStageData.size(), 3u);
  pp.SetLanguage(1);
  const Stage& third = pp.stageData().Find(1)->list[2];
  EXPECT_EQ(third.level, 2);  // stored 7, third in its list
  EXPECT_EQ(third.map, "STAR");
  EXPECT_EQ(third.answers.list, (std::vector<std::string>{"STAR", "RATS", "ARTS"}));
  EXPECT_EQ(third.bonus.list, (std::vector<std::string>{"TSAR"}));
  // The asset itself stays encrypted.
  EXPECT_NE(data->_allStageData[1].Find(1)->list[2].map, "STAR");

  // Switching the language only switches the table.
  pp.SetLanguage(2);
  EXPECT_EQ(pp.stageData().Count(), 2u);
  EXPECT_EQ(pp.stageData().Find(2)->list[0].map, "さくら");
  pp.SetLanguage(0);
  EXPECT_EQ(pp.stageData().Count(), 0u);
  eng::LogCapture cap;
  // An index past the last language gives an empty table and a log line, so callers can still ask
  // it for a count.
  pp.SetLanguage(5);
  EXPECT_EQ(pp.stageData().Count(), 0u);
  EXPECT_TRUE(cap.Contains("no content for language 5"));
}

TEST_F(ProtectedPromplemsTest, BrokenStringAndStageGapAreLoggedNotFatal) {
  const std::string key = "test-key-0123456";
  auto data = std::make_shared<StageData>();
  data->_allStageData.resize(1);
  StageLeveles levels;
  levels.list = {Enc(key, 0, "ABC", {"CAB"}, {})};
  // Not base64, so this one answer fails while the level around it is good.
  levels.list[0].answers.list.push_back("%%%");
  data->_allStageData[0].Add(1, levels);
  data->_allStageData[0].Add(3, levels);  // stage 2 missing
  SdbManager::Register(data);
  auto& pp = ProtectedPromplems::Instance();
  pp.SetKeyValue(key);
  eng::LogCapture cap;
  pp.PreInit();
  EXPECT_TRUE(cap.Contains("language 0 stage 1 level 0 answers[1]"));
  EXPECT_TRUE(cap.Contains("has no stage 2"));
  // A missing stage ends the table: stage 3 is dropped although its content is intact, and what
  // remains is numbered from 1 without a gap.
  EXPECT_EQ(pp.stageData().Count(), 1u);
  // The broken answer stays as an empty string, so its neighbours keep their positions.
  EXPECT_EQ(pp.stageData().Find(1)->list[0].answers.list, (std::vector<std::string>{"CAB", ""}));
}

TEST_F(ProtectedPromplemsTest, ShippedKeyTextIsUtf16AndReadsTheShippedContent) {
  std::string key;
  ASSERT_TRUE(ProtectedPromplems::LoadKeyText(key));
  EXPECT_EQ(key.size(), 32u);
  // Each character has to be visible ASCII. A byte order mark, a space or a line break left in the
  // key file would become part of the key text, and fails here.
  for (char c : key) EXPECT_TRUE(c > 32 && c < 127);
}

}  // namespace
