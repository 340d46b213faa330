// SPDX-License-Identifier: MIT
// Moving a set-up desktop program to the service ("sudo uecs-velk --install-service") and back
// ("--remove-service"). The steps take their folders and commands as arguments, so that they run
// over temporary folders and a stand-in for systemctl.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velk {

inline constexpr const char* kServiceUnit = "uecs-velk.service";
inline constexpr const char* kServiceUser = "uecs-velk";
inline constexpr const char* kServiceFolder = "/var/lib/uecs-velk/";

struct TServiceMove {
  std::string UserFolder;     // the invoking user's application folder
  std::string UserLockFile;   // that user's single-instance lock
  std::string AutostartFile;  // that user's autostart entry
  std::string ServiceFolder;  // the service's application folder
  uid_t ServiceUid = 0;
  gid_t ServiceGid = 0;
  std::vector<std::string> Systemctl;  // the command that stands for "systemctl"
};

// Copies the user's folder into the service's when that is missing or empty, hands the service's
// folder to the service user, removes the user's autostart entry, and enables and starts the
// service. Refuses while the user's desktop program records. `said` gets one line per step done
// or failed, for the person who ran the command.
bool InstallService(const TServiceMove& move, std::vector<std::string>& said);
// Stops and disables the service; the service's folder stays.
bool RemoveService(const std::vector<std::string>& systemctl, const std::string& serviceFolder,
                   std::vector<std::string>& said);

// Runs `command` with `args` and waits for it; true when it ended with status 0.
bool RunCommand(const std::vector<std::string>& command, const std::vector<std::string>& args);

// "--install-service" or "--remove-service" is on the command line.
bool WantsServiceCommand(int argc, char** argv);
// The command itself, as root: the invoking user is SUDO_USER, whose application folder is
// "--app-dir" or their data folder; VELK_SYSTEMCTL names another command for systemctl. Prints
// what it did; returns the exit status.
int RunServiceCommand(int argc, char** argv);

}  // namespace velk
