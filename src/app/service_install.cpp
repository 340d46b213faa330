// SPDX-License-Identifier: MIT
#include "app/service_install.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/app_folder.h"
#include "app/instance_lock.h"
#include "base/app_env.h"
#include "settings/autostart.h"

extern char** environ;

namespace velk {
namespace {

namespace fs = std::filesystem;

// False when the folder is missing, is no directory, or cannot be listed (is_empty reports through
// ec, hence the final check).
bool IsEmptyFolder(const std::string& folder) {
  std::error_code ec;
  return fs::is_directory(folder, ec) && fs::is_empty(folder, ec) && !ec;
}

// The owner of the folder and of everything below it (links themselves, never their targets).
bool HandOver(const std::string& folder, uid_t uid, gid_t gid) {
  // The folder itself is changed first, then every entry below it. A failed entry does not stop
  // the walk, so as many entries as possible change owner. An error while iterating ends the walk
  // and makes the result false.
  bool ok = ::lchown(folder.c_str(), uid, gid) == 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // The call comes before `&& ok` so an earlier failure never skips it.
    ok = ::lchown(it->path().c_str(), uid, gid) == 0 && ok;
  }
  return ok && !ec;
}

}  // namespace

// The command may be several words; the args follow it. posix_spawnp looks the first word up in
// PATH and passes this process's environment. Example: {"systemctl"} with {"enable", "--now",
// unit} runs "systemctl enable --now unit". True only for a normal exit with code 0; a child ended
// by a signal gives false.
bool RunCommand(const std::vector<std::string>& command, const std::vector<std::string>& args) {
  if (command.empty()) return false;
  std::vector<std::string> all = command;
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers point into `all`, which is not changed again before the spawn.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Steps run in order: lock check, target folder, copy, owner, autostart, systemctl. The first
// failing step returns false with its reason in `said`, and the earlier steps stay done.
bool InstallService(const TServiceMove& move, std::vector<std::string>& said) {
  const std::string from = WithTrailingSeparator(move.UserFolder);
  const std::string to = WithTrailingSeparator(move.ServiceFolder);
  // Two recorders must not write the same history, nor the copy be taken while it changes.
  if (!move.UserLockFile.empty() && LockHeldElsewhere(move.UserLockFile)) {
    said.push_back("デスクトップのUECS-VELKが記録中です。終了してから、もう一度実行してください");
    return false;
  }
  std::error_code ec;
  if (!fs::exists(to, ec)) fs::create_directories(to, ec);
  if (ec) {
    said.push_back("サービスのフォルダ " + to + " を作れません: " + ec.message());
    return false;
  }
  // A folder that already holds files is used as it is, so running the install again never
  // overwrites the service's history.
  if (!IsEmptyFolder(to)) {
    said.push_back("サービスのフォルダ " + to +
                   " には記録があるため、そのまま使います（コピーしません）");
  } else if (!fs::is_directory(from, ec)) {
    said.push_back(from + " がないため、設定と履歴のない状態で始めます");
  } else {
    // copy_symlinks copies links as links, not the files they point to.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
      said.push_back(from + " を " + to + " へコピーできません: " + ec.message());
      return false;
    }
    said.push_back("設定と履歴をコピーしました: " + from + " → " + to);
  }
  // The owner changes in the reused case too.
  if (!HandOver(to, move.ServiceUid, move.ServiceGid)) {
    said.push_back(to + " をサービス用ユーザー " + kServiceUser + " に渡せません");
    return false;
  }
  said.push_back(to + " の所有者をサービス用ユーザー " + std::string(kServiceUser) + " にしました");
  // A leftover autostart file that cannot be removed is only reported and does not stop the
  // install.
  if (!move.AutostartFile.empty() && fs::exists(move.AutostartFile, ec)) {
    if (fs::remove(move.AutostartFile, ec)) {
      said.push_back("ログイン時の自動起動を取り消しました: " + move.AutostartFile);
    } else {
      said.push_back("自動起動の設定 " + move.AutostartFile + " を消せません");
    }
  }
  if (!RunCommand(move.Systemctl, {"enable", "--now", kServiceUnit})) {
    said.push_back(std::string("サービス ") + kServiceUnit + " を有効にして起動できませんでした");
    return false;
  }
  said.push_back(std::string("サービス ") + kServiceUnit +
                 " を有効にして起動しました。PCの起動時から記録します");
  return true;
}

