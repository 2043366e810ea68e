/*
 * Reads an EPUB back through minizip's unzip calls and regular expressions over the raw text, with
 * no XML parser, so it depends on tags being written in the forms matched. ReadZip loads every
 * entry into memory. ReadEpub then checks the mimetype entry and follows container.xml's rootfile
 * to the package document. It maps the manifest items by id and walks the spine's itemrefs in
 * order, turning each document into a heading and paragraphs. Every problem becomes a gtest
 * failure, and reading either goes on or returns what it has gathered.
 */
#include "tests/engine/epub_reading.h"

#include <gtest/gtest.h>
#include <unzip.h>

#include <map>
#include <regex>
#include <utility>

#include "engine/book/epub_book.h"
#include "engine/book/epub_documents.h"

namespace cuijian::testing {
namespace {

// `xml` with its tags removed and the predefined entities decoded.
std::string XmlText(std::string text) {
  // Every span from '<' to the next '>' is dropped before entities are decoded; decoding first
  // would turn "&lt;" into a '<' that this pass would then remove.
  static const std::regex tag("<[^>]*>");
  text = std::regex_replace(text, tag, "");
  // "&amp;" comes last so that "&amp;lt;" ends as "&lt;"; decoded first, it would become "&lt;"
  // and then go on to "<".
  const std::vector<std::pair<std::string, std::string>> entities = {
      {"&lt;", "<"},   {"&gt;", ">"},  {"&quot;", "\""},
      {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, from.size(), to);
      // Searching on from past the replacement keeps a produced '&' from being decoded again:
      // "&amp;amp;" becomes "&amp;", not "&".
      at += to.size();
    }
  }
  return text;
}

// The texts of the elements `pattern` matches in `xml` (its first group), in order.
std::vector<std::string> Texts(const std::string& xml, const std::regex& pattern) {
  std::vector<std::string> texts;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    // Group 1 is the element's inner markup, which is stripped and decoded in turn.
    texts.push_back(XmlText((*it)[1].str()));
  }
  return texts;
}

// The value of attribute `name` in the tag `tag`; "" when it has none.
std::string AttributeOf(const std::string& tag, const std::string& name) {
  // The leading whitespace keeps a longer attribute ending in `name` (say "data-id") from
  // matching, and the required '=' after `name` rules out one that only starts with it ("idref"
  // for "id"). The first match wins, and a value cannot contain a quote.
  const std::regex pattern("\\s" + name + "\\s*=\\s*[\"']([^\"']*)[\"']");
  std::smatch match;
  return std::regex_search(tag, match, pattern) ? match[1].str() : "";
}

// Whether the spine document named `name` is a page of the book's own rather than a chapter:
// its title page or its navigation document.
bool BookOwnPage(std::string_view name) {
  return name == kEpubTitlePageName || name == kEpubNavName;
}

}  // namespace

std::vector<ZipEntry> ReadZip(const std::string& path) {
  std::vector<ZipEntry> entries;
  // A null handle means the file could not be opened as a zip.
  unzFile zip = unzOpen64(path.c_str());
  if (zip == nullptr) {
    ADD_FAILURE() << "not a zip: " << path;
    return entries;
  }
  // The loop ends at the first status other than UNZ_OK, which is also how the end of the entries
  // shows.
  for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    // Passing one less than the buffer size keeps a terminating zero; longer names are cut short.
    char name[1024] = {};
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) !=
            UNZ_OK ||
        unzOpenCurrentFile(zip) != UNZ_OK) {
      ADD_FAILURE() << "unreadable entry in " << path;
      break;
    }
    // The buffer is sized from the entry header's uncompressed size, so a short read shows as a
    // size mismatch below.
    ZipEntry entry{name, std::string(info.uncompressed_size, '\0')};
    // An empty entry skips the read, leaving 0, which equals its size.
    const int read = entry.bytes.empty()
                         ? 0
                         : unzReadCurrentFile(zip, entry.bytes.data(),
                                              static_cast<unsigned>(entry.bytes.size()));
    // Closing an entry read to its end checks its CRC.
    if (unzCloseCurrentFile(zip) != UNZ_OK || read != static_cast<int>(entry.bytes.size())) {
      ADD_FAILURE() << "entry " << entry.name << " does not read whole";
    }
    // The entry is kept even after a failure, so callers still see the bytes that were read.
    entries.push_back(std::move(entry));
  }
  unzClose(zip);
  return entries;
}

