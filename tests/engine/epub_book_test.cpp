/*
 * Checks EpubContainer and EpubChapterRecord by assembling books as a writer does and reading them
 * back with minizip. Assembly takes the header, then chapter records placed back to back with each
 * record's offset reported, then the trailer. CheckedSpine verifies what every book must hold: the
 * stored mimetype first, unique and well-formed XML entries, a manifest that matches the files,
 * and a navigation document and NCX that list the spine in order. The individual tests cover which
 * records reach the contents, how a record is named from its address, records copied to new
 * offsets, metadata and covers, ignored or repeated records, asking for the trailer twice, and the
 * limits of a zip without zip64.
 */
#include "engine/book/epub_book.h"

#include <gtest/gtest.h>
#include <unzip.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/book/zip_entry.h"
#include "tests/engine/xml_check.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::XmlAttributes;
using testing::XmlProblem;
using testing::XmlTexts;
using Texts = std::vector<std::string>;

// One file of a zip as minizip reads it through the central directory.
struct ZipFile {
  std::string name;
  // Holds -1 until read; minizip reports 0 for a stored entry.
  int method = -1;
  std::string data;
};

// A record as a book writer places it.
struct Placement {
  // whole and kept go straight to Placed. A record that is neither whole nor kept is left out of
  // the book; one that is not whole but kept stays in.
  std::string record;
  bool whole = true;
  bool kept = false;
};

// The book a writer with `container` makes of `records`: the header, the records back to back,
// the trailer; empty when the trailer is refused.
std::string Assemble(EpubContainer& container, const std::vector<Placement>& records) {
  std::string book = container.Header();
  for (const Placement& placed : records) {
    // The offset is the book's length before the record is appended, that is, where the record
    // starts.
    container.Placed(placed.record, book.size(), placed.whole, placed.kept);
    book += placed.record;
  }
  std::string reason;
  const std::optional<std::string> trailer = container.Trailer(book.size(), reason);
  if (!trailer) {
    ADD_FAILURE() << "trailer refused: " << reason;
    return {};
  }
  // A trailer that is granted comes with no reason.
  EXPECT_EQ(reason, "");
  return book + *trailer;
}

EpubDetails Details(std::string title, std::string author = {}, std::string cover = {},
                    std::string cover_type = {}) {
  EpubDetails details;
  details.title = std::move(title);
  details.author = std::move(author);
  details.cover = std::move(cover);
  details.cover_type = std::move(cover_type);
  return details;
}

std::string NameOf(const std::string& record) {
  const std::optional<ZipEntryInfo> info = ParseZipLocalEntry(record);
  // A record with no parsable local header gets a placeholder name, so any comparison with a real
  // entry name fails visibly.
  return info ? info->name : "(not an entry)";
}

