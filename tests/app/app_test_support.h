#pragma once
// Helpers shared by the app suite: image probes and modal-box dismissal, with the test kit's
// loopback site and book pages.

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <string>

#include "tests/support/book_pages.h"
#include "tests/support/loopback_server.h"

namespace cuijian::testing {

/// Pixels darker than mid-grey: the ink of black text.
inline bool IsInk(QRgb pixel) { return qGray(pixel) < 128; }

/// Closes every modal box as it appears, after telling stderr its text ("box: ..."), so that a
/// death test can tell the box was shown.
inline void DismissModalBoxes() {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      std::fprintf(stderr, "box: %s\n", box->text().toUtf8().constData());
      box->close();
    }
  });
  timer->start(20);
}

}  // namespace cuijian::testing
