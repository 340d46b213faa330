// SPDX-License-Identifier: MIT
#include "mqtt/mqtt_est.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "base/file_io.h"
#include "settings/ini_file.h"
#include "settings/secret_file.h"
#include "settings/settings_files.h"
#include "store/system_log.h"

namespace velk {
namespace {

constexpr const char* kSection = "mqtt";

// The whole text must be a decimal number from 1 to 65535: "", "+80", "80x" and "0" all fail.
bool ParsePort(std::string_view text, int& port) {
  int v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc{} || r.ptr != text.data() + text.size() || v < 1 || v > 65535) return false;
  port = v;
  return true;
}

}  // namespace

bool ParseMqttUrl(std::string_view url, TMqttUrl& out) {
  TMqttUrl u;
  if (url.substr(0, 7) == "mqtt://") {
    url.remove_prefix(7);
  } else if (url.substr(0, 8) == "mqtts://") {
    url.remove_prefix(8);
    u.Tls = true;
    u.Port = 8883;
  } else {
    return false;
  }
  // Only one trailing slash is removed. Any other slash, or an '@' (user info), '?', '#' or
  // whitespace, rejects the URL.
  if (!url.empty() && url.back() == '/') url.remove_suffix(1);
  if (url.empty() || url.find_first_of("/@?# \t\r\n") != std::string_view::npos) return false;
  if (url.front() == '[') {
    const size_t close = url.find(']');
    // "[]" is rejected, as is a bracket that is never closed.
    if (close == std::string_view::npos || close == 1) return false;
    u.Host = std::string(url.substr(1, close - 1));
    url.remove_prefix(close + 1);
    if (!url.empty() && (url.front() != ':' || !ParsePort(url.substr(1), u.Port))) return false;
  } else {
    // Without brackets, the first colon separates host from port, so an unbracketed IPv6 address
    // fails at the port parse.
    const size_t colon = url.find(':');
    u.Host = std::string(url.substr(0, colon));
    if (colon != std::string_view::npos && !ParsePort(url.substr(colon + 1), u.Port)) return false;
  }
  if (u.Host.empty()) return false;
  for (char c : u.Host)
    if (static_cast<unsigned char>(c) < 0x21) return false;
  out = u;
  return true;
}

std::string MqttNodeName(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Lowering is done by hand for ASCII only, and every other byte is dropped: "My PC.local"
    // becomes "mypclocal".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') out += c;
  }
  return out.empty() ? "uecs-velk" : out;
}

std::string DefaultMqttNode() {
  char name[256] = {};
  // The buffer is zeroed and gethostname is given one byte less, so the name stays terminated even
  // when cut short. A failure falls back to "uecs-velk".
  if (::gethostname(name, sizeof name - 1) != 0) name[0] = 0;
  return MqttNodeName(name);
}

// Example: "/a//b+/#c/" gives "a/b/c". Empty levels vanish, and '+' and '#' are removed without
// splitting the level they sit in.
std::string MqttTopicPrefix(std::string_view text, std::string_view fallback) {
  std::string out;
  std::string level;
  const auto flush = [&] {
    if (level.empty()) return;
    if (!out.empty()) out += '/';
    out += level;
    level.clear();
  };
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/') {
      flush();
    } else if (c != '+' && c != '#' && u >= 0x20 && u != 0x7f) {
      level += c;
    }
  }
  flush();
  return out.empty() ? std::string(fallback) : out;
}

bool ReadMqttEst(const TAppEnv& env, TMqttEst& est) {
  // The struct is reset to its defaults first, so keys missing from the file keep them. The node
  // name starts as the host name.
  est = TMqttEst{};
  est.Node = DefaultMqttNode();
  TIniFile ini;
  if (!ini.Load(GetSiteEstPath(env))) return false;
  const auto flag = [&](const char* key, int& v) {
    // Only the exact text "0" or "1" changes a flag; any other text keeps the default.
    if (auto t = ini.Read(kSection, key); t && (*t == "0" || *t == "1")) v = *t == "1" ? 1 : 0;
  };
  flag("Use", est.Use);
  if (auto v = ini.Read(kSection, "Url")) est.Url = *v;
  if (auto v = ini.Read(kSection, "User")) est.User = *v;
  if (auto v = ini.Read(kSection, "Password")) est.Password = *v;
  // A password typed into the file by hand makes it owner-only too.
  if (!est.Password.empty()) KeepSecretFileOwnerOnly(env, GetSiteEstPath(env));
  if (auto v = ini.Read(kSection, "CaFile")) est.CaFile = *v;
  // The fallback is the current default, so a prefix that cleans down to nothing stays
  // "uecs-velk".
  if (auto v = ini.Read(kSection, "Prefix")) est.Prefix = MqttTopicPrefix(*v, est.Prefix);
  // An empty Node key keeps the host name rather than falling back to "uecs-velk".
  if (auto v = ini.Read(kSection, "Node"); v && !v->empty()) est.Node = MqttNodeName(*v);
  flag("Discovery", est.Discovery);
  if (auto v = ini.Read(kSection, "DiscoveryPrefix"))
    est.DiscoveryPrefix = MqttTopicPrefix(*v, est.DiscoveryPrefix);
  if (auto v = ini.Read(kSection, "Interval")) {
    int n = 0;
    const auto r = std::from_chars(v->data(), v->data() + v->size(), n);
    // A number outside the range is clamped, so 0 becomes 1 and 9999 becomes 3600. Text that does
    // not parse fully, or overflows int, keeps the default of 10.
    if (r.ec == std::errc{} && r.ptr == v->data() + v->size())
      est.Interval = std::clamp(n, kMqttIntervalMin, kMqttIntervalMax);
  }
  return true;
}

bool WriteMqttEst(const TAppEnv& env, const TMqttEst& est) {
  const std::string path = GetSiteEstPath(env);
  EnsureFolders(env);
  // Owner only before the password is written; the rewrite keeps the file's mode.
  if (!est.Password.empty() && !MakeOwnerOnly(path)) {
    WriteSystemLog(env, "Setting: 設定ファイルの書込失敗: " + path);
    return false;
  }
  TIniFile ini;
  // If the file cannot be loaded, nothing is written, and the failure is logged below.
  bool ok = ini.Load(path);
  if (ok) {
    ini.Write(kSection, "Use", est.Use == 1 ? "1" : "0");
    ini.Write(kSection, "Url", est.Url);
    ini.Write(kSection, "User", est.User);
    ini.Write(kSection, "Password", est.Password);
    ini.Write(kSection, "CaFile", est.CaFile);
    ini.Write(kSection, "Prefix", est.Prefix);
    ini.Write(kSection, "Node", est.Node);
    ini.Write(kSection, "Discovery", est.Discovery == 1 ? "1" : "0");
    ini.Write(kSection, "DiscoveryPrefix", est.DiscoveryPrefix);
    ini.Write(kSection, "Interval", std::to_string(est.Interval));
    ok = ini.Save(path);
  }
  if (!ok) WriteSystemLog(env, "Setting: 設定ファイルの書込失敗: " + path);
  return ok;
}

std::string GetMqttFolder(const TAppEnv& env) {
  return GetSysFolder(env) + "/Mqtt/";
}

}  // namespace velk