class EpubBookTest : public ::testing::Test {
 protected:
  // The files of `book`, read back with minizip (each checked against its CRC), in the order of
  // the central directory.
  std::vector<ZipFile> Read(const std::string& book) {
    // Each read writes to a new numbered file, so one test can read several books without
    // clashing.
    const std::string path = folder_.Child("book" + std::to_string(++books_) + ".epub");
    std::ofstream(path, std::ios::binary) << book;
    std::vector<ZipFile> files;
    unzFile zip = unzOpen64(path.c_str());
    if (zip == nullptr) {
      ADD_FAILURE() << "minizip cannot open the book";
      return files;
    }
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
      unz_file_info64 info;
      // Names longer than the buffer are cut by minizip.
      char name[512];
      EXPECT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0),
                UNZ_OK);
      ZipFile file{name, static_cast<int>(info.compression_method), {}};
      // Sized from the central directory, so a short read shows up in the next check.
      file.data.resize(info.uncompressed_size);
      EXPECT_EQ(unzOpenCurrentFile(zip), UNZ_OK) << name;
      EXPECT_EQ(unzReadCurrentFile(zip, file.data.data(), static_cast<unsigned>(file.data.size())),
                static_cast<int>(file.data.size()))
          << name;
      // Closing after a full read is where minizip reports a CRC mismatch.
      EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << name << ": CRC";
      files.push_back(std::move(file));
    }
    unzClose(zip);
    return files;
  }

  static const std::string& Data(const std::vector<ZipFile>& files, std::string_view name) {
    // A placeholder returned after reporting the failure, so callers can still compare without
    // special cases.
    static const std::string kNone = "(missing)";
    for (const ZipFile& file : files) {
      if (file.name == name) return file.data;
    }
    ADD_FAILURE() << name << " missing";
    return kNone;
  }

  // Checks what every book must be and gives the names of its spine's documents, in order.
  static Texts CheckedSpine(const std::vector<ZipFile>& files) {
    Texts spine;
    if (files.empty()) {
      ADD_FAILURE() << "no files";
      return spine;
    }
    // The mimetype entry must come first, stored and uncompressed, with the exact media type as
    // its content.
    EXPECT_EQ(files[0].name, "mimetype");
    EXPECT_EQ(files[0].method, 0);
    EXPECT_EQ(files[0].data, "application/epub+zip");
    std::set<std::string> names;
    for (const ZipFile& file : files) {
      // A name that appears twice fails here.
      EXPECT_TRUE(names.insert(file.name).second) << file.name << " twice";
      if (file.name.ends_with(".xhtml") || file.name.ends_with(".opf") ||
          file.name.ends_with(".ncx") || file.name.ends_with(".xml")) {
        // Every XML entry must be well formed and must contain no named references.
        EXPECT_EQ(XmlProblem(file.data), "") << file.name;
        EXPECT_EQ(testing::NamedReferences(file.data), Texts{}) << file.name;
      }
    }
    const std::string& container = Data(files, "META-INF/container.xml");
    EXPECT_EQ(XmlAttributes(container, "rootfile", "full-path"), Texts{"OEBPS/content.opf"});
    const std::string& opf = Data(files, "OEBPS/content.opf");
    // The manifest names every file but the package's frame, and nothing else.
    std::map<std::string, std::string> href_of;
    const Texts ids = XmlAttributes(opf, "item", "id");
    const Texts hrefs = XmlAttributes(opf, "item", "href");
    EXPECT_EQ(ids.size(), hrefs.size());
    std::set<std::string> listed;
    // ids and hrefs are paired by position; an id that repeats fails.
    for (std::size_t i = 0; i < ids.size() && i < hrefs.size(); ++i) {
      EXPECT_TRUE(href_of.emplace(ids[i], "OEBPS/" + hrefs[i]).second) << ids[i];
      listed.insert("OEBPS/" + hrefs[i]);
    }
    // These three files make up the package's frame and are not in the manifest.
    names.erase("mimetype");
    names.erase("META-INF/container.xml");
    names.erase("OEBPS/content.opf");
    EXPECT_EQ(listed, names);
    for (const std::string& idref : XmlAttributes(opf, "itemref", "idref")) {
      // An idref with no matching item becomes an empty name, which then fails the comparisons
      // with nav and NCX.
      spine.push_back(href_of[idref]);
    }
    // The navigation document and the NCX list the spine in its order, the NCX under the
    // package's identifier.
    Texts nav;
    for (const std::string& href : XmlAttributes(Data(files, "OEBPS/nav.xhtml"), "a", "href")) {
      nav.push_back("OEBPS/" + href);
    }
    EXPECT_EQ(nav, spine);
    const std::string& ncx = Data(files, "OEBPS/toc.ncx");
    Texts points;
    for (const std::string& src : XmlAttributes(ncx, "content", "src")) {
      points.push_back("OEBPS/" + src);
    }
    EXPECT_EQ(points, spine);
    Texts orders;
    // playOrder must run 1, 2, 3 and so on, one per spine document.
    for (std::size_t i = 1; i <= spine.size(); ++i) orders.push_back(std::to_string(i));
    EXPECT_EQ(XmlAttributes(ncx, "navPoint", "playOrder"), orders);
    EXPECT_EQ(XmlAttributes(ncx, "meta", "content").at(0), XmlTexts(opf, "identifier").at(0));
    return spine;
  }

  testing::TempFolder folder_;
  int books_ = 0;
};

// The title page is always the first document in the spine.
const std::string kTitlePage = "OEBPS/text/title.xhtml";

