#include "engine/sites/ad_filter.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/charset/utf8.h"
#include "engine/sites/ad_phrases.h"
#include "engine/sites/domain_matcher.h"
#include "engine/sites/html_document.h"

namespace cuijian::sites {
namespace {

// How far apart the pieces of one ad shape may be, in characters.
constexpr std::size_t kMaxShapeGap = 40;
// The longest site name taken into an ad beside its phrase or domain, in characters.
constexpr std::size_t kMaxSiteName = 12;
// A line that says no more than this many letters besides its ads and trailing ad words is an ad.
constexpr std::size_t kMaxTailLeft = 4;
// What an ad may leave of its line, in letters, and still be part of the ad: a site name
// without a sentence mark ("笔趣阁"), a lead-in ending in a colon ("转载请注明：").
constexpr std::size_t kMaxNameLeft = 4;
constexpr std::size_t kMaxLeadIn = 8;
// The most ad phrases and domains read in one line: real lines hold a few; a hostile page's
// megabyte line of them costs no more than this many.
constexpr std::size_t kMaxFindsPerLine = 256;

struct CompiledShape {
  std::vector<std::u32string> pieces;  // folded, without inserted blanks and symbols
  AdReach reach;
  bool site_name_before;
};

// The built-in table, folded, with the shapes found by the first character of their first piece.
struct ShapeTable {
  std::vector<CompiledShape> shapes;
  std::array<std::vector<std::uint16_t>, 256> by_first;
  // The first two characters of every shape, hashed: a line with none of them (and no ASCII
  // letter or digit for a domain) is story, seen in one pass.
  std::bitset<1 << 16> openings;

