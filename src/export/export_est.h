// SPDX-License-Identifier: MIT
// Settings of the export to the time-series database: section "export" of RUDERADO.ini.
#pragma once

#include <string>

#include "base/app_env.h"

namespace velk {

struct TExportEst {
  int Use = 0;        // 1 = send
  std::string Url;    // the full write URL, e.g. http://host:8086/write?db=uecs
  std::string Token;  // sent as "Authorization: Token ..."; never logged
  std::string Site;   // tag "site"; the host name when the file has none
};

// This PC's host name ("uecs" when it cannot be read).
std::string DefaultExportSite();

// Missing keys give the defaults; false when the file could not be read.
bool ReadExportEst(const TAppEnv& env, TExportEst& est);
// Writes the four keys; the file is made readable by its owner only (0600) before a token goes
// into it. False after a failure (logged).
bool WriteExportEst(const TAppEnv& env, const TExportEst& est);

// The folder of the queue: Sys/Export/ with a trailing separator.
std::string GetExportFolder(const TAppEnv& env);

}  // namespace velk
