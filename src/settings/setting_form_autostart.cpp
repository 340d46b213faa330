// SPDX-License-Identifier: MIT
// The settings view's box "ログイン時に自動起動": the program starts when the grower logs in.
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "settings/autostart.h"
#include "settings/setting_form.h"
#include "store/system_log.h"

namespace velk {

// Builds the box "起動". The check box starts from what the autostart entry at AutostartPath
// reports, not from a stored setting, so it shows the entry as it stands.
QGroupBox* TSettingForm::BuildAutostartGroup() {
  auto* group = new QGroupBox(QStringLiteral("起動"), this);
  group->setObjectName(QStringLiteral("GBStart"));
  auto* layout = new QVBoxLayout(group);
  CBAutostart = new QCheckBox(QStringLiteral("ログイン時に自動起動"), group);
  CBAutostart->setObjectName(QStringLiteral("CBAutostart"));
  CBAutostart->setToolTip(
      QStringLiteral("パソコンにログインしたとき、このソフトウェアを起動して記録を再開します"));
  CBAutostart->setChecked(IsAutostartOn(AutostartPath()));
  connect(CBAutostart, &QCheckBox::clicked, this, &TSettingForm::CBAutostartClick);
  layout->addWidget(CBAutostart);
  auto* note = new QLabel(QStringLiteral("停電や再起動のあとも記録を続けるには、あわせて"
                                         "パソコンの自動ログインを設定してください。"),
                          group);
  note->setWordWrap(true);
  layout->addWidget(note);
  return group;
}

void TSettingForm::CBAutostartClick(bool on) {
  const std::string path = AutostartPath();
  // SetAutostart receives the running executable's path and the application folder. On success the
  // box already shows the state the click gave it.
  if (SetAutostart(path, on, QCoreApplication::applicationFilePath().toStdString(),
                   env_.AppFolder)) {
    return;
  }
  WriteSystemLog(env_, "Setting: 自動起動の設定失敗: " + path);
  // On failure the box is read back from the entry rather than flipped back, so it shows what the
  // file system holds. Signals are blocked while it changes.
  const QSignalBlocker block(CBAutostart);
  CBAutostart->setChecked(IsAutostartOn(path));
  QMessageBox::warning(
      this, QStringLiteral("設定"),
      QStringLiteral("自動起動の設定を保存できませんでした\n") + QString::fromStdString(path));
}

}  // namespace velk
