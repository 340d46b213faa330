// SPDX-License-Identifier: MIT
#include "app/service_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/instance_lock.h"
#include "support/test_env.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// A desktop set-up, a service folder and a stand-in for systemctl that writes down its arguments
// and ends with the status it is given.
struct Move {
  test::TempFolder root;
  TServiceMove move;
  std::string calls = root.Path() + "systemctl-calls";

  // systemctlStatus becomes the exit status of the script that plays systemctl: the default 0
  // makes every call succeed, and the failing test passes 1.
  explicit Move(int systemctlStatus = 0) {
    move.UserFolder = root.Path() + "home/.local/share/uecs-velk/";
    move.UserLockFile = root.Path() + "run-user/UECS-VELK.lock";
    move.AutostartFile = root.Path() + "home/.config/autostart/uecs-velk.desktop";
    move.ServiceFolder = root.Path() + "var/lib/uecs-velk/";
    move.ServiceUid = getuid();
    move.ServiceGid = getgid();
    const std::string script = root.Path() + "systemctl";
    // The script appends all of its arguments as one line to the calls file, then exits with the
    // given status. The single quotes keep a temporary path with spaces in one word.
    test::WriteFile(script, "#!/bin/sh\necho \"$@\" >>'" + calls + "'\nexit " +
                                std::to_string(systemctlStatus) + "\n");
    // Without the execute bits the script could not be run as a command.
    chmod(script.c_str(), 0755);
    // Systemctl is the command as a list of words; here it is only the script's path.
    move.Systemctl = {script};
    // Made up front so the folder of UserLockFile exists before any test takes the desktop lock
    // there.
    fs::create_directories(root.Path() + "run-user");
  }
  // Lays out what a desktop install holds: the settings file of secrets at mode 0600, one month
  // record file under Sys/Rcd, and the autostart entry.
  void SetUpDesktop() {
    fs::create_directories(move.UserFolder + "Sys/Rcd");
    test::WriteFile(move.UserFolder + "Sys/RUDERADO.ini", "[web]\r\nUse=1\r\n");
    chmod((move.UserFolder + "Sys/RUDERADO.ini").c_str(), 0600);
    test::WriteFile(move.UserFolder + "Sys/Rcd/Room1_202011.TDB", "history\r\n");
    fs::create_directories(fs::path(move.AutostartFile).parent_path());
    test::WriteFile(move.AutostartFile, "[Desktop Entry]\n");
  }
  // Before the script has run, the calls file does not exist, so this gives "" and tests can
  // compare against no calls at all.
  std::string Calls() const { return fs::exists(calls) ? test::ReadFile(calls) : ""; }
};

// Joins the install's messages one per line, both for searching them and for printing them when an
// assertion fails.
std::string Said(const std::vector<std::string>& said) {
  std::string all;
  for (const std::string& line : said) all += line + "\n";
  return all;
}

TEST(ServiceInstall, MovesTheDesktopSetUpAndStartsTheService) {
  Move m;
  m.SetUpDesktop();
  std::vector<std::string> said;
  // On failure the streamed text prints every message the install gave.
  ASSERT_TRUE(InstallService(m.move, said)) << Said(said);
  EXPECT_EQ(test::ReadFile(m.move.ServiceFolder + "Sys/Rcd/Room1_202011.TDB"), "history\r\n");
  // A file of secrets stays the owner's only.
  EXPECT_EQ(fs::status(m.move.ServiceFolder + "Sys/RUDERADO.ini").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::exists(m.move.UserFolder + "Sys/RUDERADO.ini"));  // copied, not moved
  EXPECT_FALSE(fs::exists(m.move.AutostartFile));
  // Exactly one systemctl call, and it both enables and starts the unit.
  EXPECT_EQ(m.Calls(), "enable --now uecs-velk.service\n");
  const std::string text = Said(said);
  EXPECT_NE(text.find("設定と履歴をコピーしました"), std::string::npos) << text;
  EXPECT_NE(text.find("自動起動を取り消しました"), std::string::npos) << text;
  EXPECT_NE(text.find("有効にして起動しました"), std::string::npos) << text;
}

