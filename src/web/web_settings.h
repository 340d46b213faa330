// SPDX-License-Identifier: MIT
// The web page's settings: section [web] of RUDERADO.ini. The file holds the key, so it is
// written with mode 0600.
#pragma once

#include <string>

#include "base/app_env.h"

namespace velk {

constexpr int kDefaultWebPort = 8080;
constexpr int kMinWebPort = 1024;
constexpr int kMaxWebPort = 65535;
constexpr size_t kWebKeyLength = 32;  // hexadecimal characters, as the program makes them
// A key typed into the file by hand: this many characters of A-Z a-z 0-9 - . _ ~ (those that
// stand in an address as they are).
constexpr size_t kMinHandKeyLength = 16;
constexpr size_t kMaxHandKeyLength = 64;

struct TWebEst {
  int Use = 0;  // 1 = the server runs in a monitoring instance
  int Port = kDefaultWebPort;
  std::string Bind;  // an address to listen on; empty = every interface
  std::string Key;   // as IsWebKey says; empty until first switched on
};

// Missing or out-of-range values keep the defaults; a key IsWebKey refuses reads as none (and
// the log says why, for a new one is made). A file read with a key in it is made owner-only.
bool ReadWebEst(const TAppEnv& env, TWebEst& est);
// Writes the section and leaves the file readable by its owner only.
bool WriteWebEst(const TAppEnv& env, const TWebEst& est);

// A made key, or one typed by hand within the limits above.
bool IsWebKey(const std::string& key);
// 32 hexadecimal characters from the system's cryptographic random source; empty on failure.
std::string NewWebKey();

}  // namespace velk
