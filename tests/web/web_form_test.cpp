// SPDX-License-Identifier: MIT
// The dialog "Webで見る" over a real server and a temporary settings folder.
#include "web/web_form.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTest>
#include <memory>

#include "settings/settings_files.h"
#include "store/system_log.h"
#include "support/test_env.h"
#include "web/web_server.h"

namespace velk {

// Every member is rebuilt in init before each test slot and torn down in cleanup.
class WebFormTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::TestEnv> t_;
  std::unique_ptr<TStores> stores_;
  std::unique_ptr<TWebServer> server_;
  std::unique_ptr<TWebForm> form_;
  QStringList warnings_;
  // Returned by the confirmation hook, so a test can answer Cancel by setting it false.
  bool answer_ = true;

  // Listening on port 0 lets the system pick a free port. The probe closes when it goes out of
  // scope, leaving that port free for the test.
  static quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
  }

  // Reads the web settings back from the temporary folder, so the checks see what reached disk,
  // not what the form holds.
  TWebEst Saved() const {
    TWebEst est;
    ReadWebEst(t_->env, est);
    return est;
  }

 private slots:
  void init() {
    t_ = std::make_unique<test::TestEnv>();
    EnsureFolders(t_->env);
    stores_ = std::make_unique<TStores>();
    server_ = std::make_unique<TWebServer>(t_->env, *stores_);
    form_ = std::make_unique<TWebForm>(t_->env, server_.get(), nullptr);
    warnings_.clear();
    // The warning and confirmation hooks replace modal dialogs, so no test blocks waiting for
    // input.
    form_->SetWarn([this](const QString& text) { warnings_ << text; });
    form_->SetConfirm([this](const QString&) { return answer_; });
    form_->Load();
  }

  void cleanup() {
    // The form goes first because it holds a raw pointer to the server, and the server goes before
    // the stores it refers to.
    form_.reset();
    server_.reset();
    stores_.reset();
    t_.reset();
  }

  void OffByDefault() {
    QVERIFY(!form_->CBUse->isChecked());
    QCOMPARE(form_->SEPort->value(), kDefaultWebPort);
    QCOMPARE(form_->LState->text(), QStringLiteral("停止中"));
    QVERIFY(!form_->BBNewKey->isEnabled());
    QCOMPARE(form_->LBUrl->count(), 0);
  }

  void SwitchingOnMakesTheKeyAndStartsTheServer() {
    const quint16 port = FreePort();
    form_->CBUse->setChecked(true);
    form_->SEPort->setValue(port);
    form_->BBApply->click();
    QVERIFY2(warnings_.isEmpty(), qPrintable(warnings_.join('\n')));
    QVERIFY(server_->IsListening());
    QCOMPARE(server_->Port(), port);
    const TWebEst saved = Saved();
    QCOMPARE(saved.Use, 1);
    QCOMPARE(saved.Port, static_cast<int>(port));
    QVERIFY(IsWebKey(saved.Key));
    QCOMPARE(server_->Key().toStdString(), saved.Key);
    struct stat st {};
    QCOMPARE(::stat(GetSiteEstPath(t_->env).c_str(), &st), 0);
    // The settings file must be readable and writable by its owner only, mode 0600.
    QCOMPARE(st.st_mode & 0777, 0600u);
    QVERIFY(form_->LState->text().contains(QString::number(port)));
    // Every address shown carries the port and the key, with a QR code of the chosen one.
    for (int n = 0; n < form_->LBUrl->count(); ++n) {
      const QString url = form_->LBUrl->item(n)->text();
      QVERIFY(url.startsWith(QStringLiteral("http://")));
      QVERIFY(url.endsWith(
          QStringLiteral(":%1/?key=%2").arg(port).arg(QString::fromStdString(saved.Key))));
    }
    // Whenever addresses are listed, the chosen one must also show its QR image.
    if (form_->LBUrl->count() > 0) QVERIFY(!form_->LQr->pixmap().isNull());
    // The loopback address last, as the start prints it: the only one on a PC without a LAN.
    QVERIFY(form_->LBUrl->count() > 0);
    QCOMPARE(form_->LBUrl->item(form_->LBUrl->count() - 1)->text(),
             QStringLiteral("http://127.0.0.1:%1/?key=%2")
                 .arg(port)
                 .arg(QString::fromStdString(saved.Key)));
    // Switching on again keeps the key.
    form_->BBApply->click();
    QCOMPARE(Saved().Key, saved.Key);

    // A new key only after an OK; the running server takes it at once.
    answer_ = false;
    // The confirmation answers false here, so the saved key must stay the same.
    form_->BBNewKey->click();
    QCOMPARE(Saved().Key, saved.Key);
    answer_ = true;
    form_->BBNewKey->click();
    const std::string renewed = Saved().Key;
    QVERIFY(IsWebKey(renewed));
    QVERIFY(renewed != saved.Key);
    QCOMPARE(server_->Key().toStdString(), renewed);
    QVERIFY(server_->IsListening());
    const std::string log = test::ReadFile(GetLogFilePath(t_->env, t_->env.Now()));
    // The new key must not be written into the day's log file.
    QVERIFY(log.find(renewed) == std::string::npos);

    form_->CBUse->setChecked(false);
    form_->BBApply->click();
    QVERIFY(!server_->IsListening());
    QCOMPARE(Saved().Use, 0);
    QCOMPARE(form_->LState->text(), QStringLiteral("停止中"));
  }

  // Another server already holds the port. Applying must give exactly one warning naming that
  // port, leave the server stopped and show the stopped state, without ending the dialog.
  void APortInUseIsShownAndTheDialogGoesOn() {
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::Any, 0));
    form_->CBUse->setChecked(true);
    form_->SEPort->setValue(other.serverPort());
    form_->BBApply->click();
    QCOMPARE(warnings_.size(), 1);
    QVERIFY(warnings_[0].contains(QString::number(other.serverPort())));
    QVERIFY(!server_->IsListening());
    QCOMPARE(form_->LState->text(), QStringLiteral("停止中"));
  }
};

}  // namespace velk

QTEST_MAIN(velk::WebFormTest)
#include "web_form_test.moc"
