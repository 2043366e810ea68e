#pragma once

#include <string_view>

namespace cuijian {

/// Whether the text a reader typed (UTF-8) is an address rather than a book's name: text that
/// begins with a scheme ("http://", "https://", "ftp://", …), or that looks like a host with no
/// blank anywhere: it holds a dot ("www.example.com/1/") or is a host and its port
/// ("localhost:8080/b/"). Blanks at either end do not count. false for empty text and for every
/// other text ("斗破苍穹", "Re:Zero"), which would be a book's name.
bool IsAddressText(std::string_view text);

}  // namespace cuijian