  static std::size_t Opening(char32_t first, char32_t second) {
    return (first * 31 + second) & 0xFFFF;
  }
};

std::u32string FoldPiece(std::string_view utf8) {
  return FoldText(utf8, [](char32_t c) { return !IsInsertion(c); });
}

ShapeTable BuildShapeTable() {
  ShapeTable table;
  for (const AdShape& shape : BuiltinAdShapes()) {
    CompiledShape compiled{{}, shape.reach, shape.site_name_before};
    std::string_view rest = shape.pieces;
    while (!rest.empty()) {
      const std::size_t gap = rest.find("…");
      compiled.pieces.push_back(FoldPiece(rest.substr(0, gap)));
      rest = gap == std::string_view::npos ? std::string_view() : rest.substr(gap + 3);
    }
    const std::u32string& opening = compiled.pieces.front();
    table.openings.set(ShapeTable::Opening(opening[0], opening.size() > 1 ? opening[1] : 0));
    table.by_first[compiled.pieces.front().front() & 0xFF].push_back(
        static_cast<std::uint16_t>(table.shapes.size()));
    table.shapes.push_back(std::move(compiled));
  }
  return table;
}

const ShapeTable& BuiltinTable() {
  static const ShapeTable table = BuildShapeTable();
  return table;
}

bool IsAsciiAlnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Whether `line` may hold an ad: it has a letter or digit that folds to ASCII (a domain may be
// there) or two characters that open an ad shape. One pass that stores nothing, so that a story
// line costs little more than reading it.
bool MayHoldAds(std::string_view line) {
  const ShapeTable& table = BuiltinTable();
  const auto* p = reinterpret_cast<const std::uint8_t*>(line.data());
  const auto* const end = p + line.size();
  char32_t previous = 0;
  while (p < end) {
    char32_t c = *p;
    if (c < 0x80) {
      ++p;
      c = FoldChar(c);
    } else if ((c & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 &&
               (p[2] & 0xC0) == 0x80) {
      c = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      p += 3;
      if (c >= 0x3400 && c <= 0x9FFF) {  // an ideograph: neither folded nor inserted
        if (table.openings.test(ShapeTable::Opening(previous, c))) return true;
        previous = c;
        continue;
      }
      c = FoldChar(c);
    } else {
      const Utf8Step step = NextUtf8(p, end);
      p += step.length;
      c = FoldChar(step.code_point);
    }
    if (IsAsciiAlnum(c)) return true;
    if (IsInsertion(c)) continue;
    if (table.openings.test(ShapeTable::Opening(previous, c))) return true;
    previous = c;
  }
  return false;
}

bool IsContent(char32_t c) { return !IsFoldedBlank(c) && !IsPunctuation(c); }

bool IsOpening(char32_t c) {
  return c == '(' || c == '[' || c == '<' || c == '{' || c == 0x3010 || c == 0x300A ||
         c == 0x300C || c == 0x300E || c == 0x3008 || c == 0x201C || c == 0x2018 || c == 0x3016;
}

bool IsClosing(char32_t c) {
  return c == ')' || c == ']' || c == '>' || c == '}' || c == 0x3011 || c == 0x300B ||
         c == 0x300D || c == 0x300F || c == 0x3009 || c == 0x201D || c == 0x2019 || c == 0x3017;
}

// Characters between an ad's phrase and what it names: "：", "，", blanks, "-->".
bool IsLeadIn(char32_t c) {
  return IsFoldedBlank(c) || c == ':' || c == ',' || c == 0x3001 || c == '-' || c == '>' ||
         c == '=' || IsOpening(c);
}

struct Cut {
  std::size_t first;
  std::size_t last;
};

struct PhraseMatch {
  std::size_t first;  // folded index of its first character
  std::size_t last;   // one past its last character
  const CompiledShape* shape;
};

// One line's working state, kept between the lines of a text so that its buffers are reused.
class LineReader {
 public:
  // Finds the ads in `line`; their spans, merged and in order, in cuts().
  void Read(std::string_view line) {
    cuts_.clear();
    matches_.clear();
    folded_.clear();
    if (!MayHoldAds(line)) return;
    FoldLine(line, folded_);
    FindDomains(folded_, domains_);
    if (domains_.size() > kMaxFindsPerLine) domains_.resize(kMaxFindsPerLine);
    MarkSentenceEnds();
    MatchShapes();
    for (const PhraseMatch& match : matches_) {
      if (match.shape->reach == AdReach::kArgument || match.shape->reach == AdReach::kSentence) {
        CutPhrase(match);
      }
    }
    for (const DomainSpan& domain : domains_) CutDomain(domain);
    Merge();
    for (const PhraseMatch& match : matches_) {
      if (match.shape->reach == AdReach::kTail || match.shape->reach == AdReach::kAfterAd) {
        CutTail(match);
      }
    }
    Merge();
    CutShortTailLine();
  }

  const std::vector<Cut>& cuts() const { return cuts_; }
  const std::vector<FoldedChar>& folded() const { return folded_; }

  // Whether what the cuts leave of the line is story: not nothing, not a site name left beside
  // its domain ("笔趣阁"), not a lead-in that lost what it named ("首发：").
  bool KeepsStory() const {
    std::size_t content = 0;
    bool ends_sentence = false;
    char32_t last = 0;
    std::size_t cut = 0;
    for (std::size_t i = 0; i < folded_.size(); ++i) {
      while (cut < cuts_.size() && cuts_[cut].last <= i) ++cut;
      if (cut < cuts_.size() && cuts_[cut].first <= i) continue;
      const char32_t c = folded_[i].c;
      if (IsContent(c)) ++content;
      if (EndsSentence(c) || c == 0x201D || c == 0x2019 || c == 0x300D || c == 0x300F) {
        ends_sentence = true;  // a mark or a closing quote: a sentence of the story
      }
      if (!IsFoldedBlank(c)) last = c;
    }
    if (content == 0) return false;
    if (last == ':' && content <= kMaxLeadIn) return false;
    return ends_sentence || content > kMaxNameLeft;
  }

 private:
  void MarkSentenceEnds() {
    sentence_end_.assign(folded_.size(), 0);
    std::size_t domain = 0;
    for (std::size_t i = 0; i < folded_.size(); ++i) {
      while (domain < domains_.size() && domains_[domain].last <= i) ++domain;
      const bool in_domain = domain < domains_.size() && domains_[domain].first <= i;
      sentence_end_[i] = !in_domain && EndsSentence(folded_[i].c);
    }
  }

  // One past the end of the sentence that holds folded_[from]: its closing marks and quotes
  // included; the line's end when no mark ends it.
  std::size_t SentenceEnd(std::size_t from) const {
    std::size_t i = from;
    while (i < folded_.size() && !sentence_end_[i]) ++i;
    while (i < folded_.size() && (sentence_end_[i] || IsClosing(folded_[i].c))) ++i;
    return i;
  }

  void MatchShapes() {
    skeleton_.clear();
    for (std::size_t i = 0; i < folded_.size(); ++i) {
      if (!IsInsertion(folded_[i].c)) skeleton_.push_back(i);
    }
    const ShapeTable& table = BuiltinTable();
    for (std::size_t s = 0; s < skeleton_.size(); ++s) {
      for (const std::uint16_t index : table.by_first[folded_[skeleton_[s]].c & 0xFF]) {
        const CompiledShape& shape = table.shapes[index];
        std::size_t end = 0;
        if (!PieceAt(s, shape.pieces.front(), end)) continue;
        bool whole = true;
        for (std::size_t piece = 1; whole && piece < shape.pieces.size(); ++piece) {
          whole = FindPiece(end, shape.pieces[piece], end);
        }
        if (!whole) continue;
        matches_.push_back({skeleton_[s], skeleton_[end - 1] + 1, &shape});
        if (matches_.size() == kMaxFindsPerLine) return;
      }
    }
  }

  // Whether `piece` is at skeleton position `s`; `end` is then the position after it.
  bool PieceAt(std::size_t s, const std::u32string& piece, std::size_t& end) const {
    if (s + piece.size() > skeleton_.size()) return false;
    for (std::size_t k = 0; k < piece.size(); ++k) {
      if (folded_[skeleton_[s + k]].c != piece[k]) return false;
    }
    end = s + piece.size();
    return true;
  }

  // Finds `piece` within kMaxShapeGap characters after skeleton position `from`, in the same
  // sentence; `end` is then the position after it.
  bool FindPiece(std::size_t from, const std::u32string& piece, std::size_t& end) const {
    for (std::size_t s = from; s < skeleton_.size() && s <= from + kMaxShapeGap; ++s) {
      if (PieceAt(s, piece, end)) return true;
      if (sentence_end_[skeleton_[s]]) return false;
    }
    return false;
  }

  // Where a site name written right before folded_[at] starts ("笔趣阁" before "手机版…",
  // "ＸX书屋 " before a domain): a short run of letters, digits and ideographs that starts the
  // line or follows a blank or a punctuation mark. `at` itself when there is none.
  std::size_t SiteNameStart(std::size_t at) const {
    std::size_t i = at;
    while (i > 0 && IsFoldedBlank(folded_[i - 1].c)) --i;
    while (i > 0 && IsOpening(folded_[i - 1].c)) --i;
    std::size_t name = i;
    while (name > 0 && at - name <= kMaxSiteName + 2 &&
           (IsContent(folded_[name - 1].c) || IsClosing(folded_[name - 1].c) ||
            IsOpening(folded_[name - 1].c))) {
      --name;
    }
    while (name < i && IsClosing(folded_[name].c)) ++name;  // a quote that ends the story
    if (name == i || at - name > kMaxSiteName + 2) return at;
    if (name > 0 && IsContent(folded_[name - 1].c)) return at;
    return name;
  }

  // Past closing brackets and the marks that end the ad ("）", "。", "！").
  std::size_t PastClosing(std::size_t i) const {
    while (i < folded_.size() &&
           (IsClosing(folded_[i].c) || sentence_end_[i] || IsFoldedBlank(folded_[i].c))) {
      ++i;
    }
    return i;
  }

  void CutPhrase(const PhraseMatch& match) {
    std::size_t first = match.first;
    if (match.shape->site_name_before) first = SiteNameStart(first);
    std::size_t last = match.last;
    if (match.shape->reach == AdReach::kSentence) {
      last = SentenceEnd(last);
    } else {
      std::size_t i = last;
      while (i < folded_.size() && IsLeadIn(folded_[i].c)) ++i;
      const auto domain = std::find_if(domains_.begin(), domains_.end(),
                                       [i](const DomainSpan& d) { return d.first >= i; });
      const std::size_t sentence_end = SentenceEnd(last);
      if (domain != domains_.end() && domain->first <= i + kMaxSiteName &&
          domain->first < sentence_end) {
        last = PastClosing(domain->last);
      } else {
        last = sentence_end;
      }
    }
    cuts_.push_back({first, last});
  }

  // Whether only blanks and punctuation lie between the line's start or a sentence's end and
  // folded_[at].
  bool StartsSentence(std::size_t at) const {
    for (std::size_t i = at; i > 0; --i) {
      if (sentence_end_[i - 1]) return true;
      if (IsContent(folded_[i - 1].c)) return false;
    }
    return true;
  }

  // Whether only blanks and punctuation lie between folded_[at - 1] and a sentence's end or the
  // line's end.
  bool EndsSentenceAt(std::size_t at) const {
    for (std::size_t i = at; i < folded_.size(); ++i) {
      if (sentence_end_[i]) return true;
      if (IsContent(folded_[i].c)) return false;
    }
    return true;
  }

  // A domain goes when it stands at the start or the end of its sentence, with the site name
  // written before it; one inside a story sentence ("他打开了www.xxx.com搜索") stays.
  void CutDomain(const DomainSpan& domain) {
    std::size_t first = domain.first;
    while (first > 0 && IsOpening(folded_[first - 1].c)) --first;
    const bool separated =
        first < domain.first ||
        (first > 0 && (IsFoldedBlank(folded_[first - 1].c) || folded_[first - 1].c == ':'));
    const std::size_t named = separated ? SiteNameStart(first) : first;
    if (StartsSentence(named)) {
      cuts_.push_back({named, PastClosing(domain.last)});
    } else if (EndsSentenceAt(domain.last)) {
      // The story before it keeps the mark that ends its sentence.
      std::size_t last = domain.last;
      while (last < folded_.size() &&
             (IsClosing(folded_[last].c) || IsFoldedBlank(folded_[last].c))) {
        ++last;
      }
      cuts_.push_back({named, last});
    }
  }

  // Trailing ad words ("最快更新！无广告！") go with the rest of their sentence when nothing
  // but punctuation lies between them and the ad before them.
  void CutTail(const PhraseMatch& match) {
    std::size_t previous = 0;
    bool after_cut = false;
    for (const Cut& cut : cuts_) {
      if (cut.last <= match.first && cut.last >= previous) {
        previous = cut.last;
        after_cut = true;
      } else if (cut.first <= match.first && match.first < cut.last) {
        return;  // already cut
      }
    }
    if (!after_cut) return;
    for (std::size_t i = previous; i < match.first; ++i) {
      if (IsContent(folded_[i].c)) return;
    }
    cuts_.push_back({previous, SentenceEnd(match.last)});
    Merge();
  }

  // A line that says nothing but ad words ("精彩小说无弹窗免费阅读！"), with or without the ads
  // cut from it, goes whole.
  void CutShortTailLine() {
    marks_.assign(folded_.size(), 0);
    for (const Cut& cut : cuts_)
      std::fill(marks_.begin() + cut.first, marks_.begin() + cut.last, 1);
    std::size_t tails = 0;
    for (const PhraseMatch& match : matches_) {
      if (match.shape->reach != AdReach::kTail) continue;
      for (std::size_t i = match.first; i < match.last; ++i) {
        if (marks_[i] == 0 && IsContent(folded_[i].c)) ++tails;
        marks_[i] = 1;
      }
    }
    if (tails == 0) return;
    std::size_t story = 0;
    for (std::size_t i = 0; i < folded_.size(); ++i) {
      if (marks_[i] == 0 && IsContent(folded_[i].c)) ++story;
    }
    if (story <= kMaxTailLeft) {
      cuts_.clear();
      cuts_.push_back({0, folded_.size()});
    }
  }

  void Merge() {
    std::sort(cuts_.begin(), cuts_.end(),
              [](const Cut& a, const Cut& b) { return a.first < b.first; });
    std::size_t out = 0;
    for (const Cut& cut : cuts_) {
      if (cut.first >= cut.last) continue;
      if (out > 0 && cut.first <= cuts_[out - 1].last) {
        cuts_[out - 1].last = std::max(cuts_[out - 1].last, cut.last);
      } else {
        cuts_[out++] = cut;
      }
    }
    cuts_.resize(out);
  }

  std::vector<FoldedChar> folded_;
  std::vector<DomainSpan> domains_;
  std::vector<std::uint8_t> sentence_end_;
  std::vector<std::uint8_t> marks_;    // characters already taken by a cut or an ad word
  std::vector<std::size_t> skeleton_;  // folded indexes of the characters but inserted symbols
  std::vector<PhraseMatch> matches_;
  std::vector<Cut> cuts_;
};

// Adds `line`'s filtered form to `out`: kept whole, kept with the cut pieces after it, or
// dropped whole.
void AddFilteredLine(std::string_view line, const LineReader& reader,
                     std::vector<FilteredLine>& out) {
  const std::vector<Cut>& cuts = reader.cuts();
  if (cuts.empty()) {
    out.push_back({std::string(line), false});
    return;
  }
  if (!reader.KeepsStory()) {
    out.push_back({std::string(line), true});
    return;
  }
  const std::vector<FoldedChar>& folded = reader.folded();
  const auto byte_at = [&](std::size_t index) {
    return index < folded.size() ? folded[index].begin : static_cast<std::uint32_t>(line.size());
  };
  // The line's indent stays; the text on either side of a cut loses the blanks that touched it.
  std::size_t indent = 0;
  while (indent < folded.size() && IsFoldedBlank(folded[indent].c)) ++indent;
  std::string kept;
  std::size_t from = 0;
  for (std::size_t k = 0; k <= cuts.size(); ++k) {
    std::size_t to = k < cuts.size() ? cuts[k].first : folded.size();
    if (k > 0) {
      while (from < to && IsFoldedBlank(folded[from].c)) ++from;
    }
    if (k < cuts.size()) {
      const std::size_t floor = k == 0 ? std::min(indent, to) : from;
      while (to > floor && IsFoldedBlank(folded[to - 1].c)) --to;
    }
    if (from < to) kept.append(line.substr(byte_at(from), byte_at(to) - byte_at(from)));
    if (k < cuts.size()) from = cuts[k].last;
  }
  out.push_back({std::move(kept), false});
  for (const Cut& cut : cuts) {
    const std::string_view piece =
        TrimBlanks(line.substr(byte_at(cut.first), byte_at(cut.last) - byte_at(cut.first)));
    if (!piece.empty()) out.push_back({std::string(piece), true});
  }
}

// Calls `each` with every line of `text`, without its "\n" or "\r\n".
template <typename Each>
void ForEachLine(std::string_view text, Each&& each) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

std::unique_ptr<RE2> CompilePattern(const std::string& pattern, std::string* error) {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_encoding(RE2::Options::EncodingUTF8);
  auto re = std::make_unique<RE2>(pattern, options);
  if (!re->ok()) {
    if (error != nullptr) *error = re->error();
    return nullptr;
  }
  return re;
}

}  // namespace

struct LineFilter::Impl {
  bool builtin_ads = true;
  std::vector<std::string> drop_lines;
  std::vector<std::unique_ptr<RE2>> drop_patterns;

  bool RuleDrops(std::string_view line) const {
    for (const std::string& drop : drop_lines) {
      if (!drop.empty() && line.find(drop) != std::string_view::npos) return true;
    }
    const re2::StringPiece piece(line.data(), line.size());
    for (const std::unique_ptr<RE2>& re : drop_patterns) {
      if (RE2::PartialMatch(piece, *re)) return true;
    }
    return false;
  }
};

bool DropPatternCompiles(const std::string& pattern, std::string* error) {
  return CompilePattern(pattern, error) != nullptr;
}

std::optional<LineFilter> LineFilter::Make(const Options& options, std::string* error) {
  auto impl = std::make_shared<Impl>();
  impl->builtin_ads = options.builtin_ads;
  impl->drop_lines = options.drop_lines;
  for (const std::string& pattern : options.drop_patterns) {
    std::string why;
    std::unique_ptr<RE2> re = CompilePattern(pattern, &why);
    if (re == nullptr) {
      if (error != nullptr) *error = "bad drop pattern '" + pattern + "': " + why;
      return std::nullopt;
    }
    impl->drop_patterns.push_back(std::move(re));
  }
  LineFilter filter;
  filter.impl_ = std::move(impl);
  return filter;
}

LineFilter::LineFilter() : impl_(std::make_shared<const Impl>()) {}

std::vector<FilteredLine> LineFilter::Filter(std::string_view text) const {
  std::vector<FilteredLine> out;
  LineReader reader;
  ForEachLine(text, [&](std::string_view line) {
    if (impl_->RuleDrops(line)) {
      out.push_back({std::string(line), true});
      return;
    }
    if (!impl_->builtin_ads || line.empty()) {
      out.push_back({std::string(line), false});
      return;
    }
    reader.Read(line);
    AddFilteredLine(line, reader, out);
  });
  return out;
}

std::string LineFilter::Kept(std::string_view text) const {
  std::vector<std::string> lines;
  for (FilteredLine& line : Filter(text)) {
    if (!line.dropped) lines.push_back(std::move(line.text));
  }
  return JoinCleanLines(lines);
}

}  // namespace cuijian::sites
