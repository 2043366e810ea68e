/*
 * Makes status lines in code page 936. ShownTitle cleans and caps a page's title, ProgressParts
 * and FinalParts fill a StatusParts for a progress or final line, and StatusLine joins its four
 * texts. A field the other kind of line leaves empty adds nothing, so one join serves both.
 */
#include "engine/job/status_text.h"

#include <cstddef>
#include <cstdint>

#include "text/text.h"

namespace cuijian {

Text ShownTitle(std::string_view title) {
  constexpr std::string_view kEllipsis = "\xA1\xAD";  // "…" in code page 936
  Text shown;
  shown.reserve(title.size() < 256 ? title.size() : 256);
  int characters = 0;
  // The cap is checked before each character is read, so a title of exactly 100 characters ends
  // the loop without "…"; only a 101st adds it.
  for (std::size_t at = 0; at < title.size(); ++characters) {
    if (characters == kMaxShownTitleCharacters) {
      shown += kEllipsis;
      break;
    }
    const auto lead = static_cast<unsigned char>(title[at]);
    // A byte from 0x80 on begins a two-byte character, as the text toolkit reads it.
    const std::size_t length = lead >= 0x80 && at + 1 < title.size() ? 2 : 1;
    // Only one-byte characters are tested, so the second byte of a pair is never blanked.
    if (length == 1 && (lead < 0x20 || lead == 0x7F)) {
      shown += ' ';
    } else {
      shown.append(title.substr(at, length));
    }
    at += length;
  }
  return shown;
}

StatusParts ProgressParts(const Text& shown_title, int piece, int piece_count,
                          const Text& shown_chapter) {
  StatusParts parts;
  parts.title = shown_title;
  parts.progress = JoinTexts(" ", NumberToText(std::int32_t{piece}), "/",
                             NumberToText(std::int32_t{piece_count}), " => ");
  parts.chapter = shown_chapter;
  parts.piece = piece;
  parts.piece_count = piece_count;
  return parts;
}

StatusParts FinalParts(BookOutcome result, const Text& shown_title, const Text& outcome) {
  StatusParts parts;
  parts.final = true;
  parts.title = shown_title;
  parts.outcome = outcome;
  parts.result = result;
  return parts;
}

Text StatusLine(const StatusParts& parts) {
  return JoinTexts(parts.title, parts.progress, parts.chapter, parts.outcome);
}

}  // namespace cuijian
