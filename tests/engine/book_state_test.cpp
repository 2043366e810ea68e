#include "engine/book/book_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace cuijian {
namespace {

// 64-bit FNV-1a of "a" and of "", as published with the function.
constexpr std::uint64_t kChecksumOfA = 0xaf63dc4c8601ec8cULL;
constexpr std::uint64_t kChecksumOfNothing = 0xcbf29ce484222325ULL;

// The checksum must tell an edited or shortened record from the one written, wherever the change
// falls: in the word-wise part, in the tail, or only in the length.
TEST(BookStateTest, ChecksumTellsChangedRecordsApart) {
  const std::string page(1000, 'x');
  const struct {
    const char* name;
    std::string a;
    std::string b;
  } differ[] = {
      {"empty and one zero byte", "", std::string(1, '\0')},
      {"one byte", "a", "b"},
      {"order", "ab", "ba"},
      {"last byte of a word", "abcdefgh", "abcdefgi"},
      {"second word", "abcdefghABCDEFGH", "abcdefghABCDEFGh"},
      {"tail after words", "abcdefgh1", "abcdefgh2"},
      {"only the length", std::string(9, '\0'), std::string(10, '\0')},
      {"cut at a word", page, page.substr(0, 992)},
      {"one byte in a page", page, page.substr(0, 500) + "y" + page.substr(501)},
  };
  for (const auto& c : differ) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(RecordChecksum(c.a), RecordChecksum(c.b));
    EXPECT_EQ(RecordChecksum(c.a), RecordChecksum(std::string(c.a)));
  }
}

TEST(BookStateTest, LinesReadBackAsWritten) {
  const StateRecord whole{0, 1, kChecksumOfA, true, "http://h/b/1.html"};
  EXPECT_EQ(StateLine(whole), "0 1 af63dc4c8601ec8c W http://h/b/1.html\n");
  const std::vector<StateRecord> records = {
      whole,
      {1, 12345, 0, false, "http://h/b/2.html?x=1 y"},  // a blank inside the address stays
      {12346, 0, std::numeric_limits<std::uint64_t>::max(), true, "/中文/3.html"},
  };
  std::string state;
  for (const StateRecord& record : records) state += StateLine(record);
  EXPECT_EQ(ParseState(state), records);
}

// A record kept from an older run reads back as one: whole text, counted failed.
TEST(BookStateTest, KeptRecordsReadBackAsWritten) {
  StateRecord kept{5, 1, kChecksumOfA, false, "http://h/b/2.html"};
  kept.kept = true;
  EXPECT_EQ(StateLine(kept), "5 1 af63dc4c8601ec8c K http://h/b/2.html\n");
  EXPECT_TRUE(HasWholeText(kept));
  const StateRecord failed{6, 1, kChecksumOfA, false, "u"};
  EXPECT_FALSE(HasWholeText(failed));
  const std::vector<StateRecord> records = {{0, 5, 0, true, "u1"}, kept, failed};
  std::string state;
  for (const StateRecord& record : records) state += StateLine(record);
  EXPECT_EQ(ParseState(state), records);
}

// A state file names its records' encoding on its first line; one without that line (as every
// state file was written before books had other encodings) is in code page 936.
TEST(BookStateTest, EncodingLineNamesTheRecordsEncoding) {
  const StateRecord record{0, 1, kChecksumOfA, true, "u"};
  const std::string lines = StateLine(record);
  struct Case {
    const char* name;
    std::string state;
    std::string encoding;
  };
  const std::vector<Case> cases = {
      {"written before encodings were named", lines, "gbk"},
      {"empty state", "", "gbk"},
      {"utf-8", StateEncodingLine("utf-8") + lines, "utf-8"},
      {"gb18030", StateEncodingLine("gb18030") + lines, "gb18030"},
      {"gbk names none", StateEncodingLine("gbk") + lines, "gbk"},
      {"only on the first line", lines + StateEncodingLine("utf-8"), "gbk"},
      {"cut off before its line break", "encoding utf-8", "gbk"},
      {"unknown label passed on", "encoding klingon\n" + lines, "klingon"},
  };
  EXPECT_EQ(StateEncodingLine("gbk"), "");
  EXPECT_EQ(StateEncodingLine("utf-8"), "encoding utf-8\n");
  for (const Case& c : cases) {
    EXPECT_EQ(StateEncoding(c.state), c.encoding) << c.name;
    // The records read the same with or without the line.
    const bool listed = c.state.find(lines) != std::string::npos;
    EXPECT_EQ(ParseState(c.state),
              listed ? std::vector<StateRecord>{record} : std::vector<StateRecord>{})
        << c.name;
  }
}

