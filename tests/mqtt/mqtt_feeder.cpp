// SPDX-License-Identifier: MIT
// A child process for the shut-down tests: publishes for room 1 of an application folder with
// the MQTT settings found there, prints "connected" once the broker took it, and with "quit"
// ends cleanly 300 ms later (otherwise it runs until it is killed).
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "base/app_env.h"
#include "base/clock.h"
#include "mqtt/mqtt_publisher.h"
#include "settings/settings_files.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) return 2;
  velk::SystemClock clock;
  velk::TAppEnv env;
  env.AppFolder = velk::WithTrailingSeparator(argv[1]);
  env.ClockSource = &clock;
  auto stores = std::make_unique<velk::TStores>();
  for (int s = 0; s < velk::kRoomSlots; ++s) velk::SetDefaultRoomEst(s, stores->RoomEst[s]);
  stores->RoomEst[1].Use = velk::kUseCultivating;
  auto table = std::make_unique<velk::TLiveValueTable>();
  velk::ClearCCMTable(*table);
  velk::TSystemSts status;
  velk::TMqttPublisher publisher(env, *stores, *table, status);
  publisher.SetTiming(200, 1000, 5000);
  publisher.Start();
  const bool quit = std::string_view(argv[2]) == "quit";
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &app, [&] {
    if (!publisher.Connected()) return;
    poll.stop();
    std::printf("connected\n");
    std::fflush(stdout);
    if (quit) QTimer::singleShot(300, &app, &QCoreApplication::quit);
  });
  poll.start(20);
  return app.exec();
}
