// SPDX-License-Identifier: MIT
#include "settings/secret_file.h"

#include <sys/stat.h>

#include "store/system_log.h"

namespace velk {

bool KeepSecretFileOwnerOnly(const TAppEnv& env, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    WriteSystemLog(env, "Setting: 設定ファイルの権限を確認できません: " + path);
    return false;
  }
  // The mask 077 selects every group and other permission bit. A file that already has none of
  // them returns true without a log line, and chmod sets 0600, which also drops any execute bit
  // the owner had.
  if ((st.st_mode & 077) == 0) return true;
  if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0) {
    WriteSystemLog(
        env,
        "Setting: キーやパスワードを含む設定ファイルを所有者だけが読めるようにできません: " + path);
    return false;
  }
  WriteSystemLog(
      env,
      "Setting: キーやパスワードを含む設定ファイルを所有者だけが読めるようにしました: " + path);
  return true;
}

}  // namespace velk
