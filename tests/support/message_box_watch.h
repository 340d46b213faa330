// SPDX-License-Identifier: MIT
// Answers every message box a test makes the code under test open: OK, and the box's text noted.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

namespace velk::test {

class MessageBoxWatch {
 public:
  MessageBoxWatch() {
    poll_.setInterval(20);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        Seen << box->text();
        box->accept();
      }
    });
    poll_.start();
  }
  QStringList Seen;  // texts of the boxes answered, oldest first

 private:
  QTimer poll_;
};

}  // namespace velk::test
