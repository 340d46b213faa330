// SPDX-License-Identifier: MIT
// A QR code of a text (the page's address for a phone's camera).
#pragma once

#include <QImage>
#include <QString>

namespace velk {

// Black modules on white with a quiet zone of four modules, each module `scale` pixels; a null
// image when the text does not fit a QR code.
QImage QrCodeImage(const QString& text, int scale);

}  // namespace velk
