// SPDX-License-Identifier: MIT
// The dialog "データベース送信": whether and where records are sent, the token (masked), the site
// name, a connection test, the number of lines waiting, and the backfill of the stored year.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velk {

class TExporter;

class TExportForm : public QDialog {
  Q_OBJECT
 public:
  TExportForm(TExporter& exporter, QWidget* parent);

  // The progress dialog of the backfill: show (with a text and a fraction 0 to 1) or hide.
  using TProgress = std::function<void(bool show, const QString& text, float fraction)>;
  void SetProgress(TProgress progress) { progress_ = std::move(progress); }

  // Fills the fields from the settings in use.
  void ShowSettings();
  void BBOkClick();
  void BBTestClick();
  // Saves the dialog's values, then queues the stored year with them.
  void BBBackfillClick();

  QCheckBox* CBUse;
  QLineEdit* EUrl;
  QLineEdit* EToken;
  QLineEdit* ESite;
  QPushButton* BBTest;
  QLabel* LTest;
  QLabel* LWaiting;
  QPushButton* BBBackfill;
  QPushButton* BBOk;
  QPushButton* BBCancel;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void UpdateWaiting();
  // Saves and applies the fields; false (after a warning) when a text cannot be saved.
  bool ApplyFields();

  TExporter& exporter_;
  TProgress progress_;
  QTimer refresh_;
};

}  // namespace velk
