// SPDX-License-Identifier: MIT
// The current status view over a fixture monthly file loaded into a temporary application folder
// with the fake clock: the grid as the grower sees it, the painted limit colours, the memo box
// and the notices.
#include "views/now_status_form.h"

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <memory>

#include "acquisition/live_value_table.h"
#include "settings/settings_files.h"
#include "store/month_files.h"
#include "store/record_stats.h"
#include "store/system_log.h"
#include "support/test_env.h"

namespace velk {

// Each test gets a fresh environment with the fake clock at 10:02:30 on 21 June 2020, the fixture
// month file copied in, room 1 cultivating with air limits 20 to 30, room 2 paused, and a shown
// form on room 1.
class NowStatusFormTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::TestEnv> t_;
  std::unique_ptr<TStores> stores_;
  std::unique_ptr<TNowStatusForm> form_;
  TSystemSts status_;

  // A missing control stops the run through qFatal, so a renamed object name fails loudly here
  // instead of being dereferenced as null.
  template <typename T>
  T* Find(const char* name) {
    T* w = form_->findChild<T*>(QLatin1String(name));
    if (!w) qFatal("missing control %s", name);
    return w;
  }
  QString Cell(int column, int row) {
    auto* grid = Find<QTableView>("GMain");
    return grid->model()->index(row, column).data().toString();
  }
  QStringList Lines(const char* list) {
    QStringList lines;
    auto* w = Find<QListWidget>(list);
    for (int i = 0; i < w->count(); ++i) lines << w->item(i)->text();
    return lines;
  }
  // The colour painted near the bottom-right corner of a cell, away from its text.
  QColor Painted(const QImage& image, int column, int row) {
    auto* grid = Find<QTableView>("GMain");
    const QRect r = grid->visualRect(grid->model()->index(row, column));
    // The 4-pixel inset keeps the sample clear of the grid line and of the cell text.
    return image.pixelColor(r.bottomRight() - QPoint(4, 4));
  }
  // An input method commit delivers characters such as kana and emoji that key clicks cannot type.
  static void TypeText(QWidget* w, const QString& text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(w, &commit);
  }
  // The file is read as raw bytes, so the comparisons cover the quotes and the CRLF endings.
  std::string MonthFile() { return test::ReadFile(GetRcdFolder(t_->env) + "/Room1_202006.TDB"); }

 private slots:
  void init() {
    t_ = std::make_unique<test::TestEnv>(EncodeDateTime(2020, 6, 21, 10, 2, 30));
    QVERIFY(EnsureFolders(t_->env));
    std::filesystem::copy_file(VELK_FIXTURES "/views/Room1_202006.TDB",
                               GetRcdFolder(t_->env) + "/Room1_202006.TDB");
    stores_ = std::make_unique<TStores>();
    for (int n = 1; n <= 2; ++n) SetDefaultRoomEst(n, stores_->RoomEst[n]);
    stores_->RoomEst[1].Use = kUseCultivating;
    stores_->RoomEst[2].Use = kUsePaused;
    // One decimal and limits of 20 and 30 produce the 25.5 text and the above and below colours
    // that the tests expect.
    TDataEst& air = stores_->RoomEst[1].Data[kAirTemperature];
    air.Dec = 1;
    air.UpperLimit = 30;
    air.LowerLimit = 20;
    TMonthEventLines events;
    QVERIFY(LoadRoomRecords(t_->env, 1, stores_->Dat(1), &events));
    QVERIFY(LoadRoomEvents(t_->env, 1, stores_->RoomEvent[1], &events));
    // The period is scanned after the records are loaded, because it reads the filled ring.
    QVERIFY(ScanDataPeriod(stores_->Dat(1), stores_->RoomInfo[1]));
    // The live record as the acquisition writes it every second.
    TRecDat& live = stores_->Dat(1).Rec[0];
    // The live record is cleared first, so only air temperature and solar radiation are valid and
    // humidity shows "--".
    live = TRecDat{};
    live.Time = t_->env.Now();
    live.Item[kAirTemperature] = {1, 25.46f, 25.46f, 25.46f};
    live.Item[kSolarRadiation] = {1, 0.5f, 0.5f, 0.5f};
    status_ = TSystemSts{};
    form_ = std::make_unique<TNowStatusForm>(t_->env, *stores_, nullptr);
    form_->SetStatusSource(&status_);
    form_->resize(1008, 561);
    form_->show();
    // The form waits until it is exposed, so the grid has its final geometry before it is filled
    // and grabbed.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    form_->RefreshView();
    // Selecting the slot fills the grid, the memo list and the notices; the notice test calls it
    // again to refresh them.
    form_->SetRoomSlot(1);
  }
  void cleanup() {
    // Teardown runs in the reverse order of creation, because the form was built over the stores
    // and the environment.
    form_.reset();
    stores_.reset();
    t_.reset();
  }

