#include "engine/charset/page_charset.h"

#include <algorithm>
#include <cstring>

#include "engine/charset/big5.h"
#include "engine/charset/gb18030.h"
#include "engine/charset/utf8.h"
#include "text/ascii_case.h"

namespace cuijian {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

/// The HTML attributes of one tag that tell its charset.
struct MetaAttributes {
  std::optional<std::string_view> charset;
  std::optional<std::string_view> http_equiv;
  std::optional<std::string_view> content;
};

/// Reads the attributes of the tag whose name ends at `pos` up to its '>'. Returns the position
/// after the '>', or npos when the tag does not end within `text`.
std::size_t ReadAttributes(std::string_view text, std::size_t pos, MetaAttributes& attributes) {
  while (true) {
    while (pos < text.size() && (IsBlank(text[pos]) || text[pos] == '/')) ++pos;
    if (pos >= text.size()) return std::string_view::npos;
    if (text[pos] == '>') return pos + 1;
    const std::size_t name_start = pos;
    while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != '=' && text[pos] != '>' &&
           text[pos] != '/') {
      ++pos;
    }
    const std::string_view name = text.substr(name_start, pos - name_start);
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    std::string_view value;
    if (pos < text.size() && text[pos] == '=') {
      ++pos;
      while (pos < text.size() && IsBlank(text[pos])) ++pos;
      if (pos >= text.size()) return std::string_view::npos;
      if (text[pos] == '"' || text[pos] == '\'') {
        const std::size_t close = text.find(text[pos], pos + 1);
        if (close == std::string_view::npos) return std::string_view::npos;
        value = text.substr(pos + 1, close - pos - 1);
        pos = close + 1;
      } else {
        const std::size_t value_start = pos;
        while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != '>') ++pos;
        value = text.substr(value_start, pos - value_start);
      }
    }
    // The first of repeated attributes counts, as in HTML.
    if (EqualsAsciiNoCase(name, "charset") && !attributes.charset) attributes.charset = value;
    if (EqualsAsciiNoCase(name, "http-equiv") && !attributes.http_equiv) {
      attributes.http_equiv = value;
    }
    if (EqualsAsciiNoCase(name, "content") && !attributes.content) attributes.content = value;
  }
}

/// The label in the charset parameter of a Content-Type value, quotes taken off; nullopt when
/// there is none.
std::optional<std::string_view> CharsetParameter(std::string_view content_type) {
  // Each "charset" followed by "=" is tried in turn, so that "x-charset-info=1; charset=gbk" and
  // the like still find the parameter.
  for (std::size_t pos = 0; pos + 7 <= content_type.size(); ++pos) {
    if (!StartsWithAsciiNoCase(content_type.substr(pos), "charset")) continue;
    std::size_t at = pos + 7;
    while (at < content_type.size() && IsBlank(content_type[at])) ++at;
    if (at >= content_type.size() || content_type[at] != '=') continue;
    ++at;
    while (at < content_type.size() && IsBlank(content_type[at])) ++at;
    std::string_view rest = content_type.substr(at);
    std::string_view value;
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
      const std::size_t close = rest.find(rest.front(), 1);
      value = rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    } else {
      value = rest.substr(0, std::min(rest.find(';'), rest.size()));
    }
    return value;
  }
  return std::nullopt;
}

/// True for a label of UTF-16, which a meta tag cannot mean: bytes that an ASCII tag can be read
/// from are not UTF-16, so HTML takes such a tag for UTF-8.
bool IsUtf16Label(std::string_view label) {
  label = TrimBlanks(label);
  static constexpr std::string_view kLabels[] = {"csunicode", "iso-10646-ucs-2", "ucs-2",
                                                 "unicode",   "unicodefeff",     "unicodefffe",
                                                 "utf-16",    "utf-16be",        "utf-16le"};
  return std::any_of(std::begin(kLabels), std::end(kLabels),
                     [&](std::string_view known) { return EqualsAsciiNoCase(label, known); });
}

/// The charset that a meta tag's attributes name; nullopt when they name none that is read.
std::optional<PageCharset> CharsetOfMeta(const MetaAttributes& attributes) {
  std::optional<std::string_view> label = attributes.charset;
  if (!label && attributes.http_equiv && attributes.content &&
      EqualsAsciiNoCase(TrimBlanks(*attributes.http_equiv), "content-type")) {
    label = CharsetParameter(*attributes.content);
  }
  if (!label) return std::nullopt;
  if (IsUtf16Label(*label)) return PageCharset::kUtf8;
  return CharsetFromLabel(*label);
}

/// The detected charset and, when it was worked out on the way, whether the body is UTF-8.
struct Detection {
  PageCharset charset;
  std::optional<bool> valid_utf8;
};

Detection Detect(std::string_view body, std::string_view content_type,
                 std::optional<PageCharset> forced) {
  if (forced) return {*forced, std::nullopt};
  if (body.starts_with(kUtf8Bom)) return {PageCharset::kUtf8, std::nullopt};
  std::optional<bool> valid_utf8;
  auto usable = [&](std::optional<PageCharset> label) {
    if (!label) return false;
    if (*label != PageCharset::kUtf8) return true;
    if (!valid_utf8) valid_utf8 = IsValidUtf8(body);
    return *valid_utf8;  // sites mislabel: a UTF-8 label on other bytes is passed over
  };
  if (const auto from_header = CharsetFromContentType(content_type); usable(from_header)) {
    return {*from_header, valid_utf8};
  }
  if (const auto from_meta = CharsetFromMeta(body); usable(from_meta)) {
    return {*from_meta, valid_utf8};
  }
  if (!valid_utf8) valid_utf8 = IsValidUtf8(body);
  return {*valid_utf8 ? PageCharset::kUtf8 : PageCharset::kGb18030, valid_utf8};
}

}  // namespace