// A service folder that already has records is used as it is: its own month file stays, and the
// desktop files are not copied over it.
TEST(ServiceInstall, KeepsAServiceFolderThatHoldsRecords) {
  Move m;
  m.SetUpDesktop();
  fs::create_directories(m.move.ServiceFolder + "Sys/Rcd");
  test::WriteFile(m.move.ServiceFolder + "Sys/Rcd/Room1_202011.TDB", "the service's own\r\n");
  std::vector<std::string> said;
  ASSERT_TRUE(InstallService(m.move, said)) << Said(said);
  EXPECT_EQ(test::ReadFile(m.move.ServiceFolder + "Sys/Rcd/Room1_202011.TDB"),
            "the service's own\r\n");
  // Not even the settings file is copied, so the existing folder is left whole.
  EXPECT_FALSE(fs::exists(m.move.ServiceFolder + "Sys/RUDERADO.ini"));
  EXPECT_NE(Said(said).find("そのまま使います"), std::string::npos);
}

// With no desktop files at all, the install still succeeds and makes an empty service folder.
TEST(ServiceInstall, StartsEmptyWithoutADesktopSetUp) {
  Move m;
  std::vector<std::string> said;
  ASSERT_TRUE(InstallService(m.move, said)) << Said(said);
  EXPECT_TRUE(fs::is_directory(m.move.ServiceFolder));
  EXPECT_NE(Said(said).find("設定と履歴のない状態で始めます"), std::string::npos);
}

// While another holder has the desktop lock, the install refuses before changing anything: no
// service folder, the autostart entry kept, no systemctl call.
TEST(ServiceInstall, RefusesWhileTheDesktopProgramRecords) {
  Move m;
  m.SetUpDesktop();
  TInstanceLock desktop(m.move.UserLockFile);
  ASSERT_TRUE(desktop.Held());
  std::vector<std::string> said;
  EXPECT_FALSE(InstallService(m.move, said));
  EXPECT_NE(Said(said).find("デスクトップのUECS-VELKが記録中です"), std::string::npos);
  EXPECT_FALSE(fs::exists(m.move.ServiceFolder));
  EXPECT_TRUE(fs::exists(m.move.AutostartFile));
  EXPECT_EQ(m.Calls(), "");
}

TEST(ServiceInstall, AFailedSystemctlIsSaid) {
  // systemctl fails here. The install reaches systemctl even with no desktop set-up, so both
  // install and remove report false with a message.
  Move m(1);
  std::vector<std::string> said;
  EXPECT_FALSE(InstallService(m.move, said));
  EXPECT_NE(Said(said).find("起動できませんでした"), std::string::npos);
  said.clear();
  // RemoveService needs only the command and the folder to name, not the whole move.
  EXPECT_FALSE(RemoveService(m.move.Systemctl, m.move.ServiceFolder, said));
  EXPECT_NE(Said(said).find("無効にできませんでした"), std::string::npos);
}

TEST(ServiceInstall, RemoveStopsAndDisablesAndLeavesTheFolder) {
  Move m;
  m.SetUpDesktop();
  std::vector<std::string> said;
  ASSERT_TRUE(InstallService(m.move, said));
  said.clear();
  ASSERT_TRUE(RemoveService(m.move.Systemctl, m.move.ServiceFolder, said));
  // The calls file is appended to, so it holds the install's call followed by the remove's.
  EXPECT_EQ(m.Calls(), "enable --now uecs-velk.service\ndisable --now uecs-velk.service\n");
  EXPECT_TRUE(fs::exists(m.move.ServiceFolder + "Sys/Rcd/Room1_202011.TDB"));
  // The records stay, and the remove's messages name the folder where they were left.
  EXPECT_NE(Said(said).find(m.move.ServiceFolder), std::string::npos);
}

}  // namespace
}  // namespace velk
