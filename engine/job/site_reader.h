#pragma once

#include <cstddef>

#include "engine/sites/site_rule_file.h"
#include "engine/sites/source_reading.h"

namespace cuijian {

/// What reads the pages of a book on a site outside our own: a user's rule file, an imported
/// book source, or neither (the built-in reading). Holds pointers to rules that outlive it.
struct SiteReader {
  const sites::SiteRules* rules = nullptr;
  const sites::CompiledSource* source = nullptr;

  SiteReader() = default;
  SiteReader(std::nullptr_t) {}  // the built-in reading
  SiteReader(const sites::SiteRules* file_rules) : rules(file_rules) {}
  SiteReader(const sites::CompiledSource* book_source) : source(book_source) {}
};

}  // namespace cuijian
