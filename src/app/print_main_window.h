// SPDX-License-Identifier: MIT
// Printing what the user sees: a picture of the main window's client area, scaled to the page.
#pragma once

#include <QPixmap>
#include <QRect>
#include <functional>

#include "base/app_env.h"

class QImage;
class QPrinter;
class QScreen;
class QWidget;

namespace velk {

// A picture of a rectangle of a screen, in the screen's own coordinates.
using TScreenGrab = std::function<QPixmap(QScreen& screen, const QRect& area)>;

// True when every pixel of the picture is black (what a capture under Xwayland gives).
bool IsUniformlyBlack(const QImage& picture);

// The client area of `window` as it is on the screen (a covering window shows in the picture).
// The window renders itself instead in a Wayland session, where the screen cannot be read, and
// wherever the platform gives no picture, one of another size or one all black. `grabScreen`
// replaces the platform's capture (empty: the platform's).
QPixmap CaptureClientArea(QWidget& window, const TScreenGrab& grabScreen = {});

// Captures the window, asks with the printer set-up dialog and prints the picture stretched to
// 90 % of the limiting page side. Cancel prints and logs nothing; a failure logs
// "Main: 印刷プロセス失敗". True when a page was printed.
bool PrintMainWindow(QWidget& window, QPrinter& printer, const TAppEnv& env);

}  // namespace velk
