// SPDX-License-Identifier: MIT
#include "mqtt/mqtt_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/text_encoding.h"
#include "mqtt/mqtt_publisher.h"

namespace velk {
namespace {

// Creates a line edit owned by the parent, with an object name matching its member and a
// placeholder text that shows only while the field is empty.
QLineEdit* Edit(QWidget* parent, const char* name, const QString& placeholder = {}) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setPlaceholderText(placeholder);
  return e;
}

// fromStdString reads the bytes as UTF-8, so a stored setting reaches the field without any other
// conversion.
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

// The dialog is kept above other windows and holds the publisher by reference, so the publisher
// must outlive it. Widgets are built first, then laid out, then connected; ShowSettings runs last
// so the fields already hold the settings in use before the first show.
TMqttForm::TMqttForm(TMqttPublisher& publisher, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), publisher_(publisher) {
  setWindowTitle(QStringLiteral("MQTT送信"));
  CBUse = new QCheckBox(QStringLiteral("現在値・記録・メモ・警報をMQTTで送信する"), this);
  CBUse->setObjectName(QStringLiteral("CBUse"));
  EUrl = Edit(this, "EUrl", QStringLiteral("mqtt://192.168.1.10:1883"));
  EUrl->setMinimumWidth(360);
  EUser = Edit(this, "EUser", QStringLiteral("(不要なら空欄)"));
  EPassword = Edit(this, "EPassword", QStringLiteral("(不要なら空欄)"));
  EPassword->setEchoMode(QLineEdit::Password);
  ECaFile = Edit(this, "ECaFile", QStringLiteral("(空欄ならシステムの証明書)"));
  ECaFile->setToolTip(
      QStringLiteral("mqtts:// で自己署名の証明書を使うブローカーのとき、その証明書ファイル"));
  EPrefix = Edit(this, "EPrefix", QStringLiteral("uecs-velk"));
  ENode = Edit(this, "ENode");
  ENode->setToolTip(QStringLiteral("英小文字・数字・_・- のみ（その他の文字は除かれます）"));
  CBDiscovery = new QCheckBox(QStringLiteral("Home Assistant に部屋と項目を自動登録する"), this);
  CBDiscovery->setObjectName(QStringLiteral("CBDiscovery"));
  EDiscoveryPrefix = Edit(this, "EDiscoveryPrefix", QStringLiteral("homeassistant"));
  SEInterval = new QSpinBox(this);
  SEInterval->setObjectName(QStringLiteral("SEInterval"));
  // The spin box clamps to the interval range, so an out-of-range stored interval is shown clamped
  // and TakeFields can only read an in-range value.
  SEInterval->setRange(kMqttIntervalMin, kMqttIntervalMax);
  SEInterval->setSuffix(QStringLiteral(" 秒"));
  BBTest = new QPushButton(QStringLiteral("接続テスト"), this);
  BBTest->setObjectName(QStringLiteral("BBTest"));
  LTest = new QLabel(this);
  LTest->setObjectName(QStringLiteral("LTest"));
  LTest->setWordWrap(true);
  LState = new QLabel(this);
  LState->setObjectName(QStringLiteral("LState"));
  BBOk = new QPushButton(QStringLiteral("OK"), this);
  BBOk->setObjectName(QStringLiteral("BBOk"));
  // As the default button, OK is pressed by Enter in any line edit.
  BBOk->setDefault(true);
  BBCancel = new QPushButton(QStringLiteral("キャンセル"), this);
  BBCancel->setObjectName(QStringLiteral("BBCancel"));

  auto* form = new QFormLayout;
  // A row with a single widget spans both columns, which is why the two check boxes carry their
  // own text instead of a label.
  form->addRow(CBUse);
  form->addRow(QStringLiteral("ブローカーURL"), EUrl);
  form->addRow(QStringLiteral("ユーザー名"), EUser);
  form->addRow(QStringLiteral("パスワード"), EPassword);
  form->addRow(QStringLiteral("CA証明書"), ECaFile);
  form->addRow(QStringLiteral("トピックの先頭"), EPrefix);
  form->addRow(QStringLiteral("ノード名"), ENode);
  form->addRow(QStringLiteral("現在値の送信間隔"), SEInterval);
  form->addRow(CBDiscovery);
  form->addRow(QStringLiteral("自動登録の先頭"), EDiscoveryPrefix);
  auto* test = new QHBoxLayout;
  test->addWidget(BBTest);
  // Stretch factor 1 gives the test result the remaining width, and word wrap keeps a long error
  // text from widening the dialog.
  test->addWidget(LTest, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BBOk);
  buttons->addWidget(BBCancel);
  // Constructed with this, the vertical layout becomes the dialog's layout and takes ownership of
  // the nested layouts added to it.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(test);
  layout->addWidget(LState);
  layout->addLayout(buttons);

  connect(BBOk, &QPushButton::clicked, this, &TMqttForm::BBOkClick);
  // Cancel rejects without reading any field, so nothing is applied or saved.
  connect(BBCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BBTest, &QPushButton::clicked, this, &TMqttForm::BBTestClick);
  // OnConnected and OnLost emit nothing, so the connection part of the state line is polled by
  // refresh_, which runs only while the dialog is shown.
  connect(&publisher_, &TMqttPublisher::QueueChanged, this, &TMqttForm::UpdateState);
  refresh_.setInterval(1000);
  connect(&refresh_, &QTimer::timeout, this, &TMqttForm::UpdateState);
  ShowSettings();
}

void TMqttForm::ShowSettings() {
  const TMqttEst& est = publisher_.Est();
  // Use and Discovery are stored as ints; only 1 shows as checked.
  CBUse->setChecked(est.Use == 1);
  EUrl->setText(Q(est.Url));
  EUser->setText(Q(est.User));
  EPassword->setText(Q(est.Password));
  ECaFile->setText(Q(est.CaFile));
  EPrefix->setText(Q(est.Prefix));
  ENode->setText(Q(est.Node));
  CBDiscovery->setChecked(est.Discovery == 1);
  EDiscoveryPrefix->setText(Q(est.DiscoveryPrefix));
  SEInterval->setValue(est.Interval);
  // Clears the result of an earlier test so it is not read as a result for the settings now shown.
  LTest->clear();
  UpdateState();
}

// The state is chosen in this order: publishing off, connected, not connected with a known reason,
// not connected without one. The waiting count is then appended; with Use 1, no connection and
// Trouble "timeout", the text reads the reason line followed by the count of queued messages.
void TMqttForm::UpdateState() {
  QString text;
  if (publisher_.Est().Use != 1)
    text = QStringLiteral("送信していません");
  else if (publisher_.Connected())
    text = QStringLiteral("接続中");
  else if (!publisher_.Trouble().isEmpty())
    text = QStringLiteral("未接続：%1（再接続を試みています）").arg(publisher_.Trouble());
  else
    text = QStringLiteral("未接続（再接続を試みています）");
  text += QStringLiteral("　送信待ち：%1 件").arg(publisher_.Queue().Waiting());
  LState->setText(text);
}

// Each time the dialog appears the fields are refilled, so edits left behind by an earlier cancel
// are discarded.
void TMqttForm::showEvent(QShowEvent* event) {
  ShowSettings();
  refresh_.start();
  QDialog::showEvent(event);
}

// Polling stops while hidden; showEvent starts it again.
void TMqttForm::hideEvent(QHideEvent* event) {
  refresh_.stop();
  QDialog::hideEvent(event);
}

// Every text field is checked before anything is written to est. At the first one that fails
// FitsCp932, the field gets the warning and focus, and false is returned with est still untouched.
bool TMqttForm::TakeFields(TMqttEst& est) {
  for (QLineEdit* e : {EUrl, EUser, EPassword, ECaFile, EPrefix, ENode, EDiscoveryPrefix}) {
    // The trimmed text is checked, which is the same form that is stored below.
    if (!FitsCp932(e->text().trimmed().toStdString())) {
      QMessageBox::warning(this, windowTitle(),
                           QStringLiteral("設定ファイルに保存できない文字が含まれます"));
      e->setFocus();
      return false;
    }
  }
  est.Use = CBUse->isChecked() ? 1 : 0;
  est.Url = EUrl->text().trimmed().toStdString();
  est.User = EUser->text().trimmed().toStdString();
  est.Password = EPassword->text().trimmed().toStdString();
  est.CaFile = ECaFile->text().trimmed().toStdString();
  // The prefix is passed untrimmed, together with the same default the field shows as its
  // placeholder.
  est.Prefix = MqttTopicPrefix(EPrefix->text().toStdString(), "uecs-velk");
  const std::string node = ENode->text().trimmed().toStdString();
  // A blank node takes DefaultMqttNode(); any other text goes through MqttNodeName.
  est.Node = node.empty() ? DefaultMqttNode() : MqttNodeName(node);
  est.Discovery = CBDiscovery->isChecked() ? 1 : 0;
  est.DiscoveryPrefix = MqttTopicPrefix(EDiscoveryPrefix->text().toStdString(), "homeassistant");
  est.Interval = SEInterval->value();
  TMqttTarget target;
  QString error;
  // The URL is checked only when publishing is on or a URL was typed, so publishing can be saved
  // off with an empty URL. The target built here serves only the check and is then dropped.
  if ((est.Use == 1 || !est.Url.empty()) && !TMqttPublisher::MakeTarget(est, target, &error)) {
    QMessageBox::warning(this, windowTitle(), error);
    EUrl->setFocus();
    return false;
  }
  return true;
}

void TMqttForm::BBOkClick() {
  TMqttEst est;
  // TakeFields has already shown its warning, so a false result just leaves the dialog open for
  // correction.
  if (!TakeFields(est)) return;
  // Apply switches the publisher to the new settings before it writes them, so a false result here
  // means only the file write failed. The dialog stays open to show that warning.
  if (!publisher_.Apply(est)) {
    QMessageBox::warning(this, windowTitle(), QStringLiteral("設定ファイルに書き込めません"));
    return;
  }
  accept();
}

void TMqttForm::BBTestClick() {
  TMqttEst est;
  // The test uses the fields as typed; nothing is applied or saved.
  if (!TakeFields(est)) return;
  TMqttTarget target;
  // With publishing off and an empty URL, TakeFields skips the URL check. An unparsable URL then
  // stops the test here, with no message because error is null.
  if (!TMqttPublisher::MakeTarget(est, target, nullptr)) return;
  // The test uses its own 8-second connect timeout rather than the publisher's timing.
  target.ConnectTimeoutMs = 8000;
  LTest->setText(QStringLiteral("接続中・・・"));
  // The button stays disabled until the callback runs, so only one test is under way at a time.
  BBTest->setEnabled(false);
  // The success flag is not used; the text from the client is shown as it comes.
  TMqttClient::TestConnection(target, this, [this](bool, const QString& text) {
    LTest->setText(text);
    BBTest->setEnabled(true);
  });
}

}  // namespace velk
