// SPDX-License-Identifier: MIT
#include "views/item_base_form.h"

#include <QPalette>

namespace velk {

// The auto-filled white Window palette keeps the view white under any style. The 1008×561 size is
// only the starting size.
TItemBaseForm::TItemBaseForm(const QString& caption, QWidget* parent) : QWidget(parent) {
  setWindowTitle(caption);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  resize(1008, 561);
}

}  // namespace velk
