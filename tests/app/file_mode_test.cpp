// SPDX-License-Identifier: MIT
// The real windows over a temporary application folder: a record file imported through the file
// button with its dialogs answered, a history-only instance browsing it, printing to a PDF file,
// and the data check view.
#include <sys/stat.h>
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "acquisition/ccm_ctrl_form.h"
#include "analysis/condition_form.h"
#include "analysis/future_form.h"
#include "app/app_shell.h"
#include "app/print_main_window.h"
#include "app/process_form.h"
#include "app/record_import.h"
#include "app/ui_main.h"
#include "app/velk_application.h"
#include "base/date_format.h"
#include "base/number_format.h"
#include "base/text_encoding.h"
#include "settings/settings_files.h"
#include "store/data_form.h"
#include "store/record_csv.h"
#include "store/record_ring.h"
#include "store/system_log.h"
#include "support/file_dialog_answer.h"
#include "support/test_env.h"
#include "views/now_status_form.h"
#include "views/past_status_form.h"

namespace velk {

class FileModeTest : public QObject {
  Q_OBJECT

 private:
  // Owns the temporary folders and the fixed clock; `stores_` and `shell_` are built over it, so
  // cleanup resets it last.
  std::unique_ptr<test::TestEnv> t_;
  std::unique_ptr<TStores> stores_;
  std::unique_ptr<TAppShell> shell_;

  // Reads the log file for the clock's current day; tests count its newline characters before and
  // after an action to check that exactly one line was added.
  std::string LogText() const { return test::ReadFile(GetLogFilePath(t_->env, t_->env.Now())); }

  // Makes a fresh environment whose clock stands at 2020/11/20 10:07:30. HistoryOnly is set before
  // the shell is constructed, so the shell is built with it. The window is shown so that clicks
  // and modal dialogs behave as they do for a user.
  void Build(bool historyOnly) {
    t_ = std::make_unique<test::TestEnv>(EncodeDateTime(2020, 11, 20, 10, 7, 30));
    t_->env.HistoryOnly = historyOnly;
    QVERIFY(EnsureFolders(t_->env));
    stores_ = std::make_unique<TStores>();
    shell_ = std::make_unique<TAppShell>(t_->env, *stores_);
    shell_->Main->show();
  }

  // Writes the room record fixture into the temporary folder and returns its path; the imports
  // below expect 600 records from 2020/11/10 to 2020/11/12 1:55.
  std::string WriteRoomFile() { return test::WriteRoomRecordFile(t_->folder.Path()); }

  // Runs `answer` on every modal window that comes up until it returns true, and notes whether
  // the progress dialog was seen with its text.
  bool progressSeen_ = false;
  // QTest::mouseClick does not return while a modal dialog runs its own event loop. A
  // zero-interval timer parented to the main window keeps firing inside that loop to answer each
  // dialog. The timer deletes itself once `answer` returns true; otherwise it keeps polling until
  // the main window is destroyed.
  void AnswerModals(std::function<bool(QWidget*)> answer) {
    progressSeen_ = false;
    auto* poll = new QTimer(shell_->Main);
    poll->setInterval(0);
    // `answer` is captured by value because the timer outlives the caller's argument.
    connect(poll, &QTimer::timeout, poll, [this, poll, answer] {
      if (shell_->Process->isVisible() &&
          shell_->Process->PStatus->text() == QStringLiteral("ファイル読み込み中...")) {
        progressSeen_ = true;
      }
      QWidget* modal = QApplication::activeModalWidget();
      // activeModalWidget can report a dialog that is not yet shown, so nothing is answered until
      // it is visible.
      if (modal && modal->isVisible() && answer(modal)) poll->deleteLater();
    });
    poll->start();
  }

