// SPDX-License-Identifier: MIT
#include "settings/settings_text_check.h"

#include <QMessageBox>

#include "base/text_encoding.h"

namespace velk {

// Stops at the first text that code page 932 cannot hold, so one modal warning appears however
// many texts fail. An empty list returns true.
bool CheckSettingsTexts(QWidget* parent, std::initializer_list<QString> texts) {
  for (const QString& text : texts) {
    if (FitsCp932(text.toStdString())) continue;
    // The caption is the parent's window title, or empty without a parent.
    QMessageBox box(QMessageBox::Warning, parent ? parent->windowTitle() : QString(),
                    kSettingsTextWarning, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("SettingsTextWarning"));
    box.exec();
    return false;
  }
  return true;
}

}  // namespace velk
