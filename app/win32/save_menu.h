#pragma once

// The context menu of the window's background and status line: choose the folder books are
// saved in, open it, and open the book of the line shown.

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
};

struct MenuDestroyer {
  void operator()(HMENU menu) const { DestroyMenu(menu); }
};
using OwnedMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDestroyer>;

/// Shows `menu` at `at` (screen coordinates) for `owner` and waits for the user; the identifier
/// of the item chosen, 0 when none was.
using MenuChooser = std::function<UINT(HMENU menu, HWND owner, POINT at)>;

/// The popup menu with the three commands in the order above, "打开这本书" greyed unless
/// `book_shown`; null when the system refuses the menu.
OwnedMenu MakeSaveMenu(bool book_shown);

/// The system's popup menu (TrackPopupMenuEx, returning the choice). Never fails: 0 when nothing
/// was chosen or the menu could not be shown.
UINT ChooseFromPopupMenu(HMENU menu, HWND owner, POINT at);

}  // namespace cuijian::win32