TEST_F(EpubBookTest, ChaptersReadBackInRecordOrderWithoutFailedOnes) {
  const std::string first =
      EpubChapterRecord("https://h/b/1.html", "第一章 风起", "正文一\n正文二", kEpubChapterLevel);
  const std::string failed =
      EpubChapterRecord("https://h/b/2.html", "第二章", "半截", kEpubChapterLevel);
  const std::string kept =
      EpubChapterRecord("https://h/b/3.html", "第三章 旧文", "旧的正文", kEpubChapterLevel);
  const std::string last = EpubChapterRecord("https://h/b/4.html", "第四章", "", 0);
  EpubContainer container(Details("书名", "作者"));
  const std::vector<ZipFile> files =
      Read(Assemble(container, {{first}, {failed, false, false}, {kept, false, true}, {last}}));
  EXPECT_EQ(CheckedSpine(files), (Texts{kTitlePage, NameOf(first), NameOf(kept), NameOf(last)}));
  EXPECT_FALSE(std::any_of(files.begin(), files.end(),
                           [&](const ZipFile& file) { return file.name == NameOf(failed); }));
  EXPECT_EQ(XmlTexts(Data(files, "OEBPS/nav.xhtml"), "a"),
            (Texts{"书名", "第一章 风起", "第三章 旧文", "第四章"}));
  const std::string& chapter = Data(files, NameOf(first));
  EXPECT_EQ(XmlTexts(chapter, "h2"), Texts{"第一章 风起"});
  // Each line of the body becomes its own paragraph.
  EXPECT_EQ(XmlTexts(chapter, "p"), (Texts{"正文一", "正文二"}));
  EXPECT_EQ(XmlTexts(Data(files, NameOf(last)), "p"), Texts{});
}

// A reader knows an EPUB by its first bytes: the "mimetype" entry, stored, with no extra field.
TEST_F(EpubBookTest, BookOpensWithTheStoredMimetype) {
  EpubContainer container(Details("书"));
  const std::string header = container.Header();
  // 30 bytes of fixed local header, then 8 for "mimetype" and 20 for the content, make 58.
  ASSERT_EQ(header.size(), 58u);
  EXPECT_EQ(header.substr(0, 4), "PK\x03\x04");
  // Offset 8 holds the compression method and offset 28 the extra-field length.
  EXPECT_EQ(header.substr(8, 2), std::string(2, '\0'));   // stored
  EXPECT_EQ(header.substr(28, 2), std::string(2, '\0'));  // no extra field
  EXPECT_EQ(header.substr(30), "mimetypeapplication/epub+zip");
  EXPECT_TRUE(Assemble(container, {}).starts_with(header));
}

TEST_F(EpubBookTest, ChapterRecordIsOneEntryNamedAfterItsAddress) {
  const std::string a = EpubChapterRecord("https://h/b/1.html", "一", "x", kEpubChapterLevel);
  // The same address with another title and level still gives the same entry name, because the
  // name depends on the address alone.
  const std::string again = EpubChapterRecord("https://h/b/1.html", "另一个", "y", 9);
  const std::string b = EpubChapterRecord("https://h/b/2.html", "一", "x", kEpubChapterLevel);
  EXPECT_TRUE(std::regex_match(NameOf(a), std::regex("OEBPS/text/c[0-9a-f]{16}\\.xhtml")));
  EXPECT_EQ(NameOf(a), NameOf(again));
  EXPECT_NE(NameOf(a), NameOf(b));
  // Chapter records are deflated, unlike the stored mimetype.
  EXPECT_EQ(ParseZipLocalEntry(a)->method, kZipDeflated);
}

// The record carries a long title for the contents cut at a character, never inside one; the
// chapter itself keeps it whole.
TEST_F(EpubBookTest, ContentsTakeLongTitlesCutAtACharacter) {
  std::string title;
  // 1000 characters of three UTF-8 bytes each make a 3000-byte title.
  for (int i = 0; i < 1000; ++i) title += "长";
  const std::string record = EpubChapterRecord("https://h/1", title, "x", kEpubChapterLevel);
  EpubContainer container(Details("书"));
  const std::vector<ZipFile> files = Read(Assemble(container, {{record}}));
  CheckedSpine(files);
  EXPECT_EQ(XmlTexts(Data(files, NameOf(record)), "h2"), Texts{title});
  const Texts contents = XmlTexts(Data(files, "OEBPS/nav.xhtml"), "a");
  ASSERT_EQ(contents.size(), 2u);
  // contents[0] is the book title; 999 bytes is exactly 333 whole characters.
  EXPECT_EQ(contents[1], title.substr(0, 999));
}