bool RemoveService(const std::vector<std::string>& systemctl, const std::string& serviceFolder,
                   std::vector<std::string>& said) {
  // Only the unit is stopped and disabled; the service folder is never removed.
  if (!RunCommand(systemctl, {"disable", "--now", kServiceUnit})) {
    said.push_back(std::string("サービス ") + kServiceUnit + " を停止して無効にできませんでした");
    return false;
  }
  said.push_back(std::string("サービス ") + kServiceUnit + " を停止し、無効にしました");
  said.push_back("設定と履歴は " + WithTrailingSeparator(serviceFolder) + " に残しています");
  return true;
}

bool WantsServiceCommand(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--install-service" || a == "--remove-service") return true;
  }
  return false;
}

int RunServiceCommand(int argc, char** argv) {
  bool install = false;
  // With both flags, install wins.
  for (int i = 1; i < argc; ++i) install = install || std::string(argv[i]) == "--install-service";
  std::vector<std::string> said;
  const char* systemctl = std::getenv("VELK_SYSTEMCTL");
  // A non-empty VELK_SYSTEMCTL replaces systemctl as one word, never split into arguments.
  const std::vector<std::string> command = {systemctl && *systemctl ? systemctl : "systemctl"};
  bool ok = false;
  // Without root, only the message is given and the exit code is 1.
  if (::geteuid() != 0) {
    said.push_back(std::string("管理者の権限が必要です: sudo uecs-velk ") +
                   (install ? "--install-service" : "--remove-service"));
  } else if (!install) {
    ok = RemoveService(command, kServiceFolder, said);
  } else {
    // getpwnam answers in one static record: each answer is copied before the next question.
    TServiceMove move;
    const passwd* service = ::getpwnam(kServiceUser);
    const bool haveService = service != nullptr;
    if (haveService) {
      move.ServiceUid = service->pw_uid;
      move.ServiceGid = service->pw_gid;
    }
    const char* sudoUser = std::getenv("SUDO_USER");
    // SUDO_USER names the desktop user who ran sudo. When it is unset, unknown or root (uid 0),
    // the install is refused.
    const passwd* user = sudoUser && *sudoUser ? ::getpwnam(sudoUser) : nullptr;
    const uid_t userUid = user ? user->pw_uid : 0;
    const std::string home = user && user->pw_dir ? user->pw_dir : "";
    if (!haveService) {
      said.push_back(std::string("サービス用ユーザー ") + kServiceUser +
                     " がありません。パッケージを入れ直してください");
    } else if (user == nullptr || userUid == 0) {
      said.push_back(
          "移すデスクトップのユーザーが分かりません: そのユーザーから sudo で実行してください");
    } else {
      const std::string option = CommandLineOption(argc, argv, "--app-dir");
      // --app-dir is made absolute against the current directory; without it the folder lies under
      // the user's home.
      move.UserFolder = option.empty() ? WithTrailingSeparator(home) + ".local/share/uecs-velk/"
                                       : std::filesystem::absolute(option).string();
      move.UserLockFile = "/run/user/" + std::to_string(userUid) + "/UECS-VELK.lock";
      const std::string autostart = AutostartFolder("", home);
      if (!autostart.empty()) move.AutostartFile = autostart + "/uecs-velk.desktop";
      move.ServiceFolder = kServiceFolder;
      move.Systemctl = command;
      ok = InstallService(move, said);
    }
  }
  // Every line of `said` is printed, failure or not. The exit code is 0 only on success.
  for (const std::string& line : said) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  return ok ? 0 : 1;
}

}  // namespace velk
