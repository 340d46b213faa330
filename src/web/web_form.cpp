// SPDX-License-Identifier: MIT
#include "web/web_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "store/system_log.h"
#include "web/web_qr.h"
#include "web/web_server.h"

namespace velk {

// When Bind holds a specific address, neither of the two "any" forms, only that one URL is
// returned. Otherwise there is one URL for each IPv4 address outside loopback, followed by
// 127.0.0.1. An empty or unparsable Bind counts as unset.
QStringList WebPageUrls(const TWebEst& est) {
  QStringList urls;
  // Every URL shares this suffix: port 8080 gives ":8080/?key=" followed by the key as it is
  // stored.
  const QString tail =
      QStringLiteral(":%1/?key=%2").arg(est.Port).arg(QString::fromStdString(est.Key));
  QHostAddress bound;
  if (!est.Bind.empty() && bound.setAddress(QString::fromStdString(est.Bind)) &&
      bound != QHostAddress::Any && bound != QHostAddress::AnyIPv4) {
    // An IPv6 literal is wrapped in brackets so that the colon before the port stays distinct from
    // the colons inside the address.
    const QString host = bound.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(bound.toString())
                             : bound.toString();
    return {QStringLiteral("http://") + host + tail};
  }
  for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
    if (a.protocol() != QAbstractSocket::IPv4Protocol || a.isLoopback()) continue;
    urls << QStringLiteral("http://") + a.toString() + tail;
  }
  // Last, for a browser on this PC (and the only one on a PC without a LAN address).
  urls << QStringLiteral("http://127.0.0.1") + tail;
  return urls;
}

TWebForm::TWebForm(const TAppEnv& env, TWebServer* server, QWidget* parent)
    : QDialog(parent), env_(env), server_(server) {
  setObjectName(QStringLiteral("WebForm"));
  setWindowTitle(QStringLiteral("Webで見る"));
  // The default confirm_ is true only for Ok, and Cancel is the default button. Tests swap
  // confirm_ and warn_ through SetConfirm and SetWarn so that no box opens.
  confirm_ = [this](const QString& text) {
    return QMessageBox::question(this, windowTitle(), text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Ok;
  };
  warn_ = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };

  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(
      QStringLiteral("同じLANにあるスマートフォンやPCのブラウザで、栽培室の現在状況・グラフ・"
                     "メモを見られます（読み取り専用）。"),
      this);
  intro->setWordWrap(true);
  layout->addWidget(intro);

  auto* row = new QHBoxLayout;
  CBUse = new QCheckBox(QStringLiteral("Webページを公開する"), this);
  CBUse->setObjectName(QStringLiteral("CBUse"));
  row->addWidget(CBUse);
  row->addSpacing(16);
  row->addWidget(new QLabel(QStringLiteral("ポート"), this));
  SEPort = new QSpinBox(this);
  SEPort->setObjectName(QStringLiteral("SEPort"));
  // QSpinBox clamps any value outside this range, including a port read from the file in Load.
  SEPort->setRange(kMinWebPort, kMaxWebPort);
  row->addWidget(SEPort);
  BBApply = new QPushButton(QStringLiteral("設定する"), this);
  BBApply->setObjectName(QStringLiteral("BBApply"));
  row->addWidget(BBApply);
  row->addStretch();
  layout->addLayout(row);

  LState = new QLabel(this);
  LState->setObjectName(QStringLiteral("LState"));
  LState->setWordWrap(true);
  layout->addWidget(LState);

  layout->addWidget(new QLabel(
      QStringLiteral("このPCのアドレス（スマートフォンでQRコードを読み取ってください）"), this));
  auto* urls = new QHBoxLayout;
  LBUrl = new QListWidget(this);
  LBUrl->setObjectName(QStringLiteral("LBUrl"));
  LBUrl->setMinimumWidth(540);
  urls->addWidget(LBUrl, 1);
  LQr = new QLabel(this);
  LQr->setObjectName(QStringLiteral("LQr"));
  LQr->setFixedSize(232, 232);
  LQr->setAlignment(Qt::AlignCenter);
  urls->addWidget(LQr);
  layout->addLayout(urls);

  auto* note = new QLabel(
      QStringLiteral("アドレスに含まれるキーを知っている人だけが見られます。通信は暗号化されない"
                     "HTTPなので、温室のLAN内だけで使ってください。キーが漏れたときは"
                     "「キーを作り直す」を押してください。"),
      this);
  note->setWordWrap(true);
  layout->addWidget(note);

  auto* bottom = new QHBoxLayout;
  BBNewKey = new QPushButton(QStringLiteral("キーを作り直す"), this);
  BBNewKey->setObjectName(QStringLiteral("BBNewKey"));
  bottom->addWidget(BBNewKey);
  bottom->addStretch();
  BBClose = new QPushButton(QStringLiteral("閉じる"), this);
  BBClose->setObjectName(QStringLiteral("BBClose"));
  bottom->addWidget(BBClose);
  layout->addLayout(bottom);

  connect(BBApply, &QPushButton::clicked, this, &TWebForm::BBApplyClick);
  connect(BBNewKey, &QPushButton::clicked, this, &TWebForm::BBNewKeyClick);
  connect(BBClose, &QPushButton::clicked, this, &QDialog::accept);
  // This also fires when ShowState clears the list (row -1); ShowQr then finds no current item and
  // clears the picture.
  connect(LBUrl, &QListWidget::currentRowChanged, this, &TWebForm::ShowQr);
}

