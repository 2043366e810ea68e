#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/book/book_container.h"

namespace cuijian {

/// What an EPUB tells of its book besides its chapters; UTF-8, and an empty field is left out.
struct EpubDetails {
  std::string title;
  std::string author;
  std::string intro;  ///< the description; its lines become paragraphs
  std::string category;
  std::string status;      ///< "连载", "完本", as the site says it
  std::string source_url;  ///< the index page's address
  std::string identifier;  ///< "urn:uuid:" + a UUID; kept in the state file across updates
  std::string cover;       ///< the cover image's bytes; empty for none
  std::string cover_type;  ///< the cover's media type, as CoverMediaType gives it
};

/// The state file's note that keeps a book's identifier.
inline constexpr std::string_view kIdentifierNote = "identifier";

/// A new identifier for a book: "urn:uuid:" and a random (version 4) UUID.
std::string NewBookIdentifier();

/// The largest cover image a book takes.
inline constexpr std::size_t kMaxCoverBytes = 5 * 1024 * 1024;

/// "image/jpeg", "image/png" or "image/gif" when `bytes` begin as such an image does; nothing for
/// any other bytes (an error page, a WebP): a book then has no cover.
std::optional<std::string> CoverMediaType(std::string_view bytes);

/// One chapter's record in an EPUB book file: a whole zip entry (local header, then the chapter's
/// XHTML deflated at `level`, 0 to 9) named after `url`, so that an update can copy it byte for
/// byte into a new book. The XHTML holds `title` (UTF-8) as its heading and each non-empty line
/// of `text` (UTF-8, lines broken by "\r\n" or "\n") as a paragraph, escaped, no markup passed
/// on; the entry also carries the title, so that the contents can be made from the records alone.
std::string EpubChapterRecord(std::string_view url, std::string_view title, std::string_view text,
                              int level);

/// The compression level of chapter records. On Chinese chapter text, zlib's level 1 deflates
/// a chapter of 11 KB about ten times faster than level 6, for an entry about 3 % larger: the
/// book is written as fast as the pages arrive, and it stays small.
inline constexpr int kEpubChapterLevel = 1;

/// The zip around an EPUB's chapter records: the stored "mimetype" entry first; after the
/// records, the title page (details and cover), the cover image, the navigation document, the
/// NCX, the package document (metadata, manifest, spine in record order) and container.xml, then
/// the central directory. Records that are not whole and not kept (a chapter that failed) are
/// left out of the book's contents and directory.
class EpubContainer : public BookContainer {
 public:
  explicit EpubContainer(EpubDetails details);
  ~EpubContainer() override;

  std::string Header() override;
  void Placed(std::string_view record, std::uint64_t offset, bool whole, bool kept) override;
  std::optional<std::string> Trailer(std::uint64_t end, std::string& reason) override;

  /// The book's details, as given.
  const EpubDetails& details() const { return details_; }

 private:
  struct Entry;
  EpubDetails details_;
  std::vector<Entry> entries_;
};

}  // namespace cuijian
