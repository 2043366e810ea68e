#include "engine/sites/source_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include "pcre2.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/charset/utf8.h"
#include "engine/sites/html_document.h"

namespace cuijian::sites {
namespace {

// How much one match may backtrack before it gives up: enough for every sane pattern on a
// chapter page, far too little for one that backtracks without end. The depth allows a repeated
// group such as "(?:.|\n)*?" across a long chapter; the heap bound caps what that may take.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 250'000;
constexpr std::uint32_t kHeapLimitKib = 64 * 1024;

struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataFree>;
using MatchContextPtr = std::unique_ptr<pcre2_match_context, MatchContextFree>;

std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 4;
}

}  // namespace

struct SourceRegex::Code {
  pcre2_code* code = nullptr;
  std::uint32_t groups = 0;
  Code() = default;
  Code(const Code&) = delete;
  Code& operator=(const Code&) = delete;
  ~Code() { pcre2_code_free(code); }
};

namespace {

// One run of matches over one subject: the match data and the limits, for one thread.
class Matcher {
 public:
  Matcher(const SourceRegex::Code& code, std::string_view subject)
      : code_(code),
        subject_(subject),
        data_(pcre2_match_data_create_from_pattern(code.code, nullptr)),
        context_(pcre2_match_context_create(nullptr)) {
    if (context_ != nullptr) {
      pcre2_set_match_limit(context_.get(), kMatchLimit);
      pcre2_set_depth_limit(context_.get(), kDepthLimit);
      pcre2_set_heap_limit(context_.get(), kHeapLimitKib);
    }
  }

  // 1 on a match from `start` on, 0 on none, -1 when matching failed (limits, no memory).
  int Find(std::size_t start) {
    if (data_ == nullptr || context_ == nullptr) return -1;
    const int rc =
        pcre2_match(code_.code, reinterpret_cast<PCRE2_SPTR>(subject_.data()), subject_.size(),
                    start, PCRE2_NO_UTF_CHECK, data_.get(), context_.get());
    if (rc == PCRE2_ERROR_NOMATCH) return 0;
    return rc < 0 ? -1 : 1;
  }

  std::size_t Start() const { return pcre2_get_ovector_pointer(data_.get())[0]; }
  std::size_t End() const { return pcre2_get_ovector_pointer(data_.get())[1]; }

  // Appends group `n` of the last match ("" when it took no part or does not exist).
  void AppendGroup(std::uint32_t n, std::string& out) const {
    if (n >= pcre2_get_ovector_count(data_.get())) return;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_.get());
    if (ovector[2 * n] == PCRE2_UNSET || ovector[2 * n + 1] < ovector[2 * n]) return;
    out.append(subject_.substr(ovector[2 * n], ovector[2 * n + 1] - ovector[2 * n]));
  }

  // Appends `replacement` for the last match, read in Java's syntax.
  void AppendReplacement(std::string_view replacement, std::string& out) const {
    for (std::size_t i = 0; i < replacement.size(); ++i) {
      const char c = replacement[i];
      if (c == '\\' && i + 1 < replacement.size()) {
        out += replacement[++i];
        continue;
      }
      if (c != '$' || i + 1 >= replacement.size()) {
        out += c;
        continue;
      }
      const char next = replacement[i + 1];
      if (next >= '0' && next <= '9') {
        // Java takes more digits while the number still names a group.
        std::uint32_t n = static_cast<std::uint32_t>(next - '0');
        i += 1;
        while (i + 1 < replacement.size() && replacement[i + 1] >= '0' &&
               replacement[i + 1] <= '9') {
          const std::uint32_t longer =
              n * 10 + static_cast<std::uint32_t>(replacement[i + 1] - '0');
          if (longer > code_.groups) break;
          n = longer;
          ++i;
        }
        AppendGroup(n, out);
        continue;
      }
      if (next == '{') {
        const std::size_t close = replacement.find('}', i + 2);
        if (close != std::string_view::npos) {
          const std::string name(replacement.substr(i + 2, close - i - 2));
          const int n = pcre2_substring_number_from_name(
              code_.code, reinterpret_cast<PCRE2_SPTR>(name.c_str()));
          if (n > 0) AppendGroup(static_cast<std::uint32_t>(n), out);
          i = close;
          continue;
        }
      }
      out += c;
    }
  }

 private:
  const SourceRegex::Code& code_;
  std::string_view subject_;
  MatchDataPtr data_;
  MatchContextPtr context_;
};

}  // namespace

SourceRegex::SourceRegex(std::shared_ptr<const Code> code) : code_(std::move(code)) {}

std::optional<SourceRegex> SourceRegex::Compile(std::string_view pattern, std::string* error) {
  // "\C" could cut a character in two; it is refused.
  int code = 0;
  PCRE2_SIZE offset = 0;
  auto compiled = std::make_shared<Code>();
  compiled->code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                    PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C, &code, &offset, nullptr);
  if (compiled->code == nullptr) {
    if (error != nullptr) {
      PCRE2_UCHAR message[256] = {};
      pcre2_get_error_message(code, message, sizeof message);
      *error = std::string(reinterpret_cast<const char*>(message)) + " at character " +
               std::to_string(offset + 1);
    }
    return std::nullopt;
  }
  pcre2_pattern_info(compiled->code, PCRE2_INFO_CAPTURECOUNT, &compiled->groups);
  return SourceRegex(std::move(compiled));
}

std::optional<std::string> SourceRegex::Replace(std::string_view text, std::string_view replacement,
                                                bool first_only) const {
  std::string checked;
  if (!IsValidUtf8(text)) {
    checked = ValidUtf8(text);
    text = checked;
  }
  Matcher matcher(*code_, text);
  std::string out;
  std::size_t copied = 0;  // text before this is in `out`
  std::size_t from = 0;    // where the next search starts
  while (from <= text.size()) {
    const int found = matcher.Find(from);
    if (found < 0) return std::nullopt;
    if (found == 0) break;
    const std::size_t start = matcher.Start();
    const std::size_t end = matcher.End();
    out.append(text.substr(copied, start - copied));
    matcher.AppendReplacement(replacement, out);
    copied = end;
    if (first_only) break;
    if (end > start) {
      from = end;
    } else {
      // An empty match: the next search starts one character on, as Java's does.
      if (end >= text.size()) break;
      from = end + Utf8SequenceLength(static_cast<unsigned char>(text[end]));
    }
  }
  if (copied < text.size()) out.append(text.substr(copied));
  return out;
}

std::optional<std::string> SourceRegex::ReplaceFirstMatchOnly(std::string_view text,
                                                              std::string_view replacement) const {
  std::string checked;
  if (!IsValidUtf8(text)) {
    checked = ValidUtf8(text);
    text = checked;
  }
  Matcher matcher(*code_, text);
  const int found = matcher.Find(0);
  if (found < 0) return std::nullopt;
  std::string out;
  if (found > 0) matcher.AppendReplacement(replacement, out);
  return out;
}

std::optional<bool> SourceRegex::Found(std::string_view text) const {
  std::string checked;
  if (!IsValidUtf8(text)) {
    checked = ValidUtf8(text);
    text = checked;
  }
  Matcher matcher(*code_, text);
  const int found = matcher.Find(0);
  if (found < 0) return std::nullopt;
  return found > 0;
}

}  // namespace cuijian::sites
