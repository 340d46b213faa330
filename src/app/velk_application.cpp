// SPDX-License-Identifier: MIT
#include "app/velk_application.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <cstdio>
#include <exception>

#include "app/artwork.h"

namespace velk {

namespace {
// Read by ShowErrorBox; it starts false, SayErrorsOnStandardError sets it, and nothing in this
// file clears it again.
bool errorsOnStandardError = false;
}  // namespace

void SayErrorsOnStandardError() {
  errorsOnStandardError = true;
}

void ShowErrorBox(const QString& text) {
  if (errorsOnStandardError) {
    // The "Main: " prefix marks the line in the log, and the flush sends it out at once instead of
    // leaving it in a buffer.
    std::fprintf(stderr, "Main: %s\n", qPrintable(text));
    std::fflush(stderr);
    return;
  }
  QMessageBox::critical(nullptr, QStringLiteral("UECS-VELK"), text);
}

TVelkApplication::TVelkApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("UECS-VELK"));
  setApplicationVersion(QStringLiteral("1.1.0.0"));
  // Matches the installed uecs-velk.desktop, so the desktop shows the menu entry's name and icon.
  setDesktopFileName(QStringLiteral("uecs-velk"));
  QIcon icon;
  // One pixmap per size, so the window system can pick the nearest size instead of scaling a
  // single image.
  for (int size : {16, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
  setWindowIcon(icon);
}

bool TVelkApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowErrorBox(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    ShowErrorBox(QStringLiteral("不明なエラーが発生しました"));
  }
  // Reached only after a caught exception: the event counts as not handled, and the event loop
  // goes on.
  return false;
}

void LoadJapaneseTranslations(QCoreApplication& app) {
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const char* name : {"qtbase_ja", "qt_ja"}) {
    // Parented to the application so that a loaded translator lives as long as the application;
    // one that fails to load is deleted at once.
    auto* translator = new QTranslator(&app);
    if (translator->load(QString::fromLatin1(name), folder)) {
      QCoreApplication::installTranslator(translator);
    } else {
      delete translator;
    }
  }
}

}  // namespace velk
