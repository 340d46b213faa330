// SPDX-License-Identifier: MIT
// The condition view driven through its lists, buttons and dialogs over a temporary application
// folder: control rules, a search on a prepared ring, the condition and result files, the
// warning box, and the conditions coming back from RUDERADO.ini.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "analysis/condition_form.h"
#include "app/app_shell.h"
#include "app/ui_main.h"
#include "app/velk_application.h"
#include "base/file_io.h"
#include "base/text_encoding.h"
#include "settings/settings_files.h"
#include "store/system_log.h"
#include "support/file_dialog_answer.h"
#include "support/test_env.h"

namespace velk {

// Answers every modal dialog that comes up, in order, with the next planned action.
class DialogAnswerer : public QObject {
 public:
  using Action = std::function<void(QWidget*)>;
  // Polls every 10 ms because a modal dialog runs its own event loop inside the click that opened
  // it, and the timer keeps firing in that loop.
  DialogAnswerer() {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &DialogAnswerer::Poll);
    timer_.start();
  }
  // Actions are used in the order planned, one for each modal widget that appears.
  void Plan(Action action) { actions_.push_back(std::move(action)); }
  // Tests expect zero afterwards, which shows every planned dialog came up.
  int Pending() const { return static_cast<int>(actions_.size()); }

  // Plans: a message box answered with `button`, its text noted.
  void Box(QMessageBox::StandardButton button) {
    Plan([this, button](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      // QVERIFY returns only from this lambda, so a wrong widget type records a failure without
      // ending the test.
      QVERIFY(box);
      Texts << box->text();
      box->button(button)->click();
    });
  }
  // Plans: a file dialog answered with `path` (or cancelled when empty), its set-up noted.
  void File(const QString& path) {
    Plan([this, path](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      QVERIFY(dialog);
      Texts << dialog->windowTitle();
      Folders << dialog->directory().absolutePath();
      Filters << dialog->nameFilters().join(QLatin1Char(';'));
      Suffixes << dialog->defaultSuffix();
      // reject and accept are queued, so they run from the dialog's event loop after this action
      // has returned.
      if (path.isEmpty()) {
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
      } else {
        test::ChooseInFileDialog(dialog, path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
      }
    });
  }

  // Notes from the answered dialogs in order: a box's text or a file dialog's title, then each
  // file dialog's folder, joined filters and default suffix.
  QStringList Texts, Folders, Filters, Suffixes;

 private:
  // The answered property keeps a dialog still open at the next tick from being answered twice;
  // nothing happens without a modal widget or when no action is left.
  void Poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w->property("answered").toBool() || actions_.empty()) return;
    w->setProperty("answered", true);
    Action action = std::move(actions_.front());
    actions_.erase(actions_.begin());
    action(w);
  }
  QTimer timer_;
  std::vector<Action> actions_;
};

