// SPDX-License-Identifier: MIT
// A history-only instance beside a monitoring one: whatever its user presses, it leaves every file
// of the monitoring instance's Sys folder as it was (its log aside), and keeps its memos in memory.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

#include "app/app_shell.h"
#include "app/process_form.h"
#include "app/ui_main.h"
#include "app/velk_application.h"
#include "base/text_encoding.h"
#include "settings/setting_form.h"
#include "settings/settings_files.h"
#include "store/month_files.h"
#include "store/record_csv.h"
#include "store/record_ring.h"
#include "store/system_log.h"
#include "support/file_dialog_answer.h"
#include "support/test_env.h"
#include "views/now_status_form.h"

namespace velk {

namespace fs = std::filesystem;

class HistoryOnlyTest : public QObject {
  Q_OBJECT

 private:
  struct TFileState {
    std::string Bytes;
    fs::file_time_type Modified;
    bool operator==(const TFileState&) const = default;
  };
  using TSnapshot = std::map<std::string, TFileState>;

  std::unique_ptr<test::TestEnv> t_;
  std::unique_ptr<TStores> stores_;
  std::unique_ptr<TAppShell> shell_;

  // Every file below Sys except the log folder, with its bytes and modification time.
  TSnapshot SysFiles() const {
    TSnapshot files;
    const fs::path log = fs::path(GetLogFolder(t_->env)).lexically_normal();
    for (const auto& entry : fs::recursive_directory_iterator(GetSysFolder(t_->env))) {
      if (!entry.is_regular_file()) continue;
      const fs::path p = entry.path().lexically_normal();
      const auto rel = p.lexically_relative(log);
      if (!rel.empty() && *rel.begin() != "..") continue;
      files[p.string()] = {test::ReadFile(p.string()), fs::last_write_time(p)};
    }
    return files;
  }

  // What the monitoring instance left: settings of five rooms in every state, the condition and
  // forecast sections absent (a close that saved them would add them), a monthly file of room 1.
  void WriteMonitoringFiles() {
    QVERIFY(EnsureFolders(t_->env));
    QVERIFY(WriteSiteEst(t_->env, TSiteEst{35.6895, 139.6917, 40, 0}));
    for (int n = 0; n < kRoomSlots; ++n) {
      TRoomEst room;
      SetDefaultRoomEst(n, room);
      room.Use = n == 0 ? kUseNone : n % 3;
      room.BeginDate = EncodeDate(2020, 10, 22);
      QVERIFY(WriteRoomEst(t_->env, n, room));
    }
    TRecDat rec{};
    rec.Time = EncodeDateTime(2020, 11, 20, 10, 5);
    rec.Item[kAirTemperature] = {1, 21.5f, 22, 21};
    QVERIFY(AppendMonthRecord(t_->env, 1, rec));
    TEventBase memo;
    memo.Date = rec.Time;
    memo.Text = "監視側のメモ";
    QVERIFY(AppendMonthEvent(t_->env, 1, memo));
    // An hour old: a rewrite within the same second still shows as a new time.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& [path, state] : SysFiles()) fs::last_write_time(path, old);
  }

  std::string WriteRecordFile() { return test::WriteRoomRecordFile(t_->folder.Path()); }

