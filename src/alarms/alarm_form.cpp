// SPDX-License-Identifier: MIT
#include "alarms/alarm_form.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QVBoxLayout>
#include <tuple>

#include "alarms/alarm_monitor.h"
#include "alarms/notifier.h"
#include "base/number_format.h"
#include "base/text_encoding.h"

namespace velk {
namespace {

const char kNumberWarning[] = "数字以外の文字が含まれます";
const char kCp932Warning[] = "設定ファイルに保存できない文字が含まれます";

// Printable ASCII only: the ID goes into a JSON text but must not carry anything else.
bool IsHttpHeaderSafe(const std::string& text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Rejects space and control bytes, DEL and every byte of a non-ASCII character, plus the quote
    // and backslash that would end or escape a JSON string: "U12 3" fails at the space.
    if (u <= 0x20 || u >= 0x7f || c == '"' || c == '\\') return false;
  }
  return true;
}

// Column indices of SGAlarm; they must match the order of its header labels.
enum TColumn { kColName = 0, kColUse = 1, kColLower = 2, kColUpper = 3, kColUnit = 4 };

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

QLineEdit* Edit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  return e;
}

QTableWidgetItem* ReadOnly(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  // Enabled but neither editable nor selectable, so the name and unit columns cannot be typed
  // over.
  item->setFlags(Qt::ItemIsEnabled);
  return item;
}

}  // namespace