void TWebForm::Load() {
  // Resetting first means no field from an earlier opening survives when ReadWebEst leaves it as
  // it is.
  est_ = TWebEst();
  ReadWebEst(env_, est_);
  CBUse->setChecked(est_.Use == 1);
  SEPort->setValue(est_.Port);
  ShowState();
}

void TWebForm::BBApplyClick() {
  est_.Use = CBUse->isChecked() ? 1 : 0;
  est_.Port = SEPort->value();
  // The key is made when the page is first switched on.
  if (est_.Use == 1 && !IsWebKey(est_.Key)) est_.Key = NewWebKey();
  // A failed write only warns. The server is still started or stopped below, so what runs can
  // differ from the file.
  if (!WriteWebEst(env_, est_)) warn_(QStringLiteral("設定ファイルに書き込めません"));
  if (est_.Use == 1) {
    QString message;
    // Start gets the whole settings each time Use is on, including when only the port changed. Its
    // message is shown on failure.
    if (!server_->Start(est_, &message)) warn_(message);
  } else {
    server_->Stop();
  }
  ShowState();
}

void TWebForm::BBNewKeyClick() {
  if (!confirm_(
          QStringLiteral("新しいキーを作ります。今までのアドレスとQRコードでは見られなくなります。"
                         "よろしいですか？"))) {
    return;
  }
  // NewWebKey can return an empty string. In that case est_ and the file stay as they were.
  const std::string key = NewWebKey();
  if (key.empty()) {
    warn_(QStringLiteral("キーを作れません"));
    return;
  }
  est_.Key = key;
  if (!WriteWebEst(env_, est_)) warn_(QStringLiteral("設定ファイルに書き込めません"));
  WriteSystemLog(env_, "Web: キーを作り直しました");
  // Only a listening server is restarted with the new key. A stopped one picks the key up from
  // est_ at its next Start.
  if (server_->IsListening()) {
    QString message;
    if (!server_->Start(est_, &message)) warn_(message);
  }
  ShowState();
}

void TWebForm::ShowState() {
  // The state comes from the server, not from est_, so the label shows what actually listens.
  const bool on = server_->IsListening();
  LState->setText(on ? QStringLiteral("公開中：ポート %1").arg(server_->Port())
                     : QStringLiteral("停止中"));
  LBUrl->clear();
  if (on && IsWebKey(est_.Key)) {
    TWebEst shown = est_;
    // The URLs use the port the server listens on rather than the saved one, so they stay
    // reachable when the two differ.
    shown.Port = server_->Port();
    const QStringList urls = WebPageUrls(shown);
    LBUrl->addItems(urls);
    // A single 127.x URL appears when no LAN IPv4 address was found, or when Bind is a loopback
    // address.
    if (urls.size() == 1 && urls[0].startsWith(QLatin1String("http://127.")))
      LState->setText(
          LState->text() +
          QStringLiteral("（LANのアドレスが見つかりません。このPCのブラウザでだけ見られます）"));
  }
  // The button stays disabled until the first switch-on has made a valid key.
  BBNewKey->setEnabled(IsWebKey(est_.Key));
  // Selecting row 0 draws its QR code through currentRowChanged. The direct ShowQr call covers the
  // empty list.
  if (LBUrl->count() > 0) LBUrl->setCurrentRow(0);
  ShowQr();
}

void TWebForm::ShowQr() {
  const QListWidgetItem* item = LBUrl->currentItem();
  if (!item) {
    LQr->clear();
    return;
  }
  // Each module is 4 pixels. A text too long for a QR code gives a null image, and the label shows
  // nothing.
  LQr->setPixmap(QPixmap::fromImage(QrCodeImage(item->text(), 4)));
}

}  // namespace velk
