// SPDX-License-Identifier: MIT
// "uecs-velk --service": the recorder without any window, for a service manager.
#pragma once

#include <QString>

#include "app/app_folder.h"
#include "base/app_env.h"
#include "store/stores.h"

namespace velk {

// "--service" is on the command line.
bool WantsService(int argc, char** argv);

// Runs the recorder until the event loop ends; the application object exists already, on the
// offscreen platform. Says READY to the service manager once the start-up load has finished,
// pings its watchdog from the event loop, and says STOPPING when the loop ends. Returns the exit
// status: 1 when another recorder holds the lock.
int RunService(TAppEnv& env, TStores& stores, const TAppFolderChoice& folder, int argc,
               char** argv);

// A web page address as the journal may show it: without its key.
QString WithoutKey(const QString& url);

}  // namespace velk
