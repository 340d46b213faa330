// SPDX-License-Identifier: MIT
// The check of texts typed into a dialog before they go into a settings file (code page 932).
#pragma once

#include <QString>
#include <initializer_list>

class QWidget;

namespace velk {

// The warning of a text a settings file cannot hold.
inline const QString kSettingsTextWarning =
    QStringLiteral("設定ファイルに保存できない文字が含まれます");

// True when a settings file holds every text unchanged. Otherwise shows the warning box
// kSettingsTextWarning (object name "SettingsTextWarning") over `parent` and returns false: the
// caller keeps the values in use and shows them again.
bool CheckSettingsTexts(QWidget* parent, std::initializer_list<QString> texts);

}  // namespace velk