// An update copies the records it keeps into a new file, where they stand at other offsets,
// between new ones: they read as they did.
TEST_F(EpubBookTest, RecordsCopiedToOtherOffsetsStillRead) {
  std::vector<std::string> records;
  for (int i = 1; i <= 5; ++i) {
    // Record i holds 200*i copies of the letter 'a'+i, so records[3] has 800 'e'.
    records.push_back(EpubChapterRecord("https://h/b/" + std::to_string(i) + ".html",
                                        "第" + std::to_string(i) + "章",
                                        std::string(200 * i, 'a' + i), kEpubChapterLevel));
  }
  EpubContainer older(Details("书"));
  const std::string old_book = Assemble(older, {{records[1]}, {records[3]}});
  // The title page plus the two placed records.
  ASSERT_EQ(CheckedSpine(Read(old_book)).size(), 3u);
  const std::string copied = old_book.substr(old_book.find(records[3]), records[3].size());
  ASSERT_EQ(copied, records[3]);
  EpubDetails same_book = Details("书");
  // The newer container takes the older one's identifier, as an update of the same book would.
  same_book.identifier = older.details().identifier;
  EpubContainer newer(same_book);
  const std::vector<ZipFile> files =
      Read(Assemble(newer, {{records[0]},
                            {old_book.substr(old_book.find(records[1]), records[1].size())},
                            {records[2]},
                            {copied},
                            {records[4]}}));
  Texts expected = {kTitlePage};
  for (const std::string& record : records) expected.push_back(NameOf(record));
  EXPECT_EQ(CheckedSpine(files), expected);
  // The copied record, now at another offset, still decompresses to its 800 'e'.
  EXPECT_EQ(Data(files, NameOf(records[3])).find(std::string(800, 'e')) != std::string::npos, true);
}

