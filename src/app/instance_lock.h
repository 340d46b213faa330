// SPDX-License-Identifier: MIT
// The single-instance lock "UECS-VELK": an advisory lock on a file in the user's runtime (or
// temporary) folder. The system drops it when the process ends, so a crashed instance never
// blocks the next start.
#pragma once

#include <string>

namespace velk {

class TInstanceLock {
 public:
  // Tries to take the lock at once; Held() tells whether it was taken. A file the lock creates
  // gets `mode` (the service's is readable by all, so that a desktop program can see it held).
  explicit TInstanceLock(const std::string& lockFilePath, unsigned mode = 0600);
  ~TInstanceLock();
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  bool Held() const { return fd_ >= 0; }
  // Not held because another process holds it (not because the file could not be used).
  bool HeldElsewhere() const { return heldElsewhere_; }
  void Release();

 private:
  int fd_ = -1;
  bool heldElsewhere_ = false;
};

// XDG_RUNTIME_DIR when it names a folder (the user's own, in memory, cleared at logout); else "".
std::string RuntimeFolder();
// "$XDG_RUNTIME_DIR/UECS-VELK.lock", or the same name in the temporary folder.
std::string DefaultInstanceLockPath();
// The lock of the service, in its runtime folder: "/run/uecs-velk/UECS-VELK.lock", or the same
// name in VELK_SERVICE_RUNTIME_DIR when that is set (tests).
std::string ServiceLockPath();
// True when another process holds the lock at `lockFilePath`. Only reads the file: it never takes
// the lock nor creates the file.
bool LockHeldElsewhere(const std::string& lockFilePath);

}  // namespace velk