// A state file written before records could be kept from an older run still loads whole.
TEST(BookStateTest, StateFilesOfEarlierRunsStillLoad) {
  const std::string earlier =
      "0 3 af63dc4c8601ec8c W http://h/b/1.html\n3 4 0 F http://h/b/2.html\n";
  EXPECT_EQ(ParseState(earlier),
            (std::vector<StateRecord>{{0, 3, kChecksumOfA, true, "http://h/b/1.html"},
                                      {3, 4, 0, false, "http://h/b/2.html"}}));
  EXPECT_EQ(StateEncoding(earlier), "gbk");
}

TEST(BookStateTest, NotesReadBackAndAreNoRecords) {
  const std::string state = StateEncodingLine("epub") + StateNoteLine("identifier", "urn:uuid:x") +
                            StateNoteLine("two words", "a b\nc") +
                            StateLine({0, 1, kChecksumOfA, true, "u1"});
  EXPECT_EQ(StateEncoding(state), "epub");
  EXPECT_EQ(StateNote(state, "identifier"), "urn:uuid:x");
  EXPECT_EQ(StateNote(state, "two_words"), "a_b_c");
  EXPECT_EQ(StateNote(state, "identifie"), std::nullopt);
  EXPECT_EQ(StateNote(state, "u1"), std::nullopt);
  EXPECT_EQ(ParseState(state), (std::vector<StateRecord>{{0, 1, kChecksumOfA, true, "u1"}}));
}

TEST(BookStateTest, CutOffLastLineIsPassedOver) {
  const StateRecord first{0, 1, kChecksumOfA, true, "u1"};
  const std::string line = StateLine(first);
  const std::string second = StateLine({1, 1, kChecksumOfA, true, "u2"});
  // Every cut of the second line short of its line break, down to nothing of it.
  for (std::size_t keep = 0; keep < second.size(); ++keep) {
    EXPECT_EQ(ParseState(line + second.substr(0, keep)), std::vector<StateRecord>{first}) << keep;
  }
}

TEST(BookStateTest, MalformedLinesAreSkipped) {
  struct Case {
    const char* name;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"empty line", "\n"},
      {"letters for offset", "x 1 af W u\n"},
      {"negative length", "0 -1 af W u\n"},
      {"checksum not hex", "0 1 zz W u\n"},
      {"checksum too long", "0 1 1af63dc4c8601ec8c0 W u\n"},
      {"two blanks", "0  1 af W u\n"},
      {"flag unknown", "0 1 af X u\n"},
      {"flag too long", "0 1 af WW u\n"},
      {"no address", "0 1 af W \n"},
      {"no flag", "0 1 af\n"},
      {"fields missing", "0 1\n"},
      {"carriage return line", "\r\n"},
  };
  const StateRecord good{0, 1, kChecksumOfA, true, "u"};
  for (const Case& c : cases) {
    EXPECT_EQ(ParseState(c.line + StateLine(good) + c.line), std::vector<StateRecord>{good})
        << c.name;
  }
}

TEST(BookStateTest, RecordsThatMatchKeepOnlyUnchangedBytesInBounds) {
  const std::string book = "first|second|third";
  const auto record = [&](std::uint64_t offset, std::uint64_t length, const char* url) {
    return StateRecord{offset, length, RecordChecksum(book.substr(offset, length)), true, url};
  };
  const std::vector<StateRecord> records = {record(0, 6, "1"), record(6, 7, "2"),
                                            record(13, 5, "3")};
  EXPECT_EQ(RecordsThatMatch(book, records), records);

  std::string edited = book;
  edited[8] ^= 0x20;  // one byte of the second record
  EXPECT_EQ(RecordsThatMatch(edited, records), (std::vector<StateRecord>{records[0], records[2]}));

  // A book cut off inside its last record, and one cut off at a record's end.
  EXPECT_EQ(RecordsThatMatch(book.substr(0, 17), records),
            (std::vector<StateRecord>{records[0], records[1]}));
  EXPECT_EQ(RecordsThatMatch(book.substr(0, 13), records),
            (std::vector<StateRecord>{records[0], records[1]}));
  EXPECT_TRUE(RecordsThatMatch("", records).empty());

  // Offsets and lengths past the end, also ones whose sum wraps around.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::vector<StateRecord> out_of_bounds = {
      {book.size() + 1, 0, kChecksumOfNothing, true, "past"},
      {kMax, 2, RecordChecksum("ir"), true, "far"},
      {2, kMax, RecordChecksum("rst|second|third"), true, "wraps"},
      {2, kMax - 1, RecordChecksum("rst|second|third"), true, "wraps less"},
  };
  EXPECT_TRUE(RecordsThatMatch(book, out_of_bounds).empty());
  // An empty record at the very end is in bounds.
  const StateRecord at_end{book.size(), 0, kChecksumOfNothing, true, "end"};
  EXPECT_EQ(RecordsThatMatch(book, {at_end}), std::vector<StateRecord>{at_end});
}

}  // namespace
}  // namespace cuijian
