// SPDX-License-Identifier: MIT
// Settings of the MQTT publishing: section "mqtt" of RUDERADO.ini, and the broker address they
// name.
#pragma once

#include <string>
#include <string_view>

#include "base/app_env.h"

namespace velk {

struct TMqttEst {
  int Use = 0;           // 1 = publish
  std::string Url;       // mqtt://host:1883 or mqtts://host:8883
  std::string User;      // empty: no user name
  std::string Password;  // never logged; the file holding it is 0600
  std::string CaFile;    // certificate of a broker with its own; empty: the system's
  std::string Prefix = "uecs-velk";
  std::string Node;   // [a-z0-9_-]; the host name when the file has none
  int Discovery = 1;  // 1 = Home Assistant discovery configs
  std::string DiscoveryPrefix = "homeassistant";
  int Interval = 10;  // seconds between live values
};

inline constexpr int kMqttIntervalMin = 1;
inline constexpr int kMqttIntervalMax = 3600;

// A broker address read from a URL.
struct TMqttUrl {
  std::string Host;
  int Port = 1883;
  bool Tls = false;
};
// "mqtt://host[:port]" or "mqtts://host[:port]" (IPv6 in brackets); a trailing "/" is allowed.
// False for anything else, user names and passwords in the URL included.
bool ParseMqttUrl(std::string_view url, TMqttUrl& out);

// A name made of [a-z0-9_-] only (capitals lowered, other characters dropped); "uecs-velk" when
// nothing is left. For the node name from the host name or the settings.
std::string MqttNodeName(std::string_view text);
// This PC's host name as a node name.
std::string DefaultMqttNode();
// A topic prefix with the characters MQTT gives a meaning to in names ("+", "#"), control
// characters and empty levels removed; `fallback` when nothing is left.
std::string MqttTopicPrefix(std::string_view text, std::string_view fallback);

// Missing keys give the defaults; false when the file could not be read.
bool ReadMqttEst(const TAppEnv& env, TMqttEst& est);
// Writes the keys one by one; the file is made readable by its owner only (0600) before a
// password goes into it. False after a failure (logged).
bool WriteMqttEst(const TAppEnv& env, const TMqttEst& est);

// The folder of the outage queue: Sys/Mqtt/ with a trailing separator.
std::string GetMqttFolder(const TAppEnv& env);

}  // namespace velk
