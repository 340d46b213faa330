// SPDX-License-Identifier: MIT
#include "settings/secret_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "settings/settings_files.h"
#include "store/system_log.h"
#include "support/test_env.h"

namespace velk {
namespace {

// Each mode gets a fresh TestEnv, so the log read below holds only that pass's lines. For example,
// 0640 & 077 is 040, so the mode must become 0600 and the path must be logged; 0400 & 077 is 0, so
// 0400 stays as it was and nothing is logged.
TEST(SecretFileTest, OwnerOnlyWhateverTheModeItHad) {
  for (const mode_t before : {0644, 0640, 0604, 0666, 0600, 0400}) {
    test::TestEnv t;
    EnsureFolders(t.env);
    const std::string path = t.folder.Path() + "secret.ini";
    test::WriteFile(path, "[x]\r\nToken=abc\r\n");
    ASSERT_EQ(::chmod(path.c_str(), before), 0);
    EXPECT_TRUE(KeepSecretFileOwnerOnly(t.env, path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Already private: untouched (0400 stays read-only), and no log line.
    EXPECT_EQ(st.st_mode & 0777, (before & 077) ? 0600u : before) << std::oct << before;
    // Any log line that names the path counts, whatever else it says.
    const bool logged =
        test::ReadFile(GetLogFilePath(t.env, t.env.Now())).find(path) != std::string::npos;
    EXPECT_EQ(logged, (before & 077) != 0) << std::oct << before;
  }
}

// Only the folders are made and the path is never written, so the call must fail and still name
// the path in today's log.
TEST(SecretFileTest, AMissingFileIsAFalseResultAndALogLine) {
  test::TestEnv t;
  EnsureFolders(t.env);
  const std::string path = t.folder.Path() + "missing.ini";
  EXPECT_FALSE(KeepSecretFileOwnerOnly(t.env, path));
  EXPECT_NE(test::ReadFile(GetLogFilePath(t.env, t.env.Now())).find(path), std::string::npos);
}

}  // namespace
}  // namespace velk
