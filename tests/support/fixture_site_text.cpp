/*
 * Builds the fixed texts that fixture sites serve and that tests compare against: ad lines with
 * the book title spliced in, glued ads, chapter names and story lines picked from small word
 * tables by arithmetic on their indices, and placeholder texts. TrimmedLine and StoryLines turn a
 * book's text into the lines a test expects: blanks of several widths trimmed, empty lines
 * dropped, each line ended by CRLF. ChineseNumeral spells 1 to 9999 in Chinese digits.
 */
#include "tests/support/fixture_site_text.h"

namespace cuijian::testing {

std::vector<std::string> LineAds(const std::string& title) {
  // The title is spliced in at three places over two lines, so these ads differ from book to book.
  return {
      "天才一秒记住本站地址：www.lumingshushe.cc",
      "请记住本书首发域名：qcwenku8.la。鹿鸣书舍手机版阅读网址：m.qcwenku8.la",
      "最新章节请到星槎阁阅读，地址：xingchage9.top",
      "您可以在百度里搜索“" + title + " 鹿鸣书舍”查找最新章节！",
      "喜欢" + title + "请大家收藏：(www.xingchage9.top)" + title + "星槎阁更新速度最快。",
      "本小说首发站点：ｗｗｗ．ｌｕｍｉｎｇｓｈｕｓｈｅ．ｃｃ",
      "请退出转码页面，请下载星槎阁app阅读最新章节。",
      "章节错误,点此举报(免注册),举报后维护人员会在两分钟内校正章节内容,请耐心等待,并刷新页面。",
      "w w w . q c w e n k u 8 . l a",
      "ωωω.ｑｃｗｅｎｋｕ８.℃òＭ",
      "ＬＭ书舍 www.lｕmingshｕshe.vip",
      "看最快更新就上 www.qingнuge.info",
      // Shapes that are no phrase of any table: a bare mobile address, a bracketed name.
      "m.lumingshushe.cc 手机阅读更方便",
      "【星槎阁 xingchage9.top】",
  };
}

std::vector<GluedAd> GluedAds() {
  return {
      {"请记住本书首发域名：qcwenku8.la。鹿鸣书舍手机版阅读网址：m.qcwenku8.la", true},
      {"ｗｗｗ．ｘｉｎｇｃｈａｇｅ９．ｔｏｐ", true},
      {"天才一秒记住本站地址：www.lumingshushe.cc", false},
  };
}

std::string ChapterName(int n) {
  static const char* const kNames[] = {"初见", "夜雨", "归途", "旧梦", "山门", "渡口", "灯火",
                                       "残卷", "晨钟", "远行", "故人", "风起", "石桥"};
  // The first word cycles with n and the second mixes in 7n and n/13: n = 0 gives kNames[0] +
  // kNames[3], and n = 1 gives kNames[1] + kNames[10].
  return std::string(kNames[n % 13]) + std::string(kNames[(n * 7 + n / 13 + 3) % 13]);
}

std::string StoryLine(int n, int p, int i) {
  static const char* const kWho[] = {"林舟", "沈青", "老掌柜", "阿蛮", "白先生", "小满"};
  static const char* const kWhat[] = {
      "推开木窗，看见巷口的灯笼被风吹得摇摇晃晃", "把那封没寄出的信又读了一遍，叹了口气",
      "在石阶上坐了很久，直到雨停了才起身",       "数着铜钱，盘算明天该去哪家铺子买米",
      "听见远处传来钟声，心里忽然安静下来",       "提着灯走过长街，影子被拉得很长很长",
  };
  // The speaker comes from (n + i) % 6 and the action from (3n + p + i) % 6; writing n, p and i
  // themselves into the line is what keeps every line distinct. For example, n=1, p=2, i=3 takes
  // kWho[4] and kWhat[2].
  return std::string(kWho[(n + i) % 6]) + "在第" + std::to_string(n) + "章第" + std::to_string(p) +
         "页第" + std::to_string(i) + "段里" + kWhat[(n * 3 + p + i) % 6] + "。";
}

std::string PlaceholderText(Placeholder kind) {
  // Every kind other than kTyping and kErrorPage gets the shorter update notice.
  if (kind == Placeholder::kErrorPage) return "";
  return kind == Placeholder::kTyping
             ? "正在手打中，请稍等片刻，内容更新后，请重新刷新页面，即可获取最新更新！"
             : "章节内容正在更新，请稍后刷新…";
}

std::string_view TrimmedLine(std::string_view text) {
  static constexpr std::string_view kNbsp = "\xC2\xA0";
  static constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
  // "&ensp;" and "&emsp;" indents, which a book keeps as the page shows them.
  static constexpr std::string_view kEnSpace = "\xE2\x80\x82";
  static constexpr std::string_view kEmSpace = "\xE2\x80\x83";
  // Passes repeat until one removes nothing, because taking off one blank can bare another kind
  // that was already passed over: a space, then a kIdeographicSpace, then another space needs a
  // second pass.
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (std::string_view blank :
         {std::string_view(" "), std::string_view("\t"), std::string_view("\r"), kNbsp,
          kIdeographicSpace, kEnSpace, kEmSpace}) {
      while (text.starts_with(blank)) {
        text.remove_prefix(blank.size());
        trimmed = true;
      }
      while (text.ends_with(blank)) {
        text.remove_suffix(blank.size());
        trimmed = true;
      }
    }
  }
  return text;
}

std::string StoryLines(std::string_view book_text) {
  std::string lines;
  // Lines split on '\n' only; a '\r' before it is trimmed as a blank, so CRLF and LF text give the
  // same result.
  while (!book_text.empty()) {
    const std::size_t end = book_text.find('\n');
    const std::string_view line = TrimmedLine(book_text.substr(0, end));
    if (!line.empty()) {
      lines += line;
      // Every kept line ends in CRLF, the last one too, so "a\n\n b" gives "a\r\nb\r\n".
      lines += "\r\n";
    }
    book_text.remove_prefix(end == std::string_view::npos ? book_text.size() : end + 1);
  }
  return lines;
}

std::string ChineseNumeral(int number) {
  // Outside 1..9999, including 0 and negatives, the result is empty.
  if (number < 1 || number > 9999) return "";
  static const char* const kDigits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  static const char* const kUnits[] = {"千", "百", "十", ""};
  const int places[] = {number / 1000, number / 100 % 10, number / 10 % 10, number % 10};
  std::string text;
  bool zero_pending = false;
  for (int i = 0; i < 4; ++i) {
    if (places[i] == 0) {
      // A zero sets a pending 零 only after some digit has been written, so leading zeros vanish
      // and trailing zeros never emit one: 1005 gives 一千零五, and 20 gives 二十.
      zero_pending = !text.empty();
      continue;
    }
    if (zero_pending) text += kDigits[0];
    zero_pending = false;
    // "十二", not "一十二", when the number begins with its tens.
    if (!(i == 2 && places[i] == 1 && text.empty())) text += kDigits[places[i]];
    text += kUnits[i];
  }
  return text;
}

}  // namespace cuijian::testing
