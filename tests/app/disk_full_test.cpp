// SPDX-License-Identifier: MIT
// The real windows recording onto a disk that fills up and gets room again: the application
// folder on a small tmpfs of its own (a private mount namespace; root only), or a file layer
// whose disk fills up. The records of the full period reach both files once there is room, no
// line is torn, and the alarm band says what happened while it lasted.
#include <errno.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QApplication>
#include <QHostAddress>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "acquisition/ccm_ctrl_form.h"
#include "alarms/alarm_monitor.h"
#include "app/app_shell.h"
#include "app/ui_main.h"
#include "base/date_format.h"
#include "base/file_io.h"
#include "base/text_encoding.h"
#include "settings/settings_files.h"
#include "store/month_files.h"
#include "store/pending_spill.h"
#include "store/record_csv.h"
#include "store/system_log.h"
#include "support/faulty_files.h"
#include "support/test_env.h"
#include "support/text_lines.h"

namespace velk {
namespace {

using test::Fields;
using test::Lines;

constexpr TDateTime kPeriod = 5.0 / 1440;
constexpr char kFullLine[] = "ディスク容量不足: 記録を書き込めません（";

// Mounts a tmpfs of `size` over `folder` in a mount namespace of this thread's own. Empty, or why
// it could not.
std::string MountSmallDisk(const std::string& folder, const char* size) {
  if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("mount --make-rprivate /: ") + std::strerror(errno);
  }
  const std::string options = std::string("size=") + size;
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    return std::string("mount tmpfs: ") + std::strerror(errno);
  }
  return {};
}

// Fills the file system of `path` up to its last free byte.
void FillUp(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::setvbuf(f, nullptr, _IONBF, 0);
  static const char block[4096] = {};
  while (std::fwrite(block, 1, sizeof block, f) == sizeof block) {
  }
  while (std::fwrite(block, 1, 1, f) == 1) {
  }
  std::fclose(f);
}

// A webhook receiver that answers 200 and keeps the bodies.
class THookSink : public QTcpServer {
 public:
  QStringList Bodies;
  THookSink() {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          s->setProperty("got", s->property("got").toByteArray() + s->readAll());
          const QByteArray got = s->property("got").toByteArray();
          const int head = got.indexOf("\r\n\r\n");
          const int at = got.toLower().indexOf("content-length:");
          if (head < 0 || at < 0) return;
          const int length = got.mid(at + 15, got.indexOf('\r', at) - at - 15).trimmed().toInt();
          if (got.size() < head + 4 + length) return;
          Bodies << QString::fromUtf8(got.mid(head + 4, length));
          s->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          s->disconnectFromHost();
        });
      }
    });
  }
  bool Heard(const QString& text) const {
    for (const QString& b : Bodies) {
      if (b.contains(text)) return true;
    }
    return false;
  }
};

}  // namespace

class DiskFullTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::TestEnv> t_;
  std::unique_ptr<TStores> stores_;
  std::unique_ptr<TAppShell> shell_;
  test::FaultyFiles files_;
  std::string mounted_;
  test::TempFolder runtime_;  // the user's runtime folder, off the small disk

  // Room 1 cultivating with its record file; room 2 paused.
  void Build() {
    QVERIFY(EnsureFolders(t_->env));
    WriteSiteEst(t_->env, TSiteEst{35.6895, 139.6917, 0, 0});
    for (int n = 1; n <= 2; ++n) {
      TRoomEst room;
      SetDefaultRoomEst(n, room);
      room.Use = n == 1 ? kUseCultivating : kUsePaused;
      room.BeginDate = EncodeDate(2020, 11, 1);
      WriteRoomEst(t_->env, n, room);
      if (n == 1) QVERIFY(CreateRecordCsv(t_->env, 1, room));
    }
    Start();
  }
  // A new process over the same folders: the stores and windows made again, the start-up load.
  void Start() {
    stores_ = std::make_unique<TStores>();
    stores_->Pending.SpillPath = PendingSpillPath(runtime_.Path(), t_->env.AppFolder);
    shell_ = std::make_unique<TAppShell>(t_->env, *stores_);
    shell_->CCMCtrl->SetPort(0);
    shell_->Main->show();
    for (int i = 0; i < 20; ++i) shell_->CCMCtrl->ComTimerTimer();
    QTRY_VERIFY(shell_->CCMCtrl->StoresLoaded());
  }

  // Ticks until the next once-a-second step has run.
  void Second() {
    const int n = 10 - shell_->CCMCtrl->Cycle().TickCount;
    for (int i = 0; i < n; ++i) shell_->CCMCtrl->ComTimerTimer();
  }
  // Readings of all ten items a second before `t`, then the step at `t` (a closing at a
  // five-minute boundary).
  void StepAt(TDateTime t) {
    t_->clock.Set(t - 1.0 / 86400);
    const TRoomEst& room = stores_->RoomEst[1];
    // Values a greenhouse might hold on a November morning, rising a little with the minutes.
    static const double kBase[kItemCount] = {0.42, 21.5, 74, 410, 4.8, 16.7, 14.1, 18.3, 31, 0.6};
    const double rise = DecodeDateTime(t).Minute * 0.01;
    for (int j = 0; j < kItemCount; ++j) {
      StoreCCMValue(shell_->CCMCtrl->Table(), room.Data[j].CCM, kBase[j] * (1 + rise), 1, 0, 0);
    }
    Second();
    t_->clock.Set(t);
    Second();
  }
  // Every record in both files once, whole, in order, equal to the ring's (whose times a load
  // gives to the minute, as the files keep them).
  void CheckFiles(const std::vector<TDateTime>& closed, TDateTime at) {
    const TRoomDat& ring = stores_->Dat(1);
    std::vector<std::string> month;
    // Between the steps the room hears nothing for minutes, so a lost-reception alarm may leave
    // its events among the records: they too must be whole.
    for (const std::string& l : Lines(test::ReadFile(GetMonthFilePath(t_->env, 1, at)))) {
      QVERIFY2(l.back() == ',' && (l[0] == 'E' || Fields(l) == 33), l.c_str());
      if (l[0] == 'T') month.push_back(l);
    }
    std::string csvText;
    Cp932ToUtf8(test::ReadFile(GetRecordCsvPath(t_->env, 1)), csvText);
    const std::vector<std::string> csvLines = Lines(csvText);
    QCOMPARE(csvLines.size(), closed.size() + 4);
    QCOMPARE(month.size(), closed.size());
    for (size_t i = 0; i < closed.size(); ++i) {
      const TRecDat& rec = ring.Rec[closed.size() - i];
      QCOMPARE(FormatDateTime("yyyy/mm/dd hh:nn", rec.Time),
               FormatDateTime("yyyy/mm/dd hh:nn", closed[i]));
      QCOMPARE(month[i], FormatMonthRecordLine(rec));
      const std::string& csv = csvLines[i + 4];
      QVERIFY2(Fields(csv) == 33, csv.c_str());
      QCOMPARE(csv + "\r\n", FormatRecordCsvLine("", rec));
    }
    size_t paused = 0;
    for (const std::string& l : Lines(test::ReadFile(GetMonthFilePath(t_->env, 2, at)))) {
      QVERIFY2(l.back() == ',' && (l[0] == 'E' || Fields(l) == 33), l.c_str());
      if (l[0] == 'T') ++paused;
    }
    QCOMPARE(paused, closed.size());
  }
  // A new application folder at 10:00:30, on a small tmpfs (empty, or why it cannot be), or
  // behind the file layer whose disk fills up.
  std::string SmallDisk(bool tmpfs) {
    t_ = std::make_unique<test::TestEnv>(EncodeDateTime(2020, 11, 13, 10, 0, 30));
    if (!tmpfs) {
      t_->env.Files = &files_;
      return {};
    }
    const std::string why = MountSmallDisk(t_->env.AppFolder, "2m");
    if (why.empty()) mounted_ = t_->env.AppFolder;
    return why;
  }
  void FillDisk(bool tmpfs) {
    if (tmpfs) {
      FillUp(t_->env.AppFolder + "filler");
    } else {
      files_.Room = 0;
    }
  }
  void FreeDisk(bool tmpfs) {
    if (tmpfs) {
      QVERIFY(DeleteFile(t_->env.AppFolder + "filler"));
    } else {
      files_.Room = -1;
    }
  }
  // Closings every five minutes until one cannot be written (on the tmpfs the files' last pages
  // may still hold a few lines).
  void StepUntilFull(TDateTime& at, std::vector<TDateTime>& closed) {
    for (int i = 0; i < 40 && !stores_->Pending.Failing(); ++i) {
      StepAt(at += kPeriod);
      closed.push_back(at);
    }
  }
  QString Band() const {
    return shell_->Alarm->Band()->isVisible() ? shell_->Alarm->Band()->LAlarm->text() : QString();
  }

 private slots:
  void cleanup() {
    shell_.reset();
    stores_.reset();
    if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
    mounted_.clear();
    t_.reset();
  }

  void theRecordsOfTheFullPeriodReachBothFilesOnceThereIsRoom_data() {
    QTest::addColumn<bool>("tmpfs");
    QTest::newRow("application folder on a small tmpfs") << true;
    QTest::newRow("file layer whose disk fills up") << false;
  }
  void theRecordsOfTheFullPeriodReachBothFilesOnceThereIsRoom() {
    QFETCH(bool, tmpfs);
    const std::string why = SmallDisk(tmpfs);
    if (!why.empty()) QSKIP(qPrintable(QStringLiteral("no tmpfs: ") + QString::fromStdString(why)));
    Build();
    THookSink hook;
    QVERIFY(hook.listen(QHostAddress::LocalHost, 0));
    shell_->Alarm->Settings().Notify.Webhook =
        "http://127.0.0.1:" + std::to_string(hook.serverPort()) + "/hook";
    TDateTime at = EncodeDateTime(2020, 11, 13, 10, 5, 0, 300);
    std::vector<TDateTime> closed;
    StepAt(at);
    closed.push_back(at);

    // The disk fills.
    FillDisk(tmpfs);
    StepUntilFull(at, closed);
    QVERIFY(stores_->Pending.Failing());
    for (int i = 0; i < 3; ++i) {
      StepAt(at += kPeriod);
      closed.push_back(at);
    }
    // The folder of the first file that could not be written: the record folder or the
    // application folder (the record CSV file).
    QVERIFY2(
        Band().contains(QString::fromUtf8(kFullLine) + QString::fromStdString(t_->env.AppFolder)),
        qPrintable(Band()));
    // The channels: on the tmpfs the warning went out before the disk was full (the notifier's
    // own queue is on that disk too); through the file layer the message itself goes out.
    if (tmpfs) {
      QTRY_VERIFY(hook.Heard(QStringLiteral("ディスクの空きが少なくなっています")));
    } else {
      QTRY_VERIFY(hook.Heard(QString::fromUtf8(kFullLine)));
    }
    // The exit question says what would be lost.
    QString question;
    QTimer::singleShot(0, [&question] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        question = box->text();
        box->button(QMessageBox::Cancel)->click();
      }
    });
    shell_->Main->close();
    QVERIFY2(question.contains(QStringLiteral("ディスクに書き込めていない記録が")),
             qPrintable(question));
    QVERIFY(shell_->Main->isVisible());
    shell_->Main->MainTimerTimer();  // the header and the view as the main timer shows them
    const QImage band = shell_->Main->grab().toImage();
    if (const char* shot = std::getenv("VELK_DISK_FULL_SCREENSHOT")) band.save(shot);

    // Room again: the retry a minute after the last try writes what waited.
    FreeDisk(tmpfs);
    for (int s = 0; s < 70; s += 10) {
      t_->clock.Set(at + s / 86400.0);
      Second();
    }
    QVERIFY(!stores_->Pending.Failing());
    QVERIFY2(!Band().contains(QString::fromUtf8(kFullLine)), qPrintable(Band()));
    // A 2 MB disk stays short of space: the warning takes the message's place.
    if (tmpfs) QVERIFY(Band().contains(QStringLiteral("ディスクの空きが少なくなっています")));
    if (!tmpfs) QTRY_VERIFY(hook.Heard(QStringLiteral("記録の書込が再開しました")));
    StepAt(at += kPeriod);
    closed.push_back(at);

    CheckFiles(closed, at);
  }
  void aRestartWhileTheDiskIsFullKeepsWhatWaited_data() {
    theRecordsOfTheFullPeriodReachBothFilesOnceThereIsRoom_data();
  }
  void aRestartWhileTheDiskIsFullKeepsWhatWaited() {
    QFETCH(bool, tmpfs);
    const std::string why = SmallDisk(tmpfs);
    if (!why.empty()) QSKIP(qPrintable(QStringLiteral("no tmpfs: ") + QString::fromStdString(why)));
    Build();
    TDateTime at = EncodeDateTime(2020, 11, 13, 10, 5, 0, 300);
    std::vector<TDateTime> closed;
    StepAt(at);
    closed.push_back(at);
    FillDisk(tmpfs);
    StepUntilFull(at, closed);
    for (int i = 0; i < 2; ++i) {
      StepAt(at += kPeriod);
      closed.push_back(at);
    }
    QVERIFY(stores_->Pending.Failing());
    const size_t waiting = stores_->Pending.Lines.size();

    // The program ends without a word (killed, or a crash) and starts again, the disk still full.
    shell_.reset();
    stores_.reset();
    Start();
    QCOMPARE(stores_->Pending.Lines.size(), waiting);
    QVERIFY2(Band().contains(QString::fromUtf8(kFullLine)), qPrintable(Band()));
    // The views hold what waited.
    for (size_t i = 0; i < closed.size(); ++i) {
      QCOMPARE(FormatDateTime("yyyy/mm/dd hh:nn", stores_->Dat(1).Rec[closed.size() - i].Time),
               FormatDateTime("yyyy/mm/dd hh:nn", closed[i]));
      QVERIFY(stores_->Dat(1).Rec[closed.size() - i].Item[kAirTemperature].Valid == 1);
    }
    StepAt(at += kPeriod);
    closed.push_back(at);

    FreeDisk(tmpfs);
    StepAt(at += kPeriod);
    closed.push_back(at);
    QVERIFY(!stores_->Pending.Failing());
    QVERIFY(!FileExists(stores_->Pending.SpillPath));
    CheckFiles(closed, at);
  }
};

}  // namespace velk

QTEST_MAIN(velk::DiskFullTest)
#include "disk_full_test.moc"
