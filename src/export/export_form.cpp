// SPDX-License-Identifier: MIT
#include "export/export_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/text_encoding.h"

#include "export/exporter.h"
#include "settings/settings_text_check.h"

namespace velk {

TExportForm::TExportForm(TExporter& exporter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), exporter_(exporter) {
  setWindowTitle(QStringLiteral("データベース送信"));
  CBUse = new QCheckBox(QStringLiteral("記録をデータベースへ送信する"), this);
  CBUse->setObjectName(QStringLiteral("CBUse"));
  EUrl = new QLineEdit(this);
  EUrl->setObjectName(QStringLiteral("EUrl"));
  EUrl->setPlaceholderText(QStringLiteral("http://192.168.1.10:8086/write?db=uecs"));
  EUrl->setMinimumWidth(380);
  EToken = new QLineEdit(this);
  EToken->setObjectName(QStringLiteral("EToken"));
  EToken->setEchoMode(QLineEdit::Password);
  EToken->setPlaceholderText(QStringLiteral("(不要なら空欄)"));
  ESite = new QLineEdit(this);
  ESite->setObjectName(QStringLiteral("ESite"));
  BBTest = new QPushButton(QStringLiteral("接続テスト"), this);
  BBTest->setObjectName(QStringLiteral("BBTest"));
  LTest = new QLabel(this);
  LTest->setObjectName(QStringLiteral("LTest"));
  LTest->setWordWrap(true);
  LWaiting = new QLabel(this);
  LWaiting->setObjectName(QStringLiteral("LWaiting"));
  LWaiting->setWordWrap(true);
  BBBackfill = new QPushButton(QStringLiteral("過去データを送信"), this);
  BBBackfill->setObjectName(QStringLiteral("BBBackfill"));
  BBBackfill->setToolTip(
      QStringLiteral("使用中の各部屋の保存済み1年分の記録とメモを送信キューに加えます"));
  BBOk = new QPushButton(QStringLiteral("OK"), this);
  BBOk->setObjectName(QStringLiteral("BBOk"));
  BBOk->setDefault(true);
  BBCancel = new QPushButton(QStringLiteral("キャンセル"), this);
  BBCancel->setObjectName(QStringLiteral("BBCancel"));

  auto* form = new QFormLayout;
  form->addRow(CBUse);
  form->addRow(QStringLiteral("送信先URL"), EUrl);
  form->addRow(QStringLiteral("トークン"), EToken);
  form->addRow(QStringLiteral("サイト名"), ESite);
  auto* test = new QHBoxLayout;
  test->addWidget(BBTest);
  test->addWidget(LTest, 1);
  auto* waiting = new QHBoxLayout;
  waiting->addWidget(LWaiting, 1);
  waiting->addWidget(BBBackfill);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BBOk);
  buttons->addWidget(BBCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(test);
  layout->addLayout(waiting);
  layout->addLayout(buttons);

  connect(BBOk, &QPushButton::clicked, this, &TExportForm::BBOkClick);
  connect(BBCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BBTest, &QPushButton::clicked, this, &TExportForm::BBTestClick);
  connect(BBBackfill, &QPushButton::clicked, this, &TExportForm::BBBackfillClick);
  // The waiting line is refreshed on each queue change and, while the dialog is shown, every
  // second by `refresh_`. The second-by-second refresh makes the retry countdown move between
  // queue changes.
  connect(&exporter_.Sender(), &TExportSender::QueueChanged, this, &TExportForm::UpdateWaiting);
  connect(&exporter_, &TExporter::BackfillChanged, this,
          [this] { LTest->setText(exporter_.BackfillText()); });
  refresh_.setInterval(1000);
  connect(&refresh_, &QTimer::timeout, this, &TExportForm::UpdateWaiting);
  // Filled once here so the fields are set before the first show; showEvent fills them again.
  ShowSettings();
}

void TExportForm::ShowSettings() {
  const TExportEst& est = exporter_.Est();
  CBUse->setChecked(est.Use == 1);
  EUrl->setText(QString::fromStdString(est.Url));
  EToken->setText(QString::fromStdString(est.Token));
  ESite->setText(QString::fromStdString(est.Site));
  // The last backfill's outcome, also that of one resumed at start-up before the dialog opened.
  LTest->setText(exporter_.BackfillText());
  UpdateWaiting();
}

void TExportForm::UpdateWaiting() {
  // Records (closings and memos) as the grower counts them, not lines.
  QString text = QStringLiteral("送信待ち：%1 件").arg(exporter_.Queue().WaitingRecords());
  if (exporter_.Unwritten() > 0)
    text += QStringLiteral("（送信キューに書き込めません：%1 件をメモリに保持中）")
                .arg(exporter_.Unwritten());
  // Waiting() of the sender gates the retry part, so the countdown appears only while a retry is
  // pending.
  if (exporter_.Sender().Waiting())
    text += QStringLiteral("（%1 秒後に再送：%2）")
                .arg(exporter_.Sender().NextRetryMs() / 1000)
                .arg(exporter_.Sender().Failure());
  LWaiting->setText(text);
}

void TExportForm::showEvent(QShowEvent* event) {
  // Each show reloads the values in use, so text typed before a Cancel is discarded.
  ShowSettings();
  // Started on show and stopped on hide, so the timer never refreshes a hidden dialog.
  refresh_.start();
  QDialog::showEvent(event);
}

void TExportForm::hideEvent(QHideEvent* event) {
  refresh_.stop();
  QDialog::hideEvent(event);
}

bool TExportForm::ApplyFields() {
  // The settings file is code page 932: a text it cannot hold keeps the value in use.
  if (!CheckSettingsTexts(this, {EUrl->text(), EToken->text(), ESite->text()})) {
    const TExportEst& inUse = exporter_.Est();
    const struct {
      QLineEdit* edit;
      const std::string& value;
    } fields[] = {{EUrl, inUse.Url}, {EToken, inUse.Token}, {ESite, inUse.Site}};
    for (const auto& f : fields)
      if (!FitsCp932(f.edit->text().toStdString()))
        f.edit->setText(QString::fromStdString(f.value));
    return false;
  }
  TExportEst est;
  est.Use = CBUse->isChecked() ? 1 : 0;
  // The saved values are trimmed, and an empty site name becomes this PC's host name before the
  // exporter takes them.
  est.Url = EUrl->text().trimmed().toStdString();
  est.Token = EToken->text().trimmed().toStdString();
  est.Site = ESite->text().trimmed().toStdString();
  if (est.Site.empty()) est.Site = DefaultExportSite();
  exporter_.Apply(est);
  return true;
}

void TExportForm::BBOkClick() {
  // The dialog stays open when a text cannot be saved, so the user can correct it.
  if (ApplyFields()) accept();
}

void TExportForm::BBTestClick() {
  LTest->setText(QStringLiteral("接続中・・・"));
  // Kept off until the callback runs, so one test runs at a time.
  BBTest->setEnabled(false);
  // The test uses the URL and token as typed, not the saved ones, so a setting can be tried before
  // OK.
  exporter_.Sender().TestConnection(EUrl->text(), EToken->text(),
                                    [this](bool, const QString& text) {
                                      LTest->setText(text);
                                      BBTest->setEnabled(true);
                                    });
}

void TExportForm::BBBackfillClick() {
  // The lines carry what the dialog shows: its values are saved first.
  if (!ApplyFields()) return;
  // Once per click: the button stays off while the files are read.
  BBBackfill->setEnabled(false);
  // Backfill runs to its end inside this call, reporting through `progress_` when one is set. A
  // negative count means the queue file could not be written.
  const int64_t lines = exporter_.Backfill([this](const std::string& text, float fraction) {
    if (progress_) progress_(true, QString::fromStdString(text), fraction);
  });
  // Hidden with fraction 1 whatever the outcome, so the progress dialog never stays up after the
  // call.
  if (progress_) progress_(false, {}, 1.0f);
  BBBackfill->setEnabled(true);
  LTest->setText(lines < 0 ? QStringLiteral("送信キューに書き込めません")
                           : exporter_.BackfillText());
  UpdateWaiting();
}

}  // namespace velk
