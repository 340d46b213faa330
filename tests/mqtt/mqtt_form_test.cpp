// SPDX-License-Identifier: MIT
// The dialog "MQTT送信" as the grower uses it: the settings saved key by key (the password
// owner-only and masked), a text the settings file cannot hold and a URL that does not read
// refused with a box and nothing written, and the connection test's answer when no broker
// listens.
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <memory>

#include "mqtt/mosquitto_broker.h"
#include "mqtt/mqtt_form.h"
#include "mqtt/mqtt_publisher.h"
#include "settings/settings_files.h"
#include "store/system_log.h"
#include "support/test_env.h"

namespace velk {

// Each test gets a fresh environment, stores, publisher and form from init. A 20 ms timer accepts
// whatever QMessageBox is modal and keeps its text in seen_, so a test can count the refusal boxes
// without hanging on them.
class MqttFormTest : public QObject {
  Q_OBJECT

 private slots:
  // The stores get their room defaults and the live table is cleared before the publisher is built
  // on them. The publisher is started before the form is given it.
  void init() {
    t_ = std::make_unique<test::TestEnv>();
    EnsureFolders(t_->env);
    stores_ = std::make_unique<TStores>();
    for (int s = 0; s < kRoomSlots; ++s) SetDefaultRoomEst(s, stores_->RoomEst[s]);
    table_ = std::make_unique<TLiveValueTable>();
    ClearCCMTable(*table_);
    mqtt_ = std::make_unique<TMqttPublisher>(t_->env, *stores_, *table_, status_);
    mqtt_->Start();
    form_ = std::make_unique<TMqttForm>(*mqtt_, nullptr);
    seen_.clear();
    // A modal box runs its own event loop, so this timer still fires while click() is blocked
    // inside the box. Accepting the box lets click() return to the test.
    connect(&poll_, &QTimer::timeout, this, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        seen_ << box->text();
        box->accept();
      }
    });
    poll_.start(20);
  }
  // init connects the timer again for each test, and poll_ lives as long as the test object.
  // Without disconnect, lambdas would pile up across tests. The form holds the publisher, so the
  // form goes first.
  void cleanup() {
    poll_.stop();
    poll_.disconnect();
    form_.reset();
    mqtt_.reset();
  }

  void SavesTheSettingsWithThePasswordOwnerOnly() {
    QCOMPARE(form_->CBUse->isChecked(), false);
    QCOMPARE(form_->EPrefix->text(), QStringLiteral("uecs-velk"));
    QCOMPARE(form_->ENode->text(), QString::fromStdString(DefaultMqttNode()));
    QCOMPARE(form_->CBDiscovery->isChecked(), true);
    QCOMPARE(form_->SEInterval->value(), 10);
    QCOMPARE(form_->EPassword->echoMode(), QLineEdit::Password);
    form_->CBUse->setChecked(true);
    form_->EUrl->setText(QStringLiteral(" mqtt://127.0.0.1:1 "));
    form_->EUser->setText(QStringLiteral("栽培者"));
    form_->EPassword->setText(QStringLiteral("s3cret"));
    form_->ENode->setText(QStringLiteral("East House"));
    form_->EPrefix->setText(QStringLiteral("farm/+/velk/"));
    form_->SEInterval->setValue(30);
    form_->BBOk->click();
    // No box means OK accepted every field.
    QVERIFY(seen_.isEmpty());
    TMqttEst est;
    QVERIFY(ReadMqttEst(t_->env, est));
    QCOMPARE(est.Use, 1);
    QCOMPARE(est.Url, std::string("mqtt://127.0.0.1:1"));
    QCOMPARE(est.User, std::string("栽培者"));
    QCOMPARE(est.Password, std::string("s3cret"));
    QCOMPARE(est.Node, std::string("easthouse"));
    QCOMPARE(est.Prefix, std::string("farm/velk"));
    QCOMPARE(est.Interval, 30);
    // The settings file in the system folder must carry mode 0600, read and write for the owner
    // alone.
    struct stat st {};
    QVERIFY(::stat((GetSysFolder(t_->env) + "/RUDERADO.ini").c_str(), &st) == 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    // The running publisher already holds the new node, without a restart.
    QCOMPARE(mqtt_->Est().Node, std::string("easthouse"));
    // The broker is not there: one log line, without the password.
    QTRY_VERIFY_WITH_TIMEOUT(
        Log().find("MQTT: ブローカーに接続できません: 127.0.0.1:1") != std::string::npos, 5000);
    // The failure line may name the host and port, but never the password.
    QVERIFY(Log().find("s3cret") == std::string::npos);
  }

  void RefusesWhatTheFileCannotHoldAndAUrlThatDoesNotRead() {
    struct TCase {
      QLineEdit* Field;
      QString Text;
      QString Box;
    };
    const QString cp932 = QStringLiteral("設定ファイルに保存できない文字が含まれます");
    const TCase cases[] = {
        {form_->EUser, QStringLiteral("grower🍅"), cp932},
        {form_->EPassword, QStringLiteral("pässwörd"), cp932},
        {form_->ECaFile, QStringLiteral("/home/안녕/ca.pem"), cp932},
        {form_->EUrl, QStringLiteral("http://127.0.0.1:1883"), QStringLiteral("mqtt://")},
        {form_->EUrl, QStringLiteral("mqtt://user:pw@host"), QStringLiteral("mqtt://")},
    };
    for (const TCase& c : cases) {
      form_->ShowSettings();
      form_->CBUse->setChecked(true);
      form_->EUrl->setText(QStringLiteral("mqtt://127.0.0.1:1883"));
      c.Field->setText(c.Text);
      seen_.clear();
      form_->BBOk->click();
      QCOMPARE(seen_.size(), 1);
      QVERIFY2(seen_.at(0).contains(c.Box), qPrintable(seen_.at(0)));
      TMqttEst est;
      QVERIFY(ReadMqttEst(t_->env, est));
      // Use stays at its default 0 because a refused OK writes nothing.
      QCOMPARE(est.Use, 0);  // nothing written
    }
  }

  // A free port makes sure no broker listens there. The Test button stays disabled until the
  // answer comes, within 10 s.
  void ConnectionTestSaysWhyItFailed() {
    form_->EUrl->setText(QStringLiteral("mqtt://127.0.0.1:%1").arg(test::FreeTcpPort()));
    form_->BBTest->click();
    QVERIFY(!form_->BBTest->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(form_->BBTest->isEnabled(), 10'000);
    QVERIFY2(form_->LTest->text().startsWith(QStringLiteral("接続できません：")),
             qPrintable(form_->LTest->text()));
    TMqttEst est;
    QVERIFY(ReadMqttEst(t_->env, est));
    QVERIFY(est.Url.empty());  // a test saves nothing
  }

 private:
  // The log file is the one for the environment's current time.
  std::string Log() { return test::ReadFile(GetLogFilePath(t_->env, t_->env.Now())); }

  std::unique_ptr<test::TestEnv> t_;
  std::unique_ptr<TStores> stores_;
  std::unique_ptr<TLiveValueTable> table_;
  TSystemSts status_;
  std::unique_ptr<TMqttPublisher> mqtt_;
  std::unique_ptr<TMqttForm> form_;
  QTimer poll_;
  QStringList seen_;
};

}  // namespace velk

QTEST_MAIN(velk::MqttFormTest)
#include "mqtt_form_test.moc"