  void GridShowsEveryColumnOfAnItem() {
    // Rows 0 and 1 hold the two header lines, so item n sits on row 2 + n.
    const int row = 2 + kAirTemperature;
    // The live 25.46 rounds to 25.5 at one decimal, and the arrow shows the live value above the
    // newest 5-minute value of the fixture.
    const QStringList want = {"気温", "25.5  ↑", "31.5", "25.0", "19.0",
                              "24.4", "23.5",    "22.3", "20.9", "℃"};
    for (int c = 0; c < kNowGridCols; ++c) QCOMPARE(Cell(c, row), want[c]);
    QCOMPARE(Cell(1, 0), QStringLiteral("現在"));
    QCOMPARE(Cell(4, 1), QStringLiteral("最低"));
    // Solar radiation: equal live and 5-minute values, no arrow; humidity never received.
    QCOMPARE(Cell(1, 2 + kSolarRadiation).endsWith(QStringLiteral("↑")), false);
    QCOMPARE(Cell(1, 2 + kHumidity), QStringLiteral("--"));
    QCOMPARE(Cell(8, 2 + kHumidity), QStringLiteral("--"));
  }

  void MarkedCellsArePaintedInTheirColours() {
    const int row = 2 + kAirTemperature;
    const QImage image = Find<QTableView>("GMain")->viewport()->grab().toImage();
    QCOMPARE(Painted(image, 2, row), QColor(255, 237, 193));  // 31.5 above 30
    QCOMPARE(Painted(image, 4, row), QColor(200, 255, 255));  // 19 below 20
    QCOMPARE(Painted(image, 3, row), form_->palette().color(QPalette::Base));
    // A room without limits is never coloured.
    form_->SetRoomSlot(2);
    QCOMPARE(Cell(0, row), QStringLiteral("気温"));
    QCOMPARE(Cell(2, row), QStringLiteral("--"));
    const QImage other = Find<QTableView>("GMain")->viewport()->grab().toImage();
    QCOMPARE(Painted(other, 2, row), form_->palette().color(QPalette::Base));
  }

  void MemoIsAddedToTheListAndTheMonthlyFile() {
    // The fixture's memos are listed newest first, so a new memo is expected at index 0.
    QCOMPARE(Lines("LBMemo"), QStringList({"2020/06/15 | 誘引, 1回目", "2020/06/01 | 定植日"}));
    auto* edit = Find<QLineEdit>("EEventLog");
    edit->setFocus();
    TypeText(edit, QStringLiteral("花が咲いた🌸"));
    QTest::mouseClick(Find<QPushButton>("BBWriteMemo"), Qt::LeftButton);
    QCOMPARE(Lines("LBMemo").value(0), QStringLiteral("2020/06/21 | 花が咲いた🌸"));
    QCOMPARE(Lines("LBMemo").size(), 3);
    QVERIFY(edit->text().isEmpty());
    QCOMPARE(stores_->RoomEvent[1].Event[0].Text, std::string("花が咲いた🌸"));
    // Each memo is appended to the month file as an E line with the minute, the quoted text and
    // CRLF.
    const std::string line = "E,2020/06/21 10:02,\"花が咲いた🌸\",\r\n";
    const std::string file = MonthFile();
    QVERIFY(file.size() >= line.size());
    QCOMPARE(file.substr(file.size() - line.size()), line);

    // Enter does what the button does; a 51st character is refused.
    t_->clock.AdvanceSeconds(60);
    // The edit keeps 50 characters, so the 51st key press is dropped.
    QTest::keyClicks(edit, QString(51, QLatin1Char('a')));
    QCOMPARE(edit->text(), QString(50, QLatin1Char('a')));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(Lines("LBMemo").value(0), "2020/06/21 | " + QString(50, QLatin1Char('a')));
    // Four events: the two from the fixture plus the two written here.
    QCOMPARE(stores_->RoomEvent[1].Count, 4);

    // An empty edit adds nothing.
    const std::string before = MonthFile();
    QTest::mouseClick(Find<QPushButton>("BBWriteMemo"), Qt::LeftButton);
    QCOMPARE(stores_->RoomEvent[1].Count, 4);
    QCOMPARE(Lines("LBMemo").size(), 4);
    QCOMPARE(MonthFile(), before);

    // A memo with double quotes comes back whole at the next start.
    t_->clock.AdvanceSeconds(60);
    TypeText(edit, QStringLiteral("苗\"A\"定植 2株"));
    QTest::mouseClick(Find<QPushButton>("BBWriteMemo"), Qt::LeftButton);
    TRoomEventDat next;
    // Reading back into a fresh store from the file checks that the inner quotes survive a round
    // trip; on failure the file content is printed.
    QVERIFY(LoadRoomEvents(t_->env, 1, next));
    bool found = false;
    for (const TEventBase& e : next.Event) found = found || e.Text == "苗\"A\"定植 2株";
    QVERIFY2(found, MonthFile().c_str());
  }

  void NoticesForRoomsInUseWithoutData() {
    QVERIFY(Lines("LBInfo").isEmpty());
    // Room 2 is only paused, yet it still gets a notice, while room 3 has no use set and gets
    // none.
    status_.RoomLost[2] = 1;
    status_.RoomLost[3] = 1;  // not in use
    form_->SetRoomSlot(1);
    QCOMPARE(Lines("LBInfo"), QStringList({"[No.2]: 全データ未受信"}));
    status_.RoomLost[2] = 0;
    // The notices are rebuilt only when a slot is selected, hence the second call after the lost
    // flag clears.
    form_->SetRoomSlot(1);
    QVERIFY(Lines("LBInfo").isEmpty());
  }
};

}  // namespace velk

QTEST_MAIN(velk::NowStatusFormTest)
#include "now_status_form_test.moc"
