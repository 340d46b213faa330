// SPDX-License-Identifier: MIT
#include "settings/autostart.h"

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "support/test_env.h"

namespace velk {
namespace {

// An absolute XDG value is used as is, a relative one is ignored in favour of HOME/.config, and
// with neither set the folder is empty.
TEST(Autostart, TheFolderFollowsXdgConfigHomeThenHome) {
  const struct {
    const char* xdg;
    const char* home;
    const char* folder;
  } cases[] = {
      {"/srv/cfg", "/home/tanaka", "/srv/cfg/autostart"},
      {"", "/home/tanaka", "/home/tanaka/.config/autostart"},
      {"cfg", "/home/tanaka", "/home/tanaka/.config/autostart"},  // relative: ignored
      {"", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AutostartFolder(c.xdg, c.home), c.folder) << c.xdg;
}

TEST(Autostart, TheExecKeyQuotesThePathOfTheProgram) {
  const struct {
    const char* executable;
    const char* exec;
  } cases[] = {
      {"/opt/velk/uecs-velk", R"(Exec="/opt/velk/uecs-velk" --app-dir "/srv/gh/")"},
      {"/home/u/温室 記録/uecs-velk", R"(Exec="/home/u/温室 記録/uecs-velk" --app-dir "/srv/gh/")"},
      {R"(/a/$b`c"d\e%f)", R"(Exec="/a/\\$b\\`c\\"d\\\\e%%f" --app-dir "/srv/gh/")"},
  };
  for (const auto& c : cases) {
    const std::string entry = AutostartEntry(c.executable, "/srv/gh/");
    // The Exec line is looked for between newlines, so it must be a whole line.
    EXPECT_NE(entry.find(std::string("\n") + c.exec + "\n"), std::string::npos) << entry;
    // rfind from position 0 tests that the entry starts with these two lines.
    EXPECT_EQ(entry.rfind("[Desktop Entry]\nType=Application\n", 0), 0u);
  }
}

TEST(Autostart, TheBoxWritesAndRemovesTheEntry) {
  test::TempFolder home;
  const std::string path = AutostartFolder("", home.Path()) + "/uecs-velk.desktop";
  EXPECT_FALSE(IsAutostartOn(path));
  // Turning off when no file exists still reports success.
  EXPECT_TRUE(SetAutostart(path, false, "/opt/velk/uecs-velk", "/srv/gh/"));  // nothing to remove
  // The .config/autostart folder does not exist yet and is created by this call.
  ASSERT_TRUE(SetAutostart(path, true, "/opt/velk/uecs-velk", "/srv/gh/"));   // the folder is made
  EXPECT_TRUE(IsAutostartOn(path));
  EXPECT_EQ(test::ReadFile(path), AutostartEntry("/opt/velk/uecs-velk", "/srv/gh/"));
  EXPECT_TRUE(SetAutostart(path, false, "/opt/velk/uecs-velk", "/srv/gh/"));
  EXPECT_FALSE(IsAutostartOn(path));
  // An empty path is refused.
  EXPECT_FALSE(SetAutostart("", true, "/opt/velk/uecs-velk", "/srv/gh/"));
}

}  // namespace
}  // namespace velk