std::optional<PageCharset> CharsetFromLabel(std::string_view label) {
  // Quotes around the label are taken off too, as before: no label holds one.
  while (!label.empty() &&
         (IsBlank(label.front()) || label.front() == '"' || label.front() == '\''))
    label.remove_prefix(1);
  while (!label.empty() && (IsBlank(label.back()) || label.back() == '"' || label.back() == '\''))
    label.remove_suffix(1);
  struct Name {
    std::string_view label;
    PageCharset charset;
  };
  // The Encoding Standard's labels of UTF-8, GBK, gb18030 and Big5 (the program reads GBK as
  // gb18030, as the standard's GBK decoder does), then names other software gives the same
  // encodings, accepted as before.
  static constexpr Name kNames[] = {
      {"unicode-1-1-utf-8", PageCharset::kUtf8},
      {"unicode11utf8", PageCharset::kUtf8},
      {"unicode20utf8", PageCharset::kUtf8},
      {"utf-8", PageCharset::kUtf8},
      {"utf8", PageCharset::kUtf8},
      {"x-unicode20utf8", PageCharset::kUtf8},
      {"chinese", PageCharset::kGb18030},
      {"csgb2312", PageCharset::kGb18030},
      {"csiso58gb231280", PageCharset::kGb18030},
      {"gb2312", PageCharset::kGb18030},
      {"gb_2312", PageCharset::kGb18030},
      {"gb_2312-80", PageCharset::kGb18030},
      {"gbk", PageCharset::kGb18030},
      {"iso-ir-58", PageCharset::kGb18030},
      {"x-gbk", PageCharset::kGb18030},
      {"gb18030", PageCharset::kGb18030},
      {"big5", PageCharset::kBig5},
      {"big5-hkscs", PageCharset::kBig5},
      {"cn-big5", PageCharset::kBig5},
      {"csbig5", PageCharset::kBig5},
      {"x-x-big5", PageCharset::kBig5},
      {"cp936", PageCharset::kGb18030},
      {"euc-cn", PageCharset::kGb18030},
      {"cp950", PageCharset::kBig5},
  };
  for (const Name& name : kNames) {
    if (EqualsAsciiNoCase(label, name.label)) return name.charset;
  }
  return std::nullopt;
}

std::optional<PageCharset> CharsetFromContentType(std::string_view content_type) {
  const std::optional<std::string_view> label = CharsetParameter(content_type);
  return label ? CharsetFromLabel(*label) : std::nullopt;
}

std::optional<PageCharset> CharsetFromMeta(std::string_view body) {
  const std::string_view window = body.substr(0, std::min(body.size(), kMetaCharsetWindow));
  std::size_t pos = 0;
  while ((pos = window.find('<', pos)) != std::string_view::npos) {
    const std::string_view rest = window.substr(pos);
    if (rest.starts_with("<!--")) {
      const std::size_t close = window.find("-->", pos + 4);
      if (close == std::string_view::npos) return std::nullopt;
      pos = close + 3;
      continue;
    }
    if (StartsWithAsciiNoCase(rest, "<meta") && rest.size() > 5 &&
        (IsBlank(rest[5]) || rest[5] == '/')) {
      MetaAttributes attributes;
      const std::size_t after = ReadAttributes(window, pos + 5, attributes);
      if (after == std::string_view::npos) return std::nullopt;
      if (const auto charset = CharsetOfMeta(attributes)) return charset;
      pos = after;
      continue;
    }
    ++pos;
  }
  return std::nullopt;
}

PageCharset DetectPageCharset(std::string_view body, std::string_view content_type,
                              std::optional<PageCharset> forced) {
  return Detect(body, content_type, forced).charset;
}

std::string DecodePageToUtf8(std::string_view body, std::string_view content_type,
                             std::optional<PageCharset> forced) {
  const Detection detection = Detect(body, content_type, forced);
  std::string out;
  switch (detection.charset) {
    case PageCharset::kUtf8: {
      if (body.starts_with(kUtf8Bom)) body.remove_prefix(kUtf8Bom.size());
      // A well-formed page (the usual case, already checked on the way) is copied as it is.
      const bool valid = detection.valid_utf8.value_or(false) || IsValidUtf8(body);
      out = valid ? std::string(body) : SanitizeUtf8(body);
      break;
    }
    case PageCharset::kGb18030:
      out = Gb18030ToUtf8(body);
      break;
    case PageCharset::kBig5:
      out = Big5ToUtf8(body);
      break;
  }
  // A byte order mark of the page's own charset (GB18030 has one too) decodes to U+FEFF.
  if (std::string_view(out).starts_with(kUtf8Bom)) out.erase(0, kUtf8Bom.size());
  if (std::memchr(out.data(), '\0', out.size()) != nullptr) std::erase(out, '\0');
  return out;
}

}  // namespace cuijian
