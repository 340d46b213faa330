// SPDX-License-Identifier: MIT
#include "app/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace velk {

TInstanceLock::TInstanceLock(const std::string& lockFilePath, unsigned mode) {
  // O_CREAT makes the file on first use with `mode`, as reduced by the umask. O_CLOEXEC keeps a
  // started child program from inheriting the descriptor and so keeping the lock alive.
  const int fd =
      ::open(lockFilePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
  // When the file cannot be opened, neither Held() nor HeldElsewhere() is true.
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // LOCK_NB makes flock return at once instead of waiting. Only EWOULDBLOCK means another
    // holder; any other error leaves heldElsewhere_ false.
    heldElsewhere_ = errno == EWOULDBLOCK;
    ::close(fd);
    return;
  }
  // fd_ is set only after the lock is taken, so Held() means exactly that.
  fd_ = fd;
}

TInstanceLock::~TInstanceLock() {
  Release();
}

void TInstanceLock::Release() {
  // Setting fd_ to -1 makes a second Release, or the destructor after an explicit Release, do
  // nothing.
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

namespace {

// A folder this process cannot look into counts as missing.
bool IsFolder(const char* path) {
  std::error_code ec;
  // The error_code overload reports failure instead of throwing. A null or empty path is refused
  // before the filesystem is asked.
  return path && *path && std::filesystem::is_directory(path, ec);
}

}  // namespace

std::string RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return IsFolder(runtime) ? runtime : "";
}

std::string DefaultInstanceLockPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder;
  if (IsFolder(runtime)) {
    folder = runtime;
  } else {
    std::error_code ec;
    folder = std::filesystem::temp_directory_path(ec).string();
    // If the temporary folder cannot be found, "/tmp" is used, so the path is never just
    // "/UECS-VELK.lock".
    if (ec || folder.empty()) folder = "/tmp";
  }
  return folder + "/UECS-VELK.lock";
}

std::string ServiceLockPath() {
  const char* folder = std::getenv("VELK_SERVICE_RUNTIME_DIR");
  // A set but empty variable counts as unset.
  return std::string(folder && *folder ? folder : "/run/uecs-velk") + "/UECS-VELK.lock";
}

bool LockHeldElsewhere(const std::string& lockFilePath) {
  // A missing file means no service holds the lock. O_NOFOLLOW refuses a symbolic link at the last
  // path part.
  const int fd = ::open(lockFilePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // A shared lock is refused only while someone holds the exclusive one.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

}  // namespace velk
