#pragma once
// Decryption of the level content. Every `map`, answer and bonus string of StageData is the Base64 text of an
// AES-128-CBC ciphertext (PKCS#7 padding) whose key and IV are both the first 16 UTF-8 bytes of the key text,
// zero-padded. The key text comes from the text asset "key" (UTF-16LE) and is never logged.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/content_tables.h"

class ProtectProblem {
public:
  // One encrypted string to plain text; an empty string (and a log line) when it is not valid Base64 of a
  // well-padded ciphertext or not UTF-8.
  static std::string Decrypt(const std::string& textToDecrypt, const std::string& key);
  // The inverse, for the designers' tool and tests.
  static std::string Encrypt(const std::string& plainText, const std::string& key);

  // The 16 key bytes (= IV) made from a key text.
  static void MakeKeyBytes(const std::string& key, unsigned char out[16]);

  // Decrypts many strings with one key schedule, AES running over the blocks of a thousand strings a call.
  // `in[i]` is decrypted into `*out[i]` (out[i] may be in[i]); a string that fails gets "" and a log line naming
  // label(i) (when given; the key is never named). Returns the number of failures.
  static size_t DecryptMany(const std::vector<const std::string*>& in, const std::vector<std::string*>& out,
                            const std::string& key, const std::function<std::string(size_t)>& label = {});

  // UTF-16LE bytes to UTF-8 text; nothing stripped, an odd last byte dropped, lone surrogates become U+FFFD.
  static std::string Utf16LeToUtf8(std::string_view bytes);
  static std::string Utf8ToUtf16Le(std::string_view text);
};

// The decrypted level content of all languages, built once at start-up.
class ProtectedPromplems {
public:
  static ProtectedPromplems& Instance();

  // One StageDic per language (0 Korean, 1 English, 2 Japanese), in plain text.
  std::vector<StageDic> allStageData;

  // Decrypts every level of every language of the registered StageData into allStageData. Runs again from
  // scratch when called again.
  void PreInit();

  // The current language's stages; an empty table when that language has none.
  StageDic& stageData();
  // Which language stageData() returns (the player's current content language).
  void SetLanguage(int lan) { _language = lan; }
  // Where the current language comes from (the player record, once the game runs); SetLanguage otherwise.
  void SetLanguageSource(std::function<int()> source) { _languageSource = std::move(source); }
  int Language() const { return _language; }

  // The key text: loaded from the text asset "key" on first read; may be assigned.
  const std::string& keyValue();
  void SetKeyValue(std::string key);

  // Reads the text asset "key" (UTF-16LE); false when it is missing.
  static bool LoadKeyText(std::string& out);

private:
  std::function<int()> _languageSource;
  std::string _key;
  bool _keyLoaded = false;
  int _language = 0;
  StageDic _empty;
};
