// SPDX-License-Identifier: MIT
#include "analysis/condition_form.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/cond_files.h"
#include "analysis/cond_search.h"
#include "settings/settings_files.h"
#include "store/system_log.h"

namespace velk {
namespace {

// Both helpers convert between std::string and QString as UTF-8, the encoding the shared condition
// code uses.
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
std::string S(const QString& s) {
  return s.toStdString();
}

QLabel* Label(const char* text, QWidget* parent) {
  return new QLabel(QString::fromUtf8(text), parent);
}

const char* const kConditionTitles[kCondCount] = {"条件１", "条件２", "条件３"};

// An out-of-range slot yields null, so ShowCondEst falls back on one decimal for every set value.
const TRoomEst* RoomOf(const TStores& stores, int slot) {
  return slot >= 0 && slot < kRoomSlots ? &stores.RoomEst[slot] : nullptr;
}

}  // namespace

// Controls are built first because loading, list filling and showing all write into them. Lists
// are filled before ShowCondEst so the stored target positions point at real entries. If the
// folders are missing or the file does not load, cond_ keeps its defaults.
TConditionForm::TConditionForm(const TAppEnv& env, TStores& stores, QWidget* parent)
    : TItemBaseForm(QStringLiteral("条件で絞込"), parent), env_(env), stores_(stores) {
  setObjectName(QStringLiteral("ConditionForm"));
  BuildControls();
  // The conditions of the previous run, read once at start-up.
  if (EnsureFolders(env_)) LoadCondEst(env_, GetSiteEstPath(env_), cond_);
  FillItemLists();
  ShowCondEst();
}

void TConditionForm::BuildControls() {
  // Top panel: the title and the condition files.
  auto* top = new QFrame(this);
  top->setObjectName(QStringLiteral("PTop"));
  top->setAutoFillBackground(true);
  QPalette white = top->palette();
  white.setColor(QPalette::Window, Qt::white);
  top->setPalette(white);
  top->setFrameShape(QFrame::StyledPanel);
  ETitle = new QLineEdit(top);
  ETitle->setObjectName(QStringLiteral("ETitle"));
  BBSaveEst = new QPushButton(QStringLiteral("条件を保存する.."), top);
  BBSaveEst->setObjectName(QStringLiteral("BBSaveEst"));
  BBLoadEst = new QPushButton(QStringLiteral("条件を読み出す.."), top);
  BBLoadEst->setObjectName(QStringLiteral("BBLoadEst"));
  auto* topLayout = new QHBoxLayout(top);
  topLayout->addWidget(Label("条件タイトル：", top));
  topLayout->addWidget(ETitle, 1);
  topLayout->addSpacing(16);
  topLayout->addWidget(BBSaveEst);
  topLayout->addWidget(BBLoadEst);
  connect(BBSaveEst, &QPushButton::clicked, this, &TConditionForm::BBSaveEstClick);
  connect(BBLoadEst, &QPushButton::clicked, this, &TConditionForm::BBLoadEstClick);

  // The three condition boxes, each reading as one sentence.
  auto* left = new QVBoxLayout;
  for (int c = 0; c < kCondCount; ++c) {
    const QString n = QString::number(c + 1);
    auto* box = new QGroupBox(QString::fromUtf8(kConditionTitles[c]), this);
    box->setObjectName(QStringLiteral("GBCond") + n);
    CBTarget[c] = new QComboBox(box);
    CBTarget[c]->setObjectName(QStringLiteral("CBTarget") + n);
    CBTarget[c]->setMinimumContentsLength(8);
    CBCndA[c] = new QComboBox(box);
    CBCndA[c]->setObjectName(QStringLiteral("CBCndA") + n);
    for (const char* text : kCondCompareTexts) CBCndA[c]->addItem(QString::fromUtf8(text));
    CBJudge[c] = new QComboBox(box);
    CBJudge[c]->setObjectName(QStringLiteral("CBJudge") + n);
    for (const char* text : kCondJudgeTexts) CBJudge[c]->addItem(QString::fromUtf8(text));

    auto* sentence = new QHBoxLayout;
    sentence->addWidget(CBTarget[c]);
    sentence->addWidget(Label("が", box));
    sentence->addWidget(CBCndA[c]);
    sentence->addWidget(CBJudge[c]);
    sentence->addWidget(Label("の場合", box));
    sentence->addStretch(1);
    // Only conditions 2 and 3 get ON/OFF buttons. SBOn[0] is never created here, which is why the
    // rest of the form reads it only behind an `i == 0 ||` or `i > 0` test.
    if (c > 0) {
      SBOn[c] = new QPushButton(QStringLiteral("ON"), box);
      SBOn[c]->setObjectName(QStringLiteral("SBOn") + n);
      SBOff[c] = new QPushButton(QStringLiteral("OFF"), box);
      SBOff[c]->setObjectName(QStringLiteral("SBOff") + n);
      auto* group = new QButtonGroup(box);
      for (QPushButton* b : {SBOn[c], SBOff[c]}) {
        b->setCheckable(true);
        b->setFixedWidth(48);
        group->addButton(b);
        sentence->addWidget(b);
        connect(b, &QPushButton::clicked, this, &TConditionForm::ApplyControlRules);
      }
      // The exclusive group keeps exactly one of the pair checked once one is set. OFF is checked
      // to start with, so a new form shows conditions 2 and 3 off.
      group->setExclusive(true);
      SBOff[c]->setChecked(true);
    }

    auto* values = new QFrame(box);
    values->setObjectName(QStringLiteral("PValue") + n);
    values->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    values->setAutoFillBackground(true);
    QPalette face = values->palette();
    face.setColor(QPalette::Window, QColor(240, 240, 240));
    values->setPalette(face);
    EValueL[c] = new QLineEdit(values);
    EValueL[c]->setObjectName(QStringLiteral("EValueL") + n);
    EValueH[c] = new QLineEdit(values);
    EValueH[c]->setObjectName(QStringLiteral("EValueH") + n);
    LTilde[c] = Label("~", values);
    LTilde[c]->setObjectName(QStringLiteral("LTilde") + n);
    for (QLineEdit* e : {EValueL[c], EValueH[c]}) {
      e->setFixedWidth(90);
      e->setAlignment(Qt::AlignRight);
    }
    auto* valueLayout = new QHBoxLayout(values);
    valueLayout->setContentsMargins(6, 2, 6, 2);
    valueLayout->addWidget(Label("設定数値：", values));
    valueLayout->addWidget(EValueL[c]);
    valueLayout->addWidget(LTilde[c]);
    valueLayout->addWidget(EValueH[c]);
    valueLayout->addStretch(1);

    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addLayout(sentence);
    boxLayout->addWidget(values);
    left->addWidget(box);

    for (QComboBox* list : {CBTarget[c], CBCndA[c], CBJudge[c]}) {
      // `activated` fires only on a choice made by the user, not on setCurrentIndex. ShowCondEst
      // therefore calls ApplyControlRules itself after filling the lists.
      connect(list, &QComboBox::activated, this, &TConditionForm::ApplyControlRules);
    }
  }

  // Duration.
  auto* duration = new QGroupBox(QStringLiteral("継続条件"), this);
  duration->setObjectName(QStringLiteral("GBDuration"));
  CBCndB = new QComboBox(duration);
  CBCndB->setObjectName(QStringLiteral("CBCndB"));
  for (const char* text : kCondDurationTexts) CBCndB->addItem(QString::fromUtf8(text));
  connect(CBCndB, &QComboBox::activated, this, &TConditionForm::ApplyControlRules);
  PTime = new QWidget(duration);
  PTime->setObjectName(QStringLiteral("PTime"));
  ETime = new QLineEdit(PTime);
  ETime->setObjectName(QStringLiteral("ETime"));
  ETime->setFixedWidth(70);
  ETime->setAlignment(Qt::AlignRight);
  auto* timeLayout = new QHBoxLayout(PTime);
  timeLayout->setContentsMargins(0, 0, 0, 0);
  timeLayout->addWidget(Label("継続時間：", PTime));
  timeLayout->addWidget(ETime);
  timeLayout->addWidget(Label("分", PTime));
  auto* note = Label("※継続時間は、5分単位で設定してください。", duration);
  note->setStyleSheet(QStringLiteral("color: gray;"));
  auto* durationRow = new QHBoxLayout;
  durationRow->addWidget(CBCndB);
  durationRow->addSpacing(12);
  durationRow->addWidget(PTime);
  durationRow->addStretch(1);
  auto* durationLayout = new QVBoxLayout(duration);
  durationLayout->addLayout(durationRow);
  durationLayout->addWidget(note);
  left->addWidget(duration);

  BBExec = new QPushButton(QStringLiteral("判定実行"), this);
  BBExec->setObjectName(QStringLiteral("BBExec"));
  BBExec->setMinimumHeight(44);
  QFont big = BBExec->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  big.setBold(true);
  BBExec->setFont(big);
  connect(BBExec, &QPushButton::clicked, this, &TConditionForm::BBExecClick);
  left->addWidget(BBExec);
  left->addStretch(1);

  // Results.
  auto* results = new QGroupBox(QStringLiteral("結果一覧"), this);
  results->setObjectName(QStringLiteral("GBResult"));
  LBResult = new QListWidget(results);
  LBResult->setObjectName(QStringLiteral("LBResult"));
  connect(LBResult, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { ResultDoubleClicked(LBResult->row(item)); });
  BBSaveResult = new QPushButton(QStringLiteral("結果を保存する.."), results);
  BBSaveResult->setObjectName(QStringLiteral("BBSaveResult"));
  // Stays disabled until the first run of BBExecClick, since before that there is no result to
  // save.
  BBSaveResult->setEnabled(false);
  connect(BBSaveResult, &QPushButton::clicked, this, &TConditionForm::BBSaveResultClick);
  auto* resultLayout = new QVBoxLayout(results);
  resultLayout->addWidget(LBResult, 1);
  resultLayout->addWidget(BBSaveResult, 0, Qt::AlignRight);

  auto* body = new QHBoxLayout;
  body->addLayout(left, 3);
  body->addWidget(results, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(top);
  layout->addLayout(body, 1);
}

// Refills each target list with the item names of the current room while keeping each list's
// position. With an invalid slot the lists are left as they are.
void TConditionForm::FillItemLists() {
  const int slot = RoomSlot();
  if (slot < 0 || slot >= kRoomSlots) return;
  for (QComboBox* list : CBTarget) {
    const int at = list->currentIndex();
    list->clear();
    for (const TDataEst& item : stores_.RoomEst[slot].Data) list->addItem(Q(item.Name));
    list->setCurrentIndex(at);
  }
}

// Reads the raw state of every control, including edits that are currently hidden or disabled, so
// the rules and TakeCondEst see exactly what is on screen.
TCondControls TConditionForm::Controls() const {
  TCondControls c;
  c.Name = S(ETitle->text());
  for (int i = 0; i < kCondCount; ++i) {
    c.Target[i] = CBTarget[i]->currentIndex();
    c.CndA[i] = CBCndA[i]->currentIndex();
    c.Judge[i] = CBJudge[i]->currentIndex();
    c.Low[i] = S(EValueL[i]->text());
    c.High[i] = S(EValueH[i]->text());
    // The short-circuit on i == 0 keeps SBOn[0], which does not exist, from being read.
    c.On[i] = i == 0 || SBOn[i]->isChecked();
  }
  c.CndB = CBCndB->currentIndex();
  c.TimeVal = S(ETime->text());
  return c;
}

void TConditionForm::ShowCondEst() {
  const TCondControls c = velk::ShowCondEst(cond_, RoomOf(stores_, RoomSlot()));
  ETitle->setText(Q(c.Name));
  for (int i = 0; i < kCondCount; ++i) {
    CBTarget[i]->setCurrentIndex(c.Target[i]);
    CBCndA[i]->setCurrentIndex(c.CndA[i]);
    CBJudge[i]->setCurrentIndex(c.Judge[i]);
    EValueL[i]->setText(Q(c.Low[i]));
    EValueH[i]->setText(Q(c.High[i]));
    if (i > 0) (c.On[i] ? SBOn[i] : SBOff[i])->setChecked(true);
  }
  CBCndB->setCurrentIndex(c.CndB);
  ETime->setText(Q(c.TimeVal));
  ApplyControlRules();
}

void TConditionForm::ApplyControlRules() {
  // Visibility and enabling are recomputed from the whole control state each time, so the order of
  // user changes does not matter.
  const TCondRules r = CondControlRules(Controls());
  for (int i = 0; i < kCondCount; ++i) {
    EValueL[i]->setVisible(r.LowVisible[i]);
    EValueH[i]->setVisible(r.HighVisible[i]);
    LTilde[i]->setVisible(r.HighVisible[i]);
    for (QWidget* w : std::initializer_list<QWidget*>{CBTarget[i], CBCndA[i], CBJudge[i],
                                                      EValueL[i], EValueH[i], LTilde[i]}) {
      w->setEnabled(r.Enabled[i]);
    }
  }
  PTime->setVisible(r.TimeValVisible);
}

void TConditionForm::TakeCondEst() {
  // cond_ is updated first. The controls are then rebuilt from it, so `shown` holds the values now
  // in use, including old ones kept after a refusal.
  const TCondTakeWarnings warnings = velk::TakeCondEst(Controls(), cond_);
  const auto warn = [this] {
    QMessageBox::warning(this, windowTitle(), QStringLiteral("数字以外の文字が含まれます"),
                         QMessageBox::Ok);
  };
  // After each warning the edits show the values in use.
  const TCondControls shown = velk::ShowCondEst(cond_, RoomOf(stores_, RoomSlot()));
  // One warning box is shown per refused condition. Both of its edits are then reset, the low one
  // to the value just taken if only the high one failed.
  for (int i : warnings.Conditions) {
    warn();
    EValueL[i]->setText(Q(shown.Low[i]));
    EValueH[i]->setText(Q(shown.High[i]));
  }
  if (warnings.TimeVal) {
    warn();
    ETime->setText(Q(shown.TimeVal));
  }
}

void TConditionForm::ShowCondResults() {
  LBResult->clear();
  for (const std::string& line : CondResultLines(result_)) LBResult->addItem(Q(line));
}

void TConditionForm::ResultDoubleClicked(int row) {
  // Entries are filled from 0 upward, so the row is the entry.
  if (row < 0 || row >= kCondResultCount || !result_.Entry[row].Valid) return;
  // Asks listeners to show the entry's period; the form does no navigation itself.
  emit PeriodActivated(result_.Entry[row].Begin, result_.Entry[row].End);
}

// Refills the item lists before showing, so changed item names and decimals reach the display.
void TConditionForm::RefreshView() {
  FillItemLists();
  ShowCondEst();
}

void TConditionForm::SetRoomSlot(int slot) {
  // Choosing the same slot again changes nothing. Otherwise the lists and set-value decimals are
  // redone for the new room.
  if (slot == RoomSlot()) return;
  TItemBaseForm::SetRoomSlot(slot);
  FillItemLists();
  ShowCondEst();
}

void TConditionForm::FormClose() {
  // A history-only instance leaves the settings file to the monitoring one.
  if (env_.HistoryOnly) return;
  // Writes cond_ as last taken by 判定実行 or the save button. Edits changed since then are not read
  // here.
  if (EnsureFolders(env_)) SaveCondEst(env_, GetSiteEstPath(env_), cond_);
}

// Taking the controls first means a refused edit is warned about and reset before the search,
// which then runs on the values in use.
void TConditionForm::BBExecClick() {
  TakeCondEst();
  SearchCondPeriods(cond_, stores_, RoomSlot(), result_);
  ShowCondResults();
  BBSaveResult->setEnabled(true);
}

std::string TConditionForm::AskFileName(bool save, const QString& title, const QString& filter,
                                        const QString& suffix) {
  // Returns an empty string on cancel, and callers treat that as "do nothing". The dialog opens in
  // the application folder and adds `suffix` when the typed name has none.
  QFileDialog dialog(this, title, Q(env_.AppFolder), filter);
  dialog.setObjectName(save ? QStringLiteral("SaveDialog") : QStringLiteral("OpenDialog"));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(suffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return S(dialog.selectedFiles().constFirst());
}

void TConditionForm::BBSaveEstClick() {
  const std::string path = AskFileName(true, QStringLiteral("条件を保存する"),
                                       QStringLiteral("setpoint File (*.QCS)"), "QCS");
  if (path.empty()) return;
  // The controls are taken only after a file was chosen, so cancelling leaves cond_ unchanged.
  TakeCondEst();
  SaveCondEst(env_, path, cond_);
}

void TConditionForm::BBLoadEstClick() {
  const std::string path = AskFileName(false, QStringLiteral("条件を読み出す"),
                                       QStringLiteral("setpoint File (*.QCS)"), "QCS");
  if (path.empty()) return;
  // A file that does not load leaves cond_ as it was, but the lists are still refilled and the
  // display redrawn from it.
  LoadCondEst(env_, path, cond_);
  FillItemLists();
  ShowCondEst();
}

// Captures the texts currently on the controls, hidden edits included, so the result file records
// the conditions as the user sees them.
TCondShown TConditionForm::ShownTexts() const {
  TCondShown s;
  for (int i = 0; i < kCondCount; ++i) {
    s.Cond[i] = {S(CBTarget[i]->currentText()), S(CBCndA[i]->currentText()),
                 S(CBJudge[i]->currentText()), S(EValueL[i]->text()), S(EValueH[i]->text())};
  }
  s.Duration = S(CBCndB->currentText());
  s.TimeVal = S(ETime->text());
  return s;
}

void TConditionForm::BBSaveResultClick() {
  const std::string path = AskFileName(true, QStringLiteral("条件結果の保存"),
                                       QStringLiteral("Text file (*.txt)"), "txt");
  if (path.empty()) return;
  // The condition texts are read from the screen at save time, but the result lines come from the
  // last run. Edits made after 判定実行 therefore appear next to results they did not produce.
  SaveCondResults(env_, path, CondResultFileLines(cond_, ShownTexts(), CondResultLines(result_)));
}

}  // namespace velk
