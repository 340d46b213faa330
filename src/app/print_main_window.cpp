// SPDX-License-Identifier: MIT
#include "app/print_main_window.h"

#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QWidget>

#include "app/print_layout.h"
#include "store/system_log.h"

namespace velk {

bool IsUniformlyBlack(const QImage& picture) {
  // A null image does not count as black; CaptureClientArea checks for a null picture separately.
  if (picture.isNull()) return false;
  // Converting to RGB32 makes every scan line an array of QRgb whatever the source format. The
  // mask ignores the alpha byte.
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      if ((line[x] & 0x00FFFFFFu) != 0) return false;
    }
  }
  return true;
}

QPixmap CaptureClientArea(QWidget& window, const TScreenGrab& grabScreen) {
  const QSize size = window.size();
  // Unset variables read as empty texts.
  const bool wayland = IsWaylandSession(qgetenv("WAYLAND_DISPLAY").constData(),
                                        qgetenv("XDG_SESSION_TYPE").constData());
  QScreen* screen = window.screen();
  if (!wayland && screen) {
    // mapToGlobal gives coordinates on the whole desktop. Subtracting the screen's top-left makes
    // them relative to that screen, as the grab needs.
    const QPoint origin = window.mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft();
    const QRect area(origin, size);
    QPixmap picture = grabScreen
                          ? grabScreen(*screen, area)
                          : screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    // Comparing device-independent sizes lets a high-DPI capture, which has more pixels, still
    // match the window's logical size.
    if (!picture.isNull() && picture.deviceIndependentSize().toSize() == size &&
        !IsUniformlyBlack(picture.toImage()))
      return picture;
  }
  // The window renders itself, so a window covering it does not appear in this picture.
  return window.grab();
}

bool PrintMainWindow(QWidget& window, QPrinter& printer, const TAppEnv& env) {
  // The picture is taken before the dialog opens, so the dialog is not in it.
  const QPixmap picture = CaptureClientArea(window);
  QPrintDialog dialog(&printer, &window);
  dialog.setObjectName(QStringLiteral("PrinterSetupDialog"));
  if (dialog.exec() != QDialog::Accepted) return false;
  const auto fail = [&env] {
    WriteSystemLog(env, "Main: 印刷プロセス失敗");
    return false;
  };
  // This check comes after the dialog, so a capture with no picture is logged only when the user
  // accepted the dialog.
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return fail();
  const QSize client = picture.deviceIndependentSize().toSize();
  const TPrintLayout layout =
      ComputePrintLayout(client.width(), client.height(), printer.width(), printer.height());
  QPainter painter;
  // Each painter step that fails logs the same line and returns false.
  if (!painter.begin(&printer)) return fail();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(QRect(layout.Left, layout.Top, layout.Width, layout.Height), picture);
  if (!painter.end()) return fail();
  return true;
}

}  // namespace velk
