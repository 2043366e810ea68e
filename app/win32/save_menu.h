#pragma once

// The context menu of the window's background and status line: choose the folder books are
// saved in, open it, open the book of the line shown, and choose EPUB books.

#include <windows.h>

#include <functional>
#include <memory>
#include <type_traits>

namespace cuijian::win32 {

/// The menu's commands, as the menu's item identifiers.
enum class SaveMenuCommand : UINT {
  kNone = 0,
  kChooseFolder = 1,  ///< "选择保存文件夹…"
  kOpenFolder = 2,    ///< "打开保存文件夹"
  kOpenBook = 3,      ///< "打开这本书"
  kSaveAsEpub = 4,    ///< "保存为 EPUB", checked while new books are EPUB books
};

struct MenuDestroyer {
  void operator()(HMENU menu) const { DestroyMenu(menu); }
};
using OwnedMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDestroyer>;

/// Shows `menu` at `at` (screen coordinates) for `owner` and waits for the user; the identifier
/// of the item chosen, 0 when none was.
using MenuChooser = std::function<UINT(HMENU menu, HWND owner, POINT at)>;

/// The popup menu with the commands in the order above, a separator before "保存为 EPUB",
/// "打开这本书" greyed unless `book_shown`, "保存为 EPUB" checked when `save_as_epub`; null when
/// the system refuses the menu.
OwnedMenu MakeSaveMenu(bool book_shown, bool save_as_epub);

/// The system's popup menu (TrackPopupMenuEx, returning the choice). Never fails: 0 when nothing
/// was chosen or the menu could not be shown.
UINT ChooseFromPopupMenu(HMENU menu, HWND owner, POINT at);

}  // namespace cuijian::win32
