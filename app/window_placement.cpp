/*
 * Qt-side geometry: centres an outer size on a screen rect via design::CentredStart, and gives the
 * client size left inside frame margins. For example, 380×174 with frame 8,31,8,8 leaves 364×135,
 * clamped at zero.
 */
#include "app/window_placement.h"

#include <algorithm>

namespace cuijian {

QPoint CentredTopLeft(const QRect& screen, const QSize& outer) {
  return {design::CentredStart(screen.x(), screen.width(), outer.width()),
          design::CentredStart(screen.y(), screen.height(), outer.height())};
}

QSize ClientSizeForOuter(const QSize& outer, const QMargins& frame) {
  return {std::max(0, outer.width() - frame.left() - frame.right()),
          std::max(0, outer.height() - frame.top() - frame.bottom())};
}

}  // namespace cuijian
