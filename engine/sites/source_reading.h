#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/sites/book_details.h"
#include "engine/sites/book_source.h"
#include "engine/sites/family_rules.h"
#include "engine/sites/source_rule.h"

namespace cuijian::sites {

/// The rules of one shared book source that a download reads pages with, each compiled once.
/// Rules the source leaves empty are empty rules. Cheap to copy; safe to use from several
/// threads at once.
struct CompiledSource {
  std::string name;  // bookSourceName, else its address
  std::string url;   // bookSourceUrl: the source's site
  SourceRule book_name, book_author, book_intro, book_cover, toc_url;
  SourceRule chapter_list, chapter_name, chapter_url, next_toc_url;
  SourceRule content, chapter_title, next_content_url;
  std::string replace_regex;  // the content's cleaning, "##pattern##replacement..."
};

/// A source compiled, or why it cannot read a book.
struct SourceCompile {
  std::optional<CompiledSource> source;
  std::string error;  // "FIELD: reason" when `source` is empty
};

/// Compiles every rule of `source` a download uses; no source and the first refusal
/// ("ruleToc.chapterList: needs JavaScript") when a rule written is refused, or when the
/// chapter list or the content rule is missing.
SourceCompile CompileBookSource(const BookSource& source);

/// Reads a book page or a chapter list page with `source`: the title by the name rule (the
/// page's heading or <title> when the source has none), the chapters of the chapter list rule
/// (each element's name and address, addresses as written; in the rule's order, reversed when
/// it says so), the tocUrl rule's address as `full_list_hrefs`, the next list pages as
/// `list_page_hrefs`, `list_shape` "source". Empty parts when the rules find nothing; only
/// `failure` when the page could not be read (past the page bounds, cut short by the parser, out
/// of memory).
IndexReading ReadIndexWithSource(const CompiledSource& source, std::string_view utf8_page);

/// Reads a chapter page with `source`: the content rule's lines, joined and cleaned by the
/// source's replaceRegex, as clean lines ended with "\r\n"; the title by the title rule ("" when
/// it has none or it finds none); the next content rule's addresses as `next_links`, each with
/// the text of the page's link to it (so that "下一章" is known), and the page says that the
/// chapter goes on when it gives any. Empty parts when the rules find nothing;
/// only `failure` when the page could not be read (as for ReadIndexWithSource).
ChapterReading ReadChapterWithSource(const CompiledSource& source, std::string_view utf8_page);

/// The book's author, intro and cover (resolved against `page_url`) by the source's book info
/// rules on `doc`; empty parts where a rule is empty or finds nothing. Never fails.
BookDetails ReadSourceDetails(const CompiledSource& source, const HtmlDocument& doc,
                              const std::string& page_url);

}  // namespace cuijian::sites
