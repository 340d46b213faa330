// SPDX-License-Identifier: MIT
// A child process for the kill tests: sends the export queue of an application folder to a
// write URL with small batches and exits with 0 once the queue is empty.
#include <QCoreApplication>
#include <QTimer>

#include "base/app_env.h"
#include "base/clock.h"
#include "export/export_est.h"
#include "export/export_queue.h"
#include "export/export_sender.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 4) return 2;
  velk::SystemClock clock;
  velk::TAppEnv env;
  env.AppFolder = velk::WithTrailingSeparator(argv[1]);
  env.ClockSource = &clock;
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
