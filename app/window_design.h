#pragma once

// What the window looks like, in one place for both front ends (Qt and native Win32): its title,
// outer size, the five controls' places, texts and the link box's colours. Texts are UTF-8;
// places are pixels in the window's client area.

namespace cuijian::design {

struct Box {
  int x;
  int y;
  int width;
  int height;
  friend constexpr bool operator==(const Box&, const Box&) = default;
};

struct Rgb {
  int red;
  int green;
  int blue;
};

inline constexpr char kWindowTitle[] = "翠简小说下载器";
/// Outer size of the window, frame and title bar included.
inline constexpr int kOuterWidth = 380;
inline constexpr int kOuterHeight = 174;

/// The address box (编辑框1): the site's base address followed by kBookPathAtStart.
inline constexpr Box kUrlEdit{64, 16, 216, 24};
inline constexpr char kBookPathAtStart[] = "/43_43821/";
/// The Download button (按钮1).
inline constexpr Box kDownloadButton{296, 16, 56, 24};
inline constexpr char kDownloadCaption[] = "下载";
/// The caption label (标签1).
inline constexpr Box kCaptionLabel{7, 20, 48, 16};
inline constexpr char kCaptionText[] = "小说网址";
/// The status line (标签2), empty at the start.
inline constexpr Box kStatusLabel{12, 63, 340, 24};
/// The link to the site (超级链接框1), whose address is the site's base address.
inline constexpr Box kLinkBox{64, 112, 96, 24};
inline constexpr char kLinkCaption[] = "翠简官网";

/// The context menu of the window's background and the status line.
inline constexpr char kChooseFolderCaption[] = "选择保存文件夹…";
inline constexpr char kOpenFolderCaption[] = "打开保存文件夹";
inline constexpr char kOpenBookCaption[] = "打开这本书";
/// The menu's checkable item, after a separator: the next books are EPUB books ("TITLE.epub").
inline constexpr char kSaveAsEpubCaption[] = "保存为 EPUB";
/// The title of the dialog that asks for the save folder.
inline constexpr char kChooseFolderTitle[] = "选择保存文件夹";

/// The link box's text colours: under the pointer, after a successful open, otherwise.
inline constexpr Rgb kLinkHoverColour{51, 153, 255};
inline constexpr Rgb kLinkVisitedColour{128, 0, 0};
inline constexpr Rgb kLinkNormalColour{0, 0, 255};

/// The start of a window of extent `outer` centred on a screen of extent `screen` starting at
/// `origin`: half the difference, truncated toward zero (also when the screen is smaller).
constexpr int CentredStart(int origin, int screen, int outer) {
  return origin + (screen - outer) / 2;
}

}  // namespace cuijian::design
