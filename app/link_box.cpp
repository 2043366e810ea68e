/*
 * Draws a link widget by its own paint code and opens its address through a replaceable opener,
 * the desktop browser by default. Enter and leave events set the hover flag and openLink sets the
 * visited flag; textColour picks the pen from both, and each change calls update so that
 * paintEvent redraws in the new colour.
 */
#include "app/link_box.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QUrl>

namespace cuijian {

bool OpenInDesktopBrowser(const QString& address) {
  return QDesktopServices::openUrl(QUrl(address));
}

LinkBox::LinkBox(const QString& caption, const QString& address, QWidget* parent)
    : QWidget(parent), m_caption(caption), m_address(address), m_opener(OpenInDesktopBrowser) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QString LinkBox::shownText() const { return m_caption.isEmpty() ? m_address : m_caption; }

QColor LinkBox::textColour() const {
  if (m_hovered) return kHoverColour;
  return m_visited ? kVisitedColour : kNormalColour;
}

bool LinkBox::openLink() {
  if (m_address.isEmpty()) return false;
  // A failed open, or an empty opener, clears the flag even after an earlier success, so the text
  // goes back to the normal colour.
  m_visited = m_opener && m_opener(m_address);
  update();
  return m_visited;
}

void LinkBox::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Button));
  painter.setClipRect(rect());
  painter.setPen(textColour());
  painter.setFont(font());
  // No mnemonic flag: an "&" in the caption is drawn as it stands.
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shownText());
}

void LinkBox::mousePressEvent(QMouseEvent* event) {
  // The press, not the release, opens the link.
  if (event->button() == Qt::LeftButton) {
    openLink();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void LinkBox::enterEvent(QEnterEvent* event) {
  setHovered(true);
  QWidget::enterEvent(event);
}

void LinkBox::leaveEvent(QEvent* event) {
  setHovered(false);
  QWidget::leaveEvent(event);
}

void LinkBox::setHovered(bool hovered) {
  // An enter or leave that changes nothing does not repaint.
  if (m_hovered == hovered) return;
  m_hovered = hovered;
  update();
}

}  // namespace cuijian