// Builds every page at once: the room tab at index 0, which CheckRules returns to, then one tab
// each for mail, LINE, ntfy and webhook; tabs from AddPage follow. No value is loaded here;
// LoadControls fills the controls.
TAlarmForm::TAlarmForm(const TAppEnv& env, TStores& stores, TAlarmMonitor& monitor,
                       TNotifier* notifier, QWidget* parent)
    : QDialog(parent), env_(env), stores_(stores), monitor_(monitor), notifier_(notifier) {
  setObjectName(QStringLiteral("AlarmForm"));
  setWindowTitle(QStringLiteral("警報設定"));
  auto* layout = new QVBoxLayout(this);
  TCPages = new QTabWidget(this);
  TCPages->setObjectName(QStringLiteral("TCPages"));
  layout->addWidget(TCPages, 1);

  // Alarms per room.
  auto* rooms = new QWidget(TCPages);
  auto* roomLayout = new QVBoxLayout(rooms);
  CBRoom = new QComboBox(rooms);
  CBRoom->setObjectName(QStringLiteral("CBRoom"));
  roomLayout->addWidget(CBRoom);
  // One row per item, five columns laid out by TColumn.
  SGAlarm = new QTableWidget(kItemCount, 5, rooms);
  SGAlarm->setObjectName(QStringLiteral("SGAlarm"));
  SGAlarm->setHorizontalHeaderLabels({QStringLiteral("項目"), QStringLiteral("警報"),
                                      QStringLiteral("下限"), QStringLiteral("上限"),
                                      QStringLiteral("単位")});
  SGAlarm->verticalHeader()->hide();
  SGAlarm->verticalHeader()->setDefaultSectionSize(26);
  QHeaderView* header = SGAlarm->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Stretch);
  header->setSectionResizeMode(kColUse, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(kColUnit, QHeaderView::ResizeToContents);
  // 26 pixels per row, matching the section size set above, plus room for the header so every item
  // row fits.
  SGAlarm->setMinimumHeight(26 * kItemCount + 34);
  roomLayout->addWidget(SGAlarm, 1);
  auto* delayRow = new QHBoxLayout;
  delayRow->addWidget(new QLabel(QStringLiteral("遅延"), rooms));
  EDelay = Edit(rooms, "EDelay");
  EDelay->setMaximumWidth(80);
  delayRow->addWidget(EDelay);
  delayRow->addWidget(
      new QLabel(QStringLiteral("分 (1〜1440: この時間続いたら警報・解除)"), rooms));
  delayRow->addStretch(1);
  CBLost = new QCheckBox(QStringLiteral("受信途絶で警報"), rooms);
  CBLost->setObjectName(QStringLiteral("CBLost"));
  delayRow->addWidget(CBLost);
  roomLayout->addLayout(delayRow);
  auto* reminderRow = new QHBoxLayout;
  reminderRow->addWidget(new QLabel(QStringLiteral("再通知"), rooms));
  EReminder = Edit(rooms, "EReminder");
  EReminder->setMaximumWidth(80);
  reminderRow->addWidget(EReminder);
  reminderRow->addWidget(
      new QLabel(QStringLiteral("時間後に、まだ続いている警報をもう一度知らせる (0: しない)"),
                 rooms),
      1);
  roomLayout->addLayout(reminderRow);
  auto* beepRow = new QHBoxLayout;
  CBBeep = new QCheckBox(QStringLiteral("ブザー: 確認するまで10秒ごとに鳴らす"), rooms);
  CBBeep->setObjectName(QStringLiteral("CBBeep"));
  beepRow->addWidget(CBBeep);
  BBTestBeep = new QPushButton(QStringLiteral("テスト"), rooms);
  BBTestBeep->setObjectName(QStringLiteral("BBTestBeep"));
  beepRow->addWidget(BBTestBeep);
  LBeepResult = new QLabel(rooms);
  LBeepResult->setObjectName(QStringLiteral("LBeepResult"));
  beepRow->addWidget(LBeepResult, 1);
  roomLayout->addLayout(beepRow);
  TCPages->addTab(rooms, QStringLiteral("棟ごとの警報"));

  // One tab per channel: its fields, a hint, the test and what it carries.
  auto channelPage = [this](TNotifyChannel channel, const QString& title, const QString& hint,
                            QPushButton*& test, QLabel*& result) {
    auto* page = new QWidget(TCPages);
    auto* form = new QFormLayout(page);
    const int c = static_cast<int>(channel);
    auto* kinds = new QHBoxLayout;
    CBForAlarm[c] = new QCheckBox(QStringLiteral("警報"), page);
    CBForAlarm[c]->setObjectName(QStringLiteral("CBForAlarm%1").arg(c));
    CBForReport[c] = new QCheckBox(QStringLiteral("日報"), page);
    CBForReport[c]->setObjectName(QStringLiteral("CBForReport%1").arg(c));
    kinds->addWidget(CBForAlarm[c]);
    kinds->addWidget(CBForReport[c]);
    kinds->addStretch(1);
    auto* testRow = new QHBoxLayout;
    test = new QPushButton(QStringLiteral("テスト送信"), page);
    result = new QLabel(page);
    result->setWordWrap(true);
    testRow->addWidget(test);
    testRow->addWidget(result, 1);
    auto* hintLabel = new QLabel(hint, page);
    hintLabel->setWordWrap(true);
    hintLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette pal = hintLabel->palette();
    pal.setColor(QPalette::WindowText, QColor(80, 80, 80));
    hintLabel->setPalette(pal);
    TCPages->addTab(page, title);
    return std::tuple{page, form, kinds, testRow, hintLabel};
  };

  {
    auto [page, form, kinds, testRow, hint] = channelPage(
        TNotifyChannel::Mail, QStringLiteral("メール"),
        QStringLiteral("例 (Gmail): サーバー smtps://smtp.gmail.com:465、ユーザーは Gmail の"
                       "アドレス、パスワードは Google アカウントで作る「アプリ パスワード」"
                       "(2段階認証が必要)。パスワードがあるときは暗号化した接続 (smtps:// "
                       "か STARTTLS) でしか送りません。"),
        BBTestMail, LMailResult);
    EMailUrl = Edit(page, "EMailUrl");
    EMailUrl->setPlaceholderText(QStringLiteral("smtp://smtp.example.jp:587 または smtps://…:465"));
    EMailUser = Edit(page, "EMailUser");
    EMailPassword = Edit(page, "EMailPassword");
    EMailPassword->setEchoMode(QLineEdit::Password);
    EMailFrom = Edit(page, "EMailFrom");
    EMailTo = Edit(page, "EMailTo");
    EMailTo->setPlaceholderText(QStringLiteral("宛先 (複数は , で区切る)"));
    form->addRow(QStringLiteral("サーバー"), EMailUrl);
    form->addRow(QStringLiteral("ユーザー"), EMailUser);
    form->addRow(QStringLiteral("パスワード"), EMailPassword);
    form->addRow(QStringLiteral("差出人"), EMailFrom);
    form->addRow(QStringLiteral("宛先"), EMailTo);
    form->addRow(QStringLiteral("送るもの"), kinds);
    form->addRow(testRow);
    form->addRow(hint);
    // Object names are set after the call because the button and label are created inside it.
    BBTestMail->setObjectName(QStringLiteral("BBTestMail"));
    LMailResult->setObjectName(QStringLiteral("LMailResult"));
  }
  {
    auto [page, form, kinds, testRow, hint] = channelPage(
        TNotifyChannel::Line, QStringLiteral("LINE"),
        QStringLiteral("LINE公式アカウントを作り、LINE Developers で Messaging API の"
                       "チャネルを有効にして「チャネルアクセストークン(長期)」を発行します。"
                       "送信先は自分のユーザーID (U で始まる33文字、チャネル基本設定の"
                       "「あなたのユーザーID」) かグループID。公式アカウントを友だちに"
                       "追加しておいてください。"),
        BBTestLine, LLineResult);
    ELineToken = Edit(page, "ELineToken");
    ELineToken->setEchoMode(QLineEdit::Password);
    ELineTo = Edit(page, "ELineTo");
    ELineTo->setPlaceholderText(QStringLiteral("U…… (複数は , で区切る)"));
    ELineUrl = Edit(page, "ELineUrl");
    form->addRow(QStringLiteral("アクセストークン"), ELineToken);
    form->addRow(QStringLiteral("送信先ID"), ELineTo);
    form->addRow(QStringLiteral("送信URL"), ELineUrl);
    form->addRow(QStringLiteral("送るもの"), kinds);
    form->addRow(testRow);
    form->addRow(hint);
    BBTestLine->setObjectName(QStringLiteral("BBTestLine"));
    LLineResult->setObjectName(QStringLiteral("LLineResult"));
  }
  {
    auto [page, form, kinds, testRow, hint] = channelPage(
        TNotifyChannel::Ntfy, QStringLiteral("ntfy"),
        QStringLiteral("スマートフォンに ntfy アプリを入れ、「トピックを購読」で URL と同じ"
                       "トピック名 (他人に推測されない名前) を登録します。自前のサーバーなら"
                       "そのアドレスを、アクセス制限があればトークンを入れてください。"),
        BBTestNtfy, LNtfyResult);
    ENtfyUrl = Edit(page, "ENtfyUrl");
    ENtfyUrl->setPlaceholderText(QStringLiteral("https://ntfy.sh/トピック名"));
    ENtfyToken = Edit(page, "ENtfyToken");
    ENtfyToken->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("URL"), ENtfyUrl);
    form->addRow(QStringLiteral("トークン (任意)"), ENtfyToken);
    form->addRow(QStringLiteral("送るもの"), kinds);
    form->addRow(testRow);
    form->addRow(hint);
    BBTestNtfy->setObjectName(QStringLiteral("BBTestNtfy"));
    LNtfyResult->setObjectName(QStringLiteral("LNtfyResult"));
  }
  {
    auto [page, form, kinds, testRow, hint] = channelPage(
        TNotifyChannel::Webhook, QStringLiteral("Webhook"),
        QStringLiteral("Slack や Discord の Incoming Webhook の URL (http:// か https://)。"
                       "JSON の id が同じものは同じ通知です (サーバーの応答が遅れると、"
                       "まれに同じ通知が2度届きます)。"),
        BBTestWebhook, LWebhookResult);
    EWebhook = Edit(page, "EWebhook");
    EWebhook->setPlaceholderText(QStringLiteral("https://…"));
    form->addRow(QStringLiteral("Webhook URL"), EWebhook);
    form->addRow(QStringLiteral("送るもの"), kinds);
    form->addRow(testRow);
    form->addRow(hint);
    BBTestWebhook->setObjectName(QStringLiteral("BBTestWebhook"));
    LWebhookResult->setObjectName(QStringLiteral("LWebhookResult"));
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  BBOk = new QPushButton(QStringLiteral("OK"), this);
  BBOk->setObjectName(QStringLiteral("BBOk"));
  BBOk->setDefault(true);
  BBCancel = new QPushButton(QStringLiteral("キャンセル"), this);
  BBCancel->setObjectName(QStringLiteral("BBCancel"));
  buttons->addWidget(BBOk);
  buttons->addWidget(BBCancel);
  layout->addLayout(buttons);

  // The dialog closes only when BBOkClick has passed every check and saved; otherwise it stays
  // open with the warning shown.
  connect(BBOk, &QPushButton::clicked, this, [this] {
    if (BBOkClick()) accept();
  });
  connect(BBCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Combo index i is slot i + 1, since slot 0 is not listed. The shown room's table is taken into
  // the working copies before another is shown; if it fails to parse, the combo is put back with
  // its signals blocked so this handler does not run again for the revert.
  connect(CBRoom, &QComboBox::currentIndexChanged, this, [this](int index) {
    const int slot = index + 1;
    if (slot == shown_) return;
    if (!TakeRoom(shown_)) {
      const QSignalBlocker block(CBRoom);
      CBRoom->setCurrentIndex(shown_ - 1);
      return;
    }
    ShowRoom(slot);
  });
  // A test sends what the fields hold now, once they pass the same checks as OK.
  // Each test checks its own channel's fields only.
  auto test = [this](TNotifyChannel channel, void (TNotifier::*send)(const TNotifyEst&)) {
    const TNotifyEst est = ChannelsFromControls();
    if (!CheckChannels(est, channel)) return;
    QLabel* label = ResultLabel(channel);
    label->setText(QStringLiteral("送信中…"));
    if (notifier_) (notifier_->*send)(est);
  };
  connect(BBTestMail, &QPushButton::clicked, this,
          [this, test] { test(TNotifyChannel::Mail, &TNotifier::TestMail); });
  connect(BBTestWebhook, &QPushButton::clicked, this,
          [this, test] { test(TNotifyChannel::Webhook, &TNotifier::TestWebhook); });
  connect(BBTestLine, &QPushButton::clicked, this,
          [this, test] { test(TNotifyChannel::Line, &TNotifier::TestLine); });
  connect(BBTestNtfy, &QPushButton::clicked, this,
          [this, test] { test(TNotifyChannel::Ntfy, &TNotifier::TestNtfy); });
  connect(BBTestBeep, &QPushButton::clicked, this, [this] {
    QApplication::beep();
    LBeepResult->setText(QStringLiteral("鳴らしました"));
  });
  if (notifier_) {
    // Results arrive per channel, so ResultLabel routes each to its own tab's label.
    connect(notifier_, &TNotifier::TestDone, this,
            [this](TNotifyChannel channel, bool ok, const QString& text) {
              ResultLabel(channel)->setText(
                  (ok ? QStringLiteral("成功: ") : QStringLiteral("失敗: ")) + text);
            });
  }
  resize(720, 600);
}

QLabel* TAlarmForm::ResultLabel(TNotifyChannel channel) const {
  switch (channel) {
    case TNotifyChannel::Mail:
      return LMailResult;
    case TNotifyChannel::Webhook:
      return LWebhookResult;
    case TNotifyChannel::Line:
      return LLineResult;
    // Every value past the first three, Ntfy included, lands on the ntfy label.
    default:
      return LNtfyResult;
  }
}

// Adds a tab whose load and save hooks run, in the order added, after the built-in fields in
// LoadControls and before anything is written in BBOkClick.
void TAlarmForm::AddPage(QWidget* page, const QString& title, std::function<void()> load,
                         std::function<bool()> save) {
  TCPages->addTab(page, title);
  pages_.push_back({std::move(load), std::move(save)});
}

// Copies the stored alarm settings and item limits of every slot into work_, lower_ and upper_;
// all edits stay in these copies until OK writes them back, so Cancel discards them. Then fills
// the controls and clears old test results.
void TAlarmForm::LoadControls() {
  const TAlarmSettings& s = monitor_.Settings();
  for (int n = 0; n < kRoomSlots; ++n) {
    work_[n] = s.Room[n];
    for (int i = 0; i < kItemCount; ++i) {
      lower_[n][i] = stores_.RoomEst[n].Data[i].LowerLimit;
      upper_[n][i] = stores_.RoomEst[n].Data[i].UpperLimit;
    }
  }
  {
    // Blocked so clearing and refilling does not run the change handler, which would take the
    // table into a room.
    const QSignalBlocker block(CBRoom);
    // Keeps the room shown before a reload; before the first fill the index is -1, which becomes
    // the first room.
    const int keep = CBRoom->currentIndex() < 0 ? 0 : CBRoom->currentIndex();
    CBRoom->clear();
    for (int n = 1; n < kRoomSlots; ++n) {
      CBRoom->addItem(QStringLiteral("%1号棟 %2").arg(n).arg(Q(stores_.RoomEst[n].Name)));
    }
    CBRoom->setCurrentIndex(keep);
  }
  // ShowRoom also records the slot in shown_, which TakeRoom and CheckRules rely on.
  ShowRoom(CBRoom->currentIndex() + 1);
  const TNotifyEst& c = s.Notify;
  EMailUrl->setText(Q(c.MailUrl));
  EMailUser->setText(Q(c.MailUser));
  EMailPassword->setText(Q(c.MailPassword));
  EMailFrom->setText(Q(c.MailFrom));
  EMailTo->setText(Q(c.MailTo));
  EWebhook->setText(Q(c.Webhook));
  ELineToken->setText(Q(c.LineToken));
  ELineTo->setText(Q(c.LineTo));
  ELineUrl->setText(Q(c.LineUrl));
  ENtfyUrl->setText(Q(c.NtfyUrl));
  ENtfyToken->setText(Q(c.NtfyToken));
  for (int k = 0; k < kNotifyChannelCount; ++k) {
    // Channel number k maps to bit k of AlarmChannels and ReportChannels; ChannelsFromControls
    // builds the masks the same way.
    const uint8_t bit = static_cast<uint8_t>(1 << k);
    CBForAlarm[k]->setChecked((c.AlarmChannels & bit) != 0);
    CBForReport[k]->setChecked((c.ReportChannels & bit) != 0);
  }
  CBBeep->setChecked(c.Beep != 0);
  EReminder->setText(QString::number(c.ReminderHours));
  for (int k = 0; k < kNotifyChannelCount; ++k) {
    ResultLabel(static_cast<TNotifyChannel>(k))->clear();
  }
  LBeepResult->clear();
  for (const TPageHooks& page : pages_) {
    if (page.Load) page.Load();
  }
}

// Refills every row from the working copies, never from the stores, so switching rooms shows edits
// not yet saved; setItem deletes the item it replaces.
void TAlarmForm::ShowRoom(int slot) {
  shown_ = slot;
  const TRoomEst& room = stores_.RoomEst[slot];
  for (int i = 0; i < kItemCount; ++i) {
    const TDataEst& d = room.Data[i];
    SGAlarm->setItem(i, kColName, ReadOnly(Q(d.Name)));
    auto* use = new QTableWidgetItem;
    use->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    use->setCheckState(work_[slot].Use[i] ? Qt::Checked : Qt::Unchecked);
    SGAlarm->setItem(i, kColUse, use);
    // The shortest exact form, so that opening and closing the dialog changes no limit.
    SGAlarm->setItem(i, kColLower, new QTableWidgetItem(Q(FormatFloat(lower_[slot][i]))));
    SGAlarm->setItem(i, kColUpper, new QTableWidgetItem(Q(FormatFloat(upper_[slot][i]))));
    SGAlarm->setItem(i, kColUnit,
                     ReadOnly(QStringLiteral("%1 (小数%2桁)").arg(Q(d.Unit)).arg(d.Dec)));
  }
  // The delay and the lost-signal box are per room, so they follow the shown slot too.
  EDelay->setText(QString::number(work_[slot].Delay));
  CBLost->setChecked(work_[slot].Lost != 0);
}

void TAlarmForm::NumberWarning() {
  Warning(QString::fromUtf8(kNumberWarning));
}

void TAlarmForm::Warning(const QString& text) {
  QMessageBox::warning(this, windowTitle(), text);
}

// With only set, as in a test, just that channel's fields are checked; with none, all are. The
// first failure warns and returns false. Empty addresses and URLs pass, so a channel left blank is
// not an error here.
bool TAlarmForm::CheckChannels(const TNotifyEst& est, std::optional<TNotifyChannel> only) {
  using C = TNotifyChannel;
  auto checked = [only](C c) { return !only || *only == c; };
  const std::tuple<C, const std::string*, const char*> texts[] = {
      {C::Mail, &est.MailUrl, "メールのサーバー"},
      {C::Mail, &est.MailUser, "メールのユーザー"},
      {C::Mail, &est.MailPassword, "メールのパスワード"},
      {C::Mail, &est.MailFrom, "差出人"},
      {C::Mail, &est.MailTo, "宛先"},
      {C::Webhook, &est.Webhook, "Webhook URL"},
      {C::Line, &est.LineToken, "LINEのアクセストークン"},
      {C::Line, &est.LineTo, "LINEの送信先ID"},
      {C::Line, &est.LineUrl, "LINEの送信URL"},
      {C::Ntfy, &est.NtfyUrl, "ntfyのURL"},
      {C::Ntfy, &est.NtfyToken, "ntfyのトークン"}};
  for (const auto& [channel, text, name] : texts) {
    // Every text must fit CP932 before any other check runs; the warning names the field that does
    // not.
    if (checked(channel) && !FitsCp932(*text)) {
      Warning(QString::fromUtf8(kCp932Warning) +
              QStringLiteral(" (%1)").arg(QString::fromUtf8(name)));
      return false;
    }
  }
  if (checked(C::Mail)) {
    if (!est.MailTo.empty() && !IsMailAddressList(est.MailTo)) {
      Warning(QStringLiteral("宛先のメールアドレスが正しくありません (複数は , で区切ります)"));
      return false;
    }
    if (!est.MailFrom.empty() && !IsMailAddress(est.MailFrom)) {
      Warning(QStringLiteral("差出人のメールアドレスが正しくありません"));
      return false;
    }
    // The field is shown in the clear and a password there would escape the TLS rule's eye.
    if (UrlHoldsUserInfo(est.MailUrl)) {
      Warning(
          QStringLiteral("メールのサーバーにユーザー名やパスワードを入れないでください "
                         "(「ユーザー」「パスワード」の欄に入れます)"));
      return false;
    }
  }
  const std::tuple<C, const std::string*, const char*> urls[] = {
      {C::Webhook, &est.Webhook, "Webhook"},
      {C::Line, &est.LineUrl, "LINEの送信"},
      {C::Ntfy, &est.NtfyUrl, "ntfyの"}};
  for (const auto& [channel, url, name] : urls) {
    if (checked(channel) && !url->empty() && !IsHttpUrl(*url)) {
      Warning(QStringLiteral("%1URLは http:// か https:// で始めてください")
                  .arg(QString::fromUtf8(name)));
      return false;
    }
  }
  if (checked(C::Line)) {
    // Destination IDs are split by the same rule as mail addresses, and each piece must pass
    // IsHttpHeaderSafe.
    for (const std::string& id : SplitMailTo(est.LineTo)) {
      if (!IsHttpHeaderSafe(id)) {
        Warning(QStringLiteral("LINEの送信先IDが正しくありません"));
        return false;
      }
    }
  }
  return true;
}

bool TAlarmForm::CheckRules() {
  for (int n = 1; n < kRoomSlots; ++n) {
    for (int i = 0; i < kItemCount; ++i) {
      // An item in use needs upper strictly above lower: limits 10 and 10 fail. Items not in use
      // are not checked.
      if (!work_[n].Use[i] || upper_[n][i] > lower_[n][i]) continue;
      Warning(QStringLiteral("%1号棟 %2: 上限が下限より大きくないため、この警報は出ません。"
                             "限度を直すか、警報を外してください")
                  .arg(n)
                  .arg(Q(stores_.RoomEst[n].Data[i].Name)));
      // Switching the combo runs its handler, which takes the shown room and then shows the faulty
      // one.
      if (n != shown_) CBRoom->setCurrentIndex(n - 1);
      TCPages->setCurrentIndex(0);
      return false;
    }
  }
  return true;
}

// Parses the whole table and the delay into locals first, so a bad cell or delay leaves the slot's
// working copies untouched; only when all pass are limits, use flags, delay and lost flag written.
bool TAlarmForm::TakeRoom(int slot) {
  double lower[kItemCount];
  double upper[kItemCount];
  for (int i = 0; i < kItemCount; ++i) {
    const QTableWidgetItem* lo = SGAlarm->item(i, kColLower);
    const QTableWidgetItem* up = SGAlarm->item(i, kColUpper);
    // Cells are trimmed, so blanks around a number are accepted; a missing or non-numeric cell
    // refuses the whole room.
    if (!lo || !up || !TryParseFloat(lo->text().trimmed().toStdString(), lower[i]) ||
        !TryParseFloat(up->text().trimmed().toStdString(), upper[i])) {
      NumberWarning();
      return false;
    }
  }
  int32_t delay = 0;
  if (!TryParseInt(EDelay->text().trimmed().toStdString(), delay)) {
    NumberWarning();
    return false;
  }
  if (delay < kAlarmDelayMin || delay > kAlarmDelayMax) {
    Warning(
        QStringLiteral("遅延は %1〜%2 分で入れてください").arg(kAlarmDelayMin).arg(kAlarmDelayMax));
    return false;
  }
  for (int i = 0; i < kItemCount; ++i) {
    lower_[slot][i] = lower[i];
    upper_[slot][i] = upper[i];
    work_[slot].Use[i] = SGAlarm->item(i, kColUse)->checkState() == Qt::Checked ? 1 : 0;
  }
  work_[slot].Delay = delay;
  work_[slot].Lost = CBLost->isChecked() ? 1 : 0;
  return true;
}

TNotifyEst TAlarmForm::ChannelsFromControls() const {
  // Starts from the stored settings so fields with no control here, such as the reminder hours,
  // keep their values.
  TNotifyEst c = monitor_.Settings().Notify;
  c.MailUrl = EMailUrl->text().trimmed().toStdString();
  c.MailUser = EMailUser->text().trimmed().toStdString();
  // Only the password is not trimmed, so spaces typed into it are kept.
  c.MailPassword = EMailPassword->text().toStdString();
  c.MailFrom = EMailFrom->text().trimmed().toStdString();
  // Addresses separated by blanks or ";" are taken as the grower meant them, written with ",".
  c.MailTo.clear();
  // Rebuilds the list from the pieces SplitMailTo returns, joined with "," and nothing else.
  for (const std::string& a : SplitMailTo(EMailTo->text().toStdString())) {
    c.MailTo += (c.MailTo.empty() ? "" : ",") + a;
  }
  c.Webhook = EWebhook->text().trimmed().toStdString();
  c.LineToken = ELineToken->text().trimmed().toStdString();
  c.LineTo = ELineTo->text().trimmed().toStdString();
  c.LineUrl = ELineUrl->text().trimmed().toStdString();
  // An empty LINE URL falls back to kLineDefaultUrl, so the field may be left blank.
  if (c.LineUrl.empty()) c.LineUrl = kLineDefaultUrl;
  c.NtfyUrl = ENtfyUrl->text().trimmed().toStdString();
  c.NtfyToken = ENtfyToken->text().trimmed().toStdString();
  c.AlarmChannels = 0;
  c.ReportChannels = 0;
  for (int k = 0; k < kNotifyChannelCount; ++k) {
    const uint8_t bit = static_cast<uint8_t>(1 << k);
    if (CBForAlarm[k]->isChecked()) c.AlarmChannels |= bit;
    if (CBForReport[k]->isChecked()) c.ReportChannels |= bit;
  }
  c.Beep = CBBeep->isChecked() ? 1 : 0;
  return c;
}

// Commits only after every step passes: take the shown room, parse the reminder hours, check
// limits and channels, run each page's Save. Then it writes every listed room's alarm settings and
// limits to the live settings, the stores and the files, and the channel settings last.
bool TAlarmForm::BBOkClick() {
  if (!TakeRoom(shown_)) return false;
  int32_t hours = 0;
  if (!TryParseInt(EReminder->text().trimmed().toStdString(), hours)) {
    NumberWarning();
    return false;
  }
  TNotifyEst channels = ChannelsFromControls();
  // Clamps rather than refuses: -3 becomes 0, no reminder, and anything above kReminderHoursMax
  // becomes that maximum.
  channels.ReminderHours = hours < 0 ? 0 : (hours > kReminderHoursMax ? kReminderHoursMax : hours);
  if (!CheckRules() || !CheckChannels(channels)) return false;
  for (const TPageHooks& page : pages_) {
    // A page refusing to save stops before any alarm or channel setting is written.
    if (page.Save && !page.Save()) return false;
  }
  TAlarmSettings& s = monitor_.Settings();
  // Slot 0 is not written; it is not offered in the room list.
  for (int n = 1; n < kRoomSlots; ++n) {
    s.Room[n] = work_[n];
    for (int i = 0; i < kItemCount; ++i) {
      stores_.RoomEst[n].Data[i].LowerLimit = lower_[n][i];
      stores_.RoomEst[n].Data[i].UpperLimit = upper_[n][i];
    }
    // Each room is written as its own alarm record and its own limits record.
    WriteAlarmEst(env_, n, s.Room[n]);
    WriteItemLimits(env_, n, stores_.RoomEst[n]);
  }
  s.Notify = channels;
  WriteNotifyEst(env_, s.Notify);
  monitor_.Refresh();
  // Mended settings are tried at once, not at the next retry of a long backoff.
  if (notifier_) notifier_->RetryNow();
  return true;
}

}  // namespace velk