// Each test gets a fresh environment, stores with default settings for every room slot and a shown
// form; slot 2 renames air temperature so a room change can be seen in the target lists.
class ConditionFormTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::TestEnv> t_;
  std::unique_ptr<TStores> stores_;
  std::unique_ptr<TConditionForm> form_;

  static QString Q(const std::string& s) { return QString::fromStdString(s); }
  template <typename W>
  W* Find(const QString& name) {
    // qFatal stops the run at once on a wrong control name instead of failing later on a null
    // pointer.
    W* w = form_->findChild<W*>(name);
    if (!w) qFatal("no control %s", qPrintable(name));
    return w;
  }
  // Per-condition controls carry the condition's 1-based number, for example CBTarget2 for the
  // second condition.
  QComboBox* List(const char* name, int cond) {
    return Find<QComboBox>(QLatin1String(name) + QString::number(cond));
  }
  QLineEdit* Edit(const char* name, int cond = 0) {
    // A cond of 0 selects a control named without a number, such as ETime or ETitle.
    return Find<QLineEdit>(QLatin1String(name) + (cond ? QString::number(cond) : QString()));
  }
  QPushButton* Button(const QString& name) { return Find<QPushButton>(name); }

  // Chooses an entry as the user does: with the arrow keys on the closed list.
  static void Choose(QComboBox* list, int index) {
    while (list->currentIndex() < index) QTest::keyClick(list, Qt::Key_Down);
    while (list->currentIndex() > index) QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(list->currentIndex(), index);
  }
  static void Type(QLineEdit* edit, const QString& text) {
    // The selection is deleted first so the typed text replaces the old text.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Key by key, Japanese text included (keyClicks takes Latin-1 only).
    for (const QChar ch : text) {
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
  }
  static void Click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
  QStringList ResultLines() {
    QStringList lines;
    auto* list = Find<QListWidget>("LBResult");
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
  }
  std::string ReadCp932(const std::string& path) {
    std::string text;
    Cp932ToUtf8(test::ReadFile(path), text);
    return text;
  }
  void Open() {
    // RefreshView fills the controls from the held settings, as happens when the tab is shown.
    form_ = std::make_unique<TConditionForm>(t_->env, *stores_, nullptr);
    form_->show();
    form_->RefreshView();
  }

  // Room 1's ring: air temperature above 30 in entries 1 to 12 (10:05 to 11:00 of 2020/11/13,
  // newest first), 25 elsewhere; humidity 40 from entry 7 on, 60 before.
  void FillRing() {
    TRoomDat& dat = stores_->Dat(1);
    const TDateTime newest = EncodeDateTime(2020, 11, 13, 11, 5);
    // Entry i is 5i minutes before 11:05, so entry 1 is 11:00 and entry 12 is 10:05.
    for (int i = 0; i < 30; ++i) {
      TRecDat& r = dat.Rec[i];
      r.Time = newest - i * 5 * kMinute;
      r.Item[kAirTemperature] = {1, i >= 1 && i <= 12 ? 31.0f : 25.0f, 0, 0};
      r.Item[kHumidity] = {1, i >= 7 ? 40.0f : 60.0f, 0, 0};
    }
  }

 private slots:
  void initTestCase() { LoadJapaneseTranslations(*QCoreApplication::instance()); }
  void init() {
    // The clock is set to 11:07, two minutes after the newest ring entry.
    t_ = std::make_unique<test::TestEnv>(EncodeDateTime(2020, 11, 13, 11, 7));
    stores_ = std::make_unique<TStores>();
    for (int n = 0; n < kRoomSlots; ++n) SetDefaultRoomEst(n, stores_->RoomEst[n]);
    stores_->RoomEst[2].Data[kAirTemperature].Name = "室温";
    Open();
  }
  void cleanup() {
    // Released in reverse order of creation, the form first, since it is built from the
    // environment and stores.
    form_.reset();
    stores_.reset();
    t_.reset();
  }

  // With default settings (judge 以上, CndA 0) only the low edit shows, the duration edit is visible
  // and no result can be saved yet.
  void controlRulesFollowTheListsAndButtons() {
    QVERIFY(Edit("EValueL", 1)->isVisible());
    QVERIFY(!Edit("EValueH", 1)->isVisible());
    QVERIFY(!Find<QLabel>("LTilde1")->isVisible());
    QVERIFY(Edit("ETime")->isVisible());
    QVERIFY(!Button("BBSaveResult")->isEnabled());
    // Conditions 2 and 3 start OFF, their controls disabled.
    for (int c : {2, 3}) {
      QVERIFY(Button("SBOff" + QString::number(c))->isChecked());
      QVERIFY(!List("CBTarget", c)->isEnabled());
      QVERIFY(!List("CBJudge", c)->isEnabled());
      QVERIFY(!Edit("EValueL", c)->isEnabled());
    }

    Choose(List("CBJudge", 1), kJudgeInside);
    QVERIFY(Edit("EValueH", 1)->isVisible());
    QVERIFY(Find<QLabel>("LTilde1")->isVisible());
    Choose(List("CBCndA", 1), 2);  // compared with humidity: no set values
    QVERIFY(!Edit("EValueL", 1)->isVisible());
    QVERIFY(!Edit("EValueH", 1)->isVisible());
    Choose(List("CBCndA", 1), 0);
    QVERIFY(Edit("EValueL", 1)->isVisible());
    QVERIFY(Edit("EValueH", 1)->isVisible());

    // Switching one condition on enables only its own controls.
    Click(Button("SBOn2"));
    QVERIFY(List("CBTarget", 2)->isEnabled());
    QVERIFY(Edit("EValueL", 2)->isEnabled());
    QVERIFY(!List("CBTarget", 3)->isEnabled());
    Click(Button("SBOff2"));
    QVERIFY(!List("CBCndA", 2)->isEnabled());
    QVERIFY(!Button("SBOn2")->isChecked());

    Choose(Find<QComboBox>("CBCndB"), 0);
    QVERIFY(!Edit("ETime")->isVisible());
    Choose(Find<QComboBox>("CBCndB"), 1);
    QVERIFY(Edit("ETime")->isVisible());
  }

  void searchListsThePeriodsAndADoubleClickRaisesThePeriod() {
    FillRing();
    // Air temperature of at least 30 holds in entries 1 to 12, which give a single period.
    Type(Edit("EValueL", 1), "30");
    Click(Button("BBExec"));
    QCOMPARE(ResultLines(), QStringList{"0: 2020年11月13日 10:00 ～ 2020年11月13日 11:00"});
    QVERIFY(Button("BBSaveResult")->isEnabled());

    // With humidity below 50 as condition 3, the run is cut where humidity rises.
    Click(Button("SBOn3"));
    Choose(List("CBTarget", 3), kHumidity);
    Choose(List("CBJudge", 3), kJudgeBelow);
    Type(Edit("EValueL", 3), "50");
    Choose(Find<QComboBox>("CBCndB"), 0);
    Click(Button("BBExec"));
    QCOMPARE(ResultLines(), QStringList{"0: 2020年11月13日 10:00 ～ 2020年11月13日 10:30"});
    // Running the search takes the edits into the held settings that CondEst() returns.
    QCOMPARE(form_->CondEst().Value_L[2], 50.0f);
    QVERIFY(form_->CondEst().Use[2]);

    QSignalSpy spy(form_.get(), &TConditionForm::PeriodActivated);
    auto* list = Find<QListWidget>("LBResult");
    const QPoint at = list->visualItemRect(list->item(0)).center();
    // The single click selects the line; only the double click emits PeriodActivated, with the
    // period's start and end as TDateTime doubles.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toDouble(), EncodeDateTime(2020, 11, 13, 10, 0));
    QCOMPARE(spy[0][1].toDouble(), EncodeDateTime(2020, 11, 13, 10, 30));

    // Another room: its item names, the lines stay.
    form_->SetRoomSlot(2);
    QCOMPARE(List("CBTarget", 1)->currentText(), QStringLiteral("室温"));
    QCOMPARE(ResultLines().size(), 1);
  }

  // Condition 1's low, condition 2's high and the duration are bad, so three boxes appear, all
  // answered before the click returns; condition 2's readable low 12 is still taken.
  void aBadEditWarnsOncePerCondition() {
    Click(Button("SBOn2"));
    Type(Edit("EValueL", 1), "3O");
    Type(Edit("EValueL", 2), "12");
    Type(Edit("EValueH", 2), "x");
    Type(Edit("ETime", 0), "abc");
    DialogAnswerer answer;
    for (int i = 0; i < 3; ++i) answer.Box(QMessageBox::Ok);
    Click(Button("BBExec"));
    QCOMPARE(answer.Pending(), 0);
    QCOMPARE(answer.Texts, QStringList(3, "数字以外の文字が含まれます"));
    const TCondEst& c = form_->CondEst();
    QCOMPARE(c.Value_L[0], 10.0f);
    QCOMPARE(c.Value_L[1], 12.0f);
    QCOMPARE(c.Value_H[1], 30.0f);
    QCOMPARE(c.TimeVal, uint16_t{30});
    // The edits show the values in use.
    QCOMPARE(Edit("EValueL", 1)->text(), QStringLiteral("10.0"));
    QCOMPARE(Edit("EValueH", 2)->text(), QStringLiteral("30.0"));
    QCOMPARE(Edit("ETime")->text(), QStringLiteral("30"));
    // The search still ran.
    QVERIFY(Button("BBSaveResult")->isEnabled());
  }

  void aDurationOutside16BitsWarnsAndIsNotWrapped() {
    // Each refused duration gives one box and puts the held 30 back into the edit.
    for (const char* text : {"70000", "-5", "65536"}) {
      Type(Edit("ETime"), QString::fromLatin1(text));
      DialogAnswerer answer;
      answer.Box(QMessageBox::Ok);
      Click(Button("BBExec"));
      QCOMPARE(answer.Texts, QStringList{"数字以外の文字が含まれます"});
      QCOMPARE(form_->CondEst().TimeVal, uint16_t{30});
      QCOMPARE(Edit("ETime")->text(), QStringLiteral("30"));
    }
    // 65535, the top of the range, is taken without a box.
    Type(Edit("ETime"), QStringLiteral("65535"));
    Click(Button("BBExec"));
    QCOMPARE(form_->CondEst().TimeVal, uint16_t{65535});
  }

  // Set values with more decimals than their item shows (0.05 and 99.999 on one-decimal air
  // temperature) must come back unchanged after RefreshView and after a restart, and give the same
  // search; radiation below 0.01 matches entries 1 to 12.
  void setValuesKeepTheirPrecisionThroughTheTabAndTheFile() {
    FillRing();
    for (int i = 0; i < 30; ++i) {  // radiation 0.005 where it is warm, 0.5 elsewhere
      stores_->Dat(1).Rec[i].Item[kSolarRadiation] = {1, i >= 1 && i <= 12 ? 0.005f : 0.5f, 0, 0};
    }
    Choose(List("CBTarget", 1), kSolarRadiation);  // 2 decimals
    Choose(List("CBJudge", 1), kJudgeBelow);
    Type(Edit("EValueL", 1), "0.01");
    Click(Button("SBOn2"));
    Choose(List("CBJudge", 2), kJudgeInside);  // 気温: 1 decimal
    Type(Edit("EValueL", 2), "0.05");
    Type(Edit("EValueH", 2), "99.999");
    Choose(Find<QComboBox>("CBCndB"), 0);
    Click(Button("BBExec"));
    const QStringList found{"0: 2020年11月13日 10:00 ～ 2020年11月13日 11:00"};
    QCOMPARE(ResultLines(), found);
    // The tab shown again, then a restart through RUDERADO.ini: the same edits, the same search.
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 0) {
        form_->RefreshView();
      } else {
        // FormClose writes the held conditions to the settings file before the form is destroyed;
        // Open then reads them back.
        form_->FormClose();
        form_.reset();
        Open();
      }
      QCOMPARE(Edit("EValueL", 1)->text(), QStringLiteral("0.01"));
      QCOMPARE(Edit("EValueL", 2)->text(), QStringLiteral("0.05"));
      QCOMPARE(Edit("EValueH", 2)->text(), QStringLiteral("99.999"));
      Click(Button("BBExec"));
      QCOMPARE(ResultLines(), found);
    }
    QCOMPARE(form_->CondEst().Value_L[0], 0.01f);
    QCOMPARE(form_->CondEst().Value_L[1], 0.05f);
    QCOMPARE(form_->CondEst().Value_H[1], 99.999f);
  }

  // The save dialog opens in the application folder with the .QCS filter and suffix, so the name
  // typed without a suffix is saved as mine.QCS.
  void conditionsAndResultsGoThroughTheDialogs() {
    FillRing();
    const QString folder = QDir(Q(t_->env.AppFolder)).absolutePath();
    Type(Edit("ETitle"), "高温");
    Type(Edit("EValueL", 1), "25.3");
    {
      DialogAnswerer answer;
      answer.File(folder + "/mine");
      Click(Button("BBSaveEst"));
      QCOMPARE(answer.Pending(), 0);
      QCOMPARE(answer.Folders, QStringList{folder});
      QCOMPARE(answer.Filters, QStringList{"setpoint File (*.QCS)"});
      QCOMPARE(answer.Suffixes, QStringList{"QCS"});
    }
    const std::string qcs = t_->env.AppFolder + "mine.QCS";
    QVERIFY(ReadCp932(qcs).find("Name=高温\r\nUse0=1\r\nTarget0=1\r\nCndA0=0\r\nJudge0=0\r\n"
                                "Value_L0=25.2999992370605\r\n") != std::string::npos);

    // Saving over it asks first.
    Type(Edit("ETitle"), "高温2");
    {
      DialogAnswerer answer;
      answer.File(folder + "/mine.QCS");
      // Choosing an existing file brings a Yes/No question naming it after the file dialog closes.
      answer.Box(QMessageBox::Yes);
      Click(Button("BBSaveEst"));
      QCOMPARE(answer.Pending(), 0);
      QVERIFY(answer.Texts.last().contains("mine.QCS"));
    }
    QVERIFY(ReadCp932(qcs).find("Name=高温2\r\n") != std::string::npos);

    // Loading it back replaces the shown settings, not the result list.
    Type(Edit("ETitle"), "別");
    Choose(List("CBTarget", 1), kHumidity);
    // Humidity of at least 50 holds in entries 0 to 6, so this period runs up to the newest entry
    // at 11:05.
    Type(Edit("EValueL", 1), "50");
    Click(Button("BBExec"));
    const QStringList lines = ResultLines();
    QCOMPARE(lines, QStringList{"0: 2020年11月13日 10:30 ～ 2020年11月13日 11:05"});
    {
      DialogAnswerer answer;
      answer.File(Q(qcs));
      Click(Button("BBLoadEst"));
      QCOMPARE(answer.Pending(), 0);
      QCOMPARE(answer.Filters, QStringList{"setpoint File (*.QCS)"});
    }
    QCOMPARE(Edit("ETitle")->text(), QStringLiteral("高温2"));
    QCOMPARE(Edit("EValueL", 1)->text(), QStringLiteral("25.3"));
    QCOMPARE(List("CBTarget", 1)->currentIndex(), int{kAirTemperature});
    // Loading settings replaces the controls but keeps the earlier result lines.
    QCOMPARE(ResultLines(), lines);

    // Cancelling changes nothing.
    {
      DialogAnswerer answer;
      // An empty path cancels the dialog, and nothing is loaded.
      answer.File(QString());
      Click(Button("BBLoadEst"));
      QCOMPARE(answer.Pending(), 0);
    }
    QCOMPARE(Edit("ETitle")->text(), QStringLiteral("高温2"));

    // A new search with the loaded settings gives the lines the result file records.
    Click(Button("BBExec"));
    {
      DialogAnswerer answer;
      answer.File(folder + "/result");
      Click(Button("BBSaveResult"));
      QCOMPARE(answer.Pending(), 0);
      // A new file name brings no overwrite question, so the only text noted is the dialog's
      // title.
      QCOMPARE(answer.Texts, QStringList{"条件結果の保存"});
      QCOMPARE(answer.Filters, QStringList{"Text file (*.txt)"});
      QCOMPARE(answer.Suffixes, QStringList{"txt"});
    }
    const std::string text = ReadCp932(t_->env.AppFolder + "result.txt");
    QVERIFY(text.find("- 条件1----\r\n有効\r\n対象:気温\r\n対象:気温\r\n比較:[設定数値]\r\n"
                      "判定:以上\r\n数値1:25.3\r\n数値2:30.0\r\n") != std::string::npos);
    QVERIFY(text.find("- 条件2----\r\n無効\r\n") != std::string::npos);
    const std::string tail =
        "=== 算出結果 ===\r\n0: 2020年11月13日 10:00 ～ 2020年11月13日 11:00\r\n";
    QCOMPARE(text.substr(text.size() - tail.size()), tail);
  }

  void conditionsComeBackAfterARestart() {
    Type(Edit("ETitle"), "夜の乾燥");
    Click(Button("SBOn2"));
    Choose(List("CBTarget", 2), kHumidity);
    Choose(List("CBJudge", 2), kJudgeOutside);
    Type(Edit("EValueH", 2), "80");
    Choose(Find<QComboBox>("CBCndB"), 0);
    Click(Button("BBExec"));
    // Edits not yet taken are replaced by the held settings when the tab is shown again.
    Type(Edit("ETitle"), "未確定");
    form_->RefreshView();
    QCOMPARE(Edit("ETitle")->text(), QStringLiteral("夜の乾燥"));
    form_->FormClose();
    const std::string site = GetSiteEstPath(t_->env);
    // The settings file starts with the [ConditionEst] section holding the name taken by the
    // search.
    QVERIFY(ReadCp932(site).find("[ConditionEst]\r\nName=夜の乾燥\r\n") == 0);

    form_.reset();
    // A new form reads the conditions back from the settings file, including condition 2's state
    // and its visible high edit.
    Open();
    QCOMPARE(Edit("ETitle")->text(), QStringLiteral("夜の乾燥"));
    QVERIFY(Button("SBOn2")->isChecked());
    QVERIFY(List("CBTarget", 2)->isEnabled());
    QCOMPARE(List("CBTarget", 2)->currentIndex(), int{kHumidity});
    QCOMPARE(List("CBJudge", 2)->currentIndex(), int{kJudgeOutside});
    QVERIFY(Edit("EValueH", 2)->isVisible());
    QCOMPARE(Edit("EValueH", 2)->text(), QStringLiteral("80.0"));
    QCOMPARE(Find<QComboBox>("CBCndB")->currentIndex(), 0);
    QVERIFY(!Edit("ETime")->isVisible());
    QVERIFY(!Button("BBSaveResult")->isEnabled());
  }

  // The monitoring instance saves the conditions at its close; a history-only one leaves the
  // settings file to it.
  void theApplicationsCloseSavesTheConditionsInTheMonitoringInstanceOnly() {
    // The test's own form is released so only the shell's condition view is in play.
    form_.reset();
    for (const bool historyOnly : {true, false}) {
      t_->env.HistoryOnly = historyOnly;
      TAppShell shell(t_->env, *stores_);
      shell.Main->show();
      const QString title = historyOnly ? QStringLiteral("履歴側") : QStringLiteral("監視側");
      shell.Condition->findChild<QLineEdit*>("ETitle")->setText(title);
      shell.Condition->findChild<QPushButton*>("BBExec")->click();
      QTimer::singleShot(0, [] {  // the close question of the monitoring instance
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
          box->button(QMessageBox::Ok)->click();
      });
      QVERIFY(shell.Main->close());
      const std::string file = ReadCp932(GetSiteEstPath(t_->env));
      // Neither pass may save 履歴側, while 監視側 is saved only when the instance is not history-only.
      QCOMPARE(file.find("Name=履歴側") == std::string::npos, true);
      QCOMPARE(file.find("Name=監視側\r\n") != std::string::npos, !historyOnly);
    }
  }
};

}  // namespace velk

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot as a test.
QTEST_MAIN(velk::ConditionFormTest)
#include "condition_form_test.moc"