  // Chooses `path` in the file dialog and notes the text of the result box.
  QString boxText_;
  // boxText_ is cleared first so that text left by an earlier import cannot satisfy the next
  // comparison.
  void ChooseFile(const QString& path) {
    boxText_.clear();
    AnswerModals([this, path](QWidget* modal) {
      if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        test::ChooseInFileDialog(dialog, path);
        static_cast<QDialog*>(dialog)->accept();
        // Returning false keeps the poll alive, so the result box that follows the import is
        // answered and read too.
        return false;
      }
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        boxText_ = box->text();
        box->button(QMessageBox::Ok)->click();
        // Only the result box ends the poll; a new ChooseFile is needed for each import.
        return true;
      }
      return false;
    });
  }

 private slots:
  // Translations are loaded once for the whole run, which is why every expected label and message
  // is Japanese.
  void initTestCase() { LoadJapaneseTranslations(*QCoreApplication::instance()); }

  // The shell is reset before the stores and the environment it refers to, and the stores before
  // the environment.
  void cleanup() {
    shell_.reset();
    stores_.reset();
    t_.reset();
  }

  void theFileButtonImportsIntoTheFileSlot() {
    Build(false);
    const QString path = QString::fromStdString(WriteRoomFile());
    ChooseFile(path);
    QTest::mouseClick(shell_->Main->BBFile, Qt::LeftButton);
    QVERIFY(progressSeen_);
    QVERIFY(!shell_->Process->isVisible());
    // Both the start date and the end date come from the fixture, and 600 is its record count.
    QCOMPARE(boxText_, QStringLiteral("ファイルからデータを読み込みました。\n"
                                      "開始日時：2020/11/10\n終了日時：2020/11/12 1:55:00\n"
                                      "読込データ数：600"));
    QCOMPARE(shell_->Main->CBRoom->currentIndex(), 0);
    QCOMPARE(shell_->Main->CBRoom->itemText(0), QStringLiteral("ファイル：") + path);
    QCOMPARE(shell_->Main->PNowTime->text(), QStringLiteral("2020年11月12日 01:55.00"));
    QCOMPARE(shell_->Main->PGrowTime->text(), QStringLiteral("0週3日 / 3日目"));
    // Imported memo texts keep their leading space.
    QCOMPARE(stores_->RoomEvent[0].Event[0].Text, std::string(" 摘葉"));
    // The "現在" view shows the file slot: its memo list holds the imported memo.
    shell_->Main->MainTimerTimer();
    const auto* memos = shell_->NowStatus->findChild<QListWidget*>(QStringLiteral("LBMemo"));
    QVERIFY(memos);
    QVERIFY(memos->count() >= 1);
    QVERIFY(memos->item(0)->text().contains(QStringLiteral("摘葉")));
    // A second file whose memo has the same time: the list shows the new file's memo.
    std::string second;
    // The second file is the first one converted from CP932, with only the memo word replaced,
    // then written back in CP932. Every time, including the memo's time, stays the same.
    QVERIFY(Cp932ToUtf8(test::ReadFile(path.toStdString()), second));
    second.replace(second.find("摘葉"), std::string("摘葉").size(), "誘引");
    const QString secondPath = QString::fromStdString(t_->folder.Path() + "Room1b.csv");
    test::WriteFile(secondPath.toStdString(), Utf8ToCp932(second));
    ChooseFile(secondPath);
    QTest::mouseClick(shell_->Main->BBFile, Qt::LeftButton);
    QCOMPARE(stores_->RoomEvent[0].Event[0].Text, std::string(" 誘引"));
    shell_->Main->MainTimerTimer();
    // One memo rather than two shows that the second import replaced the memo list instead of
    // adding to it.
    QCOMPARE(memos->count(), 1);
    QVERIFY(memos->item(0)->text().contains(QStringLiteral("誘引")));
    // Every browsing view is handed the file slot when it is the active one.
    TItemBaseForm* views[] = {shell_->NowStatus, shell_->PastStatus, shell_->Condition,
                              shell_->Future};
    // Tab indexes 0 to 3 match the order of `views`.
    for (int tab = 0; tab < 4; ++tab) {
      shell_->Main->TCMonItem->setCurrentIndex(tab);
      shell_->Main->MainTimerTimer();
      QCOMPARE(views[tab]->RoomSlot(), 0);
    }
    // Slots 1 to 5 are not touched.
    QCOMPARE(stores_->Dat(1).Rec[1].Time, 0.0);
  }

  // After a good import, every failure says so with its reason and leaves the file slot and the
  // selector as they were; the window stays usable.
  void aFailedImportSaysWhyAndKeepsTheFileSlot() {
    Build(false);
    const QString good = QString::fromStdString(WriteRoomFile());
    ChooseFile(good);
    QTest::mouseClick(shell_->Main->BBFile, Qt::LeftButton);
    QCOMPARE(shell_->Main->CBRoom->currentIndex(), 0);
    const std::string folder = t_->folder.Path();
    const std::string logger = folder + "logger.csv";
    test::WriteFile(logger, Utf8ToCp932("日時,気温\r\n2020/11/13 09:05,21.5\r\n"));
    const std::string book = folder + "book.xlsx";
    // The file is named as a workbook, but its bytes are not CSV text, so it is rejected for its
    // form.
    test::WriteFile(book, std::string("PK\x03\x04\x14\x00\x06\x00", 8) + std::string(900, '\xB1'));
    const std::string big = folder + "big.csv";
    test::WriteFile(big, "");
    // The file is stretched to one byte over the import limit without writing its contents, so
    // only its size can cause the rejection.
    std::filesystem::resize_file(big, kMaxImportFileBytes + 1);
    const std::string pipe = folder + "pipe.csv";
    // A FIFO has no writer here, so a plain read of it would wait; the import must report it as
    // unreadable.
    QCOMPARE(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
      std::string path;
      bool throughDialog;
      const char* reason;
    } cases[] = {
        {logger, true, "形式が違います"}, {book, true, "形式が違います"},
        {big, true, "大きすぎます"},      {pipe, true, "読めません"},
        {folder, false, "読めません"},    {folder + "gone.csv", false, "読めません"},
    };
    for (const auto& c : cases) {
      const QString path = QString::fromStdString(c.path);
      // The count is taken before each case so that exactly one added log line can be checked,
      // whatever earlier cases wrote.
      const auto logLines = QString::fromStdString(LogText()).count(QLatin1Char('\n'));
      ChooseFile(path);
      if (c.throughDialog) {
        QTest::mouseClick(shell_->Main->BBFile, Qt::LeftButton);
      } else {
        shell_->Main->ImportFile(path);
      }
      QCOMPARE(boxText_, QStringLiteral("読込に失敗しました\n") + QString::fromUtf8(c.reason));
      QCOMPARE(QString::fromStdString(LogText()).count(QLatin1Char('\n')), logLines + 1);
      QVERIFY(LogText().find("Main: CSVファイル読込異常: " + c.path) != std::string::npos);
      QCOMPARE(shell_->Main->CBRoom->currentIndex(), 0);
      QCOMPARE(shell_->Main->CBRoom->itemText(0), QStringLiteral("ファイル：") + good);
      // The record count from the good import is still 600 after each failure.
      QCOMPARE(stores_->RoomInfo[0].RecCount, 600);
      QCOMPARE(shell_->Main->PNowTime->text(), QStringLiteral("2020年11月12日 01:55.00"));
      QVERIFY(shell_->Main->BBFile->isEnabled());
    }
  }

  void aHistoryOnlyInstanceBrowsesTheImportedFile() {
    Build(true);
    ChooseFile(QString::fromStdString(WriteRoomFile()));
    QTest::mouseClick(shell_->Main->BBFile, Qt::LeftButton);
    QVERIFY(boxText_.startsWith(QStringLiteral("ファイルからデータを読み込みました。")));
    // The disabled selector leaves slot 0 as the only slot that can be browsed.
    QVERIFY(!shell_->Main->CBRoom->isEnabled());
    QCOMPARE(shell_->Main->CBRoom->currentIndex(), 0);
    shell_->Main->MainTimerTimer();
    QCOMPARE(shell_->NowStatus->RoomSlot(), 0);
    QCOMPARE(shell_->Main->PNowTime->text(), QStringLiteral("2020年11月12日 01:55.00"));
    // The memo lives in memory only: no monthly file of slot 0; the log stays untouched.
    QCOMPARE(stores_->RoomEvent[0].Event[0].Text, std::string(" 摘葉"));
    // Slot 0 has no monthly file, so the imported memo exists only in memory.
    QVERIFY(!QFile::exists(QString::fromStdString(GetRcdFolder(t_->env) + "/Room0_202011.TDB")));
    QVERIFY(LogText().empty());
  }

  void aHistoryOnlyInstanceBeforeAnImportShowsDashesAndToday() {
    Build(true);
    shell_->Main->MainTimerTimer();
    QCOMPARE(shell_->Main->CBRoom->currentIndex(), 0);
    for (QLabel* panel : {shell_->Main->PNowTime, shell_->Main->PGrowTime}) {
      // Both panels show "--" and must still fit inside their content rectangle.
      QCOMPARE(panel->text(), QStringLiteral("--"));
      QVERIFY(panel->fontMetrics().horizontalAdvance(panel->text()) <=
              panel->contentsRect().width());
    }
    // The forecast's latest day is today, not day 0 (1899/12/30).
    shell_->Main->TCMonItem->setCurrentIndex(3);
    shell_->Main->MainTimerTimer();
    QCOMPARE(shell_->Future->findChild<QLineEdit*>(QStringLiteral("EEnd0"))->text(),
             QStringLiteral("最新日:2020年11月20日"));
  }

  void printingToAPdfFileAfterTheSetUpDialog() {
    Build(false);
    const QString pdf = QString::fromStdString(t_->folder.Path() + "print.pdf");
    QPrinter& printer = shell_->Main->Printer();
    // PDF output sends the print job to a file, so the result can be checked on disk.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    const auto answer = [this](bool ok) {
      AnswerModals([ok](QWidget* modal) {
        auto* dialog = qobject_cast<QPrintDialog*>(modal);
        if (!dialog) return false;
        ok ? dialog->accept() : dialog->reject();
        return true;
      });
    };
    // When the dialog is rejected, no file is written and nothing about printing is logged.
    answer(false);
    QTest::mouseClick(shell_->Main->BBPrint, Qt::LeftButton);
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(LogText().find("印刷") == std::string::npos);

    answer(true);
    QTest::mouseClick(shell_->Main->BBPrint, Qt::LeftButton);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // "%PDF-" is the standard header of a PDF file.
    QVERIFY(file.read(5) == "%PDF-");
    QVERIFY(file.size() > 10'000);  // a page with a picture on it
    QVERIFY(LogText().find("印刷") == std::string::npos);

    // A printer that cannot write its file: the failure is logged.
    printer.setOutputFileName(QString::fromStdString(t_->folder.Path() + "no/such/dir/x.pdf"));
    answer(true);
    QTest::mouseClick(shell_->Main->BBPrint, Qt::LeftButton);
    QVERIFY(LogText().find("Main: 印刷プロセス失敗") != std::string::npos);
  }

  void aBlackScreenPictureOrAWaylandSessionPrintsTheWindowItself() {
    Build(false);
    QWidget& window = *shell_->Main;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QByteArray display = qgetenv("WAYLAND_DISPLAY");
    const QByteArray session = qgetenv("XDG_SESSION_TYPE");
    // Both variables are saved and then cleared so that CaptureClientArea takes the path that
    // reads the screen; they are put back at the end only if they were set before.
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");
    int grabs = 0;
    QColor fill = Qt::black;
    // The injected grab counts its calls and returns a picture of the requested size filled with
    // `fill`, which lets each case choose what the screen gives.
    const TScreenGrab screen = [&](QScreen&, const QRect& area) {
      ++grabs;
      QPixmap picture(area.size());
      picture.fill(fill);
      return picture;
    };
    // What Xwayland gives: a black picture of the right size.
    QPixmap picture = CaptureClientArea(window, screen);
    QCOMPARE(grabs, 1);
    QCOMPARE(picture.deviceIndependentSize().toSize(), window.size());
    // One grab and a result that is not all black mean the black screen picture was read and then
    // replaced by a picture of the window itself.
    QVERIFY(!IsUniformlyBlack(picture.toImage()));
    // Real screen pixels are printed as they are.
    fill = QColor(200, 10, 10);
    picture = CaptureClientArea(window, screen);
    QCOMPARE(picture.toImage().pixelColor(5, 5), fill);
    // In a Wayland session the screen is not read at all.
    for (const char* variable : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}) {
      // Each variable is set on its own, so either one alone must be enough to skip the screen
      // (zero grabs).
      qputenv(variable, variable == std::string("XDG_SESSION_TYPE") ? "wayland" : "wayland-0");
      grabs = 0;
      picture = CaptureClientArea(window, screen);
      qunsetenv(variable);
      QCOMPARE(grabs, 0);
      QCOMPARE(picture.deviceIndependentSize().toSize(), window.size());
      // A colour other than the fill shows that the window was rendered itself rather than taken
      // from the screen.
      QVERIFY(picture.toImage().pixelColor(5, 5) != fill);
      QVERIFY(!IsUniformlyBlack(picture.toImage()));
    }
    if (!display.isNull()) qputenv("WAYLAND_DISPLAY", display);
    if (!session.isNull()) qputenv("XDG_SESSION_TYPE", session);
  }

  void theDataCheckViewShowsTheStoresOnShowData() {
    Build(false);
    TRoomDat& room2 = stores_->Dat(2);
    room2.Rec[0].Time = EncodeDateTime(2020, 11, 20, 10, 7, 30);
    // Humidity is item 3, so its three values appear in columns 6 to 8 (item index 2 × 3 cells).
    // The float 12.3f widened to double prints as 12.3000001907349 with 15 significant digits.
    room2.Rec[0].Item[kHumidity] = {1, 12.3f, 12.3f, 12.3f};
    room2.Day[0].Time = EncodeDate(2020, 11, 20);
    room2.Day[0].Item[kHumidity] = {1, 60, 70, 50};
    room2.Edge[0].Start[kHumidity] = 55;
    room2.Edge[0].End[kHumidity] = 65;

    // Shift+click on the logo opens the window.
    QTest::mouseClick(shell_->Main->Logo, Qt::LeftButton, Qt::ShiftModifier);
    TDataForm* form = shell_->Data;
    QVERIFY(form->isVisible());
    QCOMPARE(form->windowTitle(), QStringLiteral("Data Check"));
    QCOMPARE(form->CBRoom->currentText(), QStringLiteral("File data"));
    QVERIFY(form->SBTimeD->isChecked());
    const QAbstractItemModel* grid = form->SGData->model();
    QCOMPARE(grid->rowCount(), 0);  // the header row only
    // There are 30 columns: 10 items with 3 cells each, from "1 Avg" to "10 Min".
    QCOMPARE(grid->columnCount(), 30);
    QCOMPARE(grid->headerData(0, Qt::Horizontal).toString(), QStringLiteral("1 Avg"));
    QCOMPARE(grid->headerData(29, Qt::Horizontal).toString(), QStringLiteral("10 Min"));
    QCOMPARE(form->SGData->verticalHeader()->defaultSectionSize(), 18);
    QVERIFY(!form->SGData->showGrid());

    // Slot 0 right after start: every row empty.
    QTest::mouseClick(form->BBShow, Qt::LeftButton);
    QCOMPARE(grid->rowCount(), kRingSize);
    // An empty record has time 0, which the row header prints as 1899/12/30 00:00.
    QCOMPARE(grid->headerData(kRingLast, Qt::Vertical).toString(),
             QStringLiteral("1899/12/30 00:00"));
    QCOMPARE(grid->index(0, 0).data().toString(), QString());

    // Room 2: its live record in row 1; changing the selection alone changes nothing.
    form->CBRoom->setCurrentIndex(2);
    // The header is still the slot-0 value, so choosing a room refreshes nothing until ShowData is
    // pressed.
    QCOMPARE(grid->headerData(0, Qt::Vertical).toString(), QStringLiteral("1899/12/30 00:00"));
    QTest::mouseClick(form->BBShow, Qt::LeftButton);
    QCOMPARE(grid->headerData(0, Qt::Vertical).toString(), QStringLiteral("2020/11/20 10:07"));
    for (int c = 6; c < 9; ++c) {
      QCOMPARE(grid->index(0, c).data().toString(), QStringLiteral("12.3000001907349"));
    }
    // Column 9 belongs to item 4, which was never set, so it stays blank.
    QCOMPARE(grid->index(0, 9).data().toString(), QString());
    // Every cell is wide enough for a number of 15 significant digits.
    const QFontMetrics metrics(form->SGData->font());
    // These strings stand for the widest forms a 15-digit value can take, in fixed notation and in
    // exponent notation.
    for (const char* widest : {"-0.0000123456789012345", "-1.23456789012345E-15"}) {
      QVERIFY(form->SGData->columnWidth(29) > metrics.horizontalAdvance(QLatin1String(widest)));
    }
    QVERIFY(form->SGData->verticalHeader()->width() >
            metrics.horizontalAdvance(QStringLiteral("2020/11/20 10:07")));
    // "ShowData" starts again at the top left, wherever the grid was scrolled to.
    form->SGData->horizontalScrollBar()->setValue(form->SGData->horizontalScrollBar()->maximum());
    form->SGData->verticalScrollBar()->setValue(500);
    QVERIFY(form->SGData->horizontalScrollBar()->value() > 0);
    QTest::mouseClick(form->BBShow, Qt::LeftButton);
    QCOMPARE(form->SGData->horizontalScrollBar()->value(), 0);
    QCOMPARE(form->SGData->verticalScrollBar()->value(), 0);

    // Day base on "ShowData" only: five cells per item.
    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
    QVERIFY(!form->SBTimeD->isChecked());
    QCOMPARE(grid->columnCount(), 30);
    QTest::mouseClick(form->BBShow, Qt::LeftButton);
    // With day base there are 50 columns: 10 items with 5 cells each. Humidity's five cells start
    // at column 10 (index 2 × 5) and show the three day values followed by the edge start and end.
    QCOMPARE(grid->columnCount(), 50);
    QCOMPARE(grid->headerData(49, Qt::Horizontal).toString(), QStringLiteral("10 End"));
    QCOMPARE(grid->headerData(0, Qt::Vertical).toString(), QStringLiteral("2020/11/20"));
    const QStringList day = {"60", "70", "50", "55", "65"};
    for (int p = 0; p < 5; ++p) QCOMPARE(grid->index(0, 10 + p).data().toString(), day[p]);
    // The row just past the day entries has no date header.
    QCOMPARE(grid->headerData(kDayCount, Qt::Vertical).toString(), QString());
    QCOMPARE(form->SGData->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
  }
};

}  // namespace velk

// QTEST_MAIN creates the QApplication and runs each private slot in turn; the .moc include that
// follows is needed because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(velk::FileModeTest)
#include "file_mode_test.moc"
