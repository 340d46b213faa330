// SPDX-License-Identifier: MIT
#include "web/web_settings.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "base/number_format.h"
#include "settings/ini_file.h"
#include "settings/secret_file.h"
#include "settings/settings_files.h"
#include "store/system_log.h"

namespace velk {

namespace {
constexpr std::string_view kSection = "web";
}

// Accepts only a length from kMinHandKeyLength to kMaxHandKeyLength and only letters, digits and
// "-", ".", "_" and "~". These are the characters a URL carries without percent-encoding.
bool IsWebKey(const std::string& key) {
  if (key.size() < kMinHandKeyLength || key.size() > kMaxHandKeyLength) return false;
  for (char c : key) {
    const bool kept = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (!kept) return false;
  }
  return true;
}

// Fills kWebKeyLength / 2 random bytes and writes each as two lowercase hex digits (0x3f gives
// "3f"). The loop retries short reads until every byte is filled.
std::string NewWebKey() {
  uint8_t bytes[kWebKeyLength / 2];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    // A failed or empty read returns an empty key, never a partly random one.
    if (n <= 0) return {};
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (uint8_t b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  return key;
}

// Each setting replaces the caller's value only when present and valid, so defaults already in
// `est` survive a missing or bad entry. Returns false only when the file cannot be loaded.
bool ReadWebEst(const TAppEnv& env, TWebEst& est) {
  TIniFile ini;
  const std::string path = GetSiteEstPath(env);
  if (!ini.Load(path)) {
    WriteSystemLog(env, "Setting: 設定ファイルの読込失敗: " + path);
    return false;
  }
  int32_t value = 0;
  if (auto text = ini.Read(kSection, "Use"); text && TryParseInt(*text, value)) {
    // Any number other than 1 turns the page off.
    est.Use = value == 1 ? 1 : 0;
  }
  if (auto text = ini.Read(kSection, "Port");
      text && TryParseInt(*text, value) && value >= kMinWebPort && value <= kMaxWebPort) {
    est.Port = value;
  }
  if (auto text = ini.Read(kSection, "Bind")) est.Bind = *text;
  if (auto text = ini.Read(kSection, "Key")) {
    // An invalid key becomes empty, and the caller can then see from the empty key that a new one
    // is needed.
    est.Key = IsWebKey(*text) ? *text : std::string();
    if (!text->empty() && est.Key.empty()) {
      // Never the key itself: only why it cannot serve.
      WriteSystemLog(env, "Web: 設定ファイルのキーは使えないため、新しいキーを作ります (" +
                              std::to_string(kMinHandKeyLength) + "〜" +
                              std::to_string(kMaxHandKeyLength) +
                              " 文字の英数字と - . _ ~ だけが使えます)");
    }
    // Only a file that holds a key is made owner-only.
    if (!text->empty()) KeepSecretFileOwnerOnly(env, path);
  }
  return true;
}

bool WriteWebEst(const TAppEnv& env, const TWebEst& est) {
  if (!EnsureFolders(env)) return false;
  const std::string path = GetSiteEstPath(env);
  // Made owner-only before the key goes in; a rewrite keeps the mode of the file it replaces.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0) ::close(fd);
  ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
  TIniFile ini;
  bool ok = ini.Load(path);
  if (ok) {
    ini.Write(kSection, "Use", std::to_string(est.Use));
    ini.Write(kSection, "Port", std::to_string(est.Port));
    ini.Write(kSection, "Bind", est.Bind);
    ini.Write(kSection, "Key", est.Key);
    ok = ini.Save(path);
  }
  // Owner only, whether written now or before: the file holds the key.
  ok = ::chmod(path.c_str(), S_IRUSR | S_IWUSR) == 0 && ok;
  // Fails on a load or save error and also when the file cannot be made owner-only.
  if (!ok) WriteSystemLog(env, "Setting: 設定ファイルの書込失敗: " + path);
  return ok;
}

}  // namespace velk