void PrintTo(const ReadChapter& chapter, std::ostream* out) {
  *out << "{" << chapter.title << ":";
  for (const std::string& paragraph : chapter.paragraphs) *out << " [" << paragraph << "]";
  *out << "}";
}

const ZipEntry* ReadBook::Entry(std::string_view name) const {
  for (const ZipEntry& entry : entries) {
    // The first entry with the name wins; a later duplicate is never returned.
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

std::string ReadBook::Meta(const std::string& element) const {
  const std::vector<std::string> values =
      Texts(package, std::regex("<" + element + "\\b[^>]*>([\\s\\S]*?)</" + element + ">"));
  return values.empty() ? "" : values.front();
}

std::vector<std::string> ReadBook::Images() const {
  std::vector<std::string> images;
  for (const ZipEntry& entry : entries) {
    if (CoverMediaType(entry.bytes)) images.push_back(entry.bytes);
  }
  return images;
}

ReadBook ReadEpub(const std::string& path) {
  ReadBook book;
  book.entries = ReadZip(path);
  // An empty list means the zip failed to open or held nothing, and ReadZip has already reported
  // it.
  if (book.entries.empty()) return book;
  EXPECT_EQ(book.entries.front().name, "mimetype");
  EXPECT_EQ(book.entries.front().bytes, "application/epub+zip");
  const ZipEntry* container = book.Entry("META-INF/container.xml");
  if (container == nullptr) {
    ADD_FAILURE() << "no META-INF/container.xml";
    return book;
  }
  std::smatch rootfile;
  const std::regex rootfile_tag("<rootfile\\b[^>]*>");
  if (!std::regex_search(container->bytes, rootfile, rootfile_tag)) {
    ADD_FAILURE() << "no rootfile in container.xml";
    return book;
  }
  const std::string package_path = AttributeOf(rootfile[0].str(), "full-path");
  const ZipEntry* package = book.Entry(package_path);
  if (package == nullptr) {
    ADD_FAILURE() << "no package document " << package_path;
    return book;
  }
  book.package = package->bytes;
  // With no '/', rfind gives npos, and npos + 1 wraps to 0, so the folder is "". For
  // "OEBPS/content.opf" the folder is "OEBPS/", and hrefs are joined to it.
  const std::string folder = package_path.substr(0, package_path.rfind('/') + 1);
  // The manifest's items by id.
  std::map<std::string, std::string> items;
  const std::regex item_tag("<item\\b[^>]*>");
  for (auto it = std::sregex_iterator(book.package.begin(), book.package.end(), item_tag);
       it != std::sregex_iterator(); ++it) {
    // A later item with the same id replaces the earlier one.
    items[AttributeOf((*it)[0].str(), "id")] = (*it)[0].str();
  }
  const std::regex itemref_tag("<itemref\\b[^>]*>");
  const std::regex heading("<h[1-6]\\b[^>]*>([\\s\\S]*?)</h[1-6]>");
  const std::regex paragraph("<p\\b[^>]*>([\\s\\S]*?)</p>");
  for (auto it = std::sregex_iterator(book.package.begin(), book.package.end(), itemref_tag);
       it != std::sregex_iterator(); ++it) {
    const std::string id = AttributeOf((*it)[0].str(), "idref");
    // An idref missing from the manifest inserts an empty tag, so the name is just the folder and
    // the lookup below fails.
    const std::string name = folder + AttributeOf(items[id], "href");
    const ZipEntry* document = book.Entry(name);
    if (document == nullptr) {
      ADD_FAILURE() << "spine item " << id << " is not in the book";
      continue;
    }
    // The book's own pages are skipped only after the check that they exist in the zip.
    if (BookOwnPage(name)) continue;
    const std::vector<std::string> headings = Texts(document->bytes, heading);
    // The title is the first heading of any level, or "" when the document has none.
    book.chapters.push_back(
        {headings.empty() ? "" : headings.front(), Texts(document->bytes, paragraph)});
  }
  return book;
}

}  // namespace cuijian::testing
