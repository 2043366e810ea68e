/*
 * Names the three book encodings by their state-file labels and converts records into one book's
 * encoding. Recode routes an older record by its label: if it is already in the book's encoding it
 * passes through untouched, GBK goes through FromCp936, and GB18030 and UTF-8 go through FromUtf8.
 * Every conversion into GBK from another encoding therefore passes FromUtf8, which is the only
 * place the replacement count grows. ReportReplaced reports the total gathered so far.
 */
#include "engine/job/book_encoding.h"

#include <algorithm>

#include "engine/charset/code_page.h"
#include "engine/charset/gb18030.h"
#include "engine/job/job_io.h"

namespace cuijian {

std::string_view EncodingLabel(BookEncoding encoding) {
  switch (encoding) {
    case BookEncoding::kGbk:
      return "gbk";
    case BookEncoding::kGb18030:
      return "gb18030";
    case BookEncoding::kUtf8:
      return "utf-8";
  }
  // Reached only for a value outside the enum, which falls back to the GBK label.
  return "gbk";
}

std::optional<BookEncoding> EncodingFromLabel(std::string_view label) {
  for (const BookEncoding encoding :
       {BookEncoding::kGbk, BookEncoding::kGb18030, BookEncoding::kUtf8}) {
    // The match is exact and case-sensitive, so "UTF-8" or "utf8" gives nullopt.
    if (label == EncodingLabel(encoding)) return encoding;
  }
  return std::nullopt;
}

std::optional<std::string> BookEncoder::Recode(std::string_view record, std::string_view from) {
  const std::optional<BookEncoding> older = EncodingFromLabel(from);
  if (!older) return std::nullopt;
  // With the same encoding, the bytes are returned unchanged and nothing is counted.
  if (*older == encoding_) return std::string(record);
  switch (*older) {
    case BookEncoding::kGbk:
      return FromCp936(Text(record));
    case BookEncoding::kGb18030:
      // GB18030 has no direct path here: it is decoded to UTF-8 first and then re-encoded.
      return FromUtf8(Gb18030ToUtf8(record));
    case BookEncoding::kUtf8:
      return FromUtf8(record);
  }
  return std::nullopt;
}

std::string BookEncoder::FromCp936(const Text& record) {
  switch (encoding_) {
    case BookEncoding::kGbk:
      return record;  // byte for byte as the site's pages gave it
    case BookEncoding::kGb18030:
      return Utf8ToGb18030(Cp936ToUtf8(record));
    case BookEncoding::kUtf8:
      return Cp936ToUtf8(record);
  }
  return record;
}

std::string BookEncoder::FromUtf8(std::string_view record) {
  switch (encoding_) {
    case BookEncoding::kGbk: {
      // Example: the record "a?b" holds two characters with no GBK form; the result then has three
      // '?' against the record's one, so replaced_ grows by 2.
      Text text = Utf8ToCp936(record);
      // A "?" of the record stays one; every other "?" stands for a character without a form.
      replaced_ +=
          std::count(text.begin(), text.end(), '?') - std::count(record.begin(), record.end(), '?');
      return text;
    }
    case BookEncoding::kGb18030:
      return Utf8ToGb18030(record);
    case BookEncoding::kUtf8:
      return std::string(record);
  }
  return std::string(record);
}

void BookEncoder::ReportReplaced(const JobIo& io) const {
  // With no replacements, the front end hears nothing.
  if (replaced_ == 0) return;
  JobProblem problem;
  problem.kind = JobProblem::Kind::kCharactersReplaced;
  problem.count = replaced_;
  problem.reason =
      std::to_string(replaced_) + " characters have no code page 936 form and became \"?\"";
  io.Report(problem);
}

}  // namespace cuijian
