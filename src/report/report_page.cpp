// SPDX-License-Identifier: MIT
#include "report/report_page.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "base/date_format.h"

namespace velk {

TReportPage::TReportPage(TReporter& reporter, QWidget* parent)
    : QWidget(parent), reporter_(reporter) {
  CBUse = new QCheckBox(QStringLiteral("毎朝、前日の日報を送る"), this);
  CBUse->setObjectName(QStringLiteral("CBReportUse"));
  ETime = new QLineEdit(this);
  ETime->setObjectName(QStringLiteral("EReportTime"));
  ETime->setMaximumWidth(80);
  ETime->setPlaceholderText(QStringLiteral("06:00"));
  LLastSent = new QLabel(this);
  BBSendNow = new QPushButton(QStringLiteral("日報を今すぐ送る"), this);
  BBSendNow->setObjectName(QStringLiteral("BBSendReport"));
  BBSendNow->setToolTip(QStringLiteral("前日の日報を、保存済みの送り先へすぐに送ります"));
  LSendResult = new QLabel(this);
  LSendResult->setWordWrap(true);
  MPreview = new QPlainTextEdit(this);
  MPreview->setObjectName(QStringLiteral("MReportPreview"));
  MPreview->setReadOnly(true);

  auto* form = new QFormLayout;
  form->addRow(CBUse);
  form->addRow(QStringLiteral("送る時刻"), ETime);
  form->addRow(QStringLiteral("最後に送った日報"), LLastSent);
  auto* hint = new QLabel(
      QStringLiteral("メールには前日の気温・湿度・CO2のグラフ(PNG)が付きます。送り先は各通知の"
                     "タブの「日報」で選びます。PCが止まっていて送れなかった日報は次の起動時に"
                     "一度だけ送ります。"),
      this);
  hint->setWordWrap(true);
  auto* send = new QHBoxLayout;
  send->addWidget(BBSendNow);
  send->addWidget(LSendResult, 1);

  // The vertical layout is set on `this`; the preview takes stretch 1, so it takes the height left
  // over by the form, the hint and the send row.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(hint);
  layout->addLayout(send);
  layout->addWidget(new QLabel(QStringLiteral("前日の日報 (メール本文)"), this));
  layout->addWidget(MPreview, 1);

  // The button's click runs BBSendNowClick directly.
  connect(BBSendNow, &QPushButton::clicked, this, &TReportPage::BBSendNowClick);
  // A report that goes by the clock while the dialog is open shows at once.
  connect(&reporter_, &TReporter::Sent, this, [this] { ShowLastSent(); });
}

void TReportPage::ShowLastSent() {
  const TDateTime last = reporter_.LastSent();
  // A last day above 0 shows as that date with "分"; 0 means no report has been sent.
  LLastSent->setText(last > 0 ? QString::fromStdString(FormatDateTime(kFmtDate, last) + "分")
                              : QStringLiteral("まだありません"));
}

void TReportPage::LoadControls() {
  const TReportEst& est = reporter_.Settings();
  CBUse->setChecked(est.Use != 0);
  ETime->setText(QString::fromStdString(ReportTimeText(est.TimeMinutes)));
  ShowLastSent();
  LSendResult->clear();
  // The preview is rebuilt from the stores on each load, for the day before today by the clock.
  MPreview->setPlainText(QString::fromStdString(reporter_.MailText(reporter_.Yesterday())));
}

bool TReportPage::TakeControls() {
  // Starts from the settings in use, so any field this page does not show keeps its value.
  TReportEst est = reporter_.Settings();
  int32_t minutes = 0;
  // The time is checked before anything is changed, so a bad time leaves the checkbox's state
  // untaken too.
  if (!ParseReportTime(ETime->text().toStdString(), minutes)) {
    QMessageBox::warning(this, QStringLiteral("日報"),
                         QStringLiteral("送る時刻は 06:00 のように 時:分 で入力してください"));
    return false;
  }
  est.Use = CBUse->isChecked() ? 1 : 0;
  est.TimeMinutes = minutes;
  // True is returned once the time parses, whatever ApplySettings returns for the write.
  reporter_.ApplySettings(est);
  return true;
}

void TReportPage::BBSendNowClick() {
  // SendNow sends yesterday's report whether or not the report is switched on; it uses the sender
  // already set, which is why the failure text asks for the settings to be saved first.
  const bool ok = reporter_.SendNow();
  LSendResult->setText(ok ? QStringLiteral("送信待ちに追加しました")
                          : QStringLiteral("送り先がありません (設定をOKで保存してから送ります)"));
  // Refreshed here too, because a successful send can move the last day sent forward.
  ShowLastSent();
}

}  // namespace velk
