/*
 * Holds the built-in word tables that the chapter text checks read: the ad shapes used by the line
 * filter, the phrases of placeholder chapters, the texts of site error pages and the words of page
 * chrome. Each table is a constexpr array of string views over literals, handed out as a span, so
 * callers read static storage that lives as long as the program. The line filter folds every shape
 * once, on its first use, and indexes it by its first character. Adding an entry needs no other
 * change, because each span takes its array's length.
 */
#include "engine/sites/ad_phrases.h"

#include <iterator>

namespace cuijian::sites {
namespace {

using enum AdReach;

// Pieces are written as folding leaves them (half-width "," and "(", lower-case "app"), because
// matching compares folded characters exactly. "…" splits the pieces and is skipped as its three
// UTF-8 bytes. The first piece must not be empty, since the table builder reads its first
// character. Overlapping entries such as "一秒记住" and "天才一秒记住" both match, and their cuts merge into
// one span. kTail and kAfterAd entries are cut only when nothing but punctuation lies between them
// and an earlier cut. A line left with at most four letters besides kTail words is dropped whole.
constexpr AdShape kAdShapes[] = {
    // "天才一秒记住本站地址：…", "一秒记住【…】", in simplified and traditional forms.
    {"天才一秒记住", kArgument, false},
    {"一秒记住", kArgument, false},
    {"壹秒记住", kArgument, false},
    {"1秒记住", kArgument, false},
    {"一秒記住", kArgument, false},
    {"壹秒記住", kArgument, false},
    {"记住本站地址", kArgument, false},
    {"記住本站地址", kArgument, false},
    {"记住本站网址", kArgument, false},
    {"请记住本站", kArgument, false},
    {"记住本站", kArgument, false},
    {"本站域名", kArgument, false},
    {"记住网址", kArgument, false},
    {"记住域名", kArgument, false},
    // "请记住本书首发域名：…", "本小说首发站点：…".
    {"请记住本书首发域名", kArgument, false},
    {"請記住本書首發域名", kArgument, false},
    {"本书首发域名", kArgument, false},
    {"首发域名", kArgument, false},
    {"首發域名", kArgument, false},
    {"本小说首发站点", kArgument, false},
    {"首发站点", kArgument, false},
    {"首发网址", kArgument, false},
    {"首发地址", kArgument, false},
    // "X手机版阅读网址：…", "X最新网址：…".
    {"手机版阅读网址", kArgument, true},
    {"手機版閱讀網址", kArgument, true},
    {"手机阅读网址", kArgument, true},
    {"手机版网址", kArgument, true},
    {"手机版阅读", kArgument, true},
    {"手机用户请浏览", kArgument, true},
    {"手机用户请访问", kArgument, true},
    {"手机请访问", kArgument, true},
    {"阅读网址", kArgument, true},
    {"最新网址", kArgument, true},
    {"最新地址", kArgument, true},
    {"最新域名", kArgument, true},
    {"备用网址", kArgument, true},
    {"备用域名", kArgument, true},
    {"收藏本站", kArgument, false},
    {"请收藏本站", kArgument, false},
    {"请大家收藏", kArgument, false},
    // "喜欢X请大家收藏：(…)X更新速度最快。"
    {"喜欢…请大家收藏…最快", kSentence, false},
    {"喜欢…请大家收藏", kSentence, false},
    // "您可以在百度里搜索“X Y”查找最新章节！"
    {"您可以在百度里搜索…最新章节", kSentence, false},
    {"百度里搜索…查找最新章节", kSentence, false},
    {"百度搜索…最新章节", kSentence, false},
    {"请百度搜索", kSentence, false},
    {"最新章节请到", kSentence, false},
    {"看最新章节请到", kSentence, false},
    {"最新章节请访问", kSentence, false},
    {"为您提供…最快…更新", kSentence, true},
    {"为你提供…最快…更新", kSentence, true},
    // "请退出转码页面，请下载X app 阅读最新章节。"
    {"请退出转码页面", kSentence, false},
    {"退出转码页面", kSentence, false},
    {"请下载…app…阅读", kSentence, false},
    {"下载…app…最新章节", kSentence, false},
    {"下载…app…免费阅读", kSentence, false},
    // "章节错误,点此举报(免注册),举报后维护人员会在两分钟内校正章节内容,请耐心等待,并刷新页面。"
    {"章节错误,点此举报", kSentence, false},
    {"点此举报(免注册)", kSentence, false},
    {"举报后维护人员会在", kSentence, false},
    {"热门推荐:", kSentence, false},
    {"看书福利", kSentence, false},
    {"本章阅读完毕", kSentence, false},
    {"更多请搜索", kSentence, false},
    {"看小说就到", kSentence, false},
    {"看书就到", kSentence, false},
    {"关注…公众号…领", kSentence, false},
    {"首发来自", kSentence, false},
    {"第一时间看正版", kSentence, false},
    {"转载请注明出处", kArgument, false},
    {"本书由…首发", kSentence, false},
    {"加入书签,方便阅读", kSentence, false},
    {"小说网友请提示", kSentence, false},
    {"最快更新…最新章节", kSentence, false},
    // Words that trail another ad: "…最快更新！无广告！", "精彩小说无弹窗免费阅读！"
    {"无弹窗", kTail, false},
    {"无广告", kTail, false},
    {"最快更新", kTail, false},
    {"更新最快", kTail, false},
    {"更新速度最快", kTail, false},
    {"全网最快", kTail, false},
    {"免费阅读", kTail, false},
    {"精彩小说", kTail, false},
    {"全文字更新", kTail, false},
    {"无错小说", kTail, false},
    {"无错版", kTail, false},
    {"全文阅读", kTail, false},
    {"阅读更多精彩", kTail, false},
    // Words that finish an ad only right after it: "…m.xxx.com阅读，更优质的阅读体验。"
    {"阅读", kAfterAd, false},
    {"访问", kAfterAd, false},
    {"观看", kAfterAd, false},
    {"查看", kAfterAd, false},
    {"最新章节", kAfterAd, false},
    {"更优质", kAfterAd, false},
    {"阅读体验", kAfterAd, false},
    {"现金红包", kAfterAd, false},
    {"即可领取", kAfterAd, false},
    // "m.xxx.cc 手机阅读更方便", "…手机上看更方便".
    {"手机阅读", kAfterAd, false},
    {"手机上阅读", kAfterAd, false},
    {"手机上看", kAfterAd, false},
    {"手机看", kAfterAd, false},
    {"更方便", kAfterAd, false},
    {"方便阅读", kAfterAd, false},
};

// Short forms such as "手打中" or "加载中" sit beside the longer phrases that contain them, so a
// placeholder worded differently around the core words is still caught.
constexpr std::string_view kPlaceholderPhrases[] = {
    "正在手打中",       "正在手打",         "手打中",         "请稍等片刻",     "请稍后",
    "请稍候",           "章节内容正在更新", "内容正在更新",   "正在更新中",     "内容更新中",
    "内容更新后",       "请稍后刷新",       "请重新刷新页面", "重新刷新",       "刷新页面",
    "即可获取最新更新", "本章节内容缺失",   "内容缺失",       "暂无内容",       "此章节为空",
    "章节为空",         "内容为空",         "暂无章节内容",   "章节内容加载中", "加载中",
    "敬请期待",         "作者正在码字",     "尚未更新",       "还未更新",       "防盗章节",
    "本章内容未更新",   "请耐心等待",       "马上更新",       "稍后再来",       "此章节正在审核",
    "审核中",
};

// Entries with Latin letters are written in lower case; the bare status numbers and server names
// sit beside Chinese error wording.
constexpr std::string_view kErrorPagePhrases[] = {
    "404",
    "403",
    "500",
    "502",
    "503",
    "not found",
    "forbidden",
    "bad gateway",
    "service unavailable",
    "internal server error",
    "nginx",
    "apache",
    "页面不存在",
    "页面未找到",
    "找不到页面",
    "您访问的页面不存在",
    "出错了",
    "出错啦",
    "错误",
    "error",
    "章节不存在",
    "该章节不存在",
    "文章不存在",
    "已被删除",
    "访问的页面",
    "您要访问的",
};

// Navigation and reader-setting labels that a placeholder page may carry around its phrase.
constexpr std::string_view kPageChromeWords[] = {
    "返回目录", "加入书签", "上一章",   "下一章",   "上一页",   "下一页", "返回书页",
    "章节目录", "投推荐票", "返回书架", "返回首页", "章节报错", "目录",   "书签",
    "首页",     "书架",     "报错",     "设置",     "关灯",     "字体",   "推荐",
};

}  // namespace

// A span over the whole constexpr array, in table order, which is the order MatchShapes tries
// shapes that share a first character.
std::span<const AdShape> BuiltinAdShapes() { return kAdShapes; }

// Each of these returns a span over a static array, so the views stay valid after the call.
std::span<const std::string_view> PlaceholderPhrases() { return kPlaceholderPhrases; }

std::span<const std::string_view> ErrorPagePhrases() { return kErrorPagePhrases; }

std::span<const std::string_view> PageChromeWords() { return kPageChromeWords; }

}  // namespace cuijian::sites
