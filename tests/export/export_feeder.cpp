// SPDX-License-Identifier: MIT
// A child process for the kill tests.
//   export_feeder FOLDER URL BATCH: sends the export queue of an application folder to a write
//     URL with small batches and exits with 0 once the queue is empty.
//   export_feeder FOLDER backfill DAYS: with the clock at DAYS (a date value), reads the settings
//     and queues the backfill slowly (a pause after every step), then exits with 0.
//   export_feeder FOLDER resume DAYS: starts the export as the program does (a backfill left
//     unfinished goes on) and exits with 0 once nothing is left to queue or send.
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstring>
#include <memory>

#include "base/app_env.h"
#include "base/clock.h"
#include "export/export_est.h"
#include "export/export_queue.h"
#include "export/export_sender.h"
#include "export/exporter.h"
#include "settings/settings_files.h"
#include "store/stores.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 4) return 2;
  velk::SystemClock clock;
  velk::TAppEnv env;
  env.AppFolder = velk::WithTrailingSeparator(argv[1]);
  env.ClockSource = &clock;
  if (std::strcmp(argv[2], "backfill") == 0 || std::strcmp(argv[2], "resume") == 0) {
    velk::FakeClock fixed(std::atof(argv[3]));
    env.ClockSource = &fixed;
    auto stores = std::make_unique<velk::TStores>();
    velk::ReadAllEst(env, *stores);
    velk::TExporter exporter(env, *stores);
    velk::TExportSender::TOptions options;
    options.MaxBatchLines = 500;
    options.FirstRetryMs = 200;
    options.LongestRetryMs = 1000;
    exporter.Sender().SetOptions(options);
    exporter.Start();
    if (std::strcmp(argv[2], "backfill") == 0) {
      return exporter.Backfill([](const std::string&, float) { ::usleep(20'000); }) >= 0 ? 0 : 4;
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
      if (!exporter.Resuming() && exporter.Queue().Waiting() == 0) app.quit();
    });
    poll.start(50);
    return app.exec();
  }
  velk::TExportQueue queue(velk::GetExportFolder(env));
  if (!queue.Open()) return 3;
  velk::TExportSender sender(env, queue);
  velk::TExportSender::TOptions options;
  options.MaxBatchLines = std::atoi(argv[3]);
  options.FirstRetryMs = 200;
  options.LongestRetryMs = 1000;
  options.TimeoutMs = 5000;
  sender.SetOptions(options);
  QObject::connect(&sender, &velk::TExportSender::QueueChanged, &app, [&] {
    if (queue.Waiting() == 0) app.quit();
  });
  if (queue.Waiting() == 0) return 0;
  sender.SetTarget(QString::fromLocal8Bit(argv[2]), {}, true);
  return app.exec();
}