  // Answers every modal window until the test ends: a message box with OK where it has one, a
  // file dialog with `choose` (once, then cancelled), any other dialog with cancel.
  void AnswerEveryModal(const QString& choose) {
    auto* poll = new QTimer(shell_->Main);
    poll->setInterval(0);
    auto chosen = std::make_shared<bool>(choose.isEmpty());
    connect(poll, &QTimer::timeout, poll, [choose, chosen] {
      if (QWidget* popup = QApplication::activePopupWidget()) {  // a button's menu
        popup->close();
        return;
      }
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible()) return;
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
          ok->click();
        } else {
          box->reject();
        }
      } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        if (*chosen) {
          dialog->reject();
        } else {
          *chosen = true;
          test::ChooseInFileDialog(dialog, choose);
          static_cast<QDialog*>(dialog)->accept();
        }
      } else if (auto* other = qobject_cast<QDialog*>(modal)) {
        other->reject();
      } else {
        modal->close();
      }
    });
    poll->start();
  }

 private slots:
  void initTestCase() { LoadJapaneseTranslations(*QCoreApplication::instance()); }

  void cleanup() {
    shell_.reset();
    stores_.reset();
    t_.reset();
  }

  void everyButtonPressedAndClosedLeavesTheSysFilesAsTheyWere() {
    t_ = std::make_unique<test::TestEnv>(EncodeDateTime(2020, 11, 20, 10, 7, 30));
    WriteMonitoringFiles();
    const TSnapshot before = SysFiles();
    QVERIFY(before.size() >= 8);
    t_->env.HistoryOnly = true;
    stores_ = std::make_unique<TStores>();
    shell_ = std::make_unique<TAppShell>(t_->env, *stores_);
    shell_->Main->show();
    AnswerEveryModal(QString::fromStdString(WriteRecordFile()));

    // The settings view shows why it cannot be changed here.
    TSettingForm* setting = shell_->Setting;
    QVERIFY(!setting->BBUpdate->isEnabled());
    for (const auto& room : setting->Rooms) {
      QVERIFY(!room.SBBegin->isEnabled());
      QVERIFY(!room.SBSleep->isEnabled());
      QVERIFY(!room.SBNotUse->isEnabled());
    }
    QVERIFY(!setting->LHistoryOnly->isHidden());
    QVERIFY(setting->LHistoryOnly->text().contains(QStringLiteral("監視中のウィンドウ")));

    // Import a file with a memo, write a memo, visit every tab.
    QTest::mouseClick(shell_->Main->BBFile, Qt::LeftButton);
    QCOMPARE(stores_->RoomEvent[0].Event[0].Text, std::string(" 摘葉"));
    shell_->Main->TCMonItem->setCurrentIndex(0);
    shell_->Main->MainTimerTimer();
    auto* memo = shell_->NowStatus->findChild<QLineEdit*>(QStringLiteral("EEventLog"));
    QVERIFY(memo);
    memo->setText(QStringLiteral("履歴側のメモ"));
    QTest::mouseClick(shell_->NowStatus->findChild<QPushButton*>(QStringLiteral("BBWriteMemo")),
                      Qt::LeftButton);
    QCOMPARE(stores_->RoomEvent[0].Event[0].Text, std::string("履歴側のメモ"));
    QVERIFY(memo->toolTip().contains(QStringLiteral("ファイルには保存されません")));
    for (int tab = 0; tab < shell_->Main->TCMonItem->count(); ++tab) {
      shell_->Main->TCMonItem->setCurrentIndex(tab);
      shell_->Main->MainTimerTimer();
    }

    // Every button of every window, enabled or not; the handlers of the greyed ones as well.
    for (QAbstractButton* button : shell_->Main->findChildren<QAbstractButton*>()) {
      // The file dialog is cancelled from now on; the exit button comes last.
      if (button == shell_->Main->BBFile || button == shell_->Main->BBExit) continue;
      button->click();
    }
    setting->BBUpdateClick();
    for (int room = 1; room <= 5; ++room) {
      setting->SBBeginClick(room);
      setting->SBSleepClick(room);
      setting->SBNotUseClick(room);
    }
    shell_->Main->BBExit->click();
    QVERIFY(!shell_->Main->isVisible());
    shell_.reset();

    const TSnapshot after = SysFiles();
    QCOMPARE(after.size(), before.size());
    for (const auto& [path, state] : before) {
      QVERIFY2(after.count(path) == 1, path.c_str());
      QVERIFY2(after.at(path).Bytes == state.Bytes, path.c_str());
      QVERIFY2(after.at(path).Modified == state.Modified, path.c_str());
    }
  }
};

}  // namespace velk

QTEST_MAIN(velk::HistoryOnlyTest)
#include "history_only_test.moc"
