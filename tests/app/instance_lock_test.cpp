// SPDX-License-Identifier: MIT
#include "app/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_env.h"

namespace velk {
namespace {

// Release frees the path at once, so a third lock taken afterwards holds it while the refused
// second one still exists.
TEST(InstanceLock, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
  test::TempFolder folder;
  const std::string path = folder.Path() + "UECS-VELK.lock";
  TInstanceLock first(path);
  ASSERT_TRUE(first.Held());
  TInstanceLock second(path);
  EXPECT_FALSE(second.Held());
  EXPECT_TRUE(second.HeldElsewhere());
  first.Release();
  TInstanceLock third(path);
  EXPECT_TRUE(third.Held());
}

TEST(InstanceLock, ADeadProcessNeverBlocksTheNextStart) {
  test::TempFolder folder;
  const std::string path = folder.Path() + "UECS-VELK.lock";
  // The child takes the lock and leaves through _exit, which runs no destructors, so only the end
  // of the process can free the lock. Its exit status tells the parent whether it held it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TInstanceLock held(path);
    _exit(held.Held() ? 0 : 1);  // dies holding the lock, without releasing it
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  TInstanceLock next(path);
  EXPECT_TRUE(next.Held());
}

TEST(InstanceLock, AnUnusablePathIsNotHeld) {
  // A path in a missing folder yields neither state, so it is not mistaken for another holder.
  TInstanceLock lock("/nonexistent-folder/UECS-VELK.lock");
  EXPECT_FALSE(lock.Held());
  EXPECT_FALSE(lock.HeldElsewhere());
}

TEST(InstanceLock, TheServiceLockIsSeenWithoutBeingTaken) {
  test::TempFolder folder;
  const std::string path = folder.Path() + "UECS-VELK.lock";
  EXPECT_FALSE(LockHeldElsewhere(path));
  EXPECT_FALSE(std::filesystem::exists(path));  // looking creates nothing
  {
    // The mode argument sets the file's permissions, here readable by every user so that others
    // can probe it.
    TInstanceLock service(path, 0644);
    ASSERT_TRUE(service.Held());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);  // other users can see it held
    EXPECT_TRUE(LockHeldElsewhere(path));
    EXPECT_TRUE(service.Held());  // looking did not take it away
  }
  // Leaving the scope freed the lock, so the probe reports it free again.
  EXPECT_FALSE(LockHeldElsewhere(path));
  // The service path takes its folder from VELK_SERVICE_RUNTIME_DIR when that is set, and a fixed
  // runtime folder otherwise.
  setenv("VELK_SERVICE_RUNTIME_DIR", "/srv/run", 1);
  EXPECT_EQ(ServiceLockPath(), "/srv/run/UECS-VELK.lock");
  unsetenv("VELK_SERVICE_RUNTIME_DIR");
  EXPECT_EQ(ServiceLockPath(), "/run/uecs-velk/UECS-VELK.lock");
}

}  // namespace
}  // namespace velk
