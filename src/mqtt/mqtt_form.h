// SPDX-License-Identifier: MIT
// The dialog "MQTT送信": whether and to which broker the values are published, the user and
// password (masked), the broker's certificate, the topic names and the Home Assistant
// discovery, the live interval, a connection test and the number of messages waiting.
#pragma once

#include <QDialog>
#include <QTimer>

#include "mqtt/mqtt_est.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace velk {

class TMqttPublisher;

class TMqttForm : public QDialog {
  Q_OBJECT
 public:
  TMqttForm(TMqttPublisher& publisher, QWidget* parent);

  // Fills the fields from the settings in use.
  void ShowSettings();
  void BBOkClick();
  void BBTestClick();

  QCheckBox* CBUse;
  QLineEdit* EUrl;
  QLineEdit* EUser;
  QLineEdit* EPassword;
  QLineEdit* ECaFile;
  QLineEdit* EPrefix;
  QLineEdit* ENode;
  QCheckBox* CBDiscovery;
  QLineEdit* EDiscoveryPrefix;
  QSpinBox* SEInterval;
  QPushButton* BBTest;
  QLabel* LTest;
  QLabel* LState;
  QPushButton* BBOk;
  QPushButton* BBCancel;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void UpdateState();
  // The settings of the fields; false (after a warning box) when one cannot be kept.
  bool TakeFields(TMqttEst& est);

  TMqttPublisher& publisher_;
  QTimer refresh_;
};

}  // namespace velk
