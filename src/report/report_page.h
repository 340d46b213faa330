// SPDX-License-Identifier: MIT
// The page "日報" of the alarm dialog: the daily report on or off, its time, a look at
// yesterday's report and "日報を今すぐ送る". The channels it takes are chosen on the channels'
// own pages.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include "report/reporter.h"

namespace velk {

class TReportPage : public QWidget {
  Q_OBJECT
 public:
  explicit TReportPage(TReporter& reporter, QWidget* parent = nullptr);

  // The settings in use and yesterday's report into the controls (each time the dialog opens).
  void LoadControls();
  // The controls into use and into the file; a time that does not read gives a warning and
  // false, with nothing changed.
  bool TakeControls();
  // "日報を今すぐ送る".
  void BBSendNowClick();

  QCheckBox* CBUse;
  QLineEdit* ETime;
  QLabel* LLastSent;
  QPushButton* BBSendNow;
  QLabel* LSendResult;
  QPlainTextEdit* MPreview;

 private:
  void ShowLastSent();

  TReporter& reporter_;
};

}  // namespace velk
