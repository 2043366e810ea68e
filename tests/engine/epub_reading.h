#pragma once

// An EPUB book file read back as a reader would: its zip entries (each checked against its CRC),
// its package document and its chapters in reading order, each a heading and paragraphs.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace cuijian::testing {

/// One entry of a zip file: its name and its bytes.
struct ZipEntry {
  std::string name;
  std::string bytes;
};

/// The entries of the zip at `path` in the order of its central directory, each read whole and
/// checked against its CRC; a test failure is added, and what was read comes back, otherwise.
std::vector<ZipEntry> ReadZip(const std::string& path);

/// One chapter as a reader sees it: its heading and its paragraphs, as text.
struct ReadChapter {
  std::string title;
  std::vector<std::string> paragraphs;

  bool operator==(const ReadChapter& other) const {
    return title == other.title && paragraphs == other.paragraphs;
  }
};

void PrintTo(const ReadChapter& chapter, std::ostream* out);

/// An EPUB as read back.
struct ReadBook {
  std::vector<ZipEntry> entries;
  std::string package;  ///< the package document (OPF)
  std::vector<ReadChapter> chapters;

  /// The entry named `name`; null when the book has none.
  const ZipEntry* Entry(std::string_view name) const;
  /// The text of the package's metadata element `element` ("dc:title"); "" when absent.
  std::string Meta(const std::string& element) const;
  /// The bytes of every image entry (as CoverMediaType knows images), in order.
  std::vector<std::string> Images() const;
};

/// The EPUB at `path`, checked as it is read: "mimetype" first, "application/epub+zip";
/// container.xml naming the package document, whose spine gives the reading order. Its chapters
/// are the spine's documents but the book's own pages (the title page, the navigation document).
/// A test failure is added where the book is not so.
ReadBook ReadEpub(const std::string& path);

}  // namespace cuijian::testing
