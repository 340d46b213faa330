// SPDX-License-Identifier: MIT
// The dialog "Webで見る": switches the read-only web page on or off, sets its port, shows the
// page's address for each LAN address of this PC with a QR code for a phone, and makes a new key.
#pragma once

#include <QDialog>
#include <functional>

#include "base/app_env.h"
#include "web/web_settings.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace velk {

class TWebServer;

class TWebForm : public QDialog {
  Q_OBJECT
 public:
  TWebForm(const TAppEnv& env, TWebServer* server, QWidget* parent);

  // Reads the settings into the controls; called each time the dialog opens.
  void Load();
  // Writes the settings and starts or stops the server as they say.
  void BBApplyClick();
  // A new key after an OK of the confirmation; the old addresses and QR codes stop working.
  void BBNewKeyClick();
  // Asks an OK/Cancel question; replaced by tests.
  void SetConfirm(std::function<bool(const QString&)> confirm) { confirm_ = std::move(confirm); }
  // Shows a failure to the grower; replaced by tests.
  void SetWarn(std::function<void(const QString&)> warn) { warn_ = std::move(warn); }

  const TWebEst& Est() const { return est_; }

  QCheckBox* CBUse = nullptr;
  QSpinBox* SEPort = nullptr;
  QPushButton* BBApply = nullptr;
  QLabel* LState = nullptr;
  QListWidget* LBUrl = nullptr;
  QLabel* LQr = nullptr;
  QPushButton* BBNewKey = nullptr;
  QPushButton* BBClose = nullptr;

 private:
  void ShowState();
  void ShowQr();

  const TAppEnv& env_;
  TWebServer* server_;
  TWebEst est_;
  std::function<bool(const QString&)> confirm_;
  std::function<void(const QString&)> warn_;
};

// The page's address for each IPv4 address of this PC outside loopback, then 127.0.0.1 (only the
// bound address when one is set), with the key: "http://192.168.1.20:8080/?key=…".
QStringList WebPageUrls(const TWebEst& est);

}  // namespace velk