TEST_F(EpubBookTest, MetadataTellsTheBook) {
  EpubDetails details;
  // The ampersand must be escaped for CheckedSpine's XML check to pass, yet it reads back as
  // written.
  details.title = "书名 & 副题";
  details.author = "某人";
  details.intro = "简介一\n简介二";
  details.category = "玄幻";
  details.status = "连载";
  details.source_url = "https://example.com/book/7/";
  details.identifier = "urn:uuid:12345678-1234-4234-8234-123456789abc";
  EpubContainer container(details);
  const std::vector<ZipFile> files = Read(Assemble(container, {}));
  EXPECT_EQ(CheckedSpine(files), Texts{kTitlePage});
  const std::string& opf = Data(files, "OEBPS/content.opf");
  EXPECT_EQ(XmlAttributes(opf, "package", "version"), Texts{"3.0"});
  EXPECT_EQ(XmlAttributes(opf, "package", "unique-identifier"), Texts{"book-id"});
  EXPECT_EQ(XmlTexts(opf, "identifier"), Texts{details.identifier});
  EXPECT_EQ(XmlTexts(opf, "title"), Texts{"书名 & 副题"});
  EXPECT_EQ(XmlTexts(opf, "creator"), Texts{"某人"});
  EXPECT_EQ(XmlTexts(opf, "description"), Texts{"简介一\n简介二"});
  EXPECT_EQ(XmlTexts(opf, "language"), Texts{"zh"});
  EXPECT_EQ(XmlTexts(opf, "source"), Texts{"https://example.com/book/7/"});
  EXPECT_EQ(XmlAttributes(opf, "meta", "property"), Texts{"dcterms:modified"});
  const Texts metas = XmlTexts(opf, "meta");
  ASSERT_EQ(metas.size(), 1u);
  // The modification time is a UTC timestamp to the second.
  EXPECT_TRUE(std::regex_match(metas[0], std::regex(R"(20\d\d-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
      << metas[0];
  EXPECT_EQ(XmlAttributes(opf, "spine", "toc"), Texts{"ncx"});
  const std::string& page = Data(files, kTitlePage);
  EXPECT_EQ(XmlTexts(page, "h1"), Texts{"书名 & 副题"});
  // The intro's two lines come after the other details, one paragraph each.
  EXPECT_EQ(XmlTexts(page, "p"), (Texts{"作者：某人", "分类：玄幻", "状态：连载",
                                        "来源：https://example.com/book/7/", "简介一", "简介二"}));
}

TEST_F(EpubBookTest, BookWithoutDetailsGetsAnIdentifierAndNoCreator) {
  EpubContainer container(EpubDetails{});
  // With no identifier given, a random version-4 UUID is made, so two containers differ.
  EXPECT_TRUE(std::regex_match(
      container.details().identifier,
      std::regex("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << container.details().identifier;
  EXPECT_NE(EpubContainer(EpubDetails{}).details().identifier, container.details().identifier);
  EpubDetails blank;
  // An identifier of only blanks and a control character is replaced just like an empty one.
  blank.identifier = " \x01 ";
  EXPECT_TRUE(EpubContainer(blank).details().identifier.starts_with("urn:uuid:"));
  const std::vector<ZipFile> files = Read(Assemble(container, {}));
  CheckedSpine(files);
  const std::string& opf = Data(files, "OEBPS/content.opf");
  EXPECT_EQ(XmlTexts(opf, "identifier"), Texts{container.details().identifier});
  EXPECT_EQ(XmlTexts(opf, "creator"), Texts{});
  EXPECT_EQ(XmlTexts(opf, "description"), Texts{});
  EXPECT_EQ(XmlAttributes(opf, "meta", "name"), Texts{});
}

TEST_F(EpubBookTest, CoverGoesInWithItsMediaType) {
  const struct {
    const char* name;
    std::string bytes;
    const char* type;
    const char* file;
  } cases[] = {
      {"JPEG", std::string("\xFF\xD8\xFF\xE0jpeg data", 13), "image/jpeg", "cover.jpg"},
      {"PNG", std::string("\x89PNG\r\n\x1A\npng data\0\x01", 18), "image/png", "cover.png"},
      {"GIF87a", "GIF87a data", "image/gif", "cover.gif"},
      {"GIF89a", "GIF89a data", "image/gif", "cover.gif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CoverMediaType(c.bytes), c.type);
    EpubContainer container(Details("书", "", c.bytes, c.type));
    const std::vector<ZipFile> files = Read(Assemble(container, {}));
    CheckedSpine(files);
    const std::string name = std::string("OEBPS/images/") + c.file;
    EXPECT_EQ(Data(files, name), c.bytes);
    const std::string& opf = Data(files, "OEBPS/content.opf");
    EXPECT_EQ(XmlAttributes(opf, "item", "properties"), (Texts{"nav", "cover-image"}));
    // The fifth manifest item is the cover.
    EXPECT_EQ(XmlAttributes(opf, "item", "media-type").at(4), c.type);
    EXPECT_EQ(XmlAttributes(opf, "meta", "content"), Texts{"cover-image"});
    EXPECT_EQ(XmlAttributes(Data(files, kTitlePage), "img", "src"),
              Texts{std::string("../images/") + c.file});
  }
}

TEST_F(EpubBookTest, BytesOfNoKnownImageAreNoCover) {
  // None of these begins with a recognised image signature: empty bytes, an error page, WebP, a
  // cut JPEG start and an unknown GIF version.
  const std::string not_images[] = {"", "<html>404</html>", "RIFF....WEBPVP8 ", "\xFF\xD8",
                                    "GIF88a"};
  for (const std::string& bytes : not_images) {
    SCOPED_TRACE(bytes);
    EXPECT_FALSE(CoverMediaType(bytes));
    // The given cover_type is not trusted; without a recognised image there is no cover.
    EpubContainer container(Details("书", "", bytes, "image/jpeg"));
    const std::vector<ZipFile> files = Read(Assemble(container, {}));
    CheckedSpine(files);
    EXPECT_EQ(XmlAttributes(Data(files, "OEBPS/content.opf"), "meta", "name"), Texts{});
    EXPECT_EQ(XmlAttributes(Data(files, kTitlePage), "img", "src"), Texts{});
  }
}

// Records that are no chapter of this book are passed over, and a chapter placed twice (its
// address listed twice) is in the contents once, at its first place.
TEST_F(EpubBookTest, PassesOverRecordsThatAreNoChapter) {
  const std::string chapter = EpubChapterRecord("https://h/1", "一", "x", kEpubChapterLevel);
  const std::string other = EpubChapterRecord("https://h/2", "二", "y", kEpubChapterLevel);
  const std::string foreign = *MakeZipEntry("OEBPS/content.opf", "<x/>", true, 0, {});
  EpubContainer container(Details("书"));
  // In order, the records are: empty, not a zip entry, the chapter with its last byte altered, the
  // chapter, an entry that would clash with the package file, another chapter, and the chapter
  // again.
  const std::vector<ZipFile> files =
      Read(Assemble(container, {{""},
                                {"not a zip entry"},
                                {chapter.substr(0, chapter.size() - 1) + "x"},
                                {chapter},
                                {foreign},
                                {other},
                                {chapter}}));
  EXPECT_EQ(CheckedSpine(files), (Texts{kTitlePage, NameOf(chapter), NameOf(other)}));
}

TEST_F(EpubBookTest, TrailerCanBeAskedAgain) {
  const std::string chapter = EpubChapterRecord("https://h/1", "一", "x", kEpubChapterLevel);
  EpubContainer container(Details("书"));
  const std::string head = container.Header() + chapter;
  // Header() is asked for again only for its length, which is where the chapter starts.
  container.Placed(chapter, container.Header().size(), true, false);
  std::string reason;
  const std::optional<std::string> first = container.Trailer(head.size(), reason);
  const std::optional<std::string> second = container.Trailer(head.size(), reason);
  ASSERT_TRUE(first && second);
  // A second trailer for the same book reads the same as the first.
  EXPECT_EQ(CheckedSpine(Read(head + *first)), CheckedSpine(Read(head + *second)));
}

// A book written as one long run: thousands of chapters stay in order and in the contents.
TEST_F(EpubBookTest, LongBookKeepsEveryChapter) {
  std::vector<Placement> records;
  Texts expected = {kTitlePage};
  for (int i = 1; i <= 3000; ++i) {
    // 3000 chapters at level 1, which is far more than any other test places.
    records.push_back({EpubChapterRecord("https://h/b/" + std::to_string(i) + ".html",
                                         "第" + std::to_string(i) + "章", "正文", 1)});
    expected.push_back(NameOf(records.back().record));
  }
  EpubContainer container(Details("长书"));
  EXPECT_EQ(CheckedSpine(Read(Assemble(container, records))), expected);
}

// Without zip64 a book holds at most 65,534 entries and 4 GiB: past that there is no trailer,
// with the reason.
TEST_F(EpubBookTest, RefusesWhatAZipWithoutZip64CannotHold) {
  const auto chapter = [](int i) {
    char name[64];
    std::snprintf(name, sizeof name, "OEBPS/text/c%016x.xhtml", i);
    // Entries named like chapter records but with empty bodies, to keep the run quick.
    return *MakeZipEntry(name, "", true, 0, {});
  };
  {
    EpubContainer container(EpubDetails{});
    std::uint64_t offset = 38;
    // 65,530 chapters plus the package's own entries pass the 65,534-entry limit.
    for (int i = 0; i < 65530; ++i) {
      const std::string record = chapter(i);
      container.Placed(record, offset, true, false);
      offset += record.size();
    }
    std::string reason;
    EXPECT_FALSE(container.Trailer(offset, reason));
    EXPECT_NE(reason.find("too many chapters"), std::string::npos) << reason;
  }
  {
    EpubContainer container(EpubDetails{});
    // A chapter placed past 5 GiB cannot be pointed at without zip64.
    container.Placed(chapter(1), 5ULL << 30, true, false);
    std::string reason;
    EXPECT_FALSE(container.Trailer((5ULL << 30) + 100, reason));
    EXPECT_NE(reason.find("4 GiB"), std::string::npos) << reason;
  }
  {
    EpubContainer container(EpubDetails{});
    std::string reason;
    // Starting at this offset leaves only 256 bytes below 4 GiB, too few for the trailer.
    EXPECT_FALSE(container.Trailer(0xFFFFFF00ULL, reason));
    EXPECT_NE(reason.find("4 GiB"), std::string::npos) << reason;
  }
}

}  // namespace
}  // namespace cuijian
