// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <functional>
#include <string>

#include "base/app_env.h"
#include "settings/room_state.h"
#include "store/stores.h"
#include "views/item_base_form.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velk {

// The settings view "設定": site location, the five rooms and their cultivation states. Creating
// it loads every settings file and computes the sun times of the loaded site, so the header shows
// them from the first second. Its controls are filled once, at start-up; "設定反映" applies and
// saves them, the three state buttons of a room change its state at once.
class TSettingForm : public TItemBaseForm {
  Q_OBJECT
 public:
  TSettingForm(const TAppEnv& env, TStores& stores, QWidget* parent);
  // This view does not follow the room selected in the main window.
  void SetRoomSlot(int) override {}

  // The main window's room list and header follow the settings: the composition root hands in
  // what rebuilds the list and what refreshes the header.
  void SetMainWindowHooks(std::function<void()> rebuildRoomList,
                          std::function<void()> updateHeader) {
    rebuildRoomList_ = std::move(rebuildRoomList);
    updateHeader_ = std::move(updateHeader);
  }
  // Opens the listing of what the network sends.
  void SetInventoryOpener(std::function<void()> open) { openInventory_ = std::move(open); }
  // Adds a button that opens a dialog of another subsystem to the bottom row, left of the
  // listing's button; the composition root wires it.
  QPushButton* AddDialogButton(const QString& objectName, const QString& caption,
                               const QString& toolTip, std::function<void()> open);

  void BBUpdateClick();
  void SBBeginClick(int room);
  void SBSleepClick(int room);
  void SBNotUseClick(int room);

  // Controls of one room group, room n at index n - 1.
  struct TRoomControls {
    QGroupBox* Group = nullptr;
    QPushButton* SBNotUse = nullptr;
    QPushButton* SBSleep = nullptr;
    QPushButton* SBBegin = nullptr;
    QButtonGroup* State = nullptr;
    QLineEdit* EName = nullptr;
    QComboBox* CBRoomNo = nullptr;
    QComboBox* CBRegion = nullptr;
    QComboBox* CBOrder = nullptr;
  };
  std::array<TRoomControls, 5> Rooms;
  QGroupBox* GBRoomEst = nullptr;
  QGroupBox* GBSite = nullptr;
  QLineEdit* ELatitude = nullptr;
  QLineEdit* ELongitude = nullptr;
  QLineEdit* EElevation = nullptr;
  QGroupBox* RGDayBreak = nullptr;
  QButtonGroup* DayBreakItems = nullptr;
  QLabel* LVersion = nullptr;
  QPushButton* BBUpdate = nullptr;
  QPushButton* BBInventory = nullptr;
  // Shown in a history-only instance only: where the settings are changed instead.
  QLabel* LHistoryOnly = nullptr;
  // "ログイン時に自動起動": writes or removes the autostart entry at once.
  QCheckBox* CBAutostart = nullptr;

 private:
  void FormCreate();
  void FormShow();
  void BuildControls();
  QGroupBox* BuildRoomGroup(int room);
  QGroupBox* BuildAutostartGroup();
  void CBAutostartClick(bool on);
  void ShowSettings();
  void ShowRoomState(int room);
  TRoomEdits RoomEdits(int room) const;
  // Takes the room's controls into its settings and rebuilds the main window's room list.
  void TakeRoomEst(int room);
  // Runs the steps of a state button press; a cancelled question or save dialog ends it.
  void RunStateSteps(int room, TStateButton button);
  bool Confirm(int room, TStateStep step);
  bool ChooseCopyPath(int room, std::string& path);
  void RebuildRoomList();

  const TAppEnv& env_;
  TStores& stores_;
  std::function<void()> rebuildRoomList_;
  std::function<void()> updateHeader_;
  std::function<void()> openInventory_;
  QHBoxLayout* bottomLayout_ = nullptr;
  bool changing_ = false;  // a state change is running (its questions are open)
};

}  // namespace velk
