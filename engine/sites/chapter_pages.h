#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/sites/family_rules.h"

namespace cuijian::sites {

/// Whether an address (absolute, no fragment) is one of the book's chapter list.
using InChapterList = std::function<bool(const std::string& url)>;

/// The address of the next page of the chapter whose first page is `chapter_url`, after its page
/// at `page_url` was read as `reading`: a link that extends the chapter's own address (`_N`,
/// `-N`, `/N`, `?page=N`) with a later page number than this page's, whatever its label, else a
/// next-page link (not a "下一章" one) when the page says the chapter goes on; never an address
/// in the chapter list, the page itself, the chapter's first page, a folder above the chapter
/// (the book's index) or a "目录" link. Resolved
/// against `page_url`, without its fragment; the first such link. Nothing when the chapter ends
/// with this page (or either address is not an absolute http(s) one).
std::optional<std::string> NextChapterPage(std::string_view chapter_url, std::string_view page_url,
                                           const ChapterReading& reading,
                                           const InChapterList& in_list);

}  // namespace cuijian::sites
