// SPDX-License-Identifier: MIT
// The XDG autostart entry that starts the program when the grower logs in, so that a PC that
// only records takes up recording again after a reboot.
#pragma once

#include <string>
#include <string_view>

namespace velk {

// $XDG_CONFIG_HOME/autostart, or $HOME/.config/autostart when XDG_CONFIG_HOME is unset, empty or
// not an absolute path; empty when neither can be told.
std::string AutostartFolder(std::string_view xdgConfigHome, std::string_view home);
// AutostartFolder of this process's environment + "/uecs-velk.desktop".
std::string AutostartPath();

// The desktop entry that starts `executable` over the application folder `appFolder` (each
// quoted and escaped for the Exec key), so it records into the folder it records into now.
std::string AutostartEntry(std::string_view executable, std::string_view appFolder);

bool IsAutostartOn(const std::string& path);
// Writes the entry (creating the folder) or removes it. False when that failed.
bool SetAutostart(const std::string& path, bool on, std::string_view executable,
                  std::string_view appFolder);

}  // namespace velk
