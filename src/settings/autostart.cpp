// SPDX-License-Identifier: MIT
#include "settings/autostart.h"

#include <cstdlib>
#include <filesystem>

#include "base/file_io.h"

namespace velk {
namespace {

// One argument of an Exec key: in double quotes, with ", `, $ and \ escaped by a backslash (and
// each backslash of that once more, since the value is a string first); % is doubled.
std::string QuoteExecArgument(std::string_view arg) {
  // Example: `a"b` becomes `"a\\"b"` in the file, which reads back as a string to `a\"b` and as
  // the argument `a"b`; a backslash gets three more before it, four in all; "%" becomes "%%".
  std::string out = "\"";
  for (const char c : arg) {
    if (c == '"' || c == '`' || c == '$') {
      out += "\\\\";
    } else if (c == '\\') {
      out += "\\\\\\";
    } else if (c == '%') {
      out += '%';
    }
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::string AutostartFolder(std::string_view xdgConfigHome, std::string_view home) {
  // Only an absolute XDG_CONFIG_HOME is used; a relative one falls through to HOME.
  if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/') {
    return std::string(xdgConfigHome) + "/autostart";
  }
  if (!home.empty() && home.front() == '/') return std::string(home) + "/.config/autostart";
  return {};
}

std::string AutostartPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // Unset variables count as empty, so the path is empty when neither is absolute, and then
  // IsAutostartOn and SetAutostart both return false.
  const std::string folder = AutostartFolder(xdg ? xdg : "", home ? home : "");
  return folder.empty() ? std::string() : folder + "/uecs-velk.desktop";
}

std::string AutostartEntry(std::string_view executable, std::string_view appFolder) {
  // The Exec line passes --app-dir, so the started program uses the same application folder as
  // now.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=UECS-VELK\n"
         "Comment=ログインしたときに温室の記録を始めます\n"
         "Exec=" +
         QuoteExecArgument(executable) + " --app-dir " + QuoteExecArgument(appFolder) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool IsAutostartOn(const std::string& path) {
  return !path.empty() && FileExists(path);
}

bool SetAutostart(const std::string& path, bool on, std::string_view executable,
                  std::string_view appFolder) {
  if (path.empty()) return false;
  // Turning off succeeds when there is no file, or when the delete works and the file is gone
  // afterwards.
  if (!on) return !FileExists(path) || (DeleteFile(path) && !FileExists(path));
  // The autostart folder may not exist yet, so it is created before the entry is written.
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return CreateFolders(folder) && WriteWholeFile(path, AutostartEntry(executable, appFolder));
}

}  // namespace velk
