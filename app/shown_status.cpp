/*
 * Holds one status line, either plain code-page-936 text or a job's parts with a suffix. Each show
 * call clears the other form, so finishedBook and folder never report a book from a replaced line.
 * The line is turned into UTF-8 only when it is read.
 */
#include "app/shown_status.h"

#include "engine/charset/code_page.h"
#include "engine/job/status_fit.h"

namespace cuijian {

void ShownStatus::showPlain(const Text& line) {
  m_hasParts = false;
  m_plain = line;
  m_parts = {};
  m_suffix.clear();
}

void ShownStatus::showParts(const StatusParts& parts, const std::string& suffix) {
  m_hasParts = true;
  m_plain.clear();
  m_parts = parts;
  m_suffix = suffix;
}

std::string ShownStatus::wholeLine() const {
  if (!m_hasParts) return Cp936ToUtf8(m_plain);
  return Cp936ToUtf8(m_parts.title + m_parts.progress + m_parts.chapter + m_parts.outcome) +
         m_suffix;
}

std::string ShownStatus::fitted(int width,
                                const std::function<int(const std::string&)>& measure) const {
  // A plain line is returned whole, never shortened to the width.
  if (!m_hasParts) return Cp936ToUtf8(m_plain);
  return FitStatusLine(m_parts, m_suffix, width, measure);
}

std::string ShownStatus::finishedBook() const {
  return m_hasParts && m_parts.final ? m_parts.book_path : "";
}

std::string ShownStatus::folder(const std::string& fallback) const {
  const std::string book = finishedBook();
  const std::size_t end = book.find_last_of("/\\");
  if (end == std::string::npos) return fallback;
  // A book at the top of a tree lies in the root: / for /x.txt, C:\ for C:\x.txt.
  const bool root = end == 0 || (end == 2 && book[1] == ':');
  // Outside a root the separator is dropped: "C:\books\x.txt" gives "C:\books".
  return book.substr(0, root ? end + 1 : end);
}

}  // namespace cuijian
