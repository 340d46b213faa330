// SPDX-License-Identifier: MIT
#include "export/export_est.h"

#include <unistd.h>

#include "base/file_io.h"
#include "settings/ini_file.h"
#include "settings/secret_file.h"
#include "store/system_log.h"

namespace velk {
namespace {

// The section of RUDERADO.ini that holds the four keys; other sections of the file are left as
// they are.
constexpr const char* kSection = "export";

std::string SiteIniPath(const TAppEnv& env) {
  return GetSysFolder(env) + "/RUDERADO.ini";
}

}  // namespace

std::string DefaultExportSite() {
  char name[256] = {};
  // The name gets one byte less than the zeroed buffer, so a cut name still ends in a zero. A
  // failure or an empty name gives "uecs".
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return "uecs";
  return name;
}

bool ReadExportEst(const TAppEnv& env, TExportEst& est) {
  // Reset first, with Site already the host name, so a missing file or key leaves the defaults in
  // `est`. Use is 1 only for the exact text "1", and an empty Site keeps the host name.
  est = TExportEst{};
  est.Site = DefaultExportSite();
  TIniFile ini;
  if (!ini.Load(SiteIniPath(env))) return false;
  if (auto v = ini.Read(kSection, "Use")) est.Use = *v == "1" ? 1 : 0;
  if (auto v = ini.Read(kSection, "Url")) est.Url = *v;
  if (auto v = ini.Read(kSection, "Token")) est.Token = *v;
  if (auto v = ini.Read(kSection, "Site"); v && !v->empty()) est.Site = *v;
  // A token typed into the file by hand makes it owner-only too.
  if (!est.Token.empty()) KeepSecretFileOwnerOnly(env, SiteIniPath(env));
  return true;
}

bool WriteExportEst(const TAppEnv& env, const TExportEst& est) {
  const std::string path = SiteIniPath(env);
  // The folder must exist before MakeOwnerOnly can act on the file in it.
  EnsureFolders(env);
  if (!est.Token.empty()) {
    // Owner only before the token is written; the rewrite keeps the file's mode.
    if (!MakeOwnerOnly(path)) {
      WriteSystemLog(env, "Setting: 設定ファイルの書込失敗: " + path);
      return false;
    }
  }
  TIniFile ini;
  // The existing file is loaded first so its other sections survive the rewrite. A failed load
  // writes nothing and is logged like a failed save.
  bool ok = ini.Load(path);
  if (ok) {
    ini.Write(kSection, "Use", est.Use == 1 ? "1" : "0");
    ini.Write(kSection, "Url", est.Url);
    ini.Write(kSection, "Token", est.Token);
    ini.Write(kSection, "Site", est.Site);
    ok = ini.Save(path);
  }
  if (!ok) WriteSystemLog(env, "Setting: 設定ファイルの書込失敗: " + path);
  return ok;
}

std::string GetExportFolder(const TAppEnv& env) {
  return GetSysFolder(env) + "/Export/";
}

}  // namespace velk
