// SPDX-License-Identifier: MIT
// The settings view's box "ログイン時に自動起動" over a private configuration folder: it writes and
// removes the autostart entry at once, says so when it cannot, and stays off in a history-only
// instance.
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "base/file_io.h"
#include "settings/autostart.h"
#include "settings/setting_form.h"
#include "store/stores.h"
#include "support/test_env.h"

namespace velk {

class AutostartBoxTest : public QObject {
  Q_OBJECT

 private:
  // Temporary folder that init points XDG_CONFIG_HOME at, so the autostart entry never lands in
  // the user's own configuration.
  test::TempFolder config_;
  QString warning_;

  std::string EntryPath() const { return config_.Path() + "autostart/uecs-velk.desktop"; }
  // Closes the next warning box, noting its text.
  void CloseNextBox() {
    // A zero timer fires once the modal box's own event loop runs, takes the active modal widget,
    // keeps its text and closes it; without a modal box nothing is noted.
    QTimer::singleShot(0, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        warning_ = box->text();
        box->close();
      }
    });
  }

 private slots:
  void init() {
    ::setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
    warning_.clear();
  }

  void theBoxWritesAndRemovesTheEntryAtOnce() {
    test::TestEnv t;
    TStores stores;
    TSettingForm form(t.env, stores, nullptr);
    form.resize(1200, 760);
    form.show();
    // A normal instance with no entry on disk shows the box enabled and off.
    QVERIFY(form.CBAutostart->isEnabled());
    QVERIFY(!form.CBAutostart->isChecked());
    // A single click writes the file at once, with no OK or Apply.
    QTest::mouseClick(form.CBAutostart, Qt::LeftButton);
    QVERIFY(FileExists(EntryPath()));
    const std::string entry = test::ReadFile(EntryPath());
    // The entry holds this test program's own path and the environment's app folder.
    QCOMPARE(entry, AutostartEntry(QCoreApplication::applicationFilePath().toStdString(),
                                   t.env.AppFolder));
    // Saves a picture of the form only when that environment variable names a file.
    if (const char* shot = std::getenv("VELK_AUTOSTART_SCREENSHOT")) form.grab().save(shot);
    // A new window shows what the file says.
    {
      // A second form reads its box state from the entry on disk.
      TSettingForm again(t.env, stores, nullptr);
      QVERIFY(again.CBAutostart->isChecked());
    }
    QTest::mouseClick(form.CBAutostart, Qt::LeftButton);
    QVERIFY(!FileExists(EntryPath()));
    // The success path never opens a warning box.
    QVERIFY(warning_.isEmpty());
  }

  void anEntryThatCannotBeWrittenIsSaidAndTheBoxStaysOff() {
    test::TestEnv t;
    TStores stores;
    std::filesystem::remove_all(config_.Path() + "autostart");
    // A plain file where the autostart folder belongs, so writing the entry fails.
    test::WriteFile(config_.Path() + "autostart", "a file where the folder should be");
    TSettingForm form(t.env, stores, nullptr);
    form.show();
    // Armed before the click, because the click opens a modal box that blocks until closed.
    CloseNextBox();
    QTest::mouseClick(form.CBAutostart, Qt::LeftButton);
    QVERIFY(warning_.contains(QStringLiteral("自動起動の設定を保存できませんでした")));
    // After the failure the box falls back to off.
    QVERIFY(!form.CBAutostart->isChecked());
    // Removes the blocking file, so later tests can create the folder again.
    std::filesystem::remove(config_.Path() + "autostart");
  }

  void aHistoryOnlyInstanceLeavesItAlone() {
    test::TestEnv t;
    // A history-only instance disables the box.
    t.env.HistoryOnly = true;
    TStores stores;
    TSettingForm form(t.env, stores, nullptr);
    QVERIFY(!form.CBAutostart->isEnabled());
  }
};

}  // namespace velk

QTEST_MAIN(velk::AutostartBoxTest)
#include "autostart_box_test.moc"
