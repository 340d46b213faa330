// SPDX-License-Identifier: MIT
// Settings files that hold a key, a password or a token are readable by their owner only, also
// when the secret was typed into the file by hand: whoever reads such a file with a secret in it
// calls this.
#pragma once

#include <string>

#include "base/app_env.h"

namespace velk {

// Makes the file mode 0600 when its group or others have any access, with one log line. True
// when the file is owner-only afterwards; false (logged) when its mode cannot be read or changed.
bool KeepSecretFileOwnerOnly(const TAppEnv& env, const std::string& path);

}  // namespace velk
